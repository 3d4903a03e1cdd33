#pragma once
// Builds acquisition-metadata blocks for tests: local-set items, KLV packets
// of the lens-unit, camera-unit and user-defined sets, and the three sample
// containers and the single record that carry a KLV stream.
#include <cstdint>
#include <string>
#include <vector>

namespace hlx::testsupport {

using Bytes = std::vector<uint8_t>;

// Big-endian values for item payloads.
Bytes BE16(uint16_t v);
Bytes BE32(uint32_t v);
Bytes Concat(const std::vector<Bytes>& parts);

// One item: tag, 16-bit length, value.
Bytes KlvItem(uint16_t tag, const Bytes& value);

// The label item (tag 0xE000) that opens user-defined set 1 to 4
// (set ids 3, 4, 101, 102).
Bytes KlvUserLabelItem(uint8_t which);

enum class KlvSetKey { LensUnit, CameraUnit, UserDefined };

// A packet: the set's 16-byte key, 0x83, a 24-bit length and the value.
Bytes KlvPacket(KlvSetKey key, const Bytes& value);

// Container 1: records of 32-bit little-endian type and length, then data.
Bytes KlvContainer1Record(uint32_t type, const Bytes& data);
// Container 2 and the single record: 32-bit little-endian size (with the
// 12-byte header) and type, four zero bytes, data.
Bytes KlvContainer2Record(uint32_t type, const Bytes& data);
// Container 3: a 16-bit fragment count, then per chunk a 14-byte fragment
// header, four bytes and the chunk (the body counts the four bytes).
Bytes KlvContainer3(const std::vector<Bytes>& chunks);

}  // namespace hlx::testsupport
