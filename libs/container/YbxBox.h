#pragma once
// Box objects, the cursor that walks the children of a box held in memory,
// and the edit list of a track.
#include <cstdint>
#include <memory>
#include <vector>

// Walks the children of a box held in memory. Only 32-bit sizes are read:
// a child of size 0 or one larger than what remains ends the walk, and a
// child whose size field is 1 to 7 (no complete box, the large-size marker
// among them) ends it as malformed, which the readers refuse.
class YbxBoxCursor {
 public:
  // The children of the box of `size` bytes at `box` (size includes the
  // 8-byte header; the box's own size field bounds the walk when smaller).
  YbxBoxCursor(const uint8_t* box, uint64_t size);
  // Boxes one after another in a buffer of `size` bytes, without a parent.
  static YbxBoxCursor OverBuffer(const uint8_t* data, uint64_t size);

  // The start of the next child, or null when the walk is over.
  const uint8_t* Next();
  // Size and type (host order) of the child Next gave last.
  uint32_t ChildSize() const { return childSize_; }
  uint32_t ChildType() const { return childType_; }
  bool Malformed() const { return malformed_; }

 private:
  YbxBoxCursor() = default;

  const uint8_t* parent_ = nullptr;
  const uint8_t* next_ = nullptr;
  uint64_t remaining_ = 0;
  uint32_t childSize_ = 0;
  uint32_t childType_ = 0;
  bool malformed_ = false;
};

// The box exactly as stored (size and type still big-endian).
struct tagYBX_BOX {
  uint8_t size[4];
  uint8_t type[4];
};

// A uuid box as stored: header, the 16-byte extended type, payload.
struct tagYBX_UUID_BOX {
  uint8_t size[4];
  uint8_t type[4];
  uint8_t extendedType[16];
};

// A private copy of one box the parser does not interpret further.
class YbxBox {
 public:
  virtual ~YbxBox() = default;
  virtual bool Parse(const uint8_t* bytes, uint32_t size);

  const tagYBX_BOX* Box() const { return box_; }
  const uint8_t* Data() const { return owner_.get(); }
  uint32_t Size() const;
  uint32_t Type() const;

 private:
  const tagYBX_BOX* box_ = nullptr;
  std::shared_ptr<uint8_t[]> owner_;
};

// A private copy of one uuid box (at least header and extended type).
class YbxUuidBox {
 public:
  virtual ~YbxUuidBox() = default;
  virtual bool Parse(const uint8_t* bytes, uint32_t size);

  const tagYBX_UUID_BOX* Box() const { return box_; }
  const uint8_t* Data() const { return owner_.get(); }
  uint32_t Size() const;
  const uint8_t* ExtendedType() const { return box_ ? box_->extendedType : nullptr; }
  bool HasExtendedType(const uint8_t* uuid16) const;

 private:
  const tagYBX_UUID_BOX* box_ = nullptr;
  std::shared_ptr<uint8_t[]> owner_;
};

// One edit, host order. Version 0 stores 32-bit duration and media time,
// version 1 64-bit ones; both land here.
struct YbxEditEntry {
  uint64_t segmentDuration = 0;
  int64_t mediaTime = 0;  // -1: an empty edit
  int16_t mediaRateInteger = 0;
  uint16_t mediaRateFraction = 0;
};

// The first elst box of an edts, host order.
struct tagELST {
  uint32_t size = 0;
  uint32_t type = 0;
  uint32_t versionAndFlags = 0;
  uint32_t entryCount = 0;
  std::vector<YbxEditEntry> entries;
};

class YbxEditListBox {
 public:
  virtual ~YbxEditListBox() = default;
  virtual bool Parse(const uint8_t* bytes, uint32_t size, uint32_t movieTimeScale);

  const tagELST* EditList() const { return elst_.get(); }
  // The edits in file order (empty without an elst).
  const std::vector<YbxEditEntry>& Entries() const;
  uint32_t MovieTimeScale() const { return movieTimeScale_; }

 private:
  bool ReadEditList(const uint8_t* box, uint32_t size);

  std::shared_ptr<tagELST> elst_;
  uint32_t movieTimeScale_ = 0;
};
