// The fixed-point kernel with AVX2: two pixels per step, one in each 128-bit
// half (every operation of the filter stays within its half, so each half
// computes what the one-pixel kernel does); in runs of eight whose taps are
// all inside, the four steps' results are packed into 24 bytes at once.
// Compiled with -mavx2.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "libs/optra/sampling/HLXFixedBicubic.h"

namespace {
#include "libs/optra/sampling/HLXFixedBicubicKernel.inl"

inline __m256i Both(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

inline __m256i LoadRows(const uint8_t* a, const uint8_t* b) { return Both(LoadRow(a), LoadRow(b)); }

// Four bytes at a in every dword of the low half and those at b in the
// high half's (broadcast loads, no shuffles).
inline __m256i DwordPair(const void* a, const void* b) {
  int32_t va, vb;
  std::memcpy(&va, a, sizeof va);
  std::memcpy(&vb, b, sizeof vb);
  return _mm256_blend_epi32(_mm256_set1_epi32(va), _mm256_set1_epi32(vb), 0xF0);
}

// The masks of the pairs, in both halves. Pairs read a pixel's tap rows
// from two bytes before its first tap, so that the pass down the rows gives
// taps 0 and 1 as Q6 values 2..7 of the first register (3t + c + 2 for tap
// t and channel c) and taps 2 and 3 as values 0..5 of the second; `first`
// and `second` take them as the word pairs of the output's channels in
// order (words 6 and 7 zero). Then those that pack eight pixels: bytes 0..2
// of each dword, 12 to a half (compact), then dwords 0-2 and 4-6 side by
// side (order); and 512 in every word, for the rounding of the row sums
// (round).
struct Masks2 {
  __m256i first, second;
  __m256i compact, order;
  __m256i round;
};

Masks2 MakeMasks2(bool swap) {
  int first[8], second[8];
  for (int i = 0; i < 8; ++i) first[i] = second[i] = -1;
  for (int j = 0; j < 3; ++j) {
    const int c = swap ? 2 - j : j;
    for (int t = 0; t < 2; ++t) {
      first[2 * j + t] = 3 * t + c + 2;
      second[2 * j + t] = 3 * t + c;
    }
  }
  alignas(16) int8_t compact[16];
  int o = 0;
  for (int px = 0; px < 4; ++px)
    for (int c = 0; c < 3; ++c) compact[o++] = int8_t(4 * px + c);
  for (; o < 16; ++o) compact[o] = -1;
  return {_mm256_broadcastsi128_si256(WordMask(first)), _mm256_broadcastsi128_si256(WordMask(second)),
          _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(compact))),
          _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7), _mm256_set1_epi16(512)};
}

// RowSums of the one-pixel kernel, in both halves (`round` holds 512 in
// every word).
inline __m256i RowSums2(__m256i x01, __m256i x23, __m256i h01, __m256i h23, __m256i l01, __m256i l23,
                        const __m256i& round) {
  const __m256i high = _mm256_add_epi16(_mm256_maddubs_epi16(x01, h01), _mm256_maddubs_epi16(x23, h23));
  const __m256i low = _mm256_add_epi16(_mm256_maddubs_epi16(x01, l01), _mm256_maddubs_epi16(x23, l23));
  return _mm256_add_epi16(high, _mm256_mulhrs_epi16(low, round));
}

// A pixel of a pair or group, as the pair code reads it: the byte offset
// from the source's start of the byte two before its first tap (its taps
// are inside and its first tap column is not the source's first), and
// those of its column and row weight sets in their tables (16 bytes a
// set).
struct GroupTap {
  uint32_t offset;
  uint16_t column, row;
};
static_assert(sizeof(GroupTap) == 8);

// What the pair code reads of the source and the tables: the starts of the
// four tap rows of offset 0, so that a tap row is one load at a base plus
// the pixel's offset.
struct GroupSource {
  const uint8_t *row0, *row1, *row2, *row3;
  const uint8_t *columnWeights, *rowWeights;
};

// Pixels e and f, both with their taps inside: their channels in Q20,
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
  const __m256i h01 = _mm256_shuffle_epi32(sets, 0x00), h23 = _mm256_shuffle_epi32(sets, 0x55);
  const __m256i l01 = _mm256_shuffle_epi32(sets, 0xAA), l23 = _mm256_shuffle_epi32(sets, 0xFF);
  const __m256i a =
      RowSums2(_mm256_unpacklo_epi8(r0, r1), _mm256_unpacklo_epi8(r2, r3), h01, h23, l01, l23, m.round);
  const __m256i b =
      RowSums2(_mm256_unpackhi_epi8(r0, r1), _mm256_unpackhi_epi8(r2, r3), h01, h23, l01, l23, m.round);
  const __m256i first = _mm256_shuffle_epi8(a, m.first);
  const __m256i second = _mm256_shuffle_epi8(b, m.second);
  const __m256i wx = LoadRows(s.columnWeights + e.column, s.columnWeights + f.column);
  const __m256i sums = _mm256_add_epi32(_mm256_madd_epi16(first, _mm256_shuffle_epi32(wx, 0x00)),
                                        _mm256_madd_epi16(second, _mm256_shuffle_epi32(wx, 0x55)));
  return _mm256_srai_epi32(sums, 20);
}

