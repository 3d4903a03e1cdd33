#pragma once
// The typed value that crosses every generic interface of the container
// parser, and the list of locations that names the files of one clip.
#include <cstdint>
#include <memory>
#include <vector>

// One storage unit of a variant. Kinds 1 (UTF-16 text) and 7 (byte array)
// own heap data reached through the value field; every other kind keeps its
// scalar in the low bytes of the value.
struct YbxValueCell {
  uint32_t elementSize = 0;
  uint32_t count = 0;
  uint32_t kind = 0;
  uint32_t extra = 0;
  union {
    uint64_t value = 0;
    char16_t* text;
    uint8_t* bytes;
  };
};

enum YbxValueKind : uint32_t {
  kYbxKindEmpty = 0,
  kYbxKindText = 1,
  kYbxKindU8 = 2,
  kYbxKindU16 = 3,
  kYbxKindU32 = 4,
  kYbxKindU64 = 5,
  kYbxKindFlag = 6,
  kYbxKindBytes = 7,
  kYbxKindS8 = 10,
  kYbxKindS16 = 11,
  kYbxKindS32 = 12,
  kYbxKindU32Alias = 13,
};

// Frees owned data and zeroes the cell.
void YbxCellClear(YbxValueCell* cell);
// Stores length units as text; with nativeOrder false each unit is swapped
// (the source is big-endian, as in a file). A null source changes nothing.
void YbxCellSetText16(const char16_t* text, bool nativeOrder, uint32_t length, YbxValueCell* cell);
// Stores length bytes as text, each byte widened to one unit (ISO 8859-1).
void YbxCellSetText8(const uint8_t* text, uint32_t length, YbxValueCell* cell);
// Stores elementSize x count bytes as a byte array with the extra type word.
void YbxCellSetBytes(const void* data, uint32_t elementSize, uint32_t count, uint32_t extra, YbxValueCell* cell);
// Deep copy.
void YbxCellCopy(const YbxValueCell* from, YbxValueCell* to);
// The scalar of a numeric kind as 32 bits (signed kinds sign-extended); 0 for
// text, bytes and empty.
uint32_t YbxCellGetUInt32(const YbxValueCell* cell);
// True for the kinds that hold a number (2, 3, 4, 5, 10, 11, 12, 13).
bool YbxCellIsNumeric(const YbxValueCell* cell);

class YbxVariant {
 public:
  YbxVariant();
  virtual ~YbxVariant();
  YbxVariant(const YbxVariant&) = delete;
  YbxVariant& operator=(const YbxVariant&) = delete;

  YbxVariant& SetKind2(const uint8_t* v);
  YbxVariant& SetKind3(const uint16_t* v);
  YbxVariant& SetKind4(const uint32_t* v);
  YbxVariant& SetKind5(const uint64_t* v);
  YbxVariant& SetKind6(const uint8_t* v);
  YbxVariant& SetKind10(const int8_t* v);

  YbxValueCell* Cell() { return cell_.get(); }
  const YbxValueCell* Cell() const { return cell_.get(); }

  // Sets a scalar of the given kind and width (shared by the SetKind family).
  YbxVariant& SetScalar(uint32_t kind, uint32_t size, const void* v);

 private:
  std::unique_ptr<YbxValueCell> cell_;
};

class YbxVAR {
 public:
  YbxVAR();
  YbxVAR(const YbxVAR& other);
  YbxVAR& operator=(const YbxVAR& other);
  virtual ~YbxVAR();

  YbxVAR& SetKind11(const int16_t* v);
  uint32_t GetUInt32() const;

  YbxVariant& Variant() { return *variant_; }
  const YbxVariant& Variant() const { return *variant_; }
  YbxValueCell* Cell() { return variant_->Cell(); }
  const YbxValueCell* Cell() const { return variant_->Cell(); }
  uint32_t Kind() const { return Cell()->kind; }

 private:
  std::unique_ptr<YbxVariant> variant_;
};

// Location kind 0: a file in the local file system, the value its full path.
struct YbxLocation {
  YbxVAR value;
  uint32_t kind = 0;
};

class YbxLocationList {
 public:
  YbxLocationList() = default;
  virtual ~YbxLocationList() = default;

  uint32_t GetCount() const;
  void Append(const YbxLocation& location) { locations_.push_back(location); }
  const YbxLocation& At(std::size_t index) const { return locations_.at(index); }
  std::size_t Size() const { return locations_.size(); }

 private:
  std::vector<YbxLocation> locations_;
};
