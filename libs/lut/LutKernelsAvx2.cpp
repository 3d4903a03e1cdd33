// AVX2 kernels: eight lanes, table lookups as vector gathers.
// Compiled with -mavx2 and only called when the processor has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "libs/lut/LutKernels.h"
#include "libs/lut/LutTables8.h"

namespace {
#include "libs/lut/LutOpsScalar.h"

struct VI {
  __m256i v;
};
struct VF {
  __m256 v;
};
inline VI operator+(VI a, VI b) { return {_mm256_add_epi32(a.v, b.v)}; }
inline VI operator-(VI a, VI b) { return {_mm256_sub_epi32(a.v, b.v)}; }
inline VI operator*(VI a, VI b) { return {_mm256_mullo_epi32(a.v, b.v)}; }
inline VF operator+(VF a, VF b) { return {_mm256_add_ps(a.v, b.v)}; }
inline VF operator-(VF a, VF b) { return {_mm256_sub_ps(a.v, b.v)}; }
inline VF operator*(VF a, VF b) { return {_mm256_mul_ps(a.v, b.v)}; }

struct Avx2Ops {
  using I = VI;
  using F = VF;
  static constexpr int kLanes = 8;

  static I SetI(int32_t v) { return {_mm256_set1_epi32(v)}; }
  static F SetF(float v) { return {_mm256_set1_ps(v)}; }
  static __m256i Lanes(int stride) {
    return _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(stride));
  }
  static __m256i PairLanes(int stride) {
    return _mm256_mullo_epi32(_mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3), _mm256_set1_epi32(stride));
  }
  // Strided byte loads read whole vectors and pick their bytes; the caller
  // keeps a margin so that the bytes read past the last sample exist.
  static I Load8(const uint8_t* p, int stride) {
    if (stride == 1) return {_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
    if (stride == 2) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      v = _mm_shuffle_epi8(v, _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1));
      return {_mm256_cvtepu8_epi32(v)};
    }
    __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(p), Lanes(stride), 1);
    return {_mm256_and_si256(w, _mm256_set1_epi32(0xFF))};
  }
  static I Load8Dup(const uint8_t* p, int stride) {
    if (stride == 1) {
      int32_t four;
      std::memcpy(&four, p, 4);
      __m128i dup = _mm_shuffle_epi8(_mm_cvtsi32_si128(four), _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, -1, -1, -1, -1,
                                                                            -1, -1, -1, -1));
      return {_mm256_cvtepu8_epi32(dup)};
    }
    if (stride == 2) {  // interleaved Cb, Cr: 8 bytes hold four pairs
      __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      const __m128i pick = _mm_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, -1, -1, -1, -1, -1, -1, -1, -1);
      return {_mm256_cvtepu8_epi32(_mm_shuffle_epi8(v, pick))};
    }
    if (stride == 4) {  // Y0 Cb Y1 Cr: 16 bytes hold four pairs
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i pick = _mm_setr_epi8(0, 0, 4, 4, 8, 8, 12, 12, -1, -1, -1, -1, -1, -1, -1, -1);
      return {_mm256_cvtepu8_epi32(_mm_shuffle_epi8(v, pick))};
    }
    __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(p), PairLanes(stride), 1);
    return {_mm256_and_si256(w, _mm256_set1_epi32(0xFF))};
  }
  static I Load16(const uint16_t* p, int stride) {
    if (stride == 1) return {_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(p), Lanes(stride), 2);
    return {_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF))};
  }
  static I Load16Dup(const uint16_t* p, int stride) {
    if (stride == 1) {
      __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
      return {_mm256_cvtepu16_epi32(_mm_unpacklo_epi16(four, four))};
    }
    __m256i w = _mm256_i32gather_epi32(reinterpret_cast<const int*>(p), PairLanes(stride), 2);
    return {_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF))};
  }
  static I LoadI(const int32_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
  static void StoreI(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.v); }
  static I PickSecond(int, I first, I second) { return {_mm256_blend_epi32(first.v, second.v, 0xAA)}; }
  static I Lut8(const uint8_t* t, I i) {
    return {_mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(t), i.v, 1),
                             _mm256_set1_epi32(0xFF))};
  }
  static I Lut16(const uint16_t* t, I i) {
    return {_mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(t), i.v, 2),
                             _mm256_set1_epi32(0xFFFF))};
  }
  static I Lut32(const int32_t* t, I i) { return {_mm256_i32gather_epi32(t, i.v, 4)}; }
  static I LutU32(const uint32_t* t, I i) {
    return {_mm256_i32gather_epi32(reinterpret_cast<const int*>(t), i.v, 4)};
  }
  static F LutF(const float* t, I i) { return {_mm256_i32gather_ps(t, i.v, 4)}; }
  // (3 near + far) / 4, half to even: q + 1 when the remainder plus q's
  // parity exceeds 2 (remainder 3, or remainder 2 with q odd).
  static I Interp(const uint8_t*, I near, I far) {
    __m256i sum = _mm256_add_epi32(_mm256_add_epi32(near.v, _mm256_slli_epi32(near.v, 1)), far.v);
    __m256i q = _mm256_srli_epi32(sum, 2);
    __m256i rem = _mm256_and_si256(sum, _mm256_set1_epi32(3));
    __m256i odd = _mm256_and_si256(q, _mm256_set1_epi32(1));
    __m256i up = _mm256_cmpgt_epi32(_mm256_add_epi32(rem, odd), _mm256_set1_epi32(2));
    return {_mm256_sub_epi32(q, up)};
  }
  // The 1/10000 rounding. The sums stay below 2^24 in magnitude, so they
  // are exact in single precision; the correctly rounded quotient keeps
  // every sum on its side of a half (ties, at x.5 exactly, are exact too),
  // and rounding half to even then gives the integer rule's result.
  static I Round10000(I s) {
    __m256 q = _mm256_div_ps(_mm256_cvtepi32_ps(s.v), _mm256_set1_ps(10000.0f));
    __m256i n = _mm256_cvttps_epi32(_mm256_round_ps(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    return {_mm256_max_epi32(_mm256_min_epi32(n, _mm256_set1_epi32(255)), _mm256_setzero_si256())};
  }
  static F ToF(I v) { return {_mm256_cvtepi32_ps(v.v)}; }
  static I Quantise(F v, float n) {
    __m256 c = _mm256_min_ps(_mm256_max_ps(v.v, _mm256_setzero_ps()), _mm256_set1_ps(n));
    return {_mm256_cvttps_epi32(_mm256_round_ps(c, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))};
  }
  static I Shl(I v, int n) { return {_mm256_sll_epi32(v.v, _mm_cvtsi32_si128(n))}; }
  static I Shr(I v, int n) { return {_mm256_srl_epi32(v.v, _mm_cvtsi32_si128(n))}; }
  static I And(I v, int32_t m) { return {_mm256_and_si256(v.v, _mm256_set1_epi32(m))}; }
  static I Min(I v, int32_t m) { return {_mm256_min_epi32(v.v, _mm256_set1_epi32(m))}; }

  static void Store8x4(uint8_t* d, I a, I b, I c, I e) {
    __m256i w = _mm256_or_si256(_mm256_or_si256(a.v, _mm256_slli_epi32(b.v, 8)),
                                _mm256_or_si256(_mm256_slli_epi32(c.v, 16), _mm256_slli_epi32(e.v, 24)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), w);
  }
  static void Store8x3(uint8_t* d, I a, I b, I c) {
    __m256i w = _mm256_or_si256(_mm256_or_si256(a.v, _mm256_slli_epi32(b.v, 8)), _mm256_slli_epi32(c.v, 16));
    const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                             6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    w = _mm256_shuffle_epi8(w, squeeze);
    // Lane 0 holds pixels 0..3 in 12 bytes, lane 1 pixels 4..7.
    alignas(32) uint8_t tmp[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(tmp), w);
    std::memcpy(d, tmp, 12);
    std::memcpy(d + 12, tmp + 16, 12);
  }
  static void Store16x4(uint8_t* d, I a, I b, I c, I e) {
    __m256i lo = _mm256_or_si256(a.v, _mm256_slli_epi32(b.v, 16));
    __m256i hi = _mm256_or_si256(c.v, _mm256_slli_epi32(e.v, 16));
    __m256i p01 = _mm256_unpacklo_epi32(lo, hi);  // pixels 0, 1 | 4, 5
    __m256i p23 = _mm256_unpackhi_epi32(lo, hi);  // pixels 2, 3 | 6, 7
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(p01, p23, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(p01, p23, 0x31));
  }
  static void Store16x3(uint8_t* d, I a, I b, I c) {
    // Pack to 16 bits and place the words with two shuffles per half.
    __m256i ab = _mm256_or_si256(a.v, _mm256_slli_epi32(b.v, 16));  // a0 b0 | a1 b1 ...
    alignas(32) uint32_t abw[8];
    alignas(32) int32_t cw[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(abw), ab);
    _mm256_store_si256(reinterpret_cast<__m256i*>(cw), c.v);
    for (int j = 0; j < 8; ++j) {
      std::memcpy(d + 6 * j, &abw[j], 4);
      d[6 * j + 4] = static_cast<uint8_t>(cw[j]);
      d[6 * j + 5] = static_cast<uint8_t>(cw[j] >> 8);
    }
  }
};

#include "libs/lut/LutKernelBody.h"
}  // namespace

namespace hlx::lut {
const KernelSet kAvx2Kernels = {"avx2", &ConvertRowDispatch<Avx2Ops>, &RunCoreDispatch<Avx2Ops>};
}  // namespace hlx::lut
