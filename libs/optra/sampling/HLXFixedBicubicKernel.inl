// The fixed-point kernel for one pixel in 128 bits, shared by the SSE4.1 and
// the AVX2 file (each compiles it for its own instruction set; the AVX2 file
// uses it for pixels it cannot pair). Included inside an unnamed namespace.
// The integer operations are those of the portable kernel: the pairs the
// multiply-adds form are summed exactly, so the results are equal.

// Byte masks that gather the Q6 values of one channel's four taps: tap k
// of channel c is value 3k + c, values 0..7 in the first register and 8..11
// in the second. First: channels c and 1 (words 0-3 and 4-7); second:
// channel 2 - c.
struct ChannelMasks {
  __m128i firstFromA, firstFromB, secondFromA, secondFromB;
};

inline int8_t WordByte(int word, int half) { return word < 0 ? int8_t(-1) : int8_t(2 * word + half); }

inline __m128i WordMask(const int (&words)[8]) {
  alignas(16) int8_t b[16];
  for (int i = 0; i < 8; ++i) {
    b[2 * i] = WordByte(words[i], 0);
    b[2 * i + 1] = WordByte(words[i], 1);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(b));
}

// Value v of the 12 taken from register A (v < 8) or B (v >= 8).
inline ChannelMasks MakeChannelMasks(bool swap) {
  const int c = swap ? 2 : 0, o = swap ? 0 : 2;
  int fa[8], fb[8], sa[8], sb[8];
  for (int i = 0; i < 8; ++i) fa[i] = fb[i] = sa[i] = sb[i] = -1;
  for (int k = 0; k < 4; ++k) {
    const int first = 3 * k + c, middle = 3 * k + 1, second = 3 * k + o;
    (first < 8 ? fa : fb)[k] = first < 8 ? first : first - 8;
    (middle < 8 ? fa : fb)[4 + k] = middle < 8 ? middle : middle - 8;
    (second < 8 ? sa : sb)[k] = second < 8 ? second : second - 8;
  }
  return {WordMask(fa), WordMask(fb), WordMask(sa), WordMask(sb)};
}

// The Q14 weights of a fraction: w0..w3 twice, for the two channels a
// horizontal multiply-add covers.
inline __m128i TapWeights(const int16_t* table, uint32_t fraction) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table + kFixedWeightStride * fraction));
}
// From those, the row weights as (w0, w1) and (w2, w3) pairs in every dword.
inline __m128i LowPairs(__m128i w) { return _mm_shuffle_epi32(w, 0x00); }
inline __m128i HighPairs(__m128i w) { return _mm_shuffle_epi32(w, 0x55); }

// Rows r0..r3 of 16 bytes (12 used) and the row weights as (wy0, wy1) and
// (wy2, wy3) pairs: the 12 Q6 values down the rows, packed to words, 0..7 in
// a and 8..11 in b.
inline void VerticalPass(__m128i r0, __m128i r1, __m128i r2, __m128i r3, __m128i wy01, __m128i wy23, __m128i& a,
                         __m128i& b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t01 = _mm_unpacklo_epi8(r0, r1), u01 = _mm_unpackhi_epi8(r0, r1);
  const __m128i t23 = _mm_unpacklo_epi8(r2, r3), u23 = _mm_unpackhi_epi8(r2, r3);
  const __m128i round = _mm_set1_epi32(128);
  __m128i va = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(t01, zero), wy01),
                             _mm_madd_epi16(_mm_unpacklo_epi8(t23, zero), wy23));
  __m128i vb = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(t01, zero), wy01),
                             _mm_madd_epi16(_mm_unpackhi_epi8(t23, zero), wy23));
  __m128i vc = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(u01, zero), wy01),
                             _mm_madd_epi16(_mm_unpacklo_epi8(u23, zero), wy23));
  va = _mm_srai_epi32(_mm_add_epi32(va, round), 8);
  vb = _mm_srai_epi32(_mm_add_epi32(vb, round), 8);
  vc = _mm_srai_epi32(_mm_add_epi32(vc, round), 8);
  a = _mm_packs_epi32(va, vb);
  b = _mm_packs_epi32(vc, vc);
}

// The three channels of a pixel from its Q6 values, as bytes 0..2 of a
// dword (byte 3 zero).
inline uint32_t HorizontalPass(__m128i a, __m128i b, __m128i wx, const ChannelMasks& m) {
  const __m128i first = _mm_or_si128(_mm_shuffle_epi8(a, m.firstFromA), _mm_shuffle_epi8(b, m.firstFromB));
  const __m128i second = _mm_or_si128(_mm_shuffle_epi8(a, m.secondFromA), _mm_shuffle_epi8(b, m.secondFromB));
  const __m128i sums = _mm_hadd_epi32(_mm_madd_epi16(first, wx), _mm_madd_epi16(second, wx));
  const __m128i v = _mm_srai_epi32(sums, 20);
  const __m128i words = _mm_packus_epi32(v, v);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

inline __m128i LoadRow(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Inlined wherever it is used: as a call it would reload its masks for every
// pixel.
[[gnu::always_inline]] inline uint32_t SamplePixel128(const FixedSource& s, const FixedTapPosition& e,
                                                      const int16_t* weights, const ChannelMasks& m) {
  const uint8_t* base = s.data + uint64_t(e.y0) * s.stride + uint64_t(e.x0) * 3;
  const __m128i wy = TapWeights(weights, e.fy & kFixedFractionMask);
  __m128i a, b;
  VerticalPass(LoadRow(base), LoadRow(base + s.stride), LoadRow(base + 2 * s.stride), LoadRow(base + 3 * s.stride),
               LowPairs(wy), HighPairs(wy), a, b);
  return HorizontalPass(a, b, TapWeights(weights, e.fx), m);
}

// A pixel's three bytes; the fourth byte of a 4-byte store falls on the next
// pixel, which is written after it, so only the run's last pixel needs a
// narrow store.
inline void StorePixel(uint8_t* out, uint32_t v, bool last) {
  if (!last) {
    std::memcpy(out, &v, 4);
  } else {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
  }
}
