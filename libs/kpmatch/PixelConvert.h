#pragma once
// Row conversions between the detector's image kinds: 8-bit input, linear
// float, 16-bit images holding 12-bit or 10-bit codes, and 8-bit images for
// the descriptor. Each converts one row of a one-channel source into the
// same row of a destination of the same size; rows run in parallel.
// Gamma mode: 1 the power law 2.2, 2 the sRGB transfer function, any other
// value no curve. All arithmetic is single precision.
#include <cstdint>

#include "libs/kpmatch/XMat.h"

namespace fpu {

struct PixelRowContext {
  const zve::XMat* src = nullptr;
  const zve::XMat* dst = nullptr;
  int gammaMode = 0;
  int margin = 0;  // the marked operations also convert this many columns beyond each side
};

// The encoding step of encodeRow8 and encodeRow10: truncate(scale x curve(x)).
int32_t encodeGammaValue(float x, int scale, int mode);

void linearizeRow8(const PixelRowContext& ctx, int row);     // 8-bit -> float
void encodeRow8(const PixelRowContext& ctx, int row);        // float -> 8-bit, clamped
void encodeRow10(const PixelRowContext& ctx, int row);       // float -> 10-bit codes, margin
void linearize22Row(const PixelRowContext& ctx, int row);    // 8-bit -> float, power 2.2, margin
void linearize22Row12(const PixelRowContext& ctx, int row);  // 8-bit -> 12-bit codes, margin
void encode12To8(const PixelRowContext& ctx, int row);       // 12-bit codes -> 8-bit, margin
void reduce10To8(const PixelRowContext& ctx, int row);       // 10-bit codes -> 8-bit, margin

}  // namespace fpu
