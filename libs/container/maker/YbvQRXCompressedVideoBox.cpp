/*
 * Decodes the QMP1 box: 44 bytes of fixed fields, up to 15 plane entries of four bytes, and a main
 * extension if a flag bit announces it. The extension has its own flag bits, which decide the
 * optional blocks that follow its 8-byte start, so each block's position depends on those before
 * it. Queries go to the box's fields first and fall through to the extension for ids the box does
 * not know. Both classes keep copies, including the raw box.
 */
#include "libs/container/maker/YbvQRXCompressedVideoBox.h"

#include "libs/container/YbxBytes.h"
#include "libs/container/YbxDescriptor.h"

#include <cstring>

using ybx::LoadBE16;
using ybx::LoadBE32;

namespace {

// The fixed fields before the plane entries.
constexpr uint32_t kQmp1Head = 44;
constexpr uint32_t kPlaneEntry = 4;

bool Holds(const YbxVAR& out) { return out.Kind() != kYbxKindEmpty; }

void SetU8(YbxVAR& out, uint8_t v) { out.Variant().SetKind2(&v); }
void SetU16(YbxVAR& out, uint16_t v) { out.Variant().SetKind3(&v); }
void SetU32(YbxVAR& out, uint32_t v) { out.Variant().SetKind4(&v); }
// Answers one bit as a u8 of 0 or 1; bit 7 is the highest.
void SetBit(YbxVAR& out, uint8_t byte, int bit) { SetU8(out, static_cast<uint8_t>((byte >> bit) & 1)); }

}  // namespace

bool YbvQRXMainExtension::Parse(const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr || length < 8) return false;
  value_ = LoadBE32(bytes);
  flags4_ = bytes[4];
  kept_ = LoadBE16(bytes + 5);
  flags7_ = bytes[7];
  // at follows the optional blocks. With flags4_ 0xC0 and flags7_ 0x01 the buffer model fills 8 to
  // 31, the bit-depth block 32 to 35, the user data length 36 to 39, and the user data starts at
  // 40.
  uint64_t at = 8;
  if (flags4_ & 0x80) {
    if (length < 32) return false;
    auto model = std::make_shared<tagQMP1_BUFFER_MODEL_INFO>();
    for (int i = 0; i < 6; ++i) model->values[i] = LoadBE32(bytes + 8 + 4 * i);
    bufferModel_ = std::move(model);
    at = 32;
  }
  if (flags4_ & 0x40) {
    if (at + 4 > length) return false;
    bitDepth_ = std::make_shared<tagQMP1_BIT_DEPTH_TRANSFORMATION_INFO>();
    bitDepth_->value = bytes[at];
    // Only the first byte of the block is used, but the block takes four.
    at += 4;
  }
  if (flags7_ & 0x01) {
    if (at + 4 > length) return false;
    userInfo_ = std::make_shared<tagQMP1_USER_INFO>();
    userInfo_->length = LoadBE32(bytes + at);
    at += 4;
    // An empty user block is valid: its length is answered as 0, while the data id 0x8008028 has
    // no answer.
    if (userInfo_->length == 0) return true;
    // at is 64-bit, so a length close to 2^32 is refused here and does not wrap to a small sum.
    if (at + userInfo_->length > length) return false;
    userData_.insert(userData_.end(), bytes + at, bytes + at + userInfo_->length);
  }
  return true;
}

bool YbvQRXMainExtension::GetProperty(uint32_t id, YbxVAR& out, uint32_t, const YbxVAR*) const {
  switch (id) {
    case 0x800801e: SetU32(out, value_); break;
    case 0x800801f: SetBit(out, flags4_, 7); break;
    case 0x8008020: SetBit(out, flags7_, 0); break;
    case 0x8008021:
    case 0x8008022:
    case 0x8008023:
    case 0x8008024:
    case 0x8008025:
    case 0x8008026:
      // Six consecutive ids index the model: 0x8008023 gives values[2]. Without the block out
      // stays empty and the query fails.
      if (bufferModel_) SetU32(out, bufferModel_->values[id - 0x8008021]);
      break;
    case 0x8008027:
      if (userInfo_) SetU32(out, userInfo_->length);
      break;
    case 0x8008028:
      if (!userData_.empty())
        YbxCellSetBytes(userData_.data(), 1, static_cast<uint32_t>(userData_.size()), 0, out.Cell());
      break;
    case 0x8008040: SetBit(out, flags4_, 6); break;
    case 0x8008041:
      if (bitDepth_) SetU8(out, bitDepth_->value);
      break;
    default: break;
  }
  return Holds(out);
}

