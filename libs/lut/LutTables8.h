#pragma once
// Constant tables of the 8-bit path, shared by every handle. Byte tables
// carry a few bytes of padding so that vector gathers of 32-bit words at
// any valid index stay inside the array.
#include <cstdint>

namespace hlx::lut {

inline constexpr int kMatrixCount = 3;  // 0 BT.709, 1 BT.601, 2 BT.2020

struct MatrixTables8 {
  uint8_t r[65536 + 4];       // Y*256 + Cr
  uint8_t b[65536 + 4];       // Y*256 + Cb
  int32_t g[65536];           // Cb*256 + Cr: chroma part of green in 1/10000
};

struct RangeTables8 {
  uint8_t r[65536 + 4];
  uint8_t b[65536 + 4];
  int32_t y[256];             // expanded luma in 1/10000
};

struct Tables8 {
  MatrixTables8 plain[kMatrixCount];
  RangeTables8 range[kMatrixCount][2];  // [matrix][0: code 2, 1: code 3]
  int32_t rangeG[kMatrixCount][65536];  // the same for codes 2 and 3
  uint8_t interp[65536 + 4];            // near*256 + far
  uint8_t tone[256 + 4];
  int32_t lutMatrix[9][256];            // [output*3 + input][value]
};

// Built once on first use; never written afterwards.
const Tables8& GetTables8();

// The 1/10000 rounding: green sum in 1/10000 to an 8-bit value.
inline int32_t Round10000(int32_t s) {
  if (s < 1) return 0;
  if (s >= 2550000) return 255;
  int32_t q = s / 10000;
  int32_t r = s - q * 10000;
  if (r > 5000 || (r == 5000 && (q & 1))) return q + 1;
  return q;
}

// The R and B tables of one matrix and range code in a form the vector
// kernels compute in 16-bit lanes instead of looking up. With
// n = lumaScale * y + lumaOffset (the range-converted luma times divisor,
// raised by lumaBias = divisor * biasWhole so that it is never negative)
// and the chroma term z of the sample c (R from Cr, B from Cb, lowered by
// lumaBias):
//   table[y * 256 + c] = clamp(floor((n + z) / divisor), 0, 255),
// the division done as a multiply by `magic` and a shift. For the range codes
// the luma table's entry is
//   y table[y] = sign(m) * (10000 / divisor * |m| + floor(10000 % divisor * |m| / divisor)),
// m = n - lumaBias. ArithmeticChannel, ArithmeticLumaParts and
// ArithmeticLuma10000 show the arithmetic lane by lane; a form is only handed
// out when it gives every entry of the tables it replaces.
struct ArithmeticForm8 {
  int32_t lumaScale = 1;
  int32_t lumaOffset = 0;
  int32_t divisor = 1;
  int32_t biasWhole = 0;  // whole divisors added to the luma numerator
  float inverse = 1.0f;   // 1 / divisor
  uint16_t magic = 0;     // floor(x / divisor) = (x * magic) >> (16 + shift) for 0 <= x < 2^15
  int32_t shift = 0;
  // Two words per chroma pair i = Cb * 256 + Cr, side by side so that one
  // 64-bit read fetches both:
  // - pairs[2 i]: the R term (of Cr) in the low 16 bits and the B term (of
  //   Cb) in the high 16 bits, both signed;
  // - pairs[2 i + 1]: the green term g split as -g = 10000 (q + biasWhole) + r
  //   with 0 <= r < 10000: q (signed) in the low 16 bits, r in the high 16 bits.
  const int32_t* pairs = nullptr;
};

// The form of the R table `rTable` (a plain or range R table of
// GetTables8()), or null when it has none.
const ArithmeticForm8* ArithmeticFormFor(const uint8_t* rTable);

// floor((n + z) / divisor) clamped to 0..255, as the kernels compute it
// (n + z stays within 16 bits).
inline int32_t ArithmeticChannel(const ArithmeticForm8& f, int32_t n, int32_t z) {
  int32_t x = n + z;
  if (x < 0) x = 0;
  const int32_t q = f.divisor == 1 ? x : static_cast<int32_t>((uint32_t(x) * f.magic) >> (16 + f.shift));
  return q > 255 ? 255 : q;
}

// floor(x / divisor) for 0 <= x < 2^15, as the kernels divide.
inline int32_t ArithmeticDivide(const ArithmeticForm8& f, int32_t x) {
  return f.divisor == 1 ? x : static_cast<int32_t>((uint32_t(x) * f.magic) >> (16 + f.shift));
}

// The luma table's entry of n (0 <= n < 2^15, biased as above) split as
// 10000 (a - biasWhole) + b with 0 <= b < 10000, in 16-bit steps. With
// n = divisor a + e the entry is ceil(10000 m / divisor) below black (m < 0)
// and floor(10000 m / divisor) from black on, that is
// floor((10000 m + round) / divisor) with round = divisor - 1 below black:
//   b = 10000 / divisor * e + floor((10000 % divisor * e + round) / divisor).
inline void ArithmeticLumaParts(const ArithmeticForm8& f, int32_t n, int32_t& a, int32_t& b) {
  a = ArithmeticDivide(f, n);
  const int32_t e = n - a * f.divisor;
  const int32_t round = n < f.divisor * f.biasWhole ? f.divisor - 1 : 0;
  b = (10000 / f.divisor) * e + ArithmeticDivide(f, (10000 % f.divisor) * e + round);
}

// The luma table's entry of the unbiased m (see above) in single precision.
inline int32_t ArithmeticLuma10000(const ArithmeticForm8& f, int32_t n) {
  const int32_t a = n < 0 ? -n : n;
  const int32_t whole = 10000 / f.divisor, part = 10000 % f.divisor;
  const int32_t v = whole * a + static_cast<int32_t>((static_cast<float>(part * a) + 0.5f) * f.inverse);
  return n < 0 ? -v : v;
}
}  // namespace hlx::lut
