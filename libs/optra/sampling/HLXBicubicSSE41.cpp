// SSE4.1 group samplers: four positions per call. Compiled with -msse4.1.
#include <smmintrin.h>

#include <cstring>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

constexpr int kLanes = 4;
using VF = __m128;
using VI = __m128i;

inline VF F(float v) { return _mm_set1_ps(v); }
inline VI I(int32_t v) { return _mm_set1_epi32(v); }
inline VF LoadF(const float* p) { return _mm_loadu_ps(p); }
inline VI LoadI(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const VI*>(p)); }
inline void StoreF(float* p, VF v) { _mm_storeu_ps(p, v); }
inline VF Add(VF a, VF b) { return _mm_add_ps(a, b); }
inline VF Sub(VF a, VF b) { return _mm_sub_ps(a, b); }
inline VF Mul(VF a, VF b) { return _mm_mul_ps(a, b); }
inline VF Div(VF a, VF b) { return _mm_div_ps(a, b); }
// max(a, b) gives b when a is NaN, as the portable code's a > b ? a : b.
inline VF Max(VF a, VF b) { return _mm_max_ps(a, b); }
inline VF Min(VF a, VF b) { return _mm_min_ps(a, b); }
inline VF Floor(VF a) { return _mm_floor_ps(a); }
inline VF CvtF(VI a) { return _mm_cvtepi32_ps(a); }
inline VI CvtI(VF a) { return _mm_cvttps_epi32(a); }
inline VI CmpLtF(VF a, VF b) { return _mm_castps_si128(_mm_cmplt_ps(a, b)); }
inline VI AddI(VI a, VI b) { return _mm_add_epi32(a, b); }
inline VI SubI(VI a, VI b) { return _mm_sub_epi32(a, b); }
inline VI MulI(VI a, VI b) { return _mm_mullo_epi32(a, b); }
inline VI MaxI(VI a, VI b) { return _mm_max_epi32(a, b); }
inline VI MinI(VI a, VI b) { return _mm_min_epi32(a, b); }
inline VI AndI(VI a, VI b) { return _mm_and_si128(a, b); }
inline VI SrlI(VI a, int n) { return _mm_srli_epi32(a, n); }
inline VI SraI(VI a, int n) { return _mm_srai_epi32(a, n); }
inline VI SllI(VI a, int n) { return _mm_slli_epi32(a, n); }
inline VI CmpEqI(VI a, VI b) { return _mm_cmpeq_epi32(a, b); }
inline VI CmpGtI(VI a, VI b) { return _mm_cmpgt_epi32(a, b); }
inline VI SelectI(VI mask, VI a, VI b) { return _mm_blendv_epi8(b, a, mask); }
inline VI LaneIndex() { return _mm_setr_epi32(0, 1, 2, 3); }

// No gather in SSE4.1: one scalar load per lane.
inline VI Load32(const uint8_t* base, VI offsets) {
  alignas(16) int32_t off[kLanes];
  _mm_store_si128(reinterpret_cast<VI*>(off), offsets);
  alignas(16) uint32_t v[kLanes];
  for (int j = 0; j < kLanes; ++j) std::memcpy(&v[j], base + off[j], 4);
  return _mm_load_si128(reinterpret_cast<const VI*>(v));
}

// The 4 bytes from each offset, loaded no later than cap and shifted into
// place so a load at the very end of the image does not run past it.
inline VI Load32Capped(const uint8_t* base, VI offsets, int32_t cap) {
  alignas(16) int32_t off[kLanes];
  _mm_store_si128(reinterpret_cast<VI*>(off), offsets);
  alignas(16) uint32_t v[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    const int32_t at = off[j] < cap ? off[j] : cap;
    uint32_t word;
    std::memcpy(&word, base + at, 4);
    v[j] = word >> (8 * (off[j] - at));
  }
  return _mm_load_si128(reinterpret_cast<const VI*>(v));
}

#include "libs/optra/sampling/HLXBicubicGroupKernels.inl"

}  // namespace

void SampleBicubic4_8bitRGB(const CPackedImage_8bitRGB& src, const float sx[4],
                            const float sy[4], float c0[4], float c1[4], float c2[4]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 3, &s)) {
    SampleBicubicGroupPortable_8bitRGB(src, kLanes, sx, sy, c0, c1, c2);
    return;
  }
  GroupRGB<1>(s, sx, sy, c0, c1, c2);
}

void SampleBicubic4_16bitRGB(const CPackedImage_16bitRGB& src, const float sx[4],
                             const float sy[4], float c0[4], float c1[4], float c2[4]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 6, &s)) {
    SampleBicubicGroupPortable_16bitRGB(src, kLanes, sx, sy, c0, c1, c2);
    return;
  }
  GroupRGB<2>(s, sx, sy, c0, c1, c2);
}

void SampleBicubic4_YUY2(const CPackedImage_YUY2& src, const float sx[4], const float sy[4],
                         float y[4], float c[4]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 2, &s)) {
    SampleBicubicGroupPortable_YUY2(src, kLanes, sx, sy, y, c);
    return;
  }
  GroupYUY2(s, sx, sy, y, c);
}

void SampleBicubic4_v216(const CPackedImage_v216& src, const float sx[4], const float sy[4],
                         const uint32_t parity[4], bool fullWidth, float y[4], float c[4]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 4, &s)) {
    SampleBicubicGroupPortable_v216(src, kLanes, sx, sy, parity, fullWidth, y, c);
    return;
  }
  GroupV216(s, sx, sy, parity, fullWidth, y, c);
}
