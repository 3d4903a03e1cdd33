// AVX2 kernels: eight lanes, table lookups as vector gathers.
// Compiled with -mavx2 and only called when the processor has AVX2.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// Gathers merge into their destination register, so the processor waits
// for whatever last wrote that register; a register zeroed just before
// (which the processor knows needs nothing) keeps every gather independent
// of the work before it. The empty asm stops the compiler from folding the
// zero into an unmasked gather that reuses any register.
inline __m256i FreshZero() {
  __m256i z;
  asm volatile("vpxor %0, %0, %0" : "=x"(z));
  return z;
}
template <int kScale>
inline __m256i Gather(const void* base, __m256i index) {
  return _mm256_mask_i32gather_epi32(FreshZero(), static_cast<const int*>(base), index, _mm256_set1_epi32(-1), kScale);
}
inline __m256 GatherF(const float* base, __m256i index) {
  return _mm256_mask_i32gather_ps(_mm256_castsi256_ps(FreshZero()), base, index,
                                  _mm256_castsi256_ps(_mm256_set1_epi32(-1)), 4);
}

// 48 output bytes made of 24 per half: bytes 0..15 of `head` and 0..7 of
// `tail` in each half. Written as three 16-byte stores that bypass the
// caches when the destination allows: a line written whole then need not be
// read first. (Measured: this helps the 16-bit rows, whose conversion is
// slower than the memory; the 8-bit rows are faster with cached stores.)
inline void StreamHalves24(uint8_t* d, __m256i head, __m256i tail) {
  const __m128i head1 = _mm256_extracti128_si256(head, 1), tail1 = _mm256_extracti128_si256(tail, 1);
  const __m128i c0 = _mm256_castsi256_si128(head);
  const __m128i c1 = _mm_unpacklo_epi64(_mm256_castsi256_si128(tail), head1);
  const __m128i c2 = _mm_alignr_epi8(tail1, head1, 8);
  if ((reinterpret_cast<uintptr_t>(d) & 15) == 0) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), c0);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 16), c1);
    _mm_stream_si128(reinterpret_cast<__m128i*>(d + 32), c2);
    return;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), c0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), c1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), c2);
}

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
    __m256i w = Gather<1>(p, Lanes(stride));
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
    __m256i w = Gather<1>(p, PairLanes(stride));
    return {_mm256_and_si256(w, _mm256_set1_epi32(0xFF))};
  }
  static I Load16(const uint16_t* p, int stride) {
    if (stride == 1) return {_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)))};
    __m256i w = Gather<2>(p, Lanes(stride));
    return {_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF))};
  }
  // Each 16-bit sample of a pair twice, from bytes loaded into both halves:
  // one load and one byte shuffle.
  static I Load16Dup(const uint16_t* p, int stride) {
    if (stride == 1) {  // four samples in 8 bytes
      long long four;
      std::memcpy(&four, p, 8);
      const __m256i pick = _mm256_setr_epi8(0, 1, -1, -1, 0, 1, -1, -1, 2, 3, -1, -1, 2, 3, -1, -1, 4, 5, -1, -1, 4, 5,
                                            -1, -1, 6, 7, -1, -1, 6, 7, -1, -1);
      return {_mm256_shuffle_epi8(_mm256_set1_epi64x(four), pick)};
    }
    if (stride == 2) {  // interleaved Cb, Cr: 16 bytes hold four pairs
      const __m256i v = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      const __m256i pick = _mm256_setr_epi8(0, 1, -1, -1, 0, 1, -1, -1, 4, 5, -1, -1, 4, 5, -1, -1, 8, 9, -1, -1, 8, 9,
                                            -1, -1, 12, 13, -1, -1, 12, 13, -1, -1);
      return {_mm256_shuffle_epi8(v, pick)};
    }
    __m256i w = Gather<2>(p, PairLanes(stride));
    return {_mm256_and_si256(w, _mm256_set1_epi32(0xFFFF))};
  }
  // The 16-bit Cb of four pairs in lanes 0..3 and their Cr in lanes 4..7.
  static I Load16Pairs(const uint16_t* cb, const uint16_t* cr, int stride) {
    if (stride == 2 && cr == cb + 1) {  // interleaved Cb, Cr: 16 bytes hold four pairs
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb));
      const __m128i split = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
      return {_mm256_cvtepu16_epi32(_mm_shuffle_epi8(v, split))};
    }
    if (stride == 1) {
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb));
      const __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr));
      return {_mm256_cvtepu16_epi32(_mm_unpacklo_epi64(b, r))};
    }
    return {_mm256_setr_epi32(cb[0], cb[stride], cb[2 * stride], cb[3 * stride], cr[0], cr[stride], cr[2 * stride],
                              cr[3 * stride])};
  }
  // Lanes 0..3 and lanes 4..7, each twice (a pair's value for both its pixels).
  static F DupFirstHalf(F v) { return {_mm256_permutevar8x32_ps(v.v, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3))}; }
  static F DupSecondHalf(F v) { return {_mm256_permutevar8x32_ps(v.v, _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7))}; }
  static I LoadI(const int32_t* p) { return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))}; }
  static void StoreI(int32_t* p, I v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.v); }
  static I PickSecond(int, I first, I second) { return {_mm256_blend_epi32(first.v, second.v, 0xAA)}; }
  static I Lut8(const uint8_t* t, I i) {
    return {_mm256_and_si256(Gather<1>(t, i.v), _mm256_set1_epi32(0xFF))};
  }
  static I Lut16(const uint16_t* t, I i) {
    return {_mm256_and_si256(Gather<2>(t, i.v), _mm256_set1_epi32(0xFFFF))};
  }
  static I Lut32(const int32_t* t, I i) { return {Gather<4>(t, i.v)}; }
  // The expansion tables by their integer rules (LumaExpandRule,
  // ChromaExpandRule): multiplies of 16-bit values, no lookups.
  static I ExpandLuma(const hlx::lut::CurveTables*, I v) {
    const __m256i w = _mm256_max_epi32(_mm256_sub_epi32(v.v, _mm256_set1_epi32(64)), _mm256_setzero_si256());
    const __m256i t = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(w, _mm256_set1_epi32(49)),
                                                         _mm256_set1_epi32(146)), 2);
    const __m256i e = _mm256_add_epi32(w, _mm256_srli_epi32(_mm256_madd_epi16(t, _mm256_set1_epi32(28729)), 21));
    return {_mm256_min_epi32(e, _mm256_set1_epi32(1023))};
  }
  static I ExpandChroma(const hlx::lut::CurveTables*, I v) {
    const __m256i w = _mm256_max_epi32(_mm256_sub_epi32(v.v, _mm256_set1_epi32(64)), _mm256_setzero_si256());
    const __m256i x = _mm256_add_epi32(_mm256_madd_epi16(w, _mm256_set1_epi32(1023)), _mm256_set1_epi32(448));
    const __m256i e = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_srli_epi32(x, 7), _mm256_set1_epi32(18725)), 17);
    return {_mm256_min_epi32(e, _mm256_set1_epi32(1023))};
  }
  static I LutU32(const uint32_t* t, I i) { return {Gather<4>(t, i.v)}; }
  static F LutF(const float* t, I i) { return {GatherF(t, i.v)}; }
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
  // Rounding half to even first and clamping the integer after gives the
  // same as the other order: the bounds are whole numbers and the values
  // met stay far inside the 32-bit range.
  static I Quantise(F v, float n) {
    const __m256i q = _mm256_cvtps_epi32(v.v);
    return {_mm256_max_epi32(_mm256_min_epi32(q, _mm256_set1_epi32(int32_t(n))), _mm256_setzero_si256())};
  }
  // Per-lane shifts by a broadcast count: one micro-operation each, where a
  // shift by a count register takes two.
  static I Shl(I v, int n) { return {_mm256_sllv_epi32(v.v, _mm256_set1_epi32(n))}; }
  static I Shr(I v, int n) { return {_mm256_srlv_epi32(v.v, _mm256_set1_epi32(n))}; }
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
    // The low 16 bits of each lane (as the portable store writes them): a and
    // b share a dword, and byte shuffles weave them with c into 24 bytes per
    // half (pixels 0..3 and 4..7), 16 and 8 bytes at a time.
    const __m256i ab = _mm256_or_si256(_mm256_and_si256(a.v, _mm256_set1_epi32(0xFFFF)), _mm256_slli_epi32(b.v, 16));
    const __m256i abHead = _mm256_setr_epi8(0, 1, 2, 3, -1, -1, 4, 5, 6, 7, -1, -1, 8, 9, 10, 11, 0, 1, 2, 3, -1, -1,
                                            4, 5, 6, 7, -1, -1, 8, 9, 10, 11);
    const __m256i cHead = _mm256_setr_epi8(-1, -1, -1, -1, 0, 1, -1, -1, -1, -1, 4, 5, -1, -1, -1, -1, -1, -1, -1,
                                           -1, 0, 1, -1, -1, -1, -1, 4, 5, -1, -1, -1, -1);
    const __m256i abTail = _mm256_setr_epi8(-1, -1, 12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                            12, 13, 14, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i cTail = _mm256_setr_epi8(8, 9, -1, -1, -1, -1, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 8, 9, -1, -1,
                                           -1, -1, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i head = _mm256_or_si256(_mm256_shuffle_epi8(ab, abHead), _mm256_shuffle_epi8(c.v, cHead));
    const __m256i tail = _mm256_or_si256(_mm256_shuffle_epi8(ab, abTail), _mm256_shuffle_epi8(c.v, cTail));
    StreamHalves24(d, head, tail);
  }
};

