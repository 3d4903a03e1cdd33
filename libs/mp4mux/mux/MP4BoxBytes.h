#pragma once
// Big-endian appends to a growing byte block. A failed append (the block
// cannot grow) is remembered; every later append is skipped, and the box
// writers test Ok() once at the end of the header.
#include <cstdint>

#include "libs/mp4mux/tracks/HLXTrackFiles.h"

class MP4BoxBytes {
 public:
  explicit MP4BoxBytes(CDataBlock& block) : block_(block) {}

  void U8(uint8_t v) { Put(&v, 1); }
  void U16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    Put(b, 2);
  }
  void U24(uint32_t v) {
    const uint8_t b[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    Put(b, 3);
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    StoreU32(b, v);
    Put(b, 4);
  }
  void U64(uint64_t v) {
    uint8_t b[8];
    StoreU64(b, v);
    Put(b, 8);
  }
  // A four-character code given as text ("moov").
  void Type(const char* fourcc) { Put(fourcc, 4); }
  void Zeros(uint32_t count) {
    static const uint8_t kZeros[32] = {};
    while (count > 0) {
      uint32_t piece = count < sizeof kZeros ? count : sizeof kZeros;
      Put(kZeros, piece);
      count -= piece;
    }
  }
  void Bytes(const void* bytes, uint64_t count) {
    if (count > 0) Put(bytes, count);
  }
  // A box header: 32-bit size, type.
  void Box(uint32_t size, const char* type) {
    U32(size);
    Type(type);
  }
  // A full box header: size, type, version, 24-bit flags.
  void FullBox(uint32_t size, const char* type, uint8_t version, uint32_t flags) {
    Box(size, type);
    U8(version);
    U24(flags);
  }
  // The unity transformation matrix of mvhd and tkhd.
  void UnityMatrix() {
    static const uint32_t kMatrix[9] = {0x00010000, 0, 0, 0, 0x00010000, 0, 0, 0, 0x40000000};
    for (uint32_t v : kMatrix) U32(v);
  }

  uint64_t Position() const { return block_.Size(); }
  bool Ok() const { return ok_; }

  static void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
  }
  static void StoreU64(uint8_t* p, uint64_t v) {
    StoreU32(p, static_cast<uint32_t>(v >> 32));
    StoreU32(p + 4, static_cast<uint32_t>(v));
  }

 private:
  void Put(const void* bytes, uint64_t count) {
    if (ok_ && !block_.Append(bytes, count)) ok_ = false;
  }

  CDataBlock& block_;
  bool ok_ = true;
};
