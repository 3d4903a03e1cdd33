/*
 * Decodes two nested big-endian boxes and answers property queries from the decoded copies. The
 * outer QDI1 parser checks its own header, then hands the bytes from offset 12 on to the IAD1
 * parser, which reads six u16 fields and three packed rectangle lists. The caller's buffer is not
 * referred to after parsing.
 */
#include "libs/container/maker/YbvDisplayInformationBox.h"

#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDescriptor.h"

#include <cstring>

using ybx::LoadBE16;
using ybx::LoadBE32;

namespace {

constexpr uint32_t kFullBoxHead = 12;
constexpr uint32_t kIad1Head = 24;
constexpr uint32_t kRect = 8;

// Reads count rectangles from at onwards; false at the first that does not
// end within available (those before it stay).
template <class Rect>
bool ReadRects(const uint8_t* bytes, uint32_t available, uint64_t* at, uint32_t count,
               std::vector<std::shared_ptr<Rect>>* rects) {
  for (uint32_t i = 0; i < count; ++i) {
    // The sum is 64-bit and cannot wrap. With available 40 and *at 24, two rectangles fit and a
    // third is refused, as 48 > 40.
    if (*at + kRect > available) return false;
    auto rect = std::make_shared<Rect>();
    for (int k = 0; k < 4; ++k) rect->values[k] = LoadBE16(bytes + *at + 2 * k);
    rects->push_back(std::move(rect));
    *at += kRect;
  }
  return true;
}

bool Holds(const YbxVAR& out) { return out.Kind() != kYbxKindEmpty; }

template <class Rect>
void AnswerRect(const std::vector<std::shared_ptr<Rect>>& rects, uint32_t index, int field, YbxVAR& out) {
  // An index past the end leaves out untouched, which GetProperty reports as false if out came in
  // empty.
  if (index >= rects.size()) return;
  const tagIAD1_RECT& r = *rects[index];
  // A negative field asks for the whole rectangle as four u16 values; 0 to 3 pick one of them.
  if (field < 0) {
    YbxCellSetBytes(r.values, 2, 4, kYbxKindU16, out.Cell());
    return;
  }
  out.Variant().SetKind3(&r.values[field]);
}

}  // namespace

bool YbvImageAreaDescriptionBox::Parse(const uint8_t* bytes, uint32_t available) {
  if (bytes == nullptr || available == 0) return false;
  if (available < kIad1Head) return false;
  if (LoadBE32(bytes + 4) != ybx::FourCC("IAD1") || LoadBE32(bytes) > available) return false;
  size_ = LoadBE32(bytes);
  // The rectangles lie inside the box's own size.
  available = size_;
  type_ = LoadBE32(bytes + 4);
  version_ = bytes[8];
  std::memcpy(flags_, bytes + 9, 3);
  for (int i = 0; i < 6; ++i) values_[i] = LoadBE16(bytes + 12 + 2 * i);
  uint64_t at = kIad1Head;
  // at carries over from list to list, so the order of the calls is the order in the box. Counts
  // 1, 2 and 0 put the image area at 24 and the OB areas at 32 and 40, so the box needs 48 bytes.
  return ReadRects(bytes, available, &at, values_[2], &imageAreas_) &&
         ReadRects(bytes, available, &at, values_[3], &obAreas_) &&
         ReadRects(bytes, available, &at, values_[4], &availableAreas_);
}

bool YbvImageAreaDescriptionBox::GetProperty(uint32_t id, YbxVAR& out, uint32_t, const YbxVAR* index) const {
  const uint32_t at = YbxIndexFrom(index);
  // Five ids map to values_[0] to values_[4]; 0x800802d gives values_[2], the image area count.
  if (id >= 0x800802b && id <= 0x800802f) {
    out.Variant().SetKind3(&values_[id - 0x800802b]);
    return true;
  }
  if (id == 0x8008030) AnswerRect(imageAreas_, at, -1, out);
  else if (id >= 0x8008031 && id <= 0x8008034) AnswerRect(imageAreas_, at, static_cast<int>(id - 0x8008031), out);
  else if (id >= 0x8008035 && id <= 0x8008038) AnswerRect(obAreas_, at, static_cast<int>(id - 0x8008035), out);
  else if (id == 0x8008039) AnswerRect(availableAreas_, at, -1, out);
  else if (id >= 0x800803a && id <= 0x800803d) AnswerRect(availableAreas_, at, static_cast<int>(id - 0x800803a), out);
  else if (id == 0x800803e) AnswerRect(obAreas_, at, -1, out);
  return Holds(out);
}

bool YbvDisplayInformationSpecificBox::Parse(const uint8_t* box, uint32_t available) {
  if (box == nullptr || available == 0) return false;
  if (available < kFullBoxHead) return false;
  if (LoadBE32(box + 4) != ybx::FourCC("QDI1") || LoadBE32(box) > available) return false;
  size_ = LoadBE32(box);
  type_ = LoadBE32(box + 4);
  version_ = box[8];
  std::memcpy(flags_, box + 9, 3);
  auto areas = std::make_shared<YbvImageAreaDescriptionBox>();
  // The member is cleared first and set only once the nested parse succeeds, so a failure never
  // leaves the areas of an earlier parse behind.
  imageAreas_.reset();
  // The image area description lies inside this box's own size.
  if (size_ <= kFullBoxHead || !areas->Parse(box + kFullBoxHead, size_ - kFullBoxHead)) return false;
  imageAreas_ = std::move(areas);
  return true;
}