#include "libs/lut/LutKernelBody.h"

// ---- 8-bit 4:2:0 rows in registers ---------------------------------------------
// NV12 and the other 4:2:0 layouts with the plain or range table cores take
// this path: sixteen pixels (eight pairs) per step, chroma interpolated in
// 16-bit lanes, the tables read by gathers (the arithmetic form's pair words
// by plain loads: on processors whose gathers are slow, eight loads cost
// less), nothing staged in memory. It computes what the staged kernels
// compute, lane by lane.

// (3 near + far) / 4 half to even, on 16-bit lanes: with s = 3 near + far
// and q = s / 4, (s + 1 + odd(q)) / 4 goes up from remainder 3, and from
// remainder 2 only when q is odd; the average rounds up, adding the 1.
inline __m256i Interp16(__m256i near, __m256i far) {
  const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(near, _mm256_slli_epi16(near, 1)), far);
  const __m256i odd = _mm256_and_si256(_mm256_srli_epi16(sum, 2), _mm256_set1_epi16(1));
  return _mm256_srli_epi16(_mm256_avg_epu16(sum, odd), 1);
}

// Eight pairs of chroma as 16-bit lanes Cb0, Cr0, Cb1, Cr1, ...
inline __m256i LoadPairs(const uint8_t* cb, const uint8_t* cr, int cStride) {
  if (cStride == 2) return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)));
  __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb));
  __m128i r = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr));
  return _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(b, r));
}

