/*
 * Reads a QRAW sample entry into a 90-byte head and two child boxes, and puts a descriptor in
 * front of it. Init copies the entry's bytes out of the media box and parses them; the entry keeps
 * its own copies, so that buffer can go afterwards. A property query goes to the descriptor's
 * visual record or to the entry, which tries its head, then QMP1, then the image areas of QDI1.
 */
#include "libs/container/maker/YbvQRAWDescriptor.h"

#include "libs/container/YbxMakeShared.h"

#include <algorithm>
#include <cstring>
#include <vector>

using ybx::LoadBE16;
using ybx::LoadBE32;

namespace {

constexpr uint32_t kQrawHead = 90;

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) { return __builtin_bswap32(v); }

// Turns the swapped fields of a head copied as stored into host order.
void HeadToHost(tagYBV_QRAW_HEAD* h) {
  // Only the multi-byte integers are swapped; compressorName is text and keeps its byte order. A
  // second run would undo the first, so Parse calls this only for a head still in stored order.
  tagYBX_STSD_V& v = h->visual;
  v.head.size = Swap32(v.head.size);
  v.head.format = Swap32(v.head.format);
  v.head.dataReferenceIndex = Swap16(v.head.dataReferenceIndex);
  v.preDefined1 = Swap16(v.preDefined1);
  v.width = Swap16(v.width);
  v.height = Swap16(v.height);
  v.horizontalResolution = Swap32(v.horizontalResolution);
  v.verticalResolution = Swap32(v.verticalResolution);
  v.frameCount = Swap16(v.frameCount);
  v.depth = Swap16(v.depth);
  v.preDefined3 = Swap16(v.preDefined3);
  h->value86 = Swap16(h->value86);
  h->value88 = Swap16(h->value88);
}

bool IsOwnProperty(uint32_t id) {
  return id == kYbxPropSampleEntryType || (id >= kYbxPropWidth && id <= kYbxPropVisualPreDefined);
}

}  // namespace

bool YbvQRAWEntry::Parse(const uint8_t* bytes, uint32_t length) {
  // The 90-byte head is read only when it is all there.
  if (bytes == nullptr || length == 0 || length < kQrawHead) return false;
  // The type is loaded in the machine's own order first: it equals kYbvQRAWFormat only if the head
  // was already converted. Otherwise the big-endian reading must match, and the head is swapped.
  uint32_t hostType = 0;
  std::memcpy(&hostType, bytes + 4, 4);
  std::memcpy(&head_, bytes, kQrawHead);
  if (hostType != kYbvQRAWFormat) {
    if (LoadBE32(bytes + 4) != kYbvQRAWFormat) return false;
    HeadToHost(&head_);
  }
  if (head_.visual.head.size > length) return false;

  bool result = false;
  uint64_t at = kQrawHead;
  // at is 64-bit, so adding a size near 2^32 cannot wrap. A tail of fewer than 8 bytes cannot hold
  // a child header and is ignored.
  while (at < length && length - at >= 8) {
    // Child headers are read as big-endian even when the head came in host order.
    const uint32_t size = LoadBE32(bytes + at);
    // A zero size would keep the walk at the same place for ever.
    if (size == 0) break;
    const uint32_t type = LoadBE32(bytes + at + 4);
    const uint8_t* child = bytes + at;
    // Each child reads its own bytes only: with the rest of the entry,
    // children whose contents claim what follows them would make the walk
    // quadratic in the entry's length.
    const uint32_t left = static_cast<uint32_t>(std::min<uint64_t>(size, length - at));
    // A child that claims 500 bytes with 100 left is given left = 100, and its Parse then refuses
    // it because its size exceeds what is available. Children of other types are skipped.
    if (type == ybx::FourCC("QMP1") || type == ybx::FourCC("QDI1")) {
      if (type == ybx::FourCC("QMP1")) {
        compressed_ = ybx_make_shared_helper<YbvQRXCompressedVideoBox>(child, left);
        result = compressed_ != nullptr;
      } else {
        display_ = ybx_make_shared_helper<YbvDisplayInformationSpecificBox>(child, left);
        result = display_ != nullptr;
      }
      // A failure of either box drops compressed_, so the entry can then succeed only if a later
      // QMP1 parses.
      if (!result) compressed_.reset();
    }
    at += size;
  }
  // Both boxes are required; an entry with one of them gives up that one too.
  if (!compressed_ || !display_) {
    compressed_.reset();
    display_.reset();
    return false;
  }
  return result;
}

bool YbvQRAWEntry::GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) const {
  const tagYBX_STSD_V& v = head_.visual;
  YbxVariant& var = out.Variant();
  switch (id) {
    case kYbxPropSampleEntryType: var.SetKind4(&v.head.format); return true;
    case kYbxPropWidth: var.SetKind3(&v.width); return true;
    case kYbxPropHeight: var.SetKind3(&v.height); return true;
    case kYbxPropHorizontalResolution: var.SetKind4(&v.horizontalResolution); return true;
    case kYbxPropVerticalResolution: var.SetKind4(&v.verticalResolution); return true;
    case kYbxPropFrameCount: var.SetKind3(&v.frameCount); return true;
    case kYbxPropCompressorName: YbxCellSetText8(v.compressorName, sizeof(v.compressorName), out.Cell()); return true;
    case kYbxPropDepth: var.SetKind3(&v.depth); return true;
    case kYbvPropQRAWValue86: var.SetKind3(&head_.value86); return true;
    case kYbxPropVisualPreDefined: var.SetKind3(&head_.value88); return true;
    default: break;
  }
  // compressed_ returns false for ids it has no value for, which lets the image areas try next.
  if (compressed_ && compressed_->GetProperty(id, out, boxCode, index)) return true;
  if (!display_) return false;
  const auto& areas = display_->ImageAreaDescription();
  return areas ? areas->GetProperty(id, out, 0, index) : false;
}

bool YbvQRAWDescriptor::Init(std::shared_ptr<YbxMediaBox> media, uint32_t) {
  if (!media || media->HandlerType() != kYbxKindVideo) return false;
  if (auto visual = media->GetVisualSampleDescription(1); visual && visual->head.format == kYbvQRAWFormat) {
    record_ = std::move(visual);
  }
  // The first call, without a buffer, asks for the size; the second must deliver exactly that many
  // bytes.
  const uint32_t size = media->CopySampleDescriptionEntry(0, nullptr, 0);
  if (size == 0) return false;
  std::vector<uint8_t> bytes(size);
  if (media->CopySampleDescriptionEntry(0, bytes.data(), size) != size) return false;
  entry_ = ybx_make_shared_helper<YbvQRAWEntry>(bytes.data(), size);
  return entry_ != nullptr;
}

bool YbvQRAWDescriptor::GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) {
  // kYbvPropQRAWValue86 is kept out of the visual record's share because the field lies behind the
  // visual entry, in the QRAW head that entry_ holds.
  if (id == kYbxPropDataReferenceIndex || (IsOwnProperty(id) && id != kYbvPropQRAWValue86)) {
    return AnswerVisualProperty(id, out);
  }
  return entry_ ? entry_->GetProperty(id, out, boxCode, index) : false;
}

uint16_t YbvQRAWDescriptor::GetDepth() {
  YbxVAR depth;
  // The depth comes from byte 32 of the QMP1 box, not from the visual entry's depth field; without
  // a numeric answer the result is 0.
  GetProperty(kYbvPropQmp1Depth, depth, 0, nullptr);
  return YbxCellIsNumeric(depth.Cell()) ? static_cast<uint16_t>(depth.GetUInt32()) : 0;
}
