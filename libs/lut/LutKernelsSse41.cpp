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

// Converts rows four pixels at a time with SSE4.1, and eight at a time for some 8-bit layouts.
// kSse41Kernels hands out ConvertRowSse41, which tests a row's source, core and packing and picks
// either Row420Arithmetic or the general ConvertRowDispatch. The general path gets its vector work
// from Sse41Ops, passed as a template argument. Row420Arithmetic works in 16-bit lanes from the
// tables in ArithmeticForm8 and gives its last few pixels to the general path, so both must round
// alike or a seam would show within a row.
struct VI {
  __m128i v;
};
struct VF {
  __m128 v;
};
// The wrapper types let the overloads tell integer lanes from float lanes; integer results wrap at
// 32 bits.
inline VI operator+(VI a, VI b) { return {_mm_add_epi32(a.v, b.v)}; }
inline VI operator-(VI a, VI b) { return {_mm_sub_epi32(a.v, b.v)}; }
inline VI operator*(VI a, VI b) { return {_mm_mullo_epi32(a.v, b.v)}; }
inline VF operator+(VF a, VF b) { return {_mm_add_ps(a.v, b.v)}; }
inline VF operator-(VF a, VF b) { return {_mm_sub_ps(a.v, b.v)}; }
inline VF operator*(VF a, VF b) { return {_mm_mul_ps(a.v, b.v)}; }

