/*
 * Finds tags in the first directory of a TIFF stream and converts their values to host order.
 * Parse checks the byte order mark and the directory's bounds, then keeps pointers into the
 * stream, so the stream must outlive the reader; YbvQMTBox sees to that by owning a copy of the
 * bytes. A query runs Lookup, which locates the value and checks its bounds, and then Answer,
 * which relies on those checks when it reads. Conversion works on copies and the stream is never
 * changed.
 */
#include "libs/container/maker/YbvTIFFIDF.h"

#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDescriptor.h"

#include <cstring>
#include <optional>

namespace ybv::tiff {

namespace {

constexpr uint16_t kMagic = 42;
constexpr uint32_t kEntrySize = 12;
// Tags are 16-bit in a directory entry, so a larger id cannot match and is refused before the
// search.
constexpr uint32_t kLargestTag = 65535;

struct TypeInfo {
  uint32_t elementSize;
  uint32_t code;
};

// Element size and value code of TIFF types 1 to 10; FLOAT, DOUBLE and
// unknown types are not readable.
std::optional<TypeInfo> TypeOf(uint16_t type) {
  switch (type) {
    case 1: return TypeInfo{1, kYbxKindU8};
    case 2: return TypeInfo{1, 8};
    case 3: return TypeInfo{2, kYbxKindU16};
    case 4: return TypeInfo{4, kYbxKindU32};
    // A RATIONAL is two 32-bit numbers, hence 8 bytes per element.
    case 5: return TypeInfo{8, 9};
    case 6: return TypeInfo{1, kYbxKindS8};
    case 7: return TypeInfo{1, kYbxKindU8};
    case 8: return TypeInfo{2, kYbxKindS16};
    case 9: return TypeInfo{4, kYbxKindS32};
    case 10: return TypeInfo{8, 14};
    default: return std::nullopt;
  }
}

// Converts count elements of the value to host order in place.
void ToHostOrder(uint8_t* bytes, uint32_t code, uint32_t count, bool bigEndian) {
  uint32_t width = 0;
  uint64_t units = count;
  switch (code) {
    case kYbxKindU16:
    case kYbxKindS16: width = 2; break;
    case kYbxKindU32:
    case kYbxKindS32: width = 4; break;
    case 9:
    // Each number of the pair is swapped by itself: 3 rationals are 6 units of 4 bytes. units is
    // 64-bit, so doubling a large count cannot wrap.
    case 14: width = 4; units *= 2; break;  // numerator and denominator
    default: return;
  }
  for (uint64_t i = 0; i < units; ++i) {
    uint8_t* p = bytes + i * width;
    if (width == 2) {
      // Load16 reads the value in the stream's order and memcpy writes it back in the machine's,
      // which works on any host and at any alignment.
      const uint16_t v = Load16(p, bigEndian);
      std::memcpy(p, &v, 2);
    } else {
      const uint32_t v = Load32(p, bigEndian);
      std::memcpy(p, &v, 4);
    }
  }
}

}  // namespace

uint16_t Load16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? hlx::bytes::LoadBE16(p) : hlx::bytes::LoadLE16(p);
}

uint32_t Load32(const uint8_t* p, bool bigEndian) {
  return bigEndian ? hlx::bytes::LoadBE32(p) : hlx::bytes::LoadLE32(p);
}

bool ReadByteOrder(const uint8_t* stream, uint32_t length, uint16_t* order) {
  if (stream == nullptr || length < 2) return false;
  if (stream[0] == 'I' && stream[1] == 'I') {
    *order = kYbvTiffLittleEndian;
    return true;
  }
  if (stream[0] == 'M' && stream[1] == 'M') {
    *order = kYbvTiffBigEndian;
    return true;
  }
  return false;
}

