#pragma once
// Small image builders for the sampler tests.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "libs/optra/sampling/HLXFixedBicubic.h"
#include "libs/optra/sampling/HLXPackedImage.h"

inline bool CpuHasSSE41() { return __builtin_cpu_supports("sse4.1"); }
inline bool CpuHasAVX2() { return __builtin_cpu_supports("avx2"); }

// A buffer of exactly the bytes the image covers (no slack after the last
// pixel), so a load past the end shows under the address sanitizer.
struct OwnedImage {
  std::vector<uint8_t> bytes;
  template <typename Image>
  void Bind(Image& image, uint32_t width, uint32_t height, uint32_t stride, uint32_t rowBytes) {
    bytes.assign(height == 0 ? 0 : uint64_t(height - 1) * stride + rowBytes, 0);
    image.Attach(bytes.data(), width, height, stride);
  }
};

inline void FillRandom(std::vector<uint8_t>& bytes, uint32_t seed) {
  std::mt19937 rng(seed);
  for (auto& b : bytes) b = uint8_t(rng());
}

inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The compact position of a source position in input pixels, as the map
// derivation makes it.
inline FixedTapPosition PositionOf(double sx, double sy) {
  auto axis = [](double s, int16_t& first, uint16_t& fraction) {
    const double shifted = double(float(s - 0.5));
    const auto q = static_cast<int64_t>(std::floor(shifted * 1024.0 + 0.5));
    first = int16_t((q >> 10) - 1);
    fraction = uint16_t(q & 1023);
  };
  FixedTapPosition p{};
  axis(sx, p.x0, p.fx);
  axis(sy, p.y0, p.fy);
  return p;
}
