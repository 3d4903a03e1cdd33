#pragma once
// How a remap worker applies a transform weight (0 to 1) to a sampled 4:2:2
// pixel. Luma is scaled toward the descriptor's black level (lumaMin: 0 in
// full range, 16, 64 or 4096 in video range), so a weighted rim fades to
// black and never below it. Chroma is left as sampled, except that it goes to
// neutral when the weighted luma has reached black; every worker, scalar or
// vector, follows this same rule.
#include <cmath>
#include <cstdint>

#include "libs/optra/sampling/HLXPackedImage.h"

// Scalar workers weight in double precision.
inline int32_t WeightedLuma422(int32_t y, double weight, int32_t black) {
  return black + int32_t(std::trunc(double(y - black) * weight));
}

// Vector workers weight in single precision.
inline int32_t WeightedLuma422(float y, float weight, int32_t black) {
  return black + int32_t((y - float(black)) * weight);
}

inline int32_t WeightedChroma422(int32_t c, int32_t weightedLuma, int32_t black) {
  return weightedLuma == black ? 0 : c;
}

inline int32_t BlackLuma422(const CPackedImage422& image) { return image.lumaMin; }