bool DirectoryFits(const YbvTiffHeaderRecord& header, uint64_t offset) {
  // 18 bytes are the smallest directory with one entry: a 2-byte count, 12 bytes of entry and a
  // 4-byte link. The test also covers the count read below.
  if (header.stream == nullptr || offset + 18 > header.length) return false;
  const uint64_t count = Load16(header.stream + offset, header.order == kYbvTiffBigEndian);
  // The 6 is the count plus the link. Three entries at offset 8 need 8 + 6 + 36 = 50 bytes.
  return offset + 6 + kEntrySize * count <= header.length;
}

bool Lookup(const YbvTiffDirectoryRecord& dir, uint32_t tag, uint64_t baseOffset, uint64_t maxPosition,
            YbvTiffValue* value) {
  const YbvTiffHeaderRecord& h = dir.header;
  // A reader that has not parsed anything has a null directory, so its queries end here.
  if (dir.directory == nullptr || h.stream == nullptr) return false;
  const bool big = h.order == kYbvTiffBigEndian;
  const uint32_t count = Load16(dir.directory, big);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = dir.directory + 2 + static_cast<uint64_t>(i) * kEntrySize;
    // The entries are searched in order without relying on them being sorted, and the first match
    // decides: a later duplicate is not seen, and an unreadable type ends the search with false.
    if (Load16(entry, big) != tag) continue;
    const auto type = TypeOf(Load16(entry + 2, big));
    if (!type) return false;
    const uint32_t elements = Load32(entry + 4, big);
    // In 64 bits: a count near 2^32 times 8 must not wrap to a small size.
    const uint64_t byteSize = static_cast<uint64_t>(elements) * type->elementSize;
    const uint8_t* data = entry + 8;
    // Up to 4 bytes sit in the entry itself, more lie elsewhere in the stream. Two SHORTs (4
    // bytes) are read from entry + 8; for three (6 bytes) that field holds their offset.
    if (byteSize > 4) {
      const uint64_t position = Load32(entry + 8, big) + baseOffset;
      // In a stream of 100 bytes, 8 bytes at position 96 would end at 104 and are refused.
      if (position > maxPosition || position + byteSize > h.length) return false;
      data = h.stream + position;
    }
    *value = YbvTiffValue{data, type->elementSize, elements, type->code};
    return true;
  }
  return false;
}

bool Answer(const YbvTiffValue& value, bool bigEndian, YbxVAR& out, const YbxVAR* index) {
  // Text is answered whole, whatever the index.
  if (value.code == 8) {
    YbxCellSetBytes(value.data, 1, value.count, 8, out.Cell());
    return true;
  }
  if (index != nullptr && YbxCellIsNumeric(index->Cell())) {
    const uint32_t at = index->GetUInt32();
    // An index past the end still returns true, with out untouched: the tag exists but has no such
    // element.
    if (at >= value.count) return true;
    const uint8_t* p = value.data + static_cast<uint64_t>(at) * value.elementSize;
    YbxVariant& v = out.Variant();
    switch (value.code) {
      case kYbxKindU8:
      case kYbxKindS8: v.SetScalar(value.code, 1, p); return true;
      case kYbxKindU16:
      case kYbxKindS16: {
        const uint16_t x = Load16(p, bigEndian);
        v.SetScalar(value.code, 2, &x);
        return true;
      }
      case kYbxKindU32:
      case kYbxKindS32: {
        const uint32_t x = Load32(p, bigEndian);
        v.SetScalar(value.code, 4, &x);
        return true;
      }
      case 9:
      case 14: {
        uint8_t pair[8];
        // ToHostOrder works in place, so the pair is copied out of the read-only stream first.
        std::memcpy(pair, p, 8);
        ToHostOrder(pair, value.code, 1, bigEndian);
        YbxCellSetBytes(pair, 8, 1, value.code, out.Cell());
        return true;
      }
      default: return false;
    }
  }
  // Without a numeric index the whole value is answered as an array. Lookup has checked that this
  // many bytes are there, which also bounds the copy.
  const uint64_t total = static_cast<uint64_t>(value.count) * value.elementSize;
  std::vector<uint8_t> copy(value.data, value.data + total);
  ToHostOrder(copy.data(), value.code, value.count, bigEndian);
  YbxVariant fresh;
  YbxCellSetBytes(copy.data(), value.elementSize, value.count, value.code, fresh.Cell());
  YbxCellCopy(fresh.Cell(), out.Cell());
  return true;
}

}  // namespace ybv::tiff

