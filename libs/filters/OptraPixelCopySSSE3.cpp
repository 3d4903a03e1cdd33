// Built with -mssse3; reached only after the processor check.
#include <tmmintrin.h>

#include "libs/filters/OptraPixelCopy.h"

namespace tvrflts {

void Rgb24ToBgrxSsse3(const std::uint8_t* rgb, std::uint8_t* bgrx, std::size_t pixels) {
  // Four pixels of 3 bytes in the low 12 bytes become four of 4: the bytes
  // of each reversed, the fourth zeroed (-1 selects 0).
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  std::size_t i = 0;
  // 16 pixels a step: 48 bytes in, 64 out.
  for (; i + 16 <= pixels; i += 16, rgb += 48, bgrx += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32));
    const __m128i p0 = a;                         // bytes 0..11
    const __m128i p1 = _mm_alignr_epi8(b, a, 12);  // bytes 12..23
    const __m128i p2 = _mm_alignr_epi8(c, b, 8);   // bytes 24..35
    const __m128i p3 = _mm_srli_si128(c, 4);       // bytes 36..47
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgrx), _mm_shuffle_epi8(p0, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgrx + 16), _mm_shuffle_epi8(p1, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgrx + 32), _mm_shuffle_epi8(p2, order));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgrx + 48), _mm_shuffle_epi8(p3, order));
  }
  Rgb24ToBgrxScalar(rgb, bgrx, pixels - i);
}

}  // namespace tvrflts
