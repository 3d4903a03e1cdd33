#include "libs/container/YbxBox.h"

#include "libs/container/YbxBytes.h"

#include <algorithm>
#include <cstring>

using ybx::FourCC;
using ybx::LoadBE32;

YbxBoxCursor::YbxBoxCursor(const uint8_t* box, uint64_t size) {
  if (box == nullptr || size < 8) return;
  const uint32_t declared = LoadBE32(box);
  const uint64_t bound = (declared >= 8 && declared < size) ? declared : size;
  parent_ = box;
  next_ = box + 8;
  remaining_ = bound - 8;
}

YbxBoxCursor YbxBoxCursor::OverBuffer(const uint8_t* data, uint64_t size) {
  YbxBoxCursor cursor;
  if (data == nullptr) return cursor;
  cursor.next_ = data;
  cursor.remaining_ = size;
  return cursor;
}

const uint8_t* YbxBoxCursor::Next() {
  childSize_ = 0;
  childType_ = 0;
  if (remaining_ == 0 || next_ == nullptr) return nullptr;
  // Fewer bytes than a header left: trailing padding, the walk is over.
  if (remaining_ < 8) {
    next_ = nullptr;
    remaining_ = 0;
    return nullptr;
  }
  const uint32_t size = LoadBE32(next_);
  if (size == 0 || size > remaining_) {
    next_ = nullptr;
    return nullptr;
  }
  if (size < 8) {
    malformed_ = true;
    next_ = nullptr;
    return nullptr;
  }
  const uint8_t* child = next_;
  childSize_ = size;
  childType_ = LoadBE32(child + 4);
  if (remaining_ <= size) {
    next_ = nullptr;
    remaining_ = 0;
  } else {
    next_ += size;
    remaining_ -= size;
  }
  return child;
}

namespace {

// The first box of a buffer, checked: its size field must describe a whole
// box of at least minSize bytes inside the buffer.
bool CopyFirstBox(const uint8_t* bytes, uint32_t size, uint32_t minSize, std::shared_ptr<uint8_t[]>* owner) {
  if (bytes == nullptr || size < 8) return false;
  YbxBoxCursor cursor = YbxBoxCursor::OverBuffer(bytes, size);
  const uint8_t* box = cursor.Next();
  if (box == nullptr || cursor.ChildSize() < minSize) return false;
  std::shared_ptr<uint8_t[]> copy(new uint8_t[cursor.ChildSize()]);
  std::memcpy(copy.get(), box, cursor.ChildSize());
  *owner = std::move(copy);
  return true;
}

}  // namespace

bool YbxBox::Parse(const uint8_t* bytes, uint32_t size) {
  if (!CopyFirstBox(bytes, size, 8, &owner_)) return false;
  box_ = reinterpret_cast<const tagYBX_BOX*>(owner_.get());
  return true;
}

uint32_t YbxBox::Size() const { return box_ ? LoadBE32(box_->size) : 0; }
uint32_t YbxBox::Type() const { return box_ ? LoadBE32(box_->type) : 0; }

bool YbxUuidBox::Parse(const uint8_t* bytes, uint32_t size) {
  if (!CopyFirstBox(bytes, size, sizeof(tagYBX_UUID_BOX), &owner_)) return false;
  box_ = reinterpret_cast<const tagYBX_UUID_BOX*>(owner_.get());
  return true;
}

uint32_t YbxUuidBox::Size() const { return box_ ? LoadBE32(box_->size) : 0; }

bool YbxUuidBox::HasExtendedType(const uint8_t* uuid16) const {
  return box_ != nullptr && uuid16 != nullptr && std::memcmp(box_->extendedType, uuid16, 16) == 0;
}

const std::vector<YbxEditEntry>& YbxEditListBox::Entries() const {
  static const std::vector<YbxEditEntry> kNone;
  return elst_ ? elst_->entries : kNone;
}

bool YbxEditListBox::ReadEditList(const uint8_t* box, uint32_t size) {
  ybx::ByteReader in(box, size);
  auto elst = std::make_shared<tagELST>();
  elst->size = in.U32();
  elst->type = in.U32();
  elst->versionAndFlags = in.U32();
  elst->entryCount = in.U32();
  if (!in.Ok()) return false;
  const bool wide = (elst->versionAndFlags >> 24) == 1;
  const uint64_t entrySize = wide ? 20 : 12;
  if (static_cast<uint64_t>(elst->entryCount) * entrySize > in.Remaining()) return false;
  elst->entries.resize(elst->entryCount);
  for (YbxEditEntry& e : elst->entries) {
    e.segmentDuration = in.Sized(wide);
    e.mediaTime = wide ? static_cast<int64_t>(in.U64()) : static_cast<int32_t>(in.U32());
    e.mediaRateInteger = static_cast<int16_t>(in.U16());
    e.mediaRateFraction = in.U16();
  }
  elst_ = std::move(elst);
  return in.Ok();
}

bool YbxEditListBox::Parse(const uint8_t* bytes, uint32_t size, uint32_t movieTimeScale) {
  if (bytes == nullptr || size == 0) return false;
  bool ok = true;
  if (size >= 8) {
    YbxBoxCursor cursor(bytes, size);
    while (const uint8_t* child = cursor.Next()) {
      // Only the first elst counts; later ones of the same edts are ignored.
      if (cursor.ChildType() != FourCC("elst") || elst_) continue;
      if (!ReadEditList(child, cursor.ChildSize())) {
        ok = false;
        break;
      }
    }
    if (cursor.Malformed()) ok = false;
  }
  movieTimeScale_ = movieTimeScale;
  return ok;
}
