// AVX2 group samplers: eight positions per call. Compiled with -mavx2.
#include <immintrin.h>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

constexpr int kLanes = 8;
using VF = __m256;
using VI = __m256i;

inline VF F(float v) { return _mm256_set1_ps(v); }
inline VI I(int32_t v) { return _mm256_set1_epi32(v); }
inline VF LoadF(const float* p) { return _mm256_loadu_ps(p); }
inline VI LoadI(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const VI*>(p)); }
inline void StoreF(float* p, VF v) { _mm256_storeu_ps(p, v); }
inline VF Add(VF a, VF b) { return _mm256_add_ps(a, b); }
inline VF Sub(VF a, VF b) { return _mm256_sub_ps(a, b); }
inline VF Mul(VF a, VF b) { return _mm256_mul_ps(a, b); }
inline VF Div(VF a, VF b) { return _mm256_div_ps(a, b); }
// max(a, b) gives b when a is NaN, as the portable code's a > b ? a : b.
inline VF Max(VF a, VF b) { return _mm256_max_ps(a, b); }
inline VF Min(VF a, VF b) { return _mm256_min_ps(a, b); }
inline VF Floor(VF a) { return _mm256_floor_ps(a); }
inline VF CvtF(VI a) { return _mm256_cvtepi32_ps(a); }
inline VI CvtI(VF a) { return _mm256_cvttps_epi32(a); }
inline VI CmpLtF(VF a, VF b) { return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
inline VI AddI(VI a, VI b) { return _mm256_add_epi32(a, b); }
inline VI SubI(VI a, VI b) { return _mm256_sub_epi32(a, b); }
inline VI MulI(VI a, VI b) { return _mm256_mullo_epi32(a, b); }
inline VI MaxI(VI a, VI b) { return _mm256_max_epi32(a, b); }
inline VI MinI(VI a, VI b) { return _mm256_min_epi32(a, b); }
inline VI AndI(VI a, VI b) { return _mm256_and_si256(a, b); }
inline VI SrlI(VI a, int n) { return _mm256_srli_epi32(a, n); }
inline VI SraI(VI a, int n) { return _mm256_srai_epi32(a, n); }
inline VI SllI(VI a, int n) { return _mm256_slli_epi32(a, n); }
inline VI CmpEqI(VI a, VI b) { return _mm256_cmpeq_epi32(a, b); }
inline VI CmpGtI(VI a, VI b) { return _mm256_cmpgt_epi32(a, b); }
inline VI SelectI(VI mask, VI a, VI b) { return _mm256_blendv_epi8(b, a, mask); }
inline VI LaneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }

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

}  // namespace

void SampleBicubic8_8bitRGB(const CPackedImage_8bitRGB& src, const float sx[8],
                            const float sy[8], float c0[8], float c1[8], float c2[8]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 3, &s)) {
    SampleBicubicGroupPortable_8bitRGB(src, kLanes, sx, sy, c0, c1, c2);
    return;
  }
  GroupRGB<1>(s, sx, sy, c0, c1, c2);
}

void SampleBicubic8_16bitRGB(const CPackedImage_16bitRGB& src, const float sx[8],
                             const float sy[8], float c0[8], float c1[8], float c2[8]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 6, &s)) {
    SampleBicubicGroupPortable_16bitRGB(src, kLanes, sx, sy, c0, c1, c2);
    return;
  }
  GroupRGB<2>(s, sx, sy, c0, c1, c2);
}

void SampleBicubic8_YUY2(const CPackedImage_YUY2& src, const float sx[8], const float sy[8],
                         float y[8], float c[8]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 2, &s)) {
    SampleBicubicGroupPortable_YUY2(src, kLanes, sx, sy, y, c);
    return;
  }
  GroupYUY2(s, sx, sy, y, c);
}

void SampleBicubic8_v216(const CPackedImage_v216& src, const float sx[8], const float sy[8],
                         const uint32_t parity[8], bool fullWidth, float y[8], float c[8]) {
  GroupSource s;
  if (!GroupSourceFor(src.buffer, 4, &s)) {
    SampleBicubicGroupPortable_v216(src, kLanes, sx, sy, parity, fullWidth, y, c);
    return;
  }
  GroupV216(s, sx, sy, parity, fullWidth, y, c);
}
