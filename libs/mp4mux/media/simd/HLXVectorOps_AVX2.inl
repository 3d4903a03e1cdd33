// The small vector vocabulary the pixel kernels are written in, for AVX2:
// eight single-precision lanes (VF) and eight 32-bit integer lanes (VI).
// Include it inside an unnamed namespace of a file compiled with -mavx2 and
// after <immintrin.h>; nothing of it may be shared with other files.
// HLXVectorOps_SSE41.inl offers the same names for four lanes.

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
// Max(a, b) gives b where a is NaN, as the portable a > b ? a : b does.
inline VF Max(VF a, VF b) { return _mm256_max_ps(a, b); }
inline VF Min(VF a, VF b) { return _mm256_min_ps(a, b); }
inline VF Floor(VF a) { return _mm256_floor_ps(a); }
inline VF CvtF(VI a) { return _mm256_cvtepi32_ps(a); }
inline VI CvtI(VF a) { return _mm256_cvttps_epi32(a); }  // truncation toward zero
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
// a where the mask is set, else b.
inline VI SelectI(VI mask, VI a, VI b) { return _mm256_blendv_epi8(b, a, mask); }
inline VI LaneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
