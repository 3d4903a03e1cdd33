// AVX2 group samplers: eight positions per call. Compiled with -mavx2.
#include <immintrin.h>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

#include "libs/mp4mux/media/simd/HLXVectorOps_AVX2.inl"

inline VI Load32(const uint8_t* base, VI offsets) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), offsets, 1);
}

// The 4 bytes from each offset, gathered no later than cap and shifted into
// place so a load at the very end of the image does not run past it.
inline VI Load32Capped(const uint8_t* base, VI offsets, int32_t cap) {
  const VI at = _mm256_min_epi32(offsets, _mm256_set1_epi32(cap));
  const VI shift = _mm256_slli_epi32(_mm256_sub_epi32(offsets, at), 3);
  return _mm256_srlv_epi32(Load32(base, at), shift);
}

#include "libs/optra/sampling/HLXBicubicGroupKernels.inl"

// Gathers are slow on some processors, and the four taps of a row are 12
// contiguous bytes whenever no tap column is clamped. So when every lane's
// columns lie inside the image, each lane's row is read with one 16-byte
// load and the loads are transposed into the channel-per-tap vectors the
// accumulation wants. The taps, weights and sums are those of GroupRGB<1>,
// in the same order, so the results are the same bit for bit.

// Bytes of a 4-pixel row regrouped by channel: dword c holds channel c of
// taps 0 to 3, dword 3 is left zero.
inline VI ChannelsByTap() {
  const __m128i m =
      _mm_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
  return _mm256_broadcastsi128_si256(m);
}

// The rows of lanes j and j + 4 (one per 128-bit half), regrouped by channel.
inline VI LoadLanePair(const uint8_t* data, const int32_t* off, int j, VI byChannel) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + off[j]));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + off[j + 4]));
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1),
                             byChannel);
}

// Byte k of every dword, zero-extended.
template <int k>
inline VF TapValue(VI taps) {
  if constexpr (k == 0) return CvtF(AndI(taps, I(0xFF)));
  else if constexpr (k == 3) return CvtF(SrlI(taps, 24));
  else return CvtF(AndI(SrlI(taps, 8 * k), I(0xFF)));
}

struct Accumulators {
  VF sum, a0, a1, a2;
};

// One tap of one row, accumulated exactly as GroupRGB<1> does.
template <int k>
inline void AddTap(Accumulators& acc, VF wy, const VF (&wx)[4], VI taps0, VI taps1, VI taps2) {
  const VF w = Mul(wy, wx[k]);
  acc.sum = Add(acc.sum, w);
  acc.a0 = Add(acc.a0, Mul(TapValue<k>(taps0), w));
  acc.a1 = Add(acc.a1, Mul(TapValue<k>(taps1), w));
  acc.a2 = Add(acc.a2, Mul(TapValue<k>(taps2), w));
}

void GroupRGB8(const GroupSource& s, const float* sx, const float* sy, float* c0, float* c1,
               float* c2) {
  const AxisV ax = AxisFor(LoadF(sx), s.width);
  const AxisV ay = AxisFor(LoadF(sy), s.height);
  // Every lane's columns x0 .. x0 + 3 inside the image.
  const VI colsInside = AndI(CmpGtI(ax.first, I(-1)), CmpGtI(I(s.width - 3), ax.first));
  VI rowStart[4];
  for (int r = 0; r < 4; ++r) rowStart[r] = AddI(RowOffset(s, ay.first, r), MulI(ax.first, I(3)));
  // The lowest row's 16 bytes stay within the image (the other rows lie
  // above it). Only a lane whose columns reach past the image can have an
  // offset beyond 32 bits, and that lane has failed the first test.
  const VI loadInside = CmpGtI(I(s.cap - 11), rowStart[3]);
  if (_mm256_movemask_epi8(AndI(colsInside, loadInside)) != -1) {
    GroupRGB<1>(s, sx, sy, c0, c1, c2);
    return;
  }
  alignas(32) int32_t off[4][kLanes];
  for (int r = 0; r < 4; ++r) _mm256_store_si256(reinterpret_cast<VI*>(off[r]), rowStart[r]);
  const VI byChannel = ChannelsByTap();
  Accumulators acc = {F(0.0f), F(0.0f), F(0.0f), F(0.0f)};
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    const VI p0 = LoadLanePair(s.data, off[r], 0, byChannel);
    const VI p1 = LoadLanePair(s.data, off[r], 1, byChannel);
    const VI p2 = LoadLanePair(s.data, off[r], 2, byChannel);
    const VI p3 = LoadLanePair(s.data, off[r], 3, byChannel);
    // Transpose the dwords so that lane j of taps[c] is channel c of lane j.
    const VI lo01 = _mm256_unpacklo_epi32(p0, p1), lo23 = _mm256_unpacklo_epi32(p2, p3);
    const VI hi01 = _mm256_unpackhi_epi32(p0, p1), hi23 = _mm256_unpackhi_epi32(p2, p3);
    const VI taps0 = _mm256_unpacklo_epi64(lo01, lo23);
    const VI taps1 = _mm256_unpackhi_epi64(lo01, lo23);
    const VI taps2 = _mm256_unpacklo_epi64(hi01, hi23);
    AddTap<0>(acc, ay.w[r], ax.w, taps0, taps1, taps2);
    AddTap<1>(acc, ay.w[r], ax.w, taps0, taps1, taps2);
    AddTap<2>(acc, ay.w[r], ax.w, taps0, taps1, taps2);
    AddTap<3>(acc, ay.w[r], ax.w, taps0, taps1, taps2);
  }
  StoreF(c0, ClampF(Div(acc.a0, acc.sum), 0.0f, 255.0f));
  StoreF(c1, ClampF(Div(acc.a1, acc.sum), 0.0f, 255.0f));
  StoreF(c2, ClampF(Div(acc.a2, acc.sum), 0.0f, 255.0f));
}

}  // namespace

HLX_DEFINE_GROUP_SAMPLERS(8)
