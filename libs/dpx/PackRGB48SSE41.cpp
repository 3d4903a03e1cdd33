// Eight pixels (48 bytes) per step. Two 16-byte windows 8 bytes apart hold
// four pixels: byte shuffles gather each pixel's red into a 32-bit lane and
// its blue and green into the two halves of another, so that one
// multiply-add gives blue x 4 + green x 4096 and red is shifted into place.
#include <smmintrin.h>

#include "libs/dpx/PackRGB48.h"

namespace {

constexpr char Z = static_cast<char>(0x80);  // a shuffle index that gives zero

inline __m128i FourPixels(__m128i first, __m128i second) {
  // first: bytes 0-15 of the four pixels, second: bytes 8-23.
  const __m128i blueGreenFirst = _mm_setr_epi8(4, 5, 2, 3, 10, 11, 8, 9, Z, Z, Z, Z, Z, Z, Z, Z);
  const __m128i blueGreenSecond = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 8, 9, 6, 7, 14, 15, 12, 13);
  const __m128i redFirst = _mm_setr_epi8(0, 1, Z, Z, 6, 7, Z, Z, 12, 13, Z, Z, Z, Z, Z, Z);
  const __m128i redSecond = _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z, 10, 11, Z, Z);
  const __m128i blueGreen = _mm_srli_epi16(
      _mm_or_si128(_mm_shuffle_epi8(first, blueGreenFirst), _mm_shuffle_epi8(second, blueGreenSecond)), 6);
  const __m128i red = _mm_or_si128(_mm_shuffle_epi8(first, redFirst), _mm_shuffle_epi8(second, redSecond));
  const __m128i low = _mm_madd_epi16(blueGreen, _mm_setr_epi16(4, 4096, 4, 4096, 4, 4096, 4, 4096));
  const __m128i high = _mm_slli_epi32(_mm_and_si128(red, _mm_set1_epi32(0xFFC0)), 16);
  return _mm_or_si128(high, low);
}

}  // namespace

void PackRGB48RowTo10BitSSE41(const uint8_t* source, uint32_t width, uint8_t* destination) {
  uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const uint8_t* in = source + uint64_t{x} * 6;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    auto* out = reinterpret_cast<__m128i*>(destination + uint64_t{x} * 4);
    _mm_storeu_si128(out, FourPixels(a, _mm_alignr_epi8(b, a, 8)));
    _mm_storeu_si128(out + 1, FourPixels(_mm_alignr_epi8(c, b, 8), c));
  }
  PackRGB48RowTo10BitScalar(source + uint64_t{x} * 6, width - x, destination + uint64_t{x} * 4);
}
