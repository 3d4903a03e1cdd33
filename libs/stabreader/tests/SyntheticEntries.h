#pragma once
// Small hand-made sample entries for the decoder's open cases and the fuzz
// target: an "hvc1" visual entry with an hvcC box holding the NAL units
// given per type (32 VPS, 33 SPS, 34 PPS).
#include <cstdint>
#include <utility>
#include <vector>

namespace stabreader_test {

inline void PutBE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void PatchBE32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}

// units: (NAL type, bytes) in array order; one array per unit.
inline std::vector<std::uint8_t> Hvc1Entry(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& units,
                                           std::uint16_t width = 64, std::uint16_t height = 32) {
  std::vector<std::uint8_t> e;
  PutBE(e, 0, 4);
  e.insert(e.end(), {'h', 'v', 'c', '1'});
  e.insert(e.end(), 6, 0);  // reserved
  PutBE(e, 1, 2);           // data reference index
  e.insert(e.end(), 16, 0); // pre-defined and reserved
  PutBE(e, width, 2);
  PutBE(e, height, 2);
  PutBE(e, 0x00480000, 4);  // 72 dpi
  PutBE(e, 0x00480000, 4);
  PutBE(e, 0, 4);
  PutBE(e, 1, 2);           // frame count
  e.insert(e.end(), 32, 0); // compressor name
  PutBE(e, 0x18, 2);        // depth
  PutBE(e, 0xFFFF, 2);      // pre-defined -1
  const std::size_t box = e.size();
  PutBE(e, 0, 4);
  e.insert(e.end(), {'h', 'v', 'c', 'C'});
  e.push_back(1);           // configuration version
  e.insert(e.end(), 20, 0); // profile, flags, level, segmentation, parallelism, chroma, depths, rate
  e.push_back(0x0F);        // length size 4
  e.push_back(static_cast<std::uint8_t>(units.size()));
  for (const auto& [type, bytes] : units) {
    e.push_back(static_cast<std::uint8_t>(0x80 | type));
    PutBE(e, 1, 2);
    PutBE(e, bytes.size(), 2);
    e.insert(e.end(), bytes.begin(), bytes.end());
  }
  PatchBE32(e, box, static_cast<std::uint32_t>(e.size() - box));
  PatchBE32(e, 0, static_cast<std::uint32_t>(e.size()));
  return e;
}

inline std::vector<std::uint8_t> OneOfEachHvc1Entry(std::uint16_t width = 64, std::uint16_t height = 32) {
  return Hvc1Entry({{32, {0x40, 0x01, 0x0c}}, {33, {0x42, 0x01, 0x01}}, {34, {0x44, 0x01, 0xc1}}}, width, height);
}

}  // namespace stabreader_test