using hlx::lut::ArithmeticForm8;

// One output component per 32-bit lane, clamped to 0..255.
inline __m256i Clamp8(__m256i v) {
  return _mm256_max_epi32(_mm256_min_epi32(v, _mm256_set1_epi32(255)), _mm256_setzero_si256());
}

// Eight pixels: y per lane; chroma Cb | Cr << 16 per lane; g the pair's green
// chroma term; terms the pair's arithmetic chroma terms (kArith only).
// Returns the pixels' components packed c0 | c1 << 8 | c2 << 16.
// The pixels from `done` on (fewer than sixteen) through the staged kernel.
void FinishRow(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, int done, int components,
               uint8_t* dst) {
  if (done >= pixels) return;
  RowSource rest = s;
  const ptrdiff_t at = ptrdiff_t(done / 2) * s.cStride;
  rest.y = static_cast<const uint8_t*>(s.y) + ptrdiff_t(done) * s.yStride;
  rest.cb = static_cast<const uint8_t*>(s.cb) + at;
  rest.cr = static_cast<const uint8_t*>(s.cr) + at;
  if (s.cbFar) rest.cbFar = s.cbFar + at, rest.crFar = s.crFar + at;
  ConvertRowDispatch<Avx2Ops>(rest, c, p, pixels - done, dst + ptrdiff_t(done) * components);
}

