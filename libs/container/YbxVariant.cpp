/*
 * Keeps text, byte arrays and scalars in one tagged cell, where the kind decides how the 64-bit
 * union is read and whether it owns a heap block. The kind must therefore match the union's
 * contents at all times, and setters release an old block before they overwrite its pointer. Two
 * wrapper layers own the cell through unique pointers, and copying the outer one makes a deep
 * copy, so no block gets two owners. Scalars go in as raw low bytes and come out through a switch
 * that restores width and sign.
 */
#include "libs/container/YbxVariant.h"

#include <cstring>
#include <limits>

// The kind is tested before it is reset because it alone tells that the union holds a pointer. A
// cleared cell is empty, so clearing it again frees nothing.
void YbxCellClear(YbxValueCell* cell) {
  if (cell->kind == kYbxKindText) delete[] cell->text;
  if (cell->kind == kYbxKindBytes) delete[] cell->bytes;
  cell->elementSize = 0;
  cell->count = 0;
  cell->kind = kYbxKindEmpty;
  cell->extra = 0;
  cell->value = 0;
}

namespace {

void ClearUnlessEmpty(YbxValueCell* cell) {
  if (cell->kind != kYbxKindEmpty) YbxCellClear(cell);
}

// Takes ownership of units, which needs room for length + 1 items; count leaves out the
// terminator. An old block must be released beforehand, since its pointer is overwritten here.
void StoreText(char16_t* units, uint32_t length, YbxValueCell* cell) {
  units[length] = 0;
  cell->text = units;
  cell->elementSize = 2;
  cell->count = length;
  cell->kind = kYbxKindText;
}

}  // namespace

void YbxCellSetText16(const char16_t* text, bool nativeOrder, uint32_t length, YbxValueCell* cell) {
  if (text == nullptr) return;
  char16_t* units = new char16_t[static_cast<std::size_t>(length) + 1];
  for (uint32_t i = 0; i < length; ++i) {
    char16_t u = text[i];
    // The cast drops the bits shifted above 16: 0x4100 gives 0x41 | 0x410000, stored as 0x0041.
    units[i] = nativeOrder ? u : static_cast<char16_t>((u >> 8) | (u << 8));
  }
  // Clearing waits until the copy is complete, so the source may be this cell's own text and a
  // failed allocation leaves the cell as it was.
  ClearUnlessEmpty(cell);
  StoreText(units, length, cell);
}

void YbxCellSetText8(const uint8_t* text, uint32_t length, YbxValueCell* cell) {
  if (text == nullptr) return;
  char16_t* units = new char16_t[static_cast<std::size_t>(length) + 1];
  for (uint32_t i = 0; i < length; ++i) units[i] = text[i];
  ClearUnlessEmpty(cell);
  StoreText(units, length, cell);
}

void YbxCellSetBytes(const void* data, uint32_t elementSize, uint32_t count, uint32_t extra, YbxValueCell* cell) {
  if (data == nullptr) return;
  // Widened before multiplying: 0x10000 elements of 0x10000 bytes would wrap to 0 in 32 bits.
  const uint64_t total = static_cast<uint64_t>(elementSize) * count;
  // At least one byte so that an empty array still owns a block.
  uint8_t* bytes = new uint8_t[total == 0 ? 1 : total];
  if (total != 0) std::memcpy(bytes, data, total);
  ClearUnlessEmpty(cell);
  cell->bytes = bytes;
  cell->elementSize = elementSize;
  cell->count = count;
  cell->kind = kYbxKindBytes;
  cell->extra = extra;
}

void YbxCellCopy(const YbxValueCell* from, YbxValueCell* to) {
  if (from == to) return;
  if (from->kind == kYbxKindText) {
    YbxCellSetText16(from->text, true, from->count, to);
    return;
  }
  if (from->kind == kYbxKindBytes) {
    YbxCellSetBytes(from->bytes, from->elementSize, from->count, from->extra, to);
    return;
  }
  ClearUnlessEmpty(to);
  to->elementSize = from->elementSize;
  to->count = from->count;
  to->kind = from->kind;
  to->extra = from->extra;
  to->value = from->value;
}