bool YbvQRXCompressedVideoBox::Parse(const uint8_t* box, uint32_t available) {
  if (box == nullptr || available == 0) return false;
  // The fixed fields are read only when both the box and the caller's bytes hold them.
  if (available < kQmp1Head) return false;
  if (LoadBE32(box + 4) != ybx::FourCC("QMP1")) return false;
  const uint32_t size = LoadBE32(box);
  // The size must cover the fixed head as well, because the later checks are made against size and
  // not against available.
  if (size > available || size < kQmp1Head) return false;
  size_ = size;
  type_ = LoadBE32(box + 4);
  for (int i = 0; i < 4; ++i) u16_[i] = LoadBE16(box + 8 + 2 * i);
  for (int i = 0; i < 4; ++i) u32_[i] = LoadBE32(box + 16 + 4 * i);
  depth_ = box[32];
  byte33_ = box[33];
  byte34_ = box[34];
  byte35_ = box[35];
  value36_ = LoadBE32(box + 36);
  byte40_ = box[40];
  std::memcpy(kept41_, box + 41, 3);

  planes_.clear();
  // The upper four bits hold the plane count, so it is at most 15. For byte33_ 0x3C there are 3
  // planes, at 44, 48 and 52, and an extension would start at 56.
  const uint32_t planeCount = byte33_ >> 4;
  uint64_t at = kQmp1Head;
  // The plane entries and the extension lie inside the box's own size.
  for (uint32_t i = 0; i < planeCount; ++i, at += kPlaneEntry) {
    if (at + kPlaneEntry > size) return false;
    auto plane = std::make_shared<tagQMP1_PLANE_ENTRY>();
    plane->first = box[at];
    plane->second = box[at + 1];
    plane->value = LoadBE16(box + at + 2);
    planes_.push_back(std::move(plane));
  }
  // The whole box is kept so that id 0 can return it once the caller's buffer is gone.
  bytes_.assign(box, box + size);
  // The top bit announces the extension; without it, bytes behind the planes are left unread.
  if ((byte40_ & 0x80) == 0) return true;
  auto extension = std::make_unique<YbvQRXMainExtension>();
  // The head check and the plane loop keep at within size, so the subtraction cannot wrap. If
  // nothing is left, the extension refuses the length, since it needs 8 bytes.
  const bool ok = extension->Parse(box + at, static_cast<uint32_t>(size - at));
  extension_ = std::move(extension);
  return ok;
}

bool YbvQRXCompressedVideoBox::GetProperty(uint32_t id, YbxVAR& out, uint32_t boxCode, const YbxVAR* index) const {
  const uint32_t at = YbxIndexFrom(index);
  // An index past the planes gives null, and the three plane ids then leave out empty.
  const tagQMP1_PLANE_ENTRY* plane = at < planes_.size() ? planes_[at].get() : nullptr;
  switch (id) {
    case 0:
      // Id 0 means the raw box, and only a caller that names QMP1 as the box gets it.
      if (boxCode == ybx::FourCC("QMP1") && !bytes_.empty())
        YbxCellSetBytes(bytes_.data(), 1, static_cast<uint32_t>(bytes_.size()), 0, out.Cell());
      return Holds(out);
    case 0x800800b:
    case 0x800800c:
    case 0x800800d: SetU16(out, u16_[id - 0x800800b]); break;
    case 0x800800e:
    case 0x800800f:
    case 0x8008010:
    case 0x8008011: SetU32(out, u32_[id - 0x800800e]); break;
    case 0x8008012: SetU8(out, depth_); break;
    case 0x8008013: SetU8(out, static_cast<uint8_t>(byte33_ >> 4)); break;
    case 0x8008014: SetU8(out, static_cast<uint8_t>(byte33_ & 0x0F)); break;
    case 0x8008015: SetU8(out, static_cast<uint8_t>(byte34_ >> 4)); break;
    case 0x8008016: SetU8(out, static_cast<uint8_t>(byte34_ & 0x0F)); break;
    case 0x8008017: SetBit(out, byte35_, 7); break;
    case 0x8008018: SetBit(out, byte35_, 6); break;
    case 0x8008019: SetU32(out, value36_); break;
    case 0x800801a: SetBit(out, byte40_, 7); break;
    case 0x800801b:
      // The four bytes are those of the decoded struct, so the u16 in them is in host order, not
      // as stored.
      if (plane) YbxCellSetBytes(plane, 1, sizeof(*plane), 0, out.Cell());
      break;
    case 0x800801c:
      if (plane) SetU8(out, plane->first);
      break;
    case 0x800801d:
      if (plane) SetU8(out, plane->second);
      break;
    default: return extension_ ? extension_->GetProperty(id, out, boxCode, index) : false;
  }
  return Holds(out);
}