// Eight pixels through the tables: y per lane; chroma Cb | Cr << 16 per
// lane; g the pair's green chroma term. Returns the pixels' components
// packed c0 | c1 << 8 | c2 << 16.
template <bool kRange, bool kBlueFirst>
inline __m256i Colour8(const RowCore& c, __m256i y, __m256i chroma, __m256i g) {
  const __m256i low8 = _mm256_set1_epi32(0xFF);
  const __m256i cb = _mm256_and_si256(chroma, _mm256_set1_epi32(0xFFFF));
  const __m256i cr = _mm256_srli_epi32(chroma, 16);
  const __m256i y8 = _mm256_slli_epi32(y, 8);
  const __m256i r = _mm256_and_si256(Gather<1>(c.rTable, _mm256_add_epi32(y8, cr)), low8);
  const __m256i b = _mm256_and_si256(Gather<1>(c.bTable, _mm256_add_epi32(y8, cb)), low8);
  const __m256i luma = kRange ? Gather<4>(c.yTable, y) : _mm256_mullo_epi32(y, _mm256_set1_epi32(10000));
  const __m256i g8 = Avx2Ops::Round10000({_mm256_sub_epi32(luma, g)}).v;
  const __m256i first = kBlueFirst ? b : r, last = kBlueFirst ? r : b;
  return _mm256_or_si256(_mm256_or_si256(first, _mm256_slli_epi32(g8, 8)), _mm256_slli_epi32(last, 16));
}

// A form's divisor and the steps of its green split as vectors, made once
// per row (an integer division in the loop would cost more than the rest).
struct Division16 {
  bool byOne;
  __m256i magic, divisor, whole, part;  // whole = 10000 / divisor, part = 10000 % divisor
  __m256i bias, round;                  // the luma numerator's bias, divisor - 1
  __m128i shift;
  explicit Division16(const ArithmeticForm8& f)
      : byOne(f.divisor == 1),
        magic(_mm256_set1_epi16(int16_t(f.magic))),
        divisor(_mm256_set1_epi16(int16_t(f.divisor))),
        whole(_mm256_set1_epi16(int16_t(10000 / f.divisor))),
        part(_mm256_set1_epi16(int16_t(10000 % f.divisor))),
        bias(_mm256_set1_epi16(int16_t(f.divisor * f.biasWhole))),
        round(_mm256_set1_epi16(int16_t(f.divisor - 1))),
        shift(_mm_cvtsi32_si128(f.shift)) {}
};

// floor(x / divisor) in 16-bit lanes for 0 <= x < 2^15; see ArithmeticDivide.
inline __m256i DivideUnsigned16(const Division16& d, __m256i x) {
  if (d.byOne) return x;
  return _mm256_srl_epi16(_mm256_mulhi_epu16(x, d.magic), d.shift);
}

// floor(max(x, 0) / divisor) in 16-bit lanes; see ArithmeticChannel.
inline __m256i Divide16(const Division16& d, __m256i x) {
  return DivideUnsigned16(d, _mm256_max_epi16(x, _mm256_setzero_si256()));
}

// Green of sixteen pixels in 16-bit lanes: the luma entry of n split as
// 10000 (a - biasWhole) + b (see ArithmeticLumaParts) and the pair's -g as
// 10000 (q + biasWhole) + r make the sum 10000 k + s with k = a + q and
// 0 <= s < 20000, whose 1/10000 rounding (half to even) is k, k + 1 or k + 2
// by where s lies; packing to bytes clamps it to 0..255 as Round10000 does.
inline __m256i Green16(const Division16& d, __m256i n, __m256i q, __m256i r) {
  const __m256i one = _mm256_set1_epi16(1);
  __m256i k, sum;
  if (d.byOne) {
    k = _mm256_add_epi16(n, q);
    sum = r;
  } else {
    const __m256i a = DivideUnsigned16(d, n);
    const __m256i e = _mm256_sub_epi16(n, _mm256_mullo_epi16(a, d.divisor));
    __m256i x = _mm256_mullo_epi16(e, d.part);
    // Below black the entry rounds up: add divisor - 1 before dividing.
    x = _mm256_add_epi16(x, _mm256_and_si256(_mm256_cmpgt_epi16(d.bias, n), d.round));
    const __m256i b = _mm256_add_epi16(_mm256_mullo_epi16(e, d.whole), DivideUnsigned16(d, x));
    k = _mm256_add_epi16(a, q);
    sum = _mm256_add_epi16(b, r);
  }
  // A tie at s = 5000 goes up when k is odd, one at s = 15000 when k + 1 is:
  // so k + [s + odd(k) > 5000] + [s - odd(k) > 14999].
  const __m256i odd = _mm256_and_si256(k, one);
  const __m256i low = _mm256_cmpgt_epi16(_mm256_add_epi16(sum, odd), _mm256_set1_epi16(5000));
  const __m256i high = _mm256_cmpgt_epi16(_mm256_sub_epi16(sum, odd), _mm256_set1_epi16(14999));
  return _mm256_sub_epi16(_mm256_sub_epi16(k, low), high);
}

