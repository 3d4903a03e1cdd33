// Rebuilding runs of a compact map's positions with AVX2. Compiled with
// -mavx2; the positions are those of HLXCompactMap::DecodeRun.
#include <immintrin.h>

#include "libs/optra/core/HLXCompactMapDecode.inl"

namespace hlx::optra {

namespace {

// The constants of the rebuilding, loaded from memory as they are used.
struct Constants {
  __m256i counts;     // 1..8: as word pairs, (1..8, 0)
  __m256i countsY;    // (0, 1..8) as word pairs
  __m256i lowWord;    // (1, 0) as word pairs
  __m256i fractions;  // the fraction mask in each word
  __m256i upper;      // 0 in dwords 0-3, all ones in 4-7
  __m256i last;       // 7 in each dword (dword 7 everywhere)
  __m256i lowest;     // 3 in each dword (dword 3 of a half everywhere)
};
alignas(32) const Constants kConstants = {
    _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8),
    _mm256_setr_epi32(1 << 16, 2 << 16, 3 << 16, 4 << 16, 5 << 16, 6 << 16, 7 << 16, 8 << 16),
    _mm256_set1_epi32(1),
    _mm256_set1_epi16(kFixedFractionMask),
    _mm256_setr_epi32(0, 0, 0, 0, -1, -1, -1, -1),
    _mm256_set1_epi32(7),
    _mm256_set1_epi32(3),
};

// The inclusive running sum over the 8 dwords of v, each dword a pair of
// words summed on their own (x low, y high).
inline __m256i RunningSum8(__m256i v, const Constants& k) {
  v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
  v = _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
  // The first half's total into each dword of the second half.
  return _mm256_add_epi16(v, _mm256_and_si256(_mm256_permutevar8x32_epi32(v, k.lowest), k.upper));
}

// The positions of groups of 8 pixels from s on, at most `most` of them,
// while their steps hold no code; returns how many were rebuilt, the sums
// carried on.
//
// A pixel is a dword lane: its step's x difference in the low word and its
// y difference in the high one, sign-extended. Within a group the sums of
// the steps stay small (the first below 2^6, the second below 2^9), so the
// words are summed on their own. Pixel i's position is then the running
// position plus (i + 1) times the running difference plus the second sum of
// its steps, mod 2^32 as the scalar loop has it. Across groups the running
// sums stay in vectors: the last pixel's position in every lane, and (i + 1)
// times the difference after it in lane i, which moves on by (i + 1) times
// the group's total step (word multiply-adds, in place of two 32-bit
// multiplies and the widening of the total).
std::uint32_t GroupsAVX2(const HLXCompactMap::Step* s, std::uint32_t most, std::uint32_t& px, std::uint32_t& py,
                         std::uint32_t& dx, std::uint32_t& dy, FixedTapPosition* out) {
  const Constants& k = kConstants;
  // Fractions stay those of the positions; the taps are one below their
  // whole pixels.
  __m256i qx = _mm256_set1_epi32(std::int32_t(px - (1u << kFixedFractionBits)));
  __m256i qy = _mm256_set1_epi32(std::int32_t(py - (1u << kFixedFractionBits)));
  __m256i ax = _mm256_mullo_epi32(_mm256_set1_epi32(std::int32_t(dx)), k.counts);
  __m256i ay = _mm256_mullo_epi32(_mm256_set1_epi32(std::int32_t(dy)), k.counts);
  std::uint32_t n = 0;
  for (; n < most; ++n, s += 8, out += 8) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    const __m128i low = _mm_and_si128(bytes, _mm_set1_epi8(15));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(low, _mm_set1_epi8(8))) & 0xFF) break;
    // x: the step's low nibble at the top of the low word, shifted down;
    // y: the step at the top of the high word, its high nibble shifted down.
    const __m256i d = _mm256_cvtepu8_epi32(bytes);
    const __m256i steps = _mm256_or_si256(_mm256_srai_epi16(_mm256_slli_epi16(d, 12), 12),
                                          _mm256_srai_epi16(_mm256_slli_epi32(d, 24), 12));
    const __m256i first = RunningSum8(steps, k);
    const __m256i second = RunningSum8(first, k);
    qx = _mm256_add_epi32(_mm256_add_epi32(qx, ax), _mm256_madd_epi16(second, k.lowWord));
    qy = _mm256_add_epi32(_mm256_add_epi32(qy, ay), _mm256_srai_epi32(second, 16));
    // x0, y0, fx, fy words a pixel, as two dwords: the taps (x0 low, y0
    // high) and the fractions (fx low, fy high), each axis kept to its 16
    // bits; then the dwords of a pixel paired (pixels 0, 1, 4, 5 and 2, 3,
    // 6, 7) and stored a quarter at a time.
    // (y0 takes the high word of qy shifted up by 16 - 10, the same bits.)
    const __m256i taps = _mm256_blend_epi16(_mm256_srai_epi32(qx, kFixedFractionBits),
                                            _mm256_slli_epi32(qy, 16 - kFixedFractionBits), 0xAA);
    const __m256i fractions = _mm256_and_si256(_mm256_blend_epi16(qx, _mm256_slli_epi32(qy, 16), 0xAA), k.fractions);
    const __m256i pairsA = _mm256_unpacklo_epi32(taps, fractions), pairsB = _mm256_unpackhi_epi32(taps, fractions);
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm256_castsi256_si128(pairsA));
    _mm_storeu_si128(o + 1, _mm256_castsi256_si128(pairsB));
    _mm_storeu_si128(o + 2, _mm256_extracti128_si256(pairsA, 1));
    _mm_storeu_si128(o + 3, _mm256_extracti128_si256(pairsB, 1));
    // Carried on: the last pixel's position and the difference after it.
    const __m256i lastFirst = _mm256_permutevar8x32_epi32(first, k.last);
    ax = _mm256_add_epi32(ax, _mm256_madd_epi16(lastFirst, k.counts));
    ay = _mm256_add_epi32(ay, _mm256_madd_epi16(lastFirst, k.countsY));
    qx = _mm256_permutevar8x32_epi32(qx, k.last);
    qy = _mm256_permutevar8x32_epi32(qy, k.last);
  }
  px = std::uint32_t(_mm256_cvtsi256_si32(qx)) + (1u << kFixedFractionBits);
  py = std::uint32_t(_mm256_cvtsi256_si32(qy)) + (1u << kFixedFractionBits);
  dx = std::uint32_t(_mm256_cvtsi256_si32(ax));
  dy = std::uint32_t(_mm256_cvtsi256_si32(ay));
  return n;
}

}  // namespace

void HLXCompactMap::DecodeRunAVX2(std::uint32_t y, std::uint32_t begin, std::uint32_t count,
                                  FixedTapPosition* out) const {
  DecodeRunWith(y, begin, count, out, GroupsAVX2);
}

}  // namespace hlx::optra
