// The fixed-point kernel with AVX2: two pixels per step, one in each 128-bit
// half (every operation used stays within its half, so each half computes
// what the one-pixel kernel does). Compiled with -mavx2.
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

struct ChannelMasks2 {
  __m256i firstFromA, firstFromB, secondFromA, secondFromB;
};

// Pixels e and f, both with their taps inside: their dwords.
// Inlined into both loops: as a call it would reload its masks for every pair.
[[gnu::always_inline]] inline void SamplePair(const FixedSource& s, const FixedTapPosition& e,
                                              const FixedTapPosition& f, const int16_t* weights,
                                              const ChannelMasks2& m, uint32_t& ve, uint32_t& vf) {
  const uint8_t* be = s.data + uint64_t(e.y0) * s.stride + uint64_t(e.x0) * 3;
  const uint8_t* bf = s.data + uint64_t(f.y0) * s.stride + uint64_t(f.x0) * 3;
  const __m256i r0 = LoadRows(be, bf);
  const __m256i r1 = LoadRows(be + s.stride, bf + s.stride);
  const __m256i r2 = LoadRows(be + 2 * s.stride, bf + 2 * s.stride);
  const __m256i r3 = LoadRows(be + 3 * s.stride, bf + 3 * s.stride);
  const __m256i wy = Both(TapWeights(weights, e.fy & kFixedFractionMask), TapWeights(weights, f.fy & kFixedFractionMask));
  const __m256i wy01 = _mm256_shuffle_epi32(wy, 0x00);
  const __m256i wy23 = _mm256_shuffle_epi32(wy, 0x55);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t01 = _mm256_unpacklo_epi8(r0, r1), u01 = _mm256_unpackhi_epi8(r0, r1);
  const __m256i t23 = _mm256_unpacklo_epi8(r2, r3), u23 = _mm256_unpackhi_epi8(r2, r3);
  const __m256i round = _mm256_set1_epi32(128);
  __m256i va = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(t01, zero), wy01),
                                _mm256_madd_epi16(_mm256_unpacklo_epi8(t23, zero), wy23));
  __m256i vb = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi8(t01, zero), wy01),
                                _mm256_madd_epi16(_mm256_unpackhi_epi8(t23, zero), wy23));
  __m256i vc = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi8(u01, zero), wy01),
                                _mm256_madd_epi16(_mm256_unpacklo_epi8(u23, zero), wy23));
  va = _mm256_srai_epi32(_mm256_add_epi32(va, round), 8);
  vb = _mm256_srai_epi32(_mm256_add_epi32(vb, round), 8);
  vc = _mm256_srai_epi32(_mm256_add_epi32(vc, round), 8);
  const __m256i a = _mm256_packs_epi32(va, vb);
  const __m256i b = _mm256_packs_epi32(vc, vc);
  const __m256i wx = Both(TapWeights(weights, e.fx), TapWeights(weights, f.fx));
  const __m256i first =
      _mm256_or_si256(_mm256_shuffle_epi8(a, m.firstFromA), _mm256_shuffle_epi8(b, m.firstFromB));
  const __m256i second =
      _mm256_or_si256(_mm256_shuffle_epi8(a, m.secondFromA), _mm256_shuffle_epi8(b, m.secondFromB));
  const __m256i sums = _mm256_hadd_epi32(_mm256_madd_epi16(first, wx), _mm256_madd_epi16(second, wx));
  const __m256i v = _mm256_srai_epi32(sums, 20);
  const __m256i words = _mm256_packus_epi32(v, v);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  ve = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
  vf = uint32_t(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
}

// Whether all 8 positions from p have their taps inside (FixedTapsInside
// for each): every field a signed word, none below 0 and none above its
// limit (the fractions' limit also fails the flags).
inline bool AllInside8(const FixedTapPosition* p, __m256i limits) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i bad = _mm256_or_si256(_mm256_or_si256(_mm256_cmpgt_epi16(zero, a), _mm256_cmpgt_epi16(a, limits)),
                                      _mm256_or_si256(_mm256_cmpgt_epi16(zero, b), _mm256_cmpgt_epi16(b, limits)));
  return _mm256_testz_si256(bad, bad) != 0;
}

}  // namespace

uint32_t SampleFixedRun_RGB24_AVX2(const FixedSource& source, const FixedTapPosition* p, uint32_t n, bool swap,
                                   uint8_t* out, uint32_t* left) {
  // A copy of our own: the byte stores through out could otherwise alias the
  // caller's fields, which would then be read again for every pixel.
  const FixedSource src = source;
  const int16_t* weights = FixedBicubicWeights();
  const ChannelMasks masks = MakeChannelMasks(swap);
  const ChannelMasks2 masks2{_mm256_broadcastsi128_si256(masks.firstFromA),
                             _mm256_broadcastsi128_si256(masks.firstFromB),
                             _mm256_broadcastsi128_si256(masks.secondFromA),
                             _mm256_broadcastsi128_si256(masks.secondFromB)};
  uint32_t count = 0;
  uint32_t i = 0;
  // Groups of 8 whose taps are all inside (nearly all of a frame) skip the
  // test of each pixel. The limits per field: x0 <= width - 4, y0 <= height
  // - 5, fx <= 1023, fy any (its flags are never set).
  const bool groups = src.width >= 4 && src.height >= 5;
  const int16_t limitX = int16_t(std::clamp<int32_t>(src.width - 4, 0, 32767));
  const int16_t limitY = int16_t(std::clamp<int32_t>(src.height - 5, 0, 32767));
  const int16_t limitF = int16_t(kFixedFractionMask);
  const __m256i limits = _mm256_setr_epi16(limitX, limitY, limitF, 32767, limitX, limitY, limitF, 32767, limitX,
                                           limitY, limitF, 32767, limitX, limitY, limitF, 32767);
  for (; i + 1 < n;) {
    if (groups && i + 8 <= n && AllInside8(p + i, limits)) {
      uint8_t* o = out + 3 * std::size_t(i);
      for (uint32_t k = 0; k < 8; k += 2) {
        uint32_t ve, vf;
        SamplePair(src, p[i + k], p[i + k + 1], weights, masks2, ve, vf);
        std::memcpy(o + 3 * k, &ve, 4);
        // Only the run's last pixel is stored narrowly.
        StorePixel(o + 3 * k + 3, vf, i + k + 2 == n);
      }
      i += 8;
      continue;
    }
    const FixedTapPosition& e = p[i];
    const FixedTapPosition& f = p[i + 1];
    if (FixedTapsInside(src, e) && FixedTapsInside(src, f)) {
      uint32_t ve, vf;
      SamplePair(src, e, f, weights, masks2, ve, vf);
      std::memcpy(out + 3 * std::size_t(i), &ve, 4);
      StorePixel(out + 3 * std::size_t(i) + 3, vf, i + 2 == n);
      i += 2;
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
        v = SamplePixel128(src, g, weights, masks);
      }
      StorePixel(out + 3 * std::size_t(j), v, j + 1 == n);
    }
    i += 2;
  }
  if (i < n) {
    const FixedTapPosition& g = p[i];
    uint32_t v = 0;
    if (!(g.fx & kFixedUnusable)) {
      if (!FixedTapsInside(src, g)) {
        left[count++] = i;
        return count;
      }
      v = SamplePixel128(src, g, weights, masks);
    }
    StorePixel(out + 3 * std::size_t(i), v, true);
  }
  return count;
}