// Entries of 8 or 16 bits are widened with zeros, and a uint32_t keeps its bit pattern. Nothing
// checks the indices, so all four lanes must lie inside the table, even one whose result is
// dropped later.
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
      // Reads exactly four bytes at any alignment, so a load that ends with the row doesn't run
      // past it.
      std::memcpy(&four, p, 4);
      return {_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four))};
    }
    return {_mm_setr_epi32(p[0], p[stride], p[2 * stride], p[3 * stride])};
  }
  // Two samples serve four pixels, so lane 0 must be the first pixel of a pair.
  static I Load8Dup(const uint8_t* p, int stride) { return {_mm_setr_epi32(p[0], p[0], p[stride], p[stride])}; }
  static I Load16(const uint16_t* p, int stride) {
    if (stride == 1) return {_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
    return {_mm_setr_epi32(p[0], p[stride], p[2 * stride], p[3 * stride])};
  }
  static I Load16Dup(const uint16_t* p, int stride) { return {_mm_setr_epi32(p[0], p[0], p[stride], p[stride])}; }
  static I LoadI(const int32_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
  // The 16-bit Cb of two pairs in lanes 0, 1 and their Cr in lanes 2, 3.
  static I Load16Pairs(const uint16_t* cb, const uint16_t* cr, int stride) {
    return {_mm_setr_epi32(cb[0], cb[stride], cr[0], cr[stride])};
  }
  // Lanes 0, 1 and lanes 2, 3, each twice (a pair's value for both its pixels).
  static F DupFirstHalf(F v) { return {_mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(1, 1, 0, 0))}; }
  static F DupSecondHalf(F v) { return {_mm_shuffle_ps(v.v, v.v, _MM_SHUFFLE(3, 3, 2, 2))}; }
  static void StoreI(int32_t* p, I v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.v); }
  // Each mask bit covers 16 bits, so 0xCC (bits 2, 3, 6 and 7) takes lanes 1 and 3 from second.
  // The pixel number is ignored, which holds only while lane 0 is an even pixel.
  static I PickSecond(int, I first, I second) { return {_mm_blend_epi16(first.v, second.v, 0xCC)}; }
  static I Lut8(const uint8_t* t, I i) { return {Gather4(t, i.v)}; }
  static I Lut16(const uint16_t* t, I i) { return {Gather4(t, i.v)}; }
  static I ExpandLuma(const hlx::lut::CurveTables* t, I v) { return Lut16(t->lumaExpand, v); }
  static I ExpandChroma(const hlx::lut::CurveTables* t, I v) { return Lut16(t->chromaExpand, v); }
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
    // A remainder of 3 rounds up, and 2 only when q is odd. Near 1 and far 3 give sum 6, q 1, rem
    // 2, and so 2; near 3 and far 1 give sum 10, q 2, rem 2, and stay at 2. The mask is -1, so
    // subtracting it adds one.
    __m128i up = _mm_cmpgt_epi32(_mm_add_epi32(rem, odd), _mm_set1_epi32(2));
    return {_mm_sub_epi32(q, up)};
  }
  static I Round10000(I s) {
    __m128 q = _mm_div_ps(_mm_cvtepi32_ps(s.v), _mm_set1_ps(10000.0f));
    // Ties go to the even neighbour: 25000 is 2.5 and gives 2, 35000 is 3.5 and gives 4.
    __m128i n = _mm_cvttps_epi32(_mm_round_ps(q, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
    return {_mm_max_epi32(_mm_min_epi32(n, _mm_set1_epi32(255)), _mm_setzero_si128())};
  }
  static F ToF(I v) { return {_mm_cvtepi32_ps(v.v)}; }
  static I Quantise(F v, float n) {
    // The operand order matters: _mm_max_ps returns its second operand when either is NaN, so a
    // NaN becomes 0 here.
    __m128 c = _mm_min_ps(_mm_max_ps(v.v, _mm_setzero_ps()), _mm_set1_ps(n));
    return {_mm_cvttps_epi32(_mm_round_ps(c, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC))};
  }
  static I Shl(I v, int n) { return {_mm_sll_epi32(v.v, _mm_cvtsi32_si128(n))}; }
  // A logical shift: zeros come in from the top, so the sign of a negative lane is not kept.
  static I Shr(I v, int n) { return {_mm_srl_epi32(v.v, _mm_cvtsi32_si128(n))}; }
  static I And(I v, int32_t m) { return {_mm_and_si128(v.v, _mm_set1_epi32(m))}; }
  static I Min(I v, int32_t m) { return {_mm_min_epi32(v.v, _mm_set1_epi32(m))}; }

  static void Store8x4(uint8_t* d, I a, I b, I c, I e) {
    // The components must already be 0..255: unlike the byte casts in ScalarOps, the shifts would
    // carry extra bits of a or b into the next component.
    __m128i w = _mm_or_si128(_mm_or_si128(a.v, _mm_slli_epi32(b.v, 8)),
                             _mm_or_si128(_mm_slli_epi32(c.v, 16), _mm_slli_epi32(e.v, 24)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), w);
  }
  static void Store8x3(uint8_t* d, I a, I b, I c) {
    __m128i w = _mm_or_si128(_mm_or_si128(a.v, _mm_slli_epi32(b.v, 8)), _mm_slli_epi32(c.v, 16));
    w = _mm_shuffle_epi8(w, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    alignas(16) uint8_t tmp[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), w);
    // Four pixels take 12 bytes; storing the whole register would overwrite the four bytes after
    // them.
    std::memcpy(d, tmp, 12);
  }
  static void Store16x4(uint8_t* d, I a, I b, I c, I e) {
    __m128i lo = _mm_or_si128(a.v, _mm_slli_epi32(b.v, 16));
    __m128i hi = _mm_or_si128(c.v, _mm_slli_epi32(e.v, 16));
    // lo holds a and b of each pixel and hi holds c and e, so interleaving their 32-bit lanes
    // yields whole pixels, two per store.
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
      // a and b go out as one word and c as two bytes, so exactly 24 bytes are written for the
      // four pixels.
      std::memcpy(d + 6 * j, &abw[j], 4);
      d[6 * j + 4] = static_cast<uint8_t>(cw[j]);
      d[6 * j + 5] = static_cast<uint8_t>(cw[j] >> 8);
    }
  }
};

#include "libs/lut/LutKernelBody.h"

// ---- 8-bit 4:2:0 and 4:2:2 rows of the arithmetic form -------------------------
// Eight pixels (four pairs) per step, as the AVX2 kernel does sixteen: R and
// B in 16-bit lanes, green in 32-bit lanes, the pair tables read entry by
// entry.

using hlx::lut::ArithmeticForm8;

