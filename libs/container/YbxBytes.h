#pragma once
// Big-endian field access for box bytes, and four-character codes as the
// 32-bit numbers the parser compares ('moov' is 0x6D6F6F76).
#include <cstddef>
#include <cstdint>

namespace ybx {

constexpr uint32_t FourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

inline uint16_t LoadBE16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t LoadBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t LoadBE64(const uint8_t* p) {
  return (static_cast<uint64_t>(LoadBE32(p)) << 32) | LoadBE32(p + 4);
}

// Reads fields in order from a bounded block. A field that does not fit in
// what remains reads as 0 and marks the reader failed; nothing past the end
// is ever touched.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

  uint8_t U8() { return Has(1) ? data_[Advance(1)] : 0; }
  uint16_t U16() { return Has(2) ? LoadBE16(data_ + Advance(2)) : 0; }
  uint32_t U32() { return Has(4) ? LoadBE32(data_ + Advance(4)) : 0; }
  uint64_t U64() { return Has(8) ? LoadBE64(data_ + Advance(8)) : 0; }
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

  const uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

}  // namespace ybx
