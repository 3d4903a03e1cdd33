#pragma once
// The TIFF directory reader of the maker's metadata: a TIFF stream's header,
// its first directory (IFD0) and typed tag values, and the QMT box that
// carries one such stream.
#include "libs/container/YbxVariant.h"

#include <cstdint>
#include <memory>
#include <vector>

// Byte orders of a TIFF stream as its header names them.
inline constexpr uint16_t kYbvTiffLittleEndian = 1;  // "II"
inline constexpr uint16_t kYbvTiffBigEndian = 2;     // "MM"

// The stream a directory belongs to. ifd0Offset stays 0 when IFD0 does not fit.
struct YbvTiffHeaderRecord {
  const uint8_t* stream = nullptr;
  uint32_t length = 0;
  uint16_t order = 0;
  uint32_t ifd0Offset = 0;
};

// One directory: its stream and its first byte (the 16-bit entry count).
struct YbvTiffDirectoryRecord {
  YbvTiffHeaderRecord header;
  const uint8_t* directory = nullptr;
};

// A tag's value as found in a directory: its address (inside the stream or
// the entry's own value field), element size, count and value code.
struct YbvTiffValue {
  const uint8_t* data = nullptr;
  uint32_t elementSize = 0;
  uint32_t count = 0;
  uint32_t code = 0;
};

namespace ybv::tiff {

uint16_t Load16(const uint8_t* p, bool bigEndian);
uint32_t Load32(const uint8_t* p, bool bigEndian);
// Reads the byte order mark and magic; false for a mark other than "II" or
// "MM". The magic and IFD0 offset are given only when the stream holds them.
bool ReadByteOrder(const uint8_t* stream, uint32_t length, uint16_t* order);
// True when a directory at offset fits the stream: its count, its entries
// and the next-directory link (at least 18 bytes).
bool DirectoryFits(const YbvTiffHeaderRecord& header, uint64_t offset);
// Finds tag in the directory. An out-of-line value must lie inside the
// stream and start no later than maxPosition.
bool Lookup(const YbvTiffDirectoryRecord& dir, uint32_t tag, uint64_t baseOffset, uint64_t maxPosition,
            YbvTiffValue* value);
// Writes a found value to out as a tag query answers it.
bool Answer(const YbvTiffValue& value, bool bigEndian, YbxVAR& out, const YbxVAR* index);

}  // namespace ybv::tiff

// Not meant for deletion through a base pointer: its owner holds it by value.
class YbvTIFFIDF final {
 public:
  virtual bool GetProperty(uint32_t tag, YbxVAR& out, uint32_t boxCode, const YbxVAR* index);
  virtual bool Parse(const uint8_t* stream, uint32_t length);

  const YbvTiffHeaderRecord& Header() const { return directory_.header; }
  bool IsLittleEndian() const { return littleEndian_; }

 private:
  bool littleEndian_ = true;
  uint64_t baseOffset_ = 0;
  YbvTiffDirectoryRecord directory_;
};

class YbvQMTBox {
 public:
  YbvQMTBox();
  virtual ~YbvQMTBox();
  YbvQMTBox(const YbvQMTBox&) = delete;
  YbvQMTBox& operator=(const YbvQMTBox&) = delete;

  virtual bool GetProperty(uint32_t tag, YbxVAR& out, uint32_t boxCode, const YbxVAR* index);
  virtual bool Parse(const uint8_t* box, uint32_t available);

 private:
  struct Holder;
  std::unique_ptr<Holder> holder_;
};