// ---- YbvTIFFIDF ----

bool YbvTIFFIDF::Parse(const uint8_t* stream, uint32_t length) {
  uint16_t order = 0;
  if (stream == nullptr || length == 0 || !ybv::tiff::ReadByteOrder(stream, length, &order)) return false;
  const bool big = order == kYbvTiffBigEndian;
  YbvTiffHeaderRecord header{stream, length, order, 0};
  // The offset is read only when the 8-byte header is complete and carries the TIFF magic number.
  if (length >= 8 && ybv::tiff::Load16(stream + 2, big) == ybv::tiff::kMagic) {
    const uint32_t offset = ybv::tiff::Load32(stream + 4, big);
    if (ybv::tiff::DirectoryFits(header, offset)) header.ifd0Offset = offset;
  }
  // The members are set only after this check, so a failed Parse leaves an earlier directory in
  // place.
  if (!ybv::tiff::DirectoryFits(header, header.ifd0Offset)) return false;
  directory_ = YbvTiffDirectoryRecord{header, stream + header.ifd0Offset};
  littleEndian_ = !big;
  return true;
}

bool YbvTIFFIDF::GetProperty(uint32_t tag, YbxVAR& out, uint32_t, const YbxVAR* index) {
  if (tag > ybv::tiff::kLargestTag) return false;
  YbvTiffValue value;
  // With baseOffset_ at 0, a 32-bit offset can never exceed UINT32_MAX, so here only the stream's
  // length limits a value's position.
  if (!ybv::tiff::Lookup(directory_, tag, baseOffset_, UINT32_MAX, &value)) return false;
  return ybv::tiff::Answer(value, !littleEndian_, out, index);
}

// ---- YbvQMTBox ----

struct YbvQMTBox::Holder {
  std::vector<uint8_t> bytes;  // the TIFF stream the reader points into
  std::optional<YbvTIFFIDF> reader;
};

YbvQMTBox::YbvQMTBox() : holder_(std::make_unique<Holder>()) {}
// Defined here because unique_ptr needs the complete Holder to destroy it, and the header only
// declares it.
YbvQMTBox::~YbvQMTBox() = default;

bool YbvQMTBox::Parse(const uint8_t* box, uint32_t available) {
  if (box == nullptr || available <= 8) return false;
  const uint32_t type = ybx::LoadBE32(box + 4);
  // The codes compare as numbers that differ in their last character, so the range is exactly QMT1
  // to QMT4.
  if (type < ybx::FourCC("QMT1") || type >= ybx::FourCC("QMT5")) return false;
  if (ybx::LoadBE32(box) > available) return false;
  auto fresh = std::make_unique<Holder>();
  // The bytes are copied before the reader parses them, because its directory points into this
  // copy. Moving the unique_ptr below does not move the Holder, so those pointers stay valid.
  fresh->bytes.assign(box + 8, box + available);
  fresh->reader.emplace();
  const bool ok = fresh->reader->Parse(fresh->bytes.data(), static_cast<uint32_t>(fresh->bytes.size()));
  // The new holder is taken over even when parsing failed; its reader then has no directory, and
  // tag queries return false.
  holder_ = std::move(fresh);
  return ok;
}

bool YbvQMTBox::GetProperty(uint32_t tag, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) {
  // There is no reader until Parse has got past its header checks.
  if (!holder_->reader) return false;
  return holder_->reader->GetProperty(tag, out, boxCode, index);
}
