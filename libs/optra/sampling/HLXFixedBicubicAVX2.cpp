// The fixed-point kernel with AVX2: two pixels per step, one in each 128-bit
// half (every operation of the filter stays within its half, so each half
// computes what the one-pixel kernel does); in groups of eight (see
// HLXFixedBicubicGroups.inl) the four steps' results are packed into 24
// bytes at once. Compiled with -mavx2.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "libs/optra/sampling/HLXFixedBicubic.h"

namespace {
#include "libs/optra/sampling/HLXFixedBicubicKernel.inl"
#include "libs/optra/sampling/HLXFixedBicubicGroups.inl"

inline __m256i Both(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

inline __m256i LoadRows(const uint8_t* a, const uint8_t* b) { return Both(LoadRow(a), LoadRow(b)); }

// The group masks in both halves, and the dword order that packs eight
// pixels (dwords 0-2 and 4-6 side by side); 512 and 4096 in every word, for
// the rounding of the row sums.
struct Masks2 {
  __m256i first, second;
  __m256i compact, order;
  __m256i roundMiddle, roundOuter;
};

Masks2 MakeMasks2(bool swap) {
  const GroupMasks m = MakeGroupMasks(swap);
  return {_mm256_broadcastsi128_si256(m.first), _mm256_broadcastsi128_si256(m.second),
          _mm256_broadcastsi128_si256(m.compact), _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7),
          _mm256_set1_epi16(512), _mm256_set1_epi16(4096)};
}

// RowSums of the one-pixel kernel, in both halves.
inline __m256i RowSums2(__m256i x12, __m256i x03, __m256i h12, __m256i l12, __m256i o03, const Masks2& m) {
  const __m256i middle = _mm256_add_epi16(_mm256_maddubs_epi16(x12, h12),
                                          _mm256_mulhrs_epi16(_mm256_maddubs_epi16(x12, l12), m.roundMiddle));
  return _mm256_add_epi16(middle, _mm256_mulhrs_epi16(_mm256_maddubs_epi16(x03, o03), m.roundOuter));
}

// Pixels e and f, both taken by groups: their channels in Q20,
// truncated, as dwords 0..2 of the low (e) and the high half (f); dwords 3
// and 7 zero. Each half computes what the one-pixel kernel does.
// Inlined into the loops: as a call it would reload its masks for every
// pair.
[[gnu::always_inline]] inline __m256i PairValues(const GroupSource& s, const GroupTap& e, const GroupTap& f,
                                                 const Masks2& m) {
  const __m256i r0 = LoadRows(s.row0 + e.offset, s.row0 + f.offset);
  const __m256i r1 = LoadRows(s.row1 + e.offset, s.row1 + f.offset);
  const __m256i r2 = LoadRows(s.row2 + e.offset, s.row2 + f.offset);
  const __m256i r3 = LoadRows(s.row3 + e.offset, s.row3 + f.offset);
  const __m256i sets = LoadRows(s.rowWeights + e.row, s.rowWeights + f.row);
  const __m256i h12 = _mm256_shuffle_epi32(sets, 0x00), l12 = _mm256_shuffle_epi32(sets, 0x55);
  const __m256i o03 = _mm256_shuffle_epi32(sets, 0xAA);
  const __m256i a = RowSums2(_mm256_unpacklo_epi8(r1, r2), _mm256_unpacklo_epi8(r0, r3), h12, l12, o03, m);
  const __m256i b = RowSums2(_mm256_unpackhi_epi8(r1, r2), _mm256_unpackhi_epi8(r0, r3), h12, l12, o03, m);
  const __m256i first = _mm256_shuffle_epi8(a, m.first);
  const __m256i second = _mm256_shuffle_epi8(b, m.second);
  const __m256i wx = LoadRows(s.columnWeights + e.column, s.columnWeights + f.column);
  const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(first, _mm256_shuffle_epi32(wx, 0x00)),
                                        _mm256_madd_epi16(second, _mm256_shuffle_epi32(wx, 0x55)));
  return _mm256_srai_epi32(sums, 20);
}

// A pair's values clamped to bytes, as the dwords of e and f.
inline void PairBytes(__m256i v, uint32_t& ve, uint32_t& vf) {
  const __m256i words = _mm256_packus_epi32(v, v);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  ve = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
  vf = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
}

// Eight pixels from the values of the pairs (0, 4), (1, 5), (2, 6) and
// (3, 7), clamped to bytes: their 24 bytes in order, in bytes 0..23.
inline __m256i EightPixels(__m256i p04, __m256i p15, __m256i p26, __m256i p37, const Masks2& m) {
  // Halves: pixels 0..3 and 4..7, four bytes each (the fourth zero).
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(p04, p15), _mm256_packus_epi32(p26, p37));
  return _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(bytes, m.compact), m.order);
}

// Whether a group can take each of the 8 positions in a (0..3) and b
// (4..7) (GroupTakes for each): every field a signed word, none below its
// lower limit (1 for x0, else 0) and none above its upper one (the
// fractions' limit also fails the flags).
inline bool AllInside8(__m256i a, __m256i b, __m256i lower, __m256i upper) {
  const __m256i bad =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi16(lower, a), _mm256_cmpgt_epi16(a, upper)),
                      _mm256_or_si256(_mm256_cmpgt_epi16(lower, b), _mm256_cmpgt_epi16(b, upper)));
  return _mm256_testz_si256(bad, bad) != 0;
}

