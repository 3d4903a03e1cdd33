#pragma once
// Byte-order loads and the bounded reader every parser of outside bytes
// (files, boxes, side-cars, metadata blocks) reads its fields with.
//
// The loads read a field at a pointer the caller has already checked; the
// reader carries the bound itself: a field that does not fit in what
// remains reads as 0 and marks the reader failed, and nothing past the end
// is ever touched. Header only; no state is shared between readers.
#include <cstddef>
#include <cstdint>

namespace hlx::bytes {

inline uint16_t LoadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadBE24(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | static_cast<uint32_t>(p[2]);
}
inline uint32_t LoadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t LoadBE64(const uint8_t* p) {
  return (static_cast<uint64_t>(LoadBE32(p)) << 32) | LoadBE32(p + 4);
}

inline uint16_t LoadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t LoadLE64(const uint8_t* p) {
  return static_cast<uint64_t>(LoadLE32(p)) | (static_cast<uint64_t>(LoadLE32(p + 4)) << 32);
}

enum class ByteOrder { Big, Little };

// Reads fields in order from a bounded block, in the block's byte order
// (big-endian unless told). A field that does not fit in what remains reads
// as 0 and marks the reader failed; every later field then reads as 0 too.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, std::size_t size, ByteOrder order = ByteOrder::Big)
      : data_(data), size_(data ? size : 0), little_(order == ByteOrder::Little) {}

  uint8_t U8() { return Has(1) ? data_[Advance(1)] : 0; }
  uint16_t U16() { return Has(2) ? Load16(data_ + Advance(2)) : 0; }
  uint32_t U32() { return Has(4) ? Load32(data_ + Advance(4)) : 0; }
  uint64_t U64() { return Has(8) ? Load64(data_ + Advance(8)) : 0; }
  // A 32-bit field for version 0, a 64-bit field for version 1.
  uint64_t Sized(bool wide) { return wide ? U64() : U32(); }
  void Skip(std::size_t n) {
    if (Has(n)) Advance(n);
  }
  // Copies n bytes as stored.
  void Copy(uint8_t* out, std::size_t n) {
    if (!Has(n)) return;
    const std::size_t at = Advance(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = data_[at + i];
  }

  bool Ok() const { return ok_; }
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return size_ - pos_; }

 private:
  bool Has(std::size_t n) {
    if (ok_ && n <= size_ - pos_) return true;
    ok_ = false;
    return false;
  }
  std::size_t Advance(std::size_t n) {
    const std::size_t at = pos_;
    pos_ += n;
    return at;
  }
  uint16_t Load16(const uint8_t* p) const { return little_ ? LoadLE16(p) : LoadBE16(p); }
  uint32_t Load32(const uint8_t* p) const { return little_ ? LoadLE32(p) : LoadBE32(p); }
  uint64_t Load64(const uint8_t* p) const { return little_ ? LoadLE64(p) : LoadBE64(p); }

  const uint8_t* data_;
  std::size_t size_;
  bool little_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace hlx::bytes
