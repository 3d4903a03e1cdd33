// Rebuilding runs of a compact map's positions with AVX2. Compiled with
// -mavx2; the positions are those of HLXCompactMap::DecodeRun.
#include <immintrin.h>

#include "libs/optra/core/HLXCompactMapDecode.inl"

namespace hlx::optra {

namespace {

// The positions of 8 pixels whose steps hold no code, the sums carried on;
// false (nothing changed) when one of them is a code.
//
// Within the 8 the sums of the steps stay small (the first below 2^6, the
// second below 2^9), so both axes take them in 16-bit lanes, x in the low
// half and y in the high one. Pixel i's position is then the running
// position plus (i + 1) times the running difference plus the second sum of
// its steps, mod 2^32 as the scalar loop has it.
inline bool EightPositionsAVX2(const HLXCompactMap::Step* s, std::uint32_t& px, std::uint32_t& py,
                               std::uint32_t& dx, std::uint32_t& dy, FixedTapPosition* out) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  const __m128i low = _mm_and_si128(bytes, _mm_set1_epi8(15));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_set1_epi8(8))) & 0xFF) return false;
  // Each step a word in both halves; its x nibble moved to the word's top
  // (times 2^12) in the low half, its y nibble (times 2^8) in the high one,
  // then sign-extended down.
  // Both halves from one broadcast load, widened in place.
  const __m256i both = _mm256_unpacklo_epi8(
      _mm256_set1_epi64x(static_cast<long long>(_mm_cvtsi128_si64(bytes))), _mm256_setzero_si256());
  const __m256i shifts = _mm256_setr_epi16(4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 256, 256, 256, 256, 256,
                                           256, 256, 256);
  __m256i first = _mm256_srai_epi16(_mm256_mullo_epi16(both, shifts), 12);
  first = _mm256_add_epi16(first, _mm256_slli_si256(first, 2));
  first = _mm256_add_epi16(first, _mm256_slli_si256(first, 4));
  first = _mm256_add_epi16(first, _mm256_slli_si256(first, 8));
  __m256i second = _mm256_add_epi16(first, _mm256_slli_si256(first, 2));
  second = _mm256_add_epi16(second, _mm256_slli_si256(second, 4));
  second = _mm256_add_epi16(second, _mm256_slli_si256(second, 8));
  const __m256i counts = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
  // Fractions stay those of the positions; the taps are one below their
  // whole pixels.
  const __m256i qx = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(px - (1u << kFixedFractionBits))),
                       _mm256_mullo_epi32(_mm256_set1_epi32(std::int32_t(dx)), counts)),
      _mm256_cvtepi16_epi32(_mm256_castsi256_si128(second)));
  const __m256i qy = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_set1_epi32(std::int32_t(py - (1u << kFixedFractionBits))),
                       _mm256_mullo_epi32(_mm256_set1_epi32(std::int32_t(dy)), counts)),
      _mm256_cvtepi16_epi32(_mm256_extracti128_si256(second, 1)));
  // The sums carried on: the last pixel's difference and position.
  alignas(32) std::int16_t sums[2][16];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums[0]), first);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums[1]), second);
  px += 8 * dx + std::uint32_t(std::int32_t(sums[1][7]));
  py += 8 * dy + std::uint32_t(std::int32_t(sums[1][15]));
  dx += std::uint32_t(std::int32_t(sums[0][7]));
  dy += std::uint32_t(std::int32_t(sums[0][15]));
  // x0, y0, fx, fy words a pixel, as two dwords: the taps (x0 low, y0
  // high) and the fractions (fx low, fy high), each axis kept to its 16
  // bits; then the dwords of a pixel paired (pixels 0, 1, 4, 5 and 2, 3, 6,
  // 7) and stored a quarter at a time.
  const __m256i low16 = _mm256_set1_epi32(0xFFFF), mask = _mm256_set1_epi32(kFixedFractionMask);
  const __m256i taps = _mm256_or_si256(_mm256_and_si256(_mm256_srai_epi32(qx, kFixedFractionBits), low16),
                                       _mm256_slli_epi32(_mm256_srai_epi32(qy, kFixedFractionBits), 16));
  const __m256i fractions =
      _mm256_or_si256(_mm256_and_si256(qx, mask), _mm256_slli_epi32(_mm256_and_si256(qy, mask), 16));
  const __m256i pairsA = _mm256_unpacklo_epi32(taps, fractions), pairsB = _mm256_unpackhi_epi32(taps, fractions);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm256_castsi256_si128(pairsA));
  _mm_storeu_si128(o + 1, _mm256_castsi256_si128(pairsB));
  _mm_storeu_si128(o + 2, _mm256_extracti128_si256(pairsA, 1));
  _mm_storeu_si128(o + 3, _mm256_extracti128_si256(pairsB, 1));
  return true;
}

}  // namespace

void HLXCompactMap::DecodeRunAVX2(std::uint32_t y, std::uint32_t begin, std::uint32_t count,
                                  FixedTapPosition* out) const {
  DecodeRunWith(y, begin, count, out,
                [](const Step* s, std::uint32_t& px, std::uint32_t& py, std::uint32_t& dx, std::uint32_t& dy,
                   FixedTapPosition* o) { return EightPositionsAVX2(s, px, py, dx, dy, o); });
}

}  // namespace hlx::optra