// Sixteen pixels of the arithmetic form, in 16-bit lanes.
template <bool kRange, bool kBlueFirst, int kComponents>
void Row420Arithmetic(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  const auto* yp = static_cast<const uint8_t*>(s.y);
  const auto* cbp = static_cast<const uint8_t*>(s.cb);
  const auto* crp = static_cast<const uint8_t*>(s.cr);
  const int cs = s.cStride;
  const ArithmeticForm8 f = *c.form8;
  const Division16 division(f);
  // Words 0 (R term) and 1 (B term) of each pair's dword, once per pixel.
  const __m256i termR = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13, 0, 1, 0, 1, 4, 5, 4, 5,
                                         8, 9, 8, 9, 12, 13, 12, 13);
  const __m256i termB = _mm256_add_epi8(termR, _mm256_set1_epi8(2));
  const __m256i scale = _mm256_set1_epi16(int16_t(f.lumaScale)), offset = _mm256_set1_epi16(int16_t(f.lumaOffset));
  // Bytes of eight R, G, B pixels from [c0 x8, c1 x8] and [c2 x8, c2 x8] per lane.
  const __m256i toRgb0 = _mm256_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5, 0, 8, -1, 1, 9, -1,
                                          2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m256i toRgb1 = _mm256_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, -1, 0, -1,
                                          -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m256i toRgb2 = _mm256_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, 13, -1, 6, 14,
                                          -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i toRgb3 = _mm256_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1, -1, 5, -1, -1,
                                          6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i alpha = _mm256_set1_epi16(int16_t(uint16_t(uint8_t(p.alpha)) << 8));
  // The pair lookups of the next block are issued before the current
  // block is computed, so that the reads' latency overlaps the arithmetic.
  // Packed 4:2:2 (Y0 Cb Y1 Cr) is unzipped into the luma and chroma bytes.
  const bool packed = s.yStride == 2;
  const __m256i unzip = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12,
                                         14, 1, 3, 5, 7, 9, 11, 13, 15);
  // Cb * 256 + Cr of each pair as a 16-bit index (its Cr byte, then its Cb
  // byte), those of pairs 0..3 | 4..7 in the low 8 bytes of each half.
  const __m256i pairIndex = _mm256_setr_epi8(2, 0, 6, 4, 10, 8, 14, 12, -1, -1, -1, -1, -1, -1, -1, -1, 2, 0, 6, 4, 10,
                                             8, 14, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  const auto* words = reinterpret_cast<const long long*>(f.pairs);
  // The layout's choices are made once per row, outside the loop: each
  // layout has its own loop without their branches. NV12's interleaved
  // chroma between blended rows (a movie's frames) has one of its own too,
  // its chroma stride a constant: one read of both planes' bytes per step,
  // and no multiply for the pair's address.
  int i = 0;
  const auto rows = [&](auto packedLayout, auto blended, auto interleaved) __attribute__((always_inline)) {
    constexpr bool kPacked = decltype(packedLayout)::value, kBlended = decltype(blended)::value;
    constexpr bool kInterleaved = decltype(interleaved)::value;
    __m256i gNext, termsNext;
    __m128i yNext;
    // Inlined so that the next block's values stay in registers (a call
    // would pass them through memory on every step).
    auto lookUp = [&](int at) __attribute__((always_inline)) {
      __m256i pairs;
      if constexpr (kPacked) {
        const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(yp + 2 * at)), unzip);
        const __m256i split = _mm256_permute4x64_epi64(v, 0xD8);  // luma of both halves, then chroma
        yNext = _mm256_castsi256_si128(split);
        pairs = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(split, 1));
      } else {
        const int stride = kInterleaved ? 2 : cs;
        const ptrdiff_t pair = ptrdiff_t(at / 2) * stride;
        pairs = LoadPairs(cbp + pair, crp + pair, stride);
        if constexpr (kBlended) pairs = Interp16(pairs, LoadPairs(s.cbFar + pair, s.crFar + pair, stride));
        yNext = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yp + at));
      }
      // Both words of a pair in one read; the even words of the two reads are
      // the terms of pairs 0..3 | 4..7, the odd words their green.
      // The indices go to two general registers and are taken apart there:
      // the scalar units are idle, the vector ones are not.
      const __m256i index = _mm256_shuffle_epi8(pairs, pairIndex);
      const uint64_t low = uint64_t(_mm_cvtsi128_si64(_mm256_castsi256_si128(index)));
      const uint64_t high = uint64_t(_mm_cvtsi128_si64(_mm256_extracti128_si256(index, 1)));
      const auto pairOf = [&](int k) __attribute__((always_inline)) {
        return words[((k < 4 ? low : high) >> (16 * (k & 3))) & 0xFFFF];
      };
      const __m256 a = _mm256_castsi256_ps(_mm256_setr_epi64x(pairOf(0), pairOf(1), pairOf(4), pairOf(5)));
      const __m256 b = _mm256_castsi256_ps(_mm256_setr_epi64x(pairOf(2), pairOf(3), pairOf(6), pairOf(7)));
      termsNext = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
      gNext = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    };
    if (pixels >= 16) lookUp(0);
    for (; i + 16 <= pixels; i += 16) {
      const __m256i gPair = gNext, terms = termsNext;
      const __m128i yBytes = yNext;
      if (i + 32 <= pixels) lookUp(i + 16);
      // Pixels 0..7 in the low lane, 8..15 in the high one.
      const __m256i y = _mm256_cvtepu8_epi16(yBytes);
      const __m256i n = _mm256_add_epi16(_mm256_mullo_epi16(y, scale), offset);
      const __m256i r = Divide16(division, _mm256_add_epi16(n, _mm256_shuffle_epi8(terms, termR)));
      const __m256i b = Divide16(division, _mm256_add_epi16(n, _mm256_shuffle_epi8(terms, termB)));
      // Words 0 (q) and 1 (r) of each pair's green dword, once per pixel.
      const __m256i g =
          Green16(division, n, _mm256_shuffle_epi8(gPair, termR), _mm256_shuffle_epi8(gPair, termB));
      const __m256i first = kBlueFirst ? b : r, last = kBlueFirst ? r : b;
      uint8_t* d = dst + ptrdiff_t(i) * kComponents;
      if constexpr (kComponents == 4) {
        const __m256i max = _mm256_set1_epi16(255);
        const __m256i g8 = _mm256_min_epi16(_mm256_max_epi16(g, _mm256_setzero_si256()), max);
        const __m256i w01 = _mm256_or_si256(_mm256_min_epi16(first, max), _mm256_slli_epi16(g8, 8));
        const __m256i w2a = _mm256_or_si256(_mm256_min_epi16(last, max), alpha);
        const __m256i lo = _mm256_unpacklo_epi16(w01, w2a), hi = _mm256_unpackhi_epi16(w01, w2a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
      } else {
        const __m256i c01 = _mm256_packus_epi16(first, g);  // per lane: c0 x8, c1 x8
        const __m256i c22 = _mm256_packus_epi16(last, last);
        const __m256i head = _mm256_or_si256(_mm256_shuffle_epi8(c01, toRgb0), _mm256_shuffle_epi8(c22, toRgb1));
        const __m256i tail = _mm256_or_si256(_mm256_shuffle_epi8(c01, toRgb2), _mm256_shuffle_epi8(c22, toRgb3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(head));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), _mm256_castsi256_si128(tail));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), _mm256_extracti128_si256(head, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm256_extracti128_si256(tail, 1));
      }
    }
  };
  if (packed) {
    rows(std::true_type(), std::false_type(), std::false_type());
  } else if (s.cbFar && cs == 2) {
    rows(std::false_type(), std::true_type(), std::true_type());
  } else if (s.cbFar) {
    rows(std::false_type(), std::true_type(), std::false_type());
  } else {
    rows(std::false_type(), std::false_type(), std::false_type());
  }
  FinishRow(s, c, p, pixels, i, kComponents, dst);
}