uint32_t YbxCellGetUInt32(const YbxValueCell* cell) {
  if (cell == nullptr) return 0;
  const uint64_t v = cell->value;
  switch (cell->kind) {
    case kYbxKindU8: return static_cast<uint8_t>(v);
    case kYbxKindU16: return static_cast<uint16_t>(v);
    case kYbxKindU32:
    case kYbxKindU64:
    case kYbxKindS32:
    case kYbxKindU32Alias: return static_cast<uint32_t>(v);
    // The cell holds a signed value without its sign extension: -1 is kept as 0xFF and becomes
    // 0xFFFFFFFF through the int8_t cast.
    case kYbxKindS8: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
    case kYbxKindS16: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v)));
    default: return 0;
  }
}

// A flag does not count as a number, in line with YbxCellGetUInt32, which answers 0 for it.
bool YbxCellIsNumeric(const YbxValueCell* cell) {
  if (cell == nullptr) return false;
  switch (cell->kind) {
    case kYbxKindU8:
    case kYbxKindU16:
    case kYbxKindU32:
    case kYbxKindU64:
    case kYbxKindS8:
    case kYbxKindS16:
    case kYbxKindS32:
    case kYbxKindU32Alias: return true;
    default: return false;
  }
}

YbxVariant::YbxVariant() : cell_(std::make_unique<YbxValueCell>()) {}

YbxVariant::~YbxVariant() { YbxCellClear(cell_.get()); }

// v must point to size readable bytes, and size may be at most 8. A change of kind clears first,
// which frees text or bytes before the union is reused.
YbxVariant& YbxVariant::SetScalar(uint32_t kind, uint32_t size, const void* v) {
  YbxValueCell* cell = cell_.get();
  if (cell->kind != kYbxKindEmpty && cell->kind != kind) YbxCellClear(cell);
  cell->count = 1;
  cell->elementSize = size;
  cell->kind = kind;
  // Zeroed first because a narrow scalar overwrites just part of the 64 bits.
  cell->value = 0;
  std::memcpy(&cell->value, v, size);  // low bytes first, as in memory
  return *this;
}

YbxVariant& YbxVariant::SetKind2(const uint8_t* v) { return SetScalar(kYbxKindU8, 1, v); }
YbxVariant& YbxVariant::SetKind3(const uint16_t* v) { return SetScalar(kYbxKindU16, 2, v); }
YbxVariant& YbxVariant::SetKind4(const uint32_t* v) { return SetScalar(kYbxKindU32, 4, v); }
YbxVariant& YbxVariant::SetKind5(const uint64_t* v) { return SetScalar(kYbxKindU64, 8, v); }
YbxVariant& YbxVariant::SetKind6(const uint8_t* v) { return SetScalar(kYbxKindFlag, 1, v); }
YbxVariant& YbxVariant::SetKind10(const int8_t* v) { return SetScalar(kYbxKindS8, 1, v); }

YbxVAR::YbxVAR() : variant_(std::make_unique<YbxVariant>()) {}

YbxVAR::YbxVAR(const YbxVAR& other) : variant_(std::make_unique<YbxVariant>()) {
  YbxCellCopy(other.Cell(), Cell());
}

YbxVAR& YbxVAR::operator=(const YbxVAR& other) {
  if (this != &other) YbxCellCopy(other.Cell(), Cell());
  return *this;
}

YbxVAR::~YbxVAR() = default;

YbxVAR& YbxVAR::SetKind11(const int16_t* v) {
  variant_->SetScalar(kYbxKindS16, 2, v);
  return *this;
}

uint32_t YbxVAR::GetUInt32() const { return YbxCellGetUInt32(Cell()); }

// A size beyond 32 bits is answered with 0 instead of a truncated count.
uint32_t YbxLocationList::GetCount() const {
  if (locations_.size() > std::numeric_limits<uint32_t>::max()) return 0;
  return static_cast<uint32_t>(locations_.size());
}
