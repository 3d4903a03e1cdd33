// SSE4.1 kernels: four lanes; SSE4.1 has no gathers, so table lookups load
// the four entries one by one. Compiled with -msse4.1 and only called when
// the processor has SSE4.1.
#include <smmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libs/lut/LutKernels.h"
#include "libs/lut/LutTables8.h"

namespace {
#include "libs/lut/LutOpsScalar.h"

struct VI {
  __m128i v;
};
struct VF {
  __m128 v;
};
inline VI operator+(VI a, VI b) { return {_mm_add_epi32(a.v, b.v)}; }
inline VI operator-(VI a, VI b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline VI operator*(VI a, VI b) { return {_mm_mullo_epi32(a.v, b.v)}; }
inline VF operator+(VF a, VF b) { return {_mm_add_ps(a.v, b.v)}; }
inline VF operator-(VF a, VF b) { return {_mm_sub_ps(a.v, b.v)}; }
inline VF operator*(VF a, VF b) { return {_mm_mul_ps(a.v, b.v)}; }

template <class T>
inline __m128i Gather4(const T* t, __m128i i) {
  return _mm_setr_epi32(static_cast<int32_t>(t[_mm_extract_epi32(i, 0)]), static_cast<int32_t>(t[_mm_extract_epi32(i, 1)]),
                        static_cast<int32_t>(t[_mm_extract_epi32(i, 2)]), static_cast<int32_t>(t[_mm_extract_epi32(i, 3)]));
}

struct Sse41Ops {
  using I = VI;
  using F = VF;
  static constexpr int kLanes = 4;

  static I SetI(int32_t v) { return {_mm_set1_epi32(v)}; }
  static F SetF(float v) { return {_mm_set1_ps(v)}; }
  static I Load8(const uint8_t* p, int stride) {
    if (stride == 1) {
      int32_t four;
      std::memcpy(&four, p, 4);
      return {_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))};
    }
    return {_mm_setr_epi32(p[0], p[stride], p[2 * stride], p[3 * stride])};
  }
  static I Load8Dup(const uint8_t* p, int stride) { return {_mm_setr_epi32(p[0], p[0], p[stride], p[stride])}; }
  static I Load16(const uint16_t* p, int stride) {
    if (stride == 1) return {_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
    return {_mm_setr_epi32(p[0], p[stride], p[2 * stride], p[3 * stride])};
  }
  static I Load16Dup(const uint16_t* p, int stride) { return {_mm_setr_epi32(p[0], p[0], p[stride], p[stride])}; }
  static I LoadI(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
  static void StoreI(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.v); }
  static I PickSecond(int, I first, I second) { return {_mm_blend_epi16(first.v, second.v, 0xCC)}; }
  static I Lut8(const uint8_t* t, I i) { return {Gather4(t, i.v)}; }
  static I Lut16(const uint16_t* t, I i) { return {Gather4(t, i.v)}; }
  static I Lut32(const int32_t* t, I i) { return {Gather4(t, i.v)}; }
  static I LutU32(const uint32_t* t, I i) { return {Gather4(t, i.v)}; }
  static F LutF(const float* t, I i) {
    return {_mm_setr_ps(t[_mm_extract_epi32(i.v, 0)], t[_mm_extract_epi32(i.v, 1)], t[_mm_extract_epi32(i.v, 2)],
                        t[_mm_extract_epi32(i.v, 3)])};
  }
  // See the AVX2 kernels for why these equal the portable rules.
  static I Interp(const uint8_t*, I near, I far) {
    __m128i sum = _mm_add_epi32(_mm_add_epi32(near.v, _mm_slli_epi32(near.v, 1)), far.v);
    __m128i q = _mm_srli_epi32(sum, 2);
    __m128i rem = _mm_and_si128(sum, _mm_set1_epi32(3));
    __m128i odd = _mm_and_si128(q, _mm_set1_epi32(1));
    __m128i up = _mm_cmpgt_epi32(_mm_add_epi32(rem, odd), _mm_set1_epi32(2));
    return {_mm_sub_epi32(q, up)};
  }
  static I Round10000(I s) {
    __m128 q = _mm_div_ps(_mm_cvtepi32_ps(s.v), _mm_set1_ps(10000.0f));
    __m128i n = _mm_cvttps_epi32(_mm_round_ps(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    return {_mm_max_epi32(_mm_min_epi32(n, _mm_set1_epi32(255)), _mm_setzero_si128())};
  }
  static F ToF(I v) { return {_mm_cvtepi32_ps(v.v)}; }
  static I Quantise(F v, float n) {
    __m128 c = _mm_min_ps(_mm_max_ps(v.v, _mm_setzero_ps()), _mm_set1_ps(n));
    return {_mm_cvttps_epi32(_mm_round_ps(c, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))};
  }
  static I Shl(I v, int n) { return {_mm_sll_epi32(v.v, _mm_cvtsi32_si128(n))}; }
  static I Shr(I v, int n) { return {_mm_srl_epi32(v.v, _mm_cvtsi32_si128(n))}; }
  static I And(I v, int32_t m) { return {_mm_and_si128(v.v, _mm_set1_epi32(m))}; }
  static I Min(I v, int32_t m) { return {_mm_min_epi32(v.v, _mm_set1_epi32(m))}; }

  static void Store8x4(uint8_t* d, I a, I b, I c, I e) {
    __m128i w = _mm_or_si128(_mm_or_si128(a.v, _mm_slli_epi32(b.v, 8)),
                             _mm_or_si128(_mm_slli_epi32(c.v, 16), _mm_slli_epi32(e.v, 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), w);
  }
  static void Store8x3(uint8_t* d, I a, I b, I c) {
    __m128i w = _mm_or_si128(_mm_or_si128(a.v, _mm_slli_epi32(b.v, 8)), _mm_slli_epi32(c.v, 16));
    w = _mm_shuffle_epi8(w, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    alignas(16) uint8_t tmp[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), w);
    std::memcpy(d, tmp, 12);
  }
  static void Store16x4(uint8_t* d, I a, I b, I c, I e) {
    __m128i lo = _mm_or_si128(a.v, _mm_slli_epi32(b.v, 16));
    __m128i hi = _mm_or_si128(c.v, _mm_slli_epi32(e.v, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi32(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi32(lo, hi));
  }
  static void Store16x3(uint8_t* d, I a, I b, I c) {
    __m128i ab = _mm_or_si128(a.v, _mm_slli_epi32(b.v, 16));
    alignas(16) uint32_t abw[4];
    alignas(16) int32_t cw[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(abw), ab);
    _mm_store_si128(reinterpret_cast<__m128i*>(cw), c.v);
    for (int j = 0; j < 4; ++j) {
      std::memcpy(d + 6 * j, &abw[j], 4);
      d[6 * j + 4] = static_cast<uint8_t>(cw[j]);
      d[6 * j + 5] = static_cast<uint8_t>(cw[j] >> 8);
    }
  }
};

#include "libs/lut/LutKernelBody.h"
}  // namespace

namespace hlx::lut {
const KernelSet kSse41Kernels = {"sse4.1", &ConvertRowDispatch<Sse41Ops>, &RunCoreDispatch<Sse41Ops>};
}  // namespace hlx::lut