template <bool kRange, bool kBlueFirst, int kComponents>
void Row420(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  const auto* yp = static_cast<const uint8_t*>(s.y);
  const auto* cbp = static_cast<const uint8_t*>(s.cb);
  const auto* crp = static_cast<const uint8_t*>(s.cr);
  const int cs = s.cStride;
  const __m256i dupLow = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i dupHigh = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
  const __m256i alpha = _mm256_set1_epi32(int32_t(uint32_t(uint8_t(p.alpha)) << 24));
  const __m256i squeeze = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5,
                                           6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  int i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const ptrdiff_t at = ptrdiff_t(i / 2) * cs;
    __m256i pairs = LoadPairs(cbp + at, crp + at, cs);
    if (s.cbFar) pairs = Interp16(pairs, LoadPairs(s.cbFar + at, s.crFar + at, cs));
    // Per pair: Cb | Cr << 16, and the index Cb * 256 + Cr of the green term.
    const __m256i gIndex = _mm256_or_si256(_mm256_slli_epi32(_mm256_and_si256(pairs, _mm256_set1_epi32(0xFFFF)), 8),
                                           _mm256_srli_epi32(pairs, 16));
    const __m256i gPair = Gather<4>(c.gTable, gIndex);
    const __m128i y16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yp + i));
    __m256i w0 = Colour8<kRange, kBlueFirst>(c, _mm256_cvtepu8_epi32(y16), _mm256_permutevar8x32_epi32(pairs, dupLow),
                                             _mm256_permutevar8x32_epi32(gPair, dupLow));
    __m256i w1 = Colour8<kRange, kBlueFirst>(c, _mm256_cvtepu8_epi32(_mm_srli_si128(y16, 8)),
                                             _mm256_permutevar8x32_epi32(pairs, dupHigh),
                                             _mm256_permutevar8x32_epi32(gPair, dupHigh));
    uint8_t* d = dst + ptrdiff_t(i) * kComponents;
    if constexpr (kComponents == 4) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(w0, alpha));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_or_si256(w1, alpha));
    } else {
      // Each 128-bit half squeezes to 12 bytes; four of them make 48.
      w0 = _mm256_shuffle_epi8(w0, squeeze);
      w1 = _mm256_shuffle_epi8(w1, squeeze);
      const __m128i a0 = _mm256_castsi256_si128(w0), a1 = _mm256_extracti128_si256(w0, 1);
      const __m128i b0 = _mm256_castsi256_si128(w1), b1 = _mm256_extracti128_si256(w1, 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(a0, _mm_slli_si128(a1, 12)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_srli_si128(a1, 4), _mm_slli_si128(b0, 8)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_srli_si128(b0, 8), _mm_slli_si128(b1, 4)));
    }
  }
  FinishRow(s, c, p, pixels, i, kComponents, dst);
}

