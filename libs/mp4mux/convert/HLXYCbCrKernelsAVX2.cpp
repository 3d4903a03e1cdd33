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

// The 16 bytes at p in the lower half and the 16 at p + 12 in the upper:
// four RGB24 pixels at the start of each.
inline VI LoadQuads(const uint8_t* p) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12), reinterpret_cast<const __m128i*>(p));
}
// The 32 bytes from 4 before p in one read: the four RGB24 pixels at p 4
// bytes into the lower half, the four at p + 12 at the start of the upper.
inline VI LoadQuadsAround(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const VI*>(p - 4)); }
inline VI ShuffleQuads(VI v, const uint8_t* mask) {
  return _mm256_shuffle_epi8(v, _mm256_load_si256(reinterpret_cast<const VI*>(mask)));
}

// Lanes 0 and 2 of a, then of b, in each half: for a and b holding pixels
// 0 to 7 and 8 to 15, pixels 0, 2, 8, 10, 4, 6, 12, 14.
inline VF EvenLanes(VF a, VF b) { return _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }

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

// Luma of 16 pixels of a top and of a bottom row, each clamped to [0, 255],
// stored at top and bottom. After the two packs the four-byte groups are
// those of the pixels 0, 8, 0, 8 (top, top, bottom, bottom) in the lower
// half and 4, 12, 4, 12 in the upper.
inline void StoreLumaPair(const VI* top, const VI* bottom, uint8_t* topOut, uint8_t* bottomOut) {
  const __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(top[0], top[1]), _mm256_packs_epi32(bottom[0], bottom[1]));
  const __m256i rows = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(topOut), _mm256_castsi256_si128(rows));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bottomOut), _mm256_extracti128_si256(rows, 1));
}

// Cb of the eight even columns in EvenLanes' order, then Cr, into 16 bytes
// of Cb and Cr by turns in column order, clamped to [0, 255]. After the
// packs the bytes are the Cb of columns 0, 2, 8, 10, their Cr, the Cb of
// columns 4, 6, 12, 14 and their Cr.
inline __m128i ChromaToBytes(const VI* v) {
  const __m256i words = _mm256_packs_epi32(v[0], v[1]);
  const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
  return _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15));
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
