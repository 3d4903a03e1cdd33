// AVX2 RGB to YCbCr kernels. Compiled with -mavx2 and -mfma.
#include <immintrin.h>

#include "libs/mp4mux/convert/HLXYCbCrKernels.h"

namespace {

#include "libs/mp4mux/media/simd/HLXVectorOps_AVX2.inl"

// Pixels 8g to 8g + 7 of a vector of 16 bytes; pixels 0 to 7 of 8 words.
inline VI WidenBytes(__m128i bytes, int g) {
  return _mm256_cvtepu8_epi32(g == 0 ? bytes : _mm_srli_si128(bytes, 8));
}
inline VI WidenWords(__m128i words, int) { return _mm256_cvtepu16_epi32(words); }

// Eight values (below 65536) into 8 words, in lane order.
inline __m128i ToWords(VI v) {
  return _mm_packus_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
}
inline __m128i NarrowToWords(const VI* v) { return ToWords(v[0]); }

// Two vectors of any values into 16 bytes, each clamped to [0, 255]: the
// signed saturation to words keeps every value's side of the bounds.
inline __m128i SaturateToBytes(const VI* v) {
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(v[0], v[1]), 0xD8);
  return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

// a / divisor from the reciprocal's rounded value r and its rounded rest:
// a r + a rest, within about 2^-47 of the quotient's size. For an integer a
// below 2^8 in size and an integer divisor below 2^8 (the normalisation of
// 8-bit input) that always rounds as the division does: such a quotient
// lies at least 2^-33 of its size from any point halfway between two
// floats. For other numerators it rounds so where the quotient is not that
// close to a halfway point, which the tests check for every value 8-bit
// input leads to.
inline VF Quotient(VF a, VF, VF r, VF rest) { return _mm256_fmadd_ps(a, r, _mm256_mul_ps(a, rest)); }

#include "libs/mp4mux/convert/HLXYCbCrKernels.inl"

}  // namespace

void ConvertNV12Rows_AVX2(const NV12Rows& rows) { NV12Kernel(rows); }
void Convert444Rows8_AVX2(const Planar444Rows& rows) { Planar8Kernel(rows); }
void Convert444Rows10_AVX2(const Planar444Rows& rows) { Planar10Kernel(rows); }
void YCbCrValues8_AVX2(const YCbCrCoefficients& k, const uint8_t* rgb, size_t n, YCbCrValues* out) {
  Values8Kernel(k, rgb, n, out);
}
