// SSE4.1 group samplers: four positions per call. Compiled with -msse4.1.
#include <smmintrin.h>

#include <cstring>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

#include "libs/mp4mux/media/simd/HLXVectorOps_SSE41.inl"

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// No gather in SSE4.1: one scalar load per lane.
inline VI Load32(const uint8_t* base, VI offsets) {
  return _mm_setr_epi32(int(LoadWord(base + _mm_cvtsi128_si32(offsets))),
                        int(LoadWord(base + _mm_extract_epi32(offsets, 1))),
                        int(LoadWord(base + _mm_extract_epi32(offsets, 2))),
                        int(LoadWord(base + _mm_extract_epi32(offsets, 3))));
}

// The 4 bytes from each offset, loaded no later than cap and shifted into
// place so a load at the very end of the image does not run past it. Only
// the last pixel of the image can need the shift.
inline VI Load32Capped(const uint8_t* base, VI offsets, int32_t cap) {
  const VI capV = _mm_set1_epi32(cap);
  const VI at = _mm_min_epi32(offsets, capV);
  const VI words = Load32(base, at);
  if (_mm_testz_si128(_mm_cmpgt_epi32(offsets, capV), _mm_cmpgt_epi32(offsets, capV))) return words;
  // Shift each lane right by 8 x (offset - at) bits; SSE4.1 has no variable
  // shift, so the lanes that need it are shifted one by one.
  alignas(16) uint32_t v[kLanes];
  alignas(16) int32_t shift[kLanes];
  _mm_store_si128(reinterpret_cast<VI*>(v), words);
  _mm_store_si128(reinterpret_cast<VI*>(shift), _mm_sub_epi32(offsets, at));
  for (int j = 0; j < kLanes; ++j) v[j] >>= 8 * shift[j];
  return _mm_load_si128(reinterpret_cast<const VI*>(v));
}

#include "libs/optra/sampling/HLXBicubicGroupKernels.inl"

// The four taps of a row are 12 contiguous bytes whenever no tap column is
// clamped. So when every lane's columns lie inside the image, each lane's row
// is read with one 16-byte load (instead of four single-pixel loads) and the
// loads are transposed into the channel-per-tap vectors the accumulation
// wants. Taps, weights and sums are those of GroupRGB<1>, in the same order,
// so the results are the same bit for bit.

// A lane's 4-pixel row regrouped by channel: dword c holds channel c of taps
// 0 to 3, dword 3 is left zero.
inline VI LoadRowByChannel(const uint8_t* p) {
  const VI byChannel = _mm_setr_epi8(0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11, -1, -1, -1, -1);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const VI*>(p)), byChannel);
}

// Byte k of every dword, zero-extended.
template <int k>
inline VF TapValue(VI taps) {
  if constexpr (k == 0) {
    return CvtF(AndI(taps, I(0xFF)));
  } else if constexpr (k == 3) {
    return CvtF(SrlI(taps, 24));
  } else {
    return CvtF(_mm_shuffle_epi8(
        taps, _mm_setr_epi8(k, -1, -1, -1, 4 + k, -1, -1, -1, 8 + k, -1, -1, -1, 12 + k, -1, -1, -1)));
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

// Groups with a tap column clamped at the border are rare: kept out of line.
[[gnu::noinline]] void SingleLoadsRGB8(const GroupSource& s, const float* sx, const float* sy,
                                       float* c0, float* c1, float* c2) {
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
  if (_mm_movemask_epi8(AndI(colsInside, loadInside)) != 0xFFFF) {
    SingleLoadsRGB8(s, sx, sy, c0, c1, c2);
    return;
  }
  Accumulators acc = {F(0.0f), F(0.0f), F(0.0f), F(0.0f)};
  for (int r = 0; r < 4; ++r) {
    const VI p0 = LoadRowByChannel(s.data + _mm_cvtsi128_si32(rowStart[r]));
    const VI p1 = LoadRowByChannel(s.data + _mm_extract_epi32(rowStart[r], 1));
    const VI p2 = LoadRowByChannel(s.data + _mm_extract_epi32(rowStart[r], 2));
    const VI p3 = LoadRowByChannel(s.data + _mm_extract_epi32(rowStart[r], 3));
    // Transpose the dwords so that lane j of taps<c> is channel c of lane j.
    const VI lo01 = _mm_unpacklo_epi32(p0, p1), lo23 = _mm_unpacklo_epi32(p2, p3);
    const VI hi01 = _mm_unpackhi_epi32(p0, p1), hi23 = _mm_unpackhi_epi32(p2, p3);
    const VI taps0 = _mm_unpacklo_epi64(lo01, lo23);
    const VI taps1 = _mm_unpackhi_epi64(lo01, lo23);
    const VI taps2 = _mm_unpacklo_epi64(hi01, hi23);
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

HLX_DEFINE_GROUP_SAMPLERS(4)
