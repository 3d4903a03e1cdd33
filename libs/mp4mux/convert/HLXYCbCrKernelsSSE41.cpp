// SSE4.1 RGB to YCbCr kernels. Compiled with -msse4.1.
#include <smmintrin.h>

#include "libs/mp4mux/convert/HLXYCbCrKernels.h"

namespace {

#include "libs/mp4mux/media/simd/HLXVectorOps_SSE41.inl"

// Pixels 4g to 4g + 3 of a vector of 16 bytes or 8 words.
inline VI WidenBytes(__m128i bytes, int g) {
  switch (g) {
    case 0: return _mm_cvtepu8_epi32(bytes);
    case 1: return _mm_cvtepu8_epi32(_mm_srli_si128(bytes, 4));
    case 2: return _mm_cvtepu8_epi32(_mm_srli_si128(bytes, 8));
    default: return _mm_cvtepu8_epi32(_mm_srli_si128(bytes, 12));
  }
}
inline VI WidenWords(__m128i words, int g) {
  return g == 0 ? _mm_cvtepu16_epi32(words) : _mm_cvtepu16_epi32(_mm_srli_si128(words, 8));
}

// The 16 bytes at p: four RGB24 pixels at their start.
inline VI LoadQuads(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// The 16 bytes from 4 before p: the four RGB24 pixels at p 4 bytes in.
inline VI LoadQuadsAround(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 4)); }
inline VI ShuffleQuads(VI v, const uint8_t* mask) {
  return _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const VI*>(mask)));
}

// Lanes 0 and 2 of a, then of b: the even pixels of two vectors in order.
inline VF EvenLanes(VF a, VF b) { return _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)); }

// Two vectors of values below 65536 into 8 words.
inline __m128i NarrowToWords(const VI* v) { return _mm_packus_epi32(v[0], v[1]); }

// Four vectors of any values into 16 bytes, each clamped to [0, 255]: the
// signed saturation to words keeps every value's side of the bounds.
inline __m128i SaturateToBytes(const VI* v) {
  return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
}

// Luma of 16 pixels of a top and of a bottom row, each clamped to [0, 255].
inline void StoreLumaPair(const VI* top, const VI* bottom, uint8_t* topOut, uint8_t* bottomOut) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(topOut), SaturateToBytes(top));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bottomOut), SaturateToBytes(bottom));
}

// Cb of the eight even columns, then Cr, into 16 bytes of Cb and Cr by
// turns, clamped to [0, 255].
inline __m128i ChromaToBytes(const VI* v) {
  return _mm_shuffle_epi8(SaturateToBytes(v),
                          _mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
}

// Without fused multiply-adds the quotients are divisions.
inline VF Quotient(VF a, VF divisor, VF, VF) { return Div(a, divisor); }

#include "libs/mp4mux/convert/HLXYCbCrKernels.inl"

}  // namespace

void ConvertNV12Rows_SSE4_1(const NV12Rows& rows) { NV12Kernel(rows); }
void Convert444Rows8_SSE4_1(const Planar444Rows& rows) { Planar8Kernel(rows); }
void Convert444Rows10_SSE4_1(const Planar444Rows& rows) { Planar10Kernel(rows); }
void YCbCrValues8_SSE4_1(const YCbCrCoefficients& k, const uint8_t* rgb, size_t n, YCbCrValues* out) {
  Values8Kernel(k, rgb, n, out);
}
