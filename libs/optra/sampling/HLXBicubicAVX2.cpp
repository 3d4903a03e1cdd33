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
inline VI LoadLanePair(const uint8_t* low, const uint8_t* high, VI byChannel) {
  const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low));
  const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(high));
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1), byChannel);
}

// Byte k of every dword, zero-extended.
template <int k>
inline VF TapValue(VI taps) {
  if constexpr (k == 0) {
    return CvtF(AndI(taps, I(0xFF)));
  } else if constexpr (k == 3) {
    return CvtF(SrlI(taps, 24));
  } else {
    const __m128i m = _mm_setr_epi8(k, -1, -1, -1, 4 + k, -1, -1, -1, 8 + k, -1, -1, -1, 12 + k,
                                    -1, -1, -1);
    return CvtF(_mm256_shuffle_epi8(taps, _mm256_broadcastsi128_si256(m)));
  }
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

// The 16 taps, each lane's row r starting at row[r][lane].
inline void AccumulateRows(const uint8_t* const (&row)[4][kLanes], const AxisV& ax,
                           const AxisV& ay, Accumulators& acc) {
  const VI byChannel = ChannelsByTap();
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    const VI p0 = LoadLanePair(row[r][0], row[r][4], byChannel);
    const VI p1 = LoadLanePair(row[r][1], row[r][5], byChannel);
    const VI p2 = LoadLanePair(row[r][2], row[r][6], byChannel);
    const VI p3 = LoadLanePair(row[r][3], row[r][7], byChannel);
    // Transpose the dwords so that lane j of taps<c> is channel c of lane j.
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
}

// Groups with a tap column clamped at the border are rare: kept out of line
// so that they do not weigh on the common path's registers and stack.
[[gnu::noinline]] void GatherRGB8(const GroupSource& s, const float* sx, const float* sy, float* c0,
                                  float* c1, float* c2) {
  GroupRGB<1>(s, sx, sy, c0, c1, c2);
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
    GatherRGB8(s, sx, sy, c0, c1, c2);
    return;
  }
  alignas(32) int32_t off[4][kLanes];
  const uint8_t* row[4][kLanes];
  // With no row clamped (nearly always) the rows of a lane are a stride
  // apart, which spares reading back the other three offsets.
  const VI rowsInside = AndI(CmpGtI(ay.first, I(-1)), CmpGtI(I(s.height - 3), ay.first));
  if (_mm256_movemask_epi8(rowsInside) == -1) {
    _mm256_store_si256(reinterpret_cast<VI*>(off[0]), rowStart[0]);
    for (int j = 0; j < kLanes; ++j) {
      row[0][j] = s.data + off[0][j];
      row[1][j] = row[0][j] + s.stride;
      row[2][j] = row[1][j] + s.stride;
      row[3][j] = row[2][j] + s.stride;
    }
  } else {
    for (int r = 0; r < 4; ++r) {
      _mm256_store_si256(reinterpret_cast<VI*>(off[r]), rowStart[r]);
      for (int j = 0; j < kLanes; ++j) row[r][j] = s.data + off[r][j];
    }
  }
  Accumulators acc = {F(0.0f), F(0.0f), F(0.0f), F(0.0f)};
  AccumulateRows(row, ax, ay, acc);
  StoreF(c0, ClampF(Div(acc.a0, acc.sum), 0.0f, 255.0f));
  StoreF(c1, ClampF(Div(acc.a1, acc.sum), 0.0f, 255.0f));
  StoreF(c2, ClampF(Div(acc.a2, acc.sum), 0.0f, 255.0f));
}

}  // namespace

HLX_DEFINE_GROUP_SAMPLERS(8)
