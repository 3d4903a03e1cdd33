/*
 * Assembles metadata bytes from the inside out: items are joined into a set's value, the value is
 * wrapped in a keyed packet, and the packets are framed as a container record. Items and packets
 * write their numbers high byte first, while containers 1 and 2 use little-endian headers.
 */
#include "tests/support/klv/KlvWriter.h"

namespace hlx::testsupport {
namespace {

void PutLE32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

}  // namespace

Bytes BE16(uint16_t v) { return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }

Bytes BE32(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v)};
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& p : parts) Append(out, p);
  return out;
}

Bytes KlvItem(uint16_t tag, const Bytes& value) {
  // The length field holds 16 bits, so a value must stay within 65535 bytes.
  Bytes out = Concat({BE16(tag), BE16(static_cast<uint16_t>(value.size()))});
  Append(out, value);
  return out;
}

Bytes KlvUserLabelItem(uint8_t which) {
  return KlvItem(0xE000, {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D, 0x0E, 0x15, 0x00, 0x04, which, 0x00,
                          0x00, 0x00});
}

Bytes KlvPacket(KlvSetKey key, const Bytes& value) {
  Bytes out = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0C, 0x02, 0x01, 0x01};
  out.push_back(key == KlvSetKey::LensUnit ? 0x01 : key == KlvSetKey::CameraUnit ? 0x02 : 0x7F);
  Append(out, {0x01, 0x00, 0x00});
  // 0x83 is the BER long form announcing three length bytes: a 300-byte value gives 83 00 01 2C.
  out.push_back(0x83);
  const uint32_t n = static_cast<uint32_t>(value.size());
  Append(out, {static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  Append(out, value);
  return out;
}

Bytes KlvContainer1Record(uint32_t type, const Bytes& data) {
  Bytes out;
  PutLE32(out, type);
  PutLE32(out, static_cast<uint32_t>(data.size()));
  Append(out, data);
  return out;
}

Bytes KlvContainer2Record(uint32_t type, const Bytes& data) {
  Bytes out;
  // The size counts its own header: 20 bytes of data give 32.
  PutLE32(out, static_cast<uint32_t>(data.size() + 12));
  PutLE32(out, type);
  PutLE32(out, 0);
  Append(out, data);
  return out;
}

Bytes KlvContainer3(const std::vector<Bytes>& chunks) {
  Bytes out = BE16(static_cast<uint16_t>(chunks.size()));
  for (const Bytes& chunk : chunks) {
    // A 16-byte chunk gives 20 in both length fields below.
    const uint32_t body = static_cast<uint32_t>(chunk.size() + 4);
    Append(out, {0, 0, 0, 0});
    Append(out, BE16(static_cast<uint16_t>(chunk.size() + 4)));
    Append(out, BE32(body));
    Append(out, {0, 0, 0, 0, 0, 0, 0, 0});  // rest of the header and four bytes before the chunk
    Append(out, chunk);
  }
  return out;
}

}  // namespace hlx::testsupport
