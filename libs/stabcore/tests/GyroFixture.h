#pragma once
// Per-frame metadata records as the frame reader writes them, for tests and
// fuzz seeds: gyro samples given in degrees per second as floats.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "libs/stabcore/FrameMetadataRecord.h"

namespace gorvin::test {

// A float as binary16, rounded to nearest, ties to even (finite values in
// the half range; larger ones become infinity).
inline std::uint16_t halfBits(float value) {
  const std::uint32_t f = std::bit_cast<std::uint32_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((f >> 16) & 0x8000u);
  const int exponent = static_cast<int>((f >> 23) & 0xffu) - 127 + 15;
  std::uint32_t mantissa = (f & 0x7fffffu) | 0x800000u;
  if (((f >> 23) & 0xffu) == 0) return sign;  // zero (float subnormals are far below half's range)
  if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7c00u);
  // Bits to drop: 13 for a normal half, more for a subnormal one.
  const int drop = exponent >= 1 ? 13 : 14 - exponent;
  if (drop > 24) return sign;
  const std::uint32_t kept = mantissa >> drop;
  const std::uint32_t rest = mantissa & ((1u << drop) - 1);
  const std::uint32_t half = 1u << (drop - 1);
  std::uint32_t rounded = kept + ((rest > half || (rest == half && (kept & 1u))) ? 1u : 0u);
  if (exponent >= 1) {
    // kept holds the leading one at bit 10; a carry into bit 11 moves the exponent.
    std::uint32_t e = static_cast<std::uint32_t>(exponent);
    if (rounded & 0x800u) {
      rounded >>= 1;
      ++e;
    }
    if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7c00u);
    return static_cast<std::uint16_t>(sign | (e << 10) | (rounded & 0x3ffu));
  }
  return static_cast<std::uint16_t>(sign | rounded);  // a carry into bit 10 makes the smallest normal
}

using RecordedSample = std::array<float, 3>;  // the three recorded values, degrees per second

inline tu::FrameMetadataRecord gyroRecord(const std::vector<RecordedSample>& samples, std::int32_t numerator = 1,
                                          std::int32_t denominator = 60, int count = -1) {
  tu::FrameMetadataRecord r;
  r.frameNumber = -1;
  r.exposureTimeNumerator = numerator;
  r.exposureTimeDenominator = denominator;
  r.motionSampleInfo[0] = static_cast<std::uint8_t>(count >= 0 ? count : static_cast<int>(samples.size()));
  for (size_t s = 0; s < samples.size() && s < 21; ++s) {
    for (int a = 0; a < 3; ++a) r.gyroSamples[3 * s + a] = halfBits(samples[s][a]);
  }
  return r;
}

// The file bytes of records (the host is little-endian, as the file is).
inline std::string recordBytes(const std::vector<tu::FrameMetadataRecord>& records) {
  std::string bytes(records.size() * sizeof(tu::FrameMetadataRecord), '\0');
  if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
  return bytes;
}

}  // namespace gorvin::test