// (3 near + far) / 4 half to even, on 16-bit lanes.
inline __m128i Interp16(__m128i near, __m128i far) {
  // For byte samples the sum is at most 4 * 255 = 1020, so it fits a 16-bit lane and the signed
  // compare below is valid.
  __m128i sum = _mm_add_epi16(_mm_add_epi16(near, _mm_slli_epi16(near, 1)), far);
  __m128i q = _mm_srli_epi16(sum, 2);
  __m128i rem = _mm_and_si128(sum, _mm_set1_epi16(3));
  __m128i odd = _mm_and_si128(q, _mm_set1_epi16(1));
  __m128i up = _mm_cmpgt_epi16(_mm_add_epi16(rem, odd), _mm_set1_epi16(2));
  return _mm_sub_epi16(q, up);
}

// Four pairs of chroma as 16-bit lanes Cb0, Cr0, Cb1, Cr1, ...
inline __m128i LoadPairs(const uint8_t* cb, const uint8_t* cr, int cStride) {
  // Stride 2 stands for interleaved chroma with each Cr right after its Cb; cr isn't read then.
  if (cStride == 2) return _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)));
  int32_t b, r;
  std::memcpy(&b, cb, 4);
  std::memcpy(&r, cr, 4);
  return _mm_cvtepu8_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(b), _mm_cvtsi32_si128(r)));
}

// Divides by multiplying with a reciprocal: the high half of x * magic, shifted right once more. x
// counts as unsigned, so a negative lane would give a wrong, large quotient.
inline __m128i DivideUnsigned16(const ArithmeticForm8& f, __m128i x) {
  // No 16-bit magic can stand for 1, since x * magic / 65536 stays below x for any x above 0.
  if (f.divisor == 1) return x;
  return _mm_srl_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(int16_t(f.magic))), _mm_cvtsi32_si128(f.shift));
}

// Negative sums become 0 before the unsigned division; the upper limit of 255 is left to the
// packing in Row420Arithmetic.
inline __m128i Divide16(const ArithmeticForm8& f, __m128i x) {
  return DivideUnsigned16(f, _mm_max_epi16(x, _mm_setzero_si128()));
}

// Green of eight pixels in 16-bit lanes; see Green16 of the AVX2 kernels.
inline __m128i Green8(const ArithmeticForm8& f, __m128i n, __m128i q, __m128i r) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i a = DivideUnsigned16(f, n);
  const __m128i e = _mm_sub_epi16(n, _mm_mullo_epi16(a, _mm_set1_epi16(int16_t(f.divisor))));
  const __m128i below = _mm_cmpgt_epi16(_mm_set1_epi16(int16_t(f.divisor * f.biasWhole)), n);
  // Turns the remainder e into ten-thousandths; 10000 is split by the divisor to keep the products
  // small. With divisor 7 and e 1, b is 1428 + 4 / 7 = 1428. When below is set, x gains 6 and b is
  // 1428 + 10 / 7 = 1429, so the fraction rounds up instead of down.
  const __m128i x = _mm_add_epi16(_mm_mullo_epi16(e, _mm_set1_epi16(int16_t(10000 % f.divisor))),
                                  _mm_and_si128(below, _mm_set1_epi16(int16_t(f.divisor - 1))));
  const __m128i b = _mm_add_epi16(_mm_mullo_epi16(e, _mm_set1_epi16(int16_t(10000 / f.divisor))),
                                  DivideUnsigned16(f, x));
  const __m128i k = _mm_add_epi16(a, q);
  const __m128i sum = _mm_add_epi16(b, r);
  const __m128i odd = _mm_and_si128(k, one);
  // Rounds k + sum / 10000 half to even, adding one for each threshold passed. Sum 5000 leaves k =
  // 2 alone but takes k = 3 to 4; sum 15000 takes both k = 2 and k = 3 to 4.
  const __m128i low = _mm_cmpgt_epi16(_mm_add_epi16(sum, odd), _mm_set1_epi16(5000));
  const __m128i high = _mm_cmpgt_epi16(_mm_sub_epi16(sum, odd), _mm_set1_epi16(14999));
  return _mm_sub_epi16(_mm_sub_epi16(k, low), high);
}

