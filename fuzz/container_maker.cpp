// Feeds arbitrary bytes to every reader of the maker's boxes: TIFF
// directories and QMT boxes, the maker's metadata box (bare and inside its
// uuid header), the Exif thumbnail reader, both metadata front ends, QMP1
// with its extension, QDI1 and IAD1, and the QRAW entry and descriptor over
// a media box built around the bytes; then asks each every question.
#include "libs/container/YbxMakeShared.h"
#include "libs/container/YbxMediaBox.h"
#include "libs/container/maker/VppMetadata.h"
#include "libs/container/maker/VppTHM.h"
#include "libs/container/maker/YbvDisplayInformationBox.h"
#include "libs/container/maker/YbvQRAWDescriptor.h"
#include "libs/container/maker/YbvQRXCompressedVideoBox.h"
#include "libs/container/maker/YbvTIFFIDF.h"
#include "libs/container/maker/YbvTovinMetadataBox.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

uint64_t g_makerFuzzSink = 0;

namespace {

void Sink(const YbxVAR& v) {
  const YbxValueCell* c = v.Cell();
  g_makerFuzzSink += c->kind + c->count;
  if (c->kind == kYbxKindBytes) {
    const uint64_t n = static_cast<uint64_t>(c->elementSize) * c->count;
    for (uint64_t i = 0; i < n; ++i) g_makerFuzzSink += c->bytes[i];
  } else if (c->kind == kYbxKindText) {
    for (uint32_t i = 0; i < c->count; ++i) g_makerFuzzSink += c->text[i];
  } else {
    g_makerFuzzSink += c->value;
  }
}

// Tags worth asking: the directory tags of the thumbnail, some common ones,
// and every 16-bit value near the start in either byte order, which covers
// the entries of a directory at the usual offsets.
std::vector<uint32_t> CandidateTags(const uint8_t* data, size_t size) {
  std::set<uint32_t> tags = {0x010F, 0x0110, 0x0112, 0x8769, 0x927C, 0x829A, 0x0002, 0x0010, 0x10000};
  for (size_t i = 0; i + 1 < size && i < 48; ++i) {
    tags.insert(static_cast<uint32_t>(data[i] | (data[i + 1] << 8)));
    tags.insert(static_cast<uint32_t>((data[i] << 8) | data[i + 1]));
  }
  return {tags.begin(), tags.end()};
}

// One output reused for every question, emptied before each, so that the
// run time goes to the readers rather than to making values.
YbxVAR& Fresh() {
  static YbxVAR out;
  YbxCellClear(out.Cell());
  return out;
}

YbxVAR& IndexOf(uint32_t i) {
  static YbxVAR index;
  index.Variant().SetKind4(&i);
  return index;
}

template <class Reader>
void AskTags(Reader& r, const std::vector<uint32_t>& tags) {
  for (uint32_t tag : tags) {
    YbxVAR& all = Fresh();
    if (r.GetProperty(tag, all, 0, nullptr)) Sink(all);
    YbxVAR& one = Fresh();
    if (r.GetProperty(tag, one, 0, &IndexOf(1))) Sink(one);
  }
}

// The maker box's filters: none, a box of the table, a QMT box.
const std::vector<uint32_t> kMakerFilters = {0, ybx::FourCC("THMB"), ybx::FourCC("QMT1")};
const std::vector<uint32_t> kRawFilters = {0, ybx::FourCC("QMP1")};

template <class Source>
void AskIds(Source& s, uint32_t first, uint32_t last, const std::vector<uint32_t>& filters) {
  for (uint32_t id = first; id <= last; ++id) {
    for (uint32_t filter : filters) {
      for (uint32_t i : {0u, 1u}) {
        YbxVAR& out = Fresh();
        if (s.GetProperty(id, out, filter, &IndexOf(i))) Sink(out);
      }
    }
  }
}

template <class Source>
void AskAllIds(Source& s) {
  AskIds(s, 0, 0, kMakerFilters);
  AskIds(s, 0x20001, 0x20013, kMakerFilters);
  AskIds(s, 0x40001, 0x40010, kMakerFilters);
}

template <class Source>
void AskRawIds(Source& s) {
  AskIds(s, 0, 3, kRawFilters);
  AskIds(s, 0x8000001, 0x8000009, kRawFilters);
  AskIds(s, 0x800800b, 0x8008041, kRawFilters);
}

std::shared_ptr<YbxMediaBox> MediaAround(const uint8_t* entry, size_t size) {
  auto put32 = [](std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto text = [](std::vector<uint8_t>& b, const char* s) { b.insert(b.end(), s, s + 4); };
  std::vector<uint8_t> stsd;
  put32(stsd, static_cast<uint32_t>(16 + size));
  text(stsd, "stsd");
  put32(stsd, 0);
  put32(stsd, 1);
  stsd.insert(stsd.end(), entry, entry + size);
  std::vector<uint8_t> hdlr;
  put32(hdlr, 33);
  text(hdlr, "hdlr");
  put32(hdlr, 0);
  put32(hdlr, 0);
  text(hdlr, "vide");
  hdlr.insert(hdlr.end(), 13, 0);
  std::vector<uint8_t> stbl, minf, mdia;
  put32(stbl, static_cast<uint32_t>(8 + stsd.size()));
  text(stbl, "stbl");
  stbl.insert(stbl.end(), stsd.begin(), stsd.end());
  put32(minf, static_cast<uint32_t>(8 + stbl.size()));
  text(minf, "minf");
  minf.insert(minf.end(), stbl.begin(), stbl.end());
  put32(mdia, static_cast<uint32_t>(8 + hdlr.size() + minf.size()));
  text(mdia, "mdia");
  mdia.insert(mdia.end(), hdlr.begin(), hdlr.end());
  mdia.insert(mdia.end(), minf.begin(), minf.end());
  return ybx_make_shared_helper<YbxMediaBox>(mdia.data(), static_cast<uint32_t>(mdia.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A heap copy of exactly the input, so that any read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* p = bytes.empty() ? nullptr : bytes.data();
  const uint32_t n = static_cast<uint32_t>(size);
  const std::vector<uint32_t> tags = CandidateTags(p, size);

  {
    YbvTIFFIDF tiff;
    if (tiff.Parse(p, n)) AskTags(tiff, tags);
  }
  {
    YbvQMTBox qmt;
    qmt.Parse(p, n);
    AskTags(qmt, tags);
  }
  {
    VppTHM thm;
    thm.Parse(p, n);
    AskTags(thm, tags);
    thm.Parse(nullptr, 0);
  }
  {
    YbvTovinMetadataBox box(p, n);
    AskAllIds(box);
    AskTags(box, tags);
  }
  {
    VppMetadata metadata(p, n);
    AskAllIds(metadata);
  }
  {
    YbvQRXCompressedVideoBox qmp1;
    qmp1.Parse(p, n);
    AskRawIds(qmp1);
  }
  {
    YbvDisplayInformationSpecificBox qdi1;
    qdi1.Parse(p, n);
    if (const auto& areas = qdi1.ImageAreaDescription()) AskRawIds(*areas);
    YbvImageAreaDescriptionBox iad1;
    iad1.Parse(p, n);
    AskRawIds(iad1);
  }
  {
    YbvQRAWEntry entry;
    entry.Parse(p, n);
    AskRawIds(entry);
    if (size < 65536) {
      YbvQRAWDescriptor descriptor;
      if (descriptor.Init(MediaAround(bytes.data(), size))) {
        AskRawIds(descriptor);
        g_makerFuzzSink += descriptor.GetDepth();
      }
    }
  }
  return 0;
}
