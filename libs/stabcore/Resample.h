#pragma once
// Bringing a linear-luma float frame to its working size: a separable
// Lanczos resampling with any scale (a horizontal and a vertical pass) and a
// box average that shrinks by an integer factor. Rows run through the loop
// policy of paral::makePolicy and give the same values at any thread count.
#include "libs/kpmatch/XMat.h"

namespace gorvin {

// The Lanczos kernel of support a: sinc(x) sinc(x / a) inside (-a, a).
float lanczos(float x, int a);

// Widest or tallest destination a pass makes; larger requests give an empty
// destination.
inline constexpr int kMaxResampleSize = 1 << 16;

// Scale 1 or 0: dst becomes a header over src's pixels (shared). Scale > 0:
// ceil(cols * scale) columns; scale < 0: exactly -scale columns (rounded).
// A source that is not float, or a size out of range, gives an empty
// destination. The int before the thread count is not read.
void resampleWidth(zve::XMat_<float>& dst, const zve::XMatM& src, float scale, int unused, int threads);
// The same with rows; its results are limited to [0, 1].
void resampleHeight(zve::XMat_<float>& dst, const zve::XMatM& src, float scale, int unused, int threads);

// Averages factor x factor blocks of src into dst, which already has the
// reduced size. False (nothing written) unless both are float, factor is at
// least 1 and src covers dst's blocks.
bool shrinkBox(const zve::XMatM& src, zve::XMatM& dst, int factor, int threads);

}  // namespace gorvin