// Relies on ConvertRowSse41 having tested the layout, the packing and that c.form8 is set; nothing
// is checked again here.
template <bool kRange, bool kBlueFirst, int kComponents>
void Row420Arithmetic(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  const auto* yp = static_cast<const uint8_t*>(s.y);
  const auto* cbp = static_cast<const uint8_t*>(s.cb);
  const auto* crp = static_cast<const uint8_t*>(s.cr);
  const int cs = s.cStride;
  const ArithmeticForm8 f = *c.form8;
  // Gives the low 16 bits of each pair's 32-bit entry to both its pixels; termB does the same with
  // the high 16 bits.
  const __m128i termR = _mm_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
  const __m128i termB = _mm_add_epi8(termR, _mm_set1_epi8(2));
  const __m128i scale = _mm_set1_epi16(int16_t(f.lumaScale)), offset = _mm_set1_epi16(int16_t(f.lumaOffset));
  // Output bytes 0 and 1 take bytes 0 and 8 of c01 (first and green), and byte 2 is zeroed for
  // toRgb1 to fill from c22. Pixel 5 is split between the two stores, so toRgb2 starts with 13,
  // its green.
  const __m128i toRgb0 = _mm_setr_epi8(0, 8, -1, 1, 9, -1, 2, 10, -1, 3, 11, -1, 4, 12, -1, 5);
  const __m128i toRgb1 = _mm_setr_epi8(-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1);
  const __m128i toRgb2 = _mm_setr_epi8(13, -1, 6, 14, -1, 7, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i toRgb3 = _mm_setr_epi8(-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i alpha = _mm_set1_epi16(int16_t(uint16_t(uint8_t(p.alpha)) << 8));
  // Packed 4:2:2 (Y0 Cb Y1 Cr) is unzipped into the luma and chroma bytes.
  const bool packed = s.yStride == 2;
  const __m128i unzip = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  int i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const ptrdiff_t at = ptrdiff_t(i / 2) * cs;
    __m128i pairs, yBytes;
    if (packed) {
      const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(yp + 2 * i)), unzip);
      yBytes = v;
      pairs = _mm_cvtepu8_epi16(_mm_srli_si128(v, 8));
    } else {
      pairs = LoadPairs(cbp + at, crp + at, cs);
      if (s.cbFar) pairs = Interp16(pairs, LoadPairs(s.cbFar + at, s.crFar + at, cs));
      yBytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yp + i));
    }
    // Cb * 256 + Cr of each pair: its Cr byte, then its Cb byte.
    const __m128i gIndex = _mm_shuffle_epi8(pairs, _mm_setr_epi8(2, 0, -1, -1, 6, 4, -1, -1, 10, 8, -1, -1, 14, 12, -1, -1));
    // Each chroma pair owns two neighbouring 32-bit entries, hence the doubled index: the first
    // holds the R and B terms, the second green's whole part and ten-thousandths.
    const __m128i gPair = Gather4(f.pairs + 1, _mm_slli_epi32(gIndex, 1));
    const __m128i terms = Gather4(f.pairs, _mm_slli_epi32(gIndex, 1));
    const __m128i y = _mm_cvtepu8_epi16(yBytes);
    const __m128i n = _mm_add_epi16(_mm_mullo_epi16(y, scale), offset);
    const __m128i r = Divide16(f, _mm_add_epi16(n, _mm_shuffle_epi8(terms, termR)));
    const __m128i b = Divide16(f, _mm_add_epi16(n, _mm_shuffle_epi8(terms, termB)));
    const __m128i g = Green8(f, n, _mm_shuffle_epi8(gPair, termR), _mm_shuffle_epi8(gPair, termB));
    const __m128i first = kBlueFirst ? b : r, last = kBlueFirst ? r : b;
    uint8_t* d = dst + ptrdiff_t(i) * kComponents;
    if constexpr (kComponents == 4) {
      const __m128i max = _mm_set1_epi16(255);
      // Only green needs the lower clamp, as Divide16 never returns a negative value to first or
      // last.
      const __m128i g8 = _mm_min_epi16(_mm_max_epi16(g, _mm_setzero_si128()), max);
      const __m128i w01 = _mm_or_si128(_mm_min_epi16(first, max), _mm_slli_epi16(g8, 8));
      const __m128i w2a = _mm_or_si128(_mm_min_epi16(last, max), alpha);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi16(w01, w2a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_unpackhi_epi16(w01, w2a));
    } else {
      // Unsigned saturation clamps to 0..255, a negative green included.
      const __m128i c01 = _mm_packus_epi16(first, g);
      const __m128i c22 = _mm_packus_epi16(last, last);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                       _mm_or_si128(_mm_shuffle_epi8(c01, toRgb0), _mm_shuffle_epi8(c22, toRgb1)));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16),
                       _mm_or_si128(_mm_shuffle_epi8(c01, toRgb2), _mm_shuffle_epi8(c22, toRgb3)));
    }
  }
  if (i >= pixels) return;
  // The last pixels (fewer than eight) through the staged kernel.
  RowSource rest = s;
  // i is a multiple of 8, so the rest starts on an even pixel and a whole chroma pair, as Load8Dup
  // and PickSecond need. Of 21 pixels, 16 are done here and 5 remain, with their chroma eight
  // strides on.
  const ptrdiff_t at = ptrdiff_t(i / 2) * cs;
  rest.y = yp + ptrdiff_t(i) * s.yStride;
  rest.cb = cbp + at;
  rest.cr = crp + at;
  if (s.cbFar) rest.cbFar = s.cbFar + at, rest.crFar = s.crFar + at;
  ConvertRowDispatch<Sse41Ops>(rest, c, p, pixels - i, dst + ptrdiff_t(i) * kComponents);
}

