// The fixed-point kernel with SSE4.1: one pixel per step; in groups of eight
// (see HLXFixedBicubicGroups.inl) four pixels' results are packed into 12
// bytes at once. Compiled with -msse4.1 -mssse3.
#include <smmintrin.h>

#include <algorithm>
#include <cstring>

#include "libs/optra/sampling/HLXFixedBicubic.h"

namespace {
#include "libs/optra/sampling/HLXFixedBicubicKernel.inl"
#include "libs/optra/sampling/HLXFixedBicubicGroups.inl"

// A pixel taken by groups: its channels in Q20, truncated, as dwords 0..2
// (dword 3 zero); what SamplePixel128 computes, from its GroupTap.
[[gnu::always_inline]] inline __m128i GroupPixelValues(const GroupSource& s, const GroupTap& e, const GroupMasks& m) {
  const __m128i r0 = LoadRow(s.row0 + e.offset), r1 = LoadRow(s.row1 + e.offset);
  const __m128i r2 = LoadRow(s.row2 + e.offset), r3 = LoadRow(s.row3 + e.offset);
  const __m128i set = LoadRow(s.rowWeights + e.row);
  const __m128i h12 = _mm_shuffle_epi32(set, 0x00), l12 = _mm_shuffle_epi32(set, 0x55);
  const __m128i o03 = _mm_shuffle_epi32(set, 0xAA);
  const __m128i a = RowSums(_mm_unpacklo_epi8(r1, r2), _mm_unpacklo_epi8(r0, r3), h12, l12, o03);
  const __m128i b = RowSums(_mm_unpackhi_epi8(r1, r2), _mm_unpackhi_epi8(r0, r3), h12, l12, o03);
  const __m128i wx = LoadRow(s.columnWeights + e.column);
  const __m128i sums = _mm_add_epi32(_mm_madd_epi16(_mm_shuffle_epi8(a, m.first), _mm_shuffle_epi32(wx, 0x00)),
                                     _mm_madd_epi16(_mm_shuffle_epi8(b, m.second), _mm_shuffle_epi32(wx, 0x55)));
  return _mm_srai_epi32(sums, 20);
}

// Four pixels of a group clamped to bytes: their 12 bytes in order, in
// bytes 0..11.
[[gnu::always_inline]] inline __m128i FourPixels(const GroupSource& s, const GroupTap* g, const GroupMasks& m) {
  const __m128i bytes = _mm_packus_epi16(
      _mm_packus_epi32(GroupPixelValues(s, g[0], m), GroupPixelValues(s, g[1], m)),
      _mm_packus_epi32(GroupPixelValues(s, g[2], m), GroupPixelValues(s, g[3], m)));
  return _mm_shuffle_epi8(bytes, m.compact);
}

// The GroupTaps of two positions a group can take, from their words in v
// (GroupTapOf for each): the offsets by word multiply-adds with (3, stride
// mod 2^15) and (0, stride / 2^15), exact mod 2^32 (every word is at least
// 0, and the offsets of a source of at most 4 GB are below it); the
// fractions times 16 by a shift.
inline __m128i GroupTaps2(__m128i v, const GroupWords& w) {
  __m128i offsets = _mm_add_epi32(_mm_madd_epi16(v, w.low), _mm_set1_epi32(-2));
  if (w.split) offsets = _mm_add_epi32(offsets, _mm_slli_epi32(_mm_madd_epi16(v, w.high), 15));
  const __m128i fractions = _mm_slli_epi16(
      _mm_and_si128(v, _mm_setr_epi16(0, 0, kFixedFractionMask, kFixedFractionMask, 0, 0, kFixedFractionMask,
                                      kFixedFractionMask)),
      4);
  return _mm_blend_epi16(offsets, fractions, 0xCC);
}

}  // namespace

uint32_t SampleFixedRun_RGB24_SSE41(const FixedSource& source, const FixedTapPosition* p, uint32_t n, bool swap,
                                    uint8_t* out, uint32_t* left) {
  // A copy of our own: the byte stores through out could otherwise alias the
  // caller's fields, which would then be read again for every pixel.
  const FixedSource src = source;
  const int16_t* weights = FixedBicubicWeights();
  const FixedRowWeights* rowWeights = FixedBicubicRowWeights();
  const GroupSource gs = MakeGroupSource(src);
  // Made once: building them took longer than sampling a short run.
  static const ChannelMasks kMasks[2] = {MakeChannelMasks(false), MakeChannelMasks(true)};
  static const GroupMasks kGroupMasks[2] = {MakeGroupMasks(false), MakeGroupMasks(true)};
  const ChannelMasks masks = kMasks[swap];
  const GroupMasks groupMasks = kGroupMasks[swap];
  const GroupWords words = MakeGroupWords(src);
  auto makeTaps = [&](const FixedTapPosition* q, GroupTap* taps) {
    __m128i v[4], bad = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 2 * k));
      bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpgt_epi16(words.lower, v[k]), _mm_cmpgt_epi16(v[k], words.upper)));
    }
    if (!_mm_testz_si128(bad, bad)) return false;
    for (int k = 0; k < 4; ++k)
      _mm_store_si128(reinterpret_cast<__m128i*>(taps + 2 * k), GroupTaps2(v[k], words));
    return true;
  };
  auto group = [&](uint32_t i, const GroupTap* g) {
    uint8_t* o = out + 3 * std::size_t(i);
    // Each store's 4 bytes past its pixels fall on the pixels after them,
    // written later; only where the run ends sooner is the last store cut.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), FourPixels(gs, g, groupMasks));
    const __m128i second = FourPixels(gs, g + 4, groupMasks);
    if (3 * std::size_t(i) + 28 <= 3 * std::size_t(n)) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 12), second);
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 12), second);
      const auto last = uint32_t(_mm_extract_epi32(second, 2));
      std::memcpy(o + 20, &last, 4);
    }
  };
  uint32_t count = 0;
  auto pixels = [&](uint32_t i, uint32_t end) {
    for (; i < end; ++i) count += SampleOrLeave(src, p, i, n, weights, rowWeights, masks, out, left + count);
  };
  SampleInGroups(src, gs, p, n, makeTaps, group, pixels);
  return count;
}