// The GroupTap of a position whose taps are inside, its first tap column
// not the source's first.
inline GroupTap GroupTapOf(const FixedSource& s, const FixedTapPosition& p) {
  return {uint32_t(uint64_t(p.y0) * s.stride + uint64_t(p.x0) * 3 - 2), uint16_t(p.fx * 16u),
          uint16_t((p.fy & kFixedFractionMask) * 16u)};
}

// Whether a pair can take p: its taps inside and its first tap column not
// the source's first.
inline bool PairTakes(const FixedSource& s, const FixedTapPosition& p) { return FixedTapsInside(s, p) && p.x0 >= 1; }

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

// Whether a pair can take each of the 8 positions in a (0..3) and b (4..7)
// (PairTakes for each): every field a signed word, none below its lower
// limit (1 for x0, else 0) and none above its upper one (the fractions'
// limit also fails the flags).
inline bool AllInside8(__m256i a, __m256i b, __m256i lower, __m256i upper) {
  const __m256i bad =
      _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi16(lower, a), _mm256_cmpgt_epi16(a, upper)),
                      _mm256_or_si256(_mm256_cmpgt_epi16(lower, b), _mm256_cmpgt_epi16(b, upper)));
  return _mm256_testz_si256(bad, bad) != 0;
}

// The stride in the word multipliers that give a GroupTap's offset: (3,
// stride mod 2^15) and (0, stride / 2^15) for the words (x0, y0) of a
// position, the fraction words left out.
struct OffsetMultipliers {
  __m256i low, high;
  bool split;
};

inline OffsetMultipliers MakeOffsetMultipliers(uint64_t stride) {
  const auto low = int16_t(stride & 0x7FFF), high = int16_t(stride >> 15);
  return {_mm256_setr_epi16(3, low, 0, 0, 3, low, 0, 0, 3, low, 0, 0, 3, low, 0, 0),
          _mm256_setr_epi16(0, high, 0, 0, 0, high, 0, 0, 0, high, 0, 0, 0, high, 0, 0), high != 0};
}