void ConvertRowSse41(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  const bool plainOrRange = c.id == CoreId::Plain8 || c.id == CoreId::Range8;
  const bool pairs420 = !s.wide && !s.chromaPerPixel && s.yStride == 1 && (s.cStride == 1 || s.cStride == 2) &&
                        (!s.cbFar || s.crFar);
  const auto* y = static_cast<const uint8_t*>(s.y);
  // The exact offsets matter because the packed path takes chroma from the luma pointer; any other
  // byte order goes to the general kernel.
  const bool packed422 = !s.wide && !s.chromaPerPixel && s.yStride == 2 && s.cStride == 4 && !s.cbFar &&
                         s.cb == y + 1 && s.cr == y + 3;
  const bool blueFirst = p.order[0] == 2;
  // Green must be in the middle: 0, 1, 2 writes red first and 2, 1, 0 blue first.
  const bool knownOrder = p.order[1] == 1 && p.order[2] == (blueFirst ? 0 : 2);
  // Any miss falls back to the general kernel, which also keeps a null form8 away from
  // Row420Arithmetic.
  if (!plainOrRange || !c.form8 || !(pairs420 || packed422) || p.words || p.shiftLeft || p.shiftRight || !knownOrder) {
    return ConvertRowDispatch<Sse41Ops>(s, c, p, pixels, dst);
  }
  using RowFn = void (*)(const RowSource&, const RowCore&, const RowPack&, int, uint8_t*);
#define HLX_ROWS(range) \
  { {Row420Arithmetic<range, false, 3>, Row420Arithmetic<range, false, 4>}, \
    {Row420Arithmetic<range, true, 3>, Row420Arithmetic<range, true, 4>} }
  // [range][blue first][four components]
  static constexpr RowFn kRows[2][2][2] = {HLX_ROWS(false), HLX_ROWS(true)};
#undef HLX_ROWS
  kRows[c.id == CoreId::Range8][blueFirst][p.components == 4](s, c, p, pixels, dst);
}

}  // namespace

namespace hlx::lut {
const KernelSet kSse41Kernels = {"sse4.1", &ConvertRowSse41, &RunCoreDispatch<Sse41Ops>};
}  // namespace hlx::lut
