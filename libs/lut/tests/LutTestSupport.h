#pragma once
// Small helpers shared by the conversion library's tests.
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "libs/lut/LutHandle.h"
#include "libs/lut/LutKernels.h"
#include "libs/lut/PNXLUTUtil.h"

namespace lut_test {

// A handle that is released at the end of the test.
class Handle {
 public:
  Handle() { PNXLut_Init(&h_); }
  ~Handle() { PNXLut_Release(h_); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  void* get() const { return h_; }
  operator void*() const { return h_; }

 private:
  void* h_ = nullptr;
};

// Runs a body once per SIMD level the processor has, and restores the
// automatic choice afterwards.
class ForcedLevel {
 public:
  explicit ForcedLevel(hlx::lut::SimdLevel level) { hlx::lut::ForceSimdLevel(level); }
  ~ForcedLevel() { hlx::lut::ClearForcedSimdLevel(); }
};

inline std::vector<hlx::lut::SimdLevel> AvailableLevels() {
  std::vector<hlx::lut::SimdLevel> levels = {hlx::lut::SimdLevel::Scalar};
  if (static_cast<int>(hlx::lut::BestSimdLevel()) >= 1) levels.push_back(hlx::lut::SimdLevel::Sse41);
  if (static_cast<int>(hlx::lut::BestSimdLevel()) >= 2) levels.push_back(hlx::lut::SimdLevel::Avx2);
  return levels;
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

// 16-bit words with a random 10-bit value placed at `shift`, and random
// bits elsewhere when `junk` is set.
inline std::vector<uint16_t> RandomWords(size_t n, uint32_t seed, int shift, bool junk) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> v(n);
  for (auto& w : v) {
    uint32_t x = rng();
    uint16_t value = static_cast<uint16_t>((x & 0x3FF) << shift);
    if (junk) value |= static_cast<uint16_t>((x >> 10) & ~(0x3FFu << shift));
    w = value;
  }
  return v;
}

inline void SetOutput(void* h, uint32_t layout, uint32_t type, uint32_t bits, uint32_t colorSpace = 0) {
  PNXLutOutputRgbFormat f = {layout, type, BYTE_ORDER_LE, bits, type == 1 ? 65535u : 255u};
  PNXLut_SetOutputRgbFormat(h, &f, colorSpace);
}

inline void SetInput(void* h, uint32_t matrix, uint32_t gamut, uint32_t gamma, uint32_t range) {
  PNXLutInputColorInfo in = {matrix, gamut, gamma, range};
  PNXLut_SetInputColorInfo(h, &in);
}

}  // namespace lut_test
