// The small vector vocabulary the pixel kernels are written in, for SSE4.1:
// four single-precision lanes (VF) and four 32-bit integer lanes (VI).
// Include it inside an unnamed namespace of a file compiled with -msse4.1 and
// after <smmintrin.h>; nothing of it may be shared with other files.
// HLXVectorOps_AVX2.inl offers the same names for eight lanes, so a kernel
// written once compiles for either.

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
// Max(a, b) gives b where a is NaN, as the portable a > b ? a : b does.
inline VF Max(VF a, VF b) { return _mm_max_ps(a, b); }
inline VF Min(VF a, VF b) { return _mm_min_ps(a, b); }
inline VF Floor(VF a) { return _mm_floor_ps(a); }
inline VF CvtF(VI a) { return _mm_cvtepi32_ps(a); }
inline VI CvtI(VF a) { return _mm_cvttps_epi32(a); }  // truncation toward zero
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
// a where the mask is set, else b.
inline VI SelectI(VI mask, VI a, VI b) { return _mm_blendv_epi8(b, a, mask); }
inline VI LaneIndex() { return _mm_setr_epi32(0, 1, 2, 3); }
