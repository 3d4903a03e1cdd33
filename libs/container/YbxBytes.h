#pragma once
// Four-character codes as the 32-bit numbers the parser compares ('moov' is
// 0x6D6F6F76), and the big-endian field access of box bytes.
#include <cstdint>

#include "platform/bytes/ByteReader.h"

namespace ybx {

constexpr uint32_t FourCC(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// The box fields are read with the platform's byte-order loads and bounded
// reader; the parser names them here as its own.
using hlx::bytes::ByteReader;
using hlx::bytes::LoadBE16;
using hlx::bytes::LoadBE32;
using hlx::bytes::LoadBE64;

}  // namespace ybx