// GroupWords in both halves.
struct GroupWords2 {
  __m256i lower, upper;
  __m256i low, high;
  bool split;
};

inline GroupWords2 MakeGroupWords2(const FixedSource& s) {
  const GroupWords w = MakeGroupWords(s);
  return {_mm256_broadcastsi128_si256(w.lower), _mm256_broadcastsi128_si256(w.upper),
          _mm256_broadcastsi128_si256(w.low), _mm256_broadcastsi128_si256(w.high), w.split};
}

// The GroupTaps of four positions a group can take, from their words in v
// (GroupTapOf for each): the offsets by word multiply-adds (every word is
// at least 0, so the sums are exact mod 2^32, and the offsets of a source
// of at most 4 GB are below it), the fractions times 16 by a shift.
inline __m256i GroupTaps4(__m256i v, const GroupWords2& m) {
  __m256i offsets = _mm256_add_epi32(_mm256_madd_epi16(v, m.low), _mm256_set1_epi32(-2));
  if (m.split) offsets = _mm256_add_epi32(offsets, _mm256_slli_epi32(_mm256_madd_epi16(v, m.high), 15));
  const __m256i fractions = _mm256_slli_epi16(
      _mm256_and_si256(v, _mm256_setr_epi16(0, 0, kFixedFractionMask, kFixedFractionMask, 0, 0, kFixedFractionMask,
                                            kFixedFractionMask, 0, 0, kFixedFractionMask, kFixedFractionMask, 0, 0,
                                            kFixedFractionMask, kFixedFractionMask)),
      4);
  return _mm256_blend_epi32(offsets, fractions, 0xAA);
}

}  // namespace

uint32_t SampleFixedRun_RGB24_AVX2(const FixedSource& source, const FixedTapPosition* p, uint32_t n, bool swap,
                                   uint8_t* out, uint32_t* left) {
  // A copy of our own: the byte stores through out could otherwise alias the
  // caller's fields, which would then be read again for every pixel.
  const FixedSource src = source;
  const int16_t* weights = FixedBicubicWeights();
  const FixedRowWeights* rowWeights = FixedBicubicRowWeights();
  const GroupSource gs = MakeGroupSource(src);
  const GroupWords2 words = MakeGroupWords2(src);
  // Made once: building them took longer than sampling a short run.
  static const ChannelMasks kMasks[2] = {MakeChannelMasks(false), MakeChannelMasks(true)};
  static const Masks2 kMasks2[2] = {MakeMasks2(false), MakeMasks2(true)};
  const ChannelMasks masks = kMasks[swap];
  const Masks2 masks2 = kMasks2[swap];
  const bool groups = GroupsReach(src);
  auto makeTaps = [&](const FixedTapPosition* q, GroupTap* taps) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 4));
    if (!AllInside8(a, b, words.lower, words.upper)) return false;
    _mm256_store_si256(reinterpret_cast<__m256i*>(taps), GroupTaps4(a, words));
    _mm256_store_si256(reinterpret_cast<__m256i*>(taps + 4), GroupTaps4(b, words));
    return true;
  };
  auto group = [&](uint32_t i, const GroupTap* g) {
    const __m256i eight = EightPixels(PairValues(gs, g[0], g[4], masks2), PairValues(gs, g[1], g[5], masks2),
                                      PairValues(gs, g[2], g[6], masks2), PairValues(gs, g[3], g[7], masks2),
                                      masks2);
    uint8_t* o = out + 3 * std::size_t(i);
    // The 8 bytes past the group fall on the pixels after it, written
    // later; only where the run ends sooner is the store cut to 24.
    if (3 * std::size_t(i) + 32 <= 3 * std::size_t(n)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), eight);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(eight));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 16), _mm256_extracti128_si256(eight, 1));
    }
  };
  uint32_t count = 0;
  // The pixels [i, end) by pairs where groups can take both, else one by
  // one, those the kernels leave noted.
  auto pixels = [&](uint32_t i, uint32_t end) {
    for (; i + 1 < end; i += 2) {
      const FixedTapPosition& e = p[i];
      const FixedTapPosition& f = p[i + 1];
      if (groups && GroupTakes(src, e) && GroupTakes(src, f)) {
        uint32_t ve, vf;
        PairBytes(PairValues(gs, GroupTapOf(src, e), GroupTapOf(src, f), masks2), ve, vf);
        std::memcpy(out + 3 * std::size_t(i), &ve, 4);
        StorePixel(out + 3 * std::size_t(i) + 3, vf, i + 2 == n);
        continue;
      }
      for (uint32_t j = i; j < i + 2; ++j)
        count += SampleOrLeave(src, p, j, n, weights, rowWeights, masks, out, left + count);
    }
    if (i < end) count += SampleOrLeave(src, p, i, n, weights, rowWeights, masks, out, left + count);
  };
  SampleInGroups(src, gs, p, n, makeTaps, group, pixels);
  return count;
}
