#pragma once
// Test frames: texture everywhere (sums of sines on several scales), as
// 8-bit values or as the linear float luma the stabiliser hands over, and
// shiftable by whole pixels so that a shifted frame holds exactly the same
// values at the moved places.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "libs/kpmatch/XMat.h"

namespace fpu::test {

inline uint8_t TextureValue(int x, int y) {
  const double v = 128 + 50 * std::sin(x * 0.21 + y * 0.05) * std::cos(y * 0.17) + 40 * std::sin(x * 0.043) +
                   30 * std::cos((x + 2 * y) * 0.31);
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// The content moved right by shiftX and down by shiftY pixels.
inline zve::XMatM Texture(int width, int height, int shiftX = 0, int shiftY = 0) {
  zve::XMatM m(height, width, zve::kDepthU8);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = zve::rowPtr<uint8_t>(m, y);
    for (int x = 0; x < width; ++x) row[x] = TextureValue(x - shiftX, y - shiftY);
  }
  return m;
}

inline zve::XMatM LinearTexture(int width, int height, int shiftX = 0, int shiftY = 0) {
  zve::XMatM m(height, width, zve::kDepthF32);
  for (int y = 0; y < height; ++y) {
    float* row = zve::rowPtr<float>(m, y);
    for (int x = 0; x < width; ++x) row[x] = std::pow(TextureValue(x - shiftX, y - shiftY) / 255.0f, 2.2f);
  }
  return m;
}

}  // namespace fpu::test