void ConvertRowUnfenced(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  const bool plainOrRange = c.id == CoreId::Plain8 || c.id == CoreId::Range8;
  const bool pairs420 = !s.wide && !s.chromaPerPixel && s.yStride == 1 && (s.cStride == 1 || s.cStride == 2) &&
                        (!s.cbFar || s.crFar);
  // Y0 Cb Y1 Cr, arithmetic form only.
  const auto* y = static_cast<const uint8_t*>(s.y);
  const bool packed422 = !s.wide && !s.chromaPerPixel && s.yStride == 2 && s.cStride == 4 && !s.cbFar &&
                         s.cb == y + 1 && s.cr == y + 3 && c.form8;
  if (!plainOrRange || !(pairs420 || packed422) || p.words || p.shiftLeft || p.shiftRight) {
    return ConvertRowDispatch<Avx2Ops>(s, c, p, pixels, dst);
  }
  // Output orders R, G, B or B, G, R (with or without a fourth byte).
  const bool blueFirst = p.order[0] == 2;
  if (p.order[1] != 1 || p.order[2] != (blueFirst ? 0 : 2)) return ConvertRowDispatch<Avx2Ops>(s, c, p, pixels, dst);
  using RowFn = void (*)(const RowSource&, const RowCore&, const RowPack&, int, uint8_t*);
#define HLX_ROWS(kind, range) \
  { {kind<range, false, 3>, kind<range, false, 4>}, {kind<range, true, 3>, kind<range, true, 4>} }
  // [range][arithmetic][blue first][four components]
  static constexpr RowFn kRows[2][2][2][2] = {{HLX_ROWS(Row420, false), HLX_ROWS(Row420Arithmetic, false)},
                                              {HLX_ROWS(Row420, true), HLX_ROWS(Row420Arithmetic, true)}};
#undef HLX_ROWS
  kRows[c.id == CoreId::Range8][c.form8 != nullptr][blueFirst][p.components == 4](s, c, p, pixels, dst);
}

// Streaming stores are weakly ordered: the fence makes the row's bytes
// visible before whatever the caller does next (such as telling another
// thread that the rows are done).
void ConvertRowAvx2(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  ConvertRowUnfenced(s, c, p, pixels, dst);
  _mm_sfence();
}

}  // namespace

namespace hlx::lut {
const KernelSet kAvx2Kernels = {"avx2", &ConvertRowAvx2, &RunCoreDispatch<Avx2Ops>};
}  // namespace hlx::lut