// The GroupTaps of four positions a pair can take, from their words in v
// (GroupTapOf for each): the offsets by word multiply-adds (every word is
// at least 0, so the sums are exact mod 2^32, and the offsets of a source
// of at most 4 GB are below it), the fractions times 16 by a shift.
inline __m256i GroupTaps4(__m256i v, const OffsetMultipliers& m) {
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
  const GroupSource gs{src.data,
                       src.data + src.stride,
                       src.data + 2 * src.stride,
                       src.data + 3 * src.stride,
                       reinterpret_cast<const uint8_t*>(weights),
                       reinterpret_cast<const uint8_t*>(rowWeights)};
  const OffsetMultipliers multipliers = MakeOffsetMultipliers(src.stride);
  // Held as numbers: they may lie past the image, and are only hinted at.
  const uintptr_t below5 = reinterpret_cast<uintptr_t>(gs.row0) + 5 * src.stride;
  const uintptr_t below7 = reinterpret_cast<uintptr_t>(gs.row0) + 7 * src.stride;
  // Made once: building them took longer than sampling a short run.
  static const ChannelMasks kMasks[2] = {MakeChannelMasks(false), MakeChannelMasks(true)};
  static const Masks2 kMasks2[2] = {MakeMasks2(false), MakeMasks2(true)};
  const ChannelMasks masks = kMasks[swap];
  const Masks2 masks2 = kMasks2[swap];
  uint32_t count = 0;
  // Groups of 8 that pairs can take (nearly all of a frame) skip the test
  // of each pixel. The limits per field: 1 <= x0 <= width - 4, 0 <= y0 <=
  // height - 5, 0 <= fx <= 1023, fy any (its flags are never set). Pairs
  // and groups address their taps by 32-bit offsets, which a source of more
  // than 4 GB may not have: there every pixel goes alone.
  const bool groups = src.width >= 4 && src.height >= 5 && src.stride * uint64_t(src.height) <= (uint64_t(1) << 32);
  const int16_t limitX = int16_t(std::clamp<int32_t>(src.width - 4, 0, 32767));
  const int16_t limitY = int16_t(std::clamp<int32_t>(src.height - 5, 0, 32767));
  const int16_t limitF = int16_t(kFixedFractionMask);
  const __m256i upper = _mm256_setr_epi16(limitX, limitY, limitF, 32767, limitX, limitY, limitF, 32767, limitX,
                                          limitY, limitF, 32767, limitX, limitY, limitF, 32767);
  const __m256i lower = _mm256_setr_epi16(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
  // The pixels [i, end) by pairs where a pair can take both, else one by
  // one, those the kernels leave noted.
  auto pixels = [&](uint32_t i, uint32_t end) {
    for (; i + 1 < end; i += 2) {
      const FixedTapPosition& e = p[i];
      const FixedTapPosition& f = p[i + 1];
      if (groups && PairTakes(src, e) && PairTakes(src, f)) {
        uint32_t ve, vf;
        PairBytes(PairValues(gs, GroupTapOf(src, e), GroupTapOf(src, f), masks2), ve, vf);
        std::memcpy(out + 3 * std::size_t(i), &ve, 4);
        StorePixel(out + 3 * std::size_t(i) + 3, vf, i + 2 == n);
        continue;
      }
      for (uint32_t j = i; j < i + 2; ++j) {
        const FixedTapPosition& g = p[j];
        uint32_t v = 0;
        if (!(g.fx & kFixedUnusable)) {
          if (!FixedTapsInside(src, g)) {
            left[count++] = j;
            continue;
          }
          v = SamplePixel128(src, g, weights, rowWeights, masks);
        }
        StorePixel(out + 3 * std::size_t(j), v, j + 1 == n);
      }
    }
    if (i < end) {
      const FixedTapPosition& g = p[i];
      uint32_t v = 0;
      if (!(g.fx & kFixedUnusable)) {
        if (!FixedTapsInside(src, g)) {
          left[count++] = i;
          return;
        }
        v = SamplePixel128(src, g, weights, rowWeights, masks);
      }
      StorePixel(out + 3 * std::size_t(i), v, i + 1 == n);
    }
  };
  // The run in chunks of up to 32 groups. A chunk's groups are tested and
  // their taps made first, all of them, and sampled after: made just before
  // its pixels, a group's taps held its sampling up (about a tenth of it).
  constexpr uint32_t kChunkGroups = 32;
  alignas(32) GroupTap taps[8 * kChunkGroups];
  for (uint32_t chunk = 0; chunk < n; chunk += 8 * kChunkGroups) {
    const uint32_t size = std::min(n - chunk, 8 * kChunkGroups);
    const uint32_t count8 = groups ? size / 8 : 0;
    uint32_t taken = 0;
    for (uint32_t k = 0; k < count8; ++k) {
      const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + chunk + 8 * k));
      const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + chunk + 8 * k + 4));
      if (!AllInside8(a, b, lower, upper)) continue;
      taken |= 1u << k;
      _mm256_store_si256(reinterpret_cast<__m256i*>(taps + 8 * k), GroupTaps4(a, multipliers));
      _mm256_store_si256(reinterpret_cast<__m256i*>(taps + 8 * k + 4), GroupTaps4(b, multipliers));
    }
    // Read back from memory, a load a field: left to itself, the compiler
    // could take the fields out of the registers, at two operations each.
    asm("" : "+m"(taps));
    for (uint32_t k = 0; k < count8; ++k) {
      const uint32_t i = chunk + 8 * k;
      if (!(taken & (1u << k))) {
        pixels(i, i + 8);
        continue;
      }
      const GroupTap* g = taps + 8 * k;
      // PrefetchFixedSource's hints, from the taps made: the tap rows of
      // the pixel 32 on (where its group was taken) and the lines five and
      // seven rows below the first tap row of pixel 4.
      if (k + 4 < count8 && (taken & (1u << (k + 4)))) {
        const uint32_t ahead = taps[8 * (k + 4)].offset;
        __builtin_prefetch(gs.row0 + ahead, 0, 3);
        __builtin_prefetch(gs.row1 + ahead, 0, 3);
        __builtin_prefetch(gs.row2 + ahead, 0, 3);
        __builtin_prefetch(gs.row3 + ahead, 0, 3);
      }
      __builtin_prefetch(reinterpret_cast<const void*>(below5 + g[4].offset), 0, 3);
      __builtin_prefetch(reinterpret_cast<const void*>(below7 + g[4].offset), 0, 3);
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
    }
    pixels(chunk + 8 * count8, chunk + size);
  }
  return count;
}
