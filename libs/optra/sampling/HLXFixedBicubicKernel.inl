// The fixed-point kernel for one pixel in 128 bits, shared by the SSE4.1 and
// the AVX2 file (each compiles it for its own instruction set; the AVX2 file
// uses it for pixels it cannot pair). Included inside an unnamed namespace.
// The integer operations are those of the portable kernel: every product
// and sum is formed exactly, so the results are equal.

// Byte masks that gather a pixel's Q6 values for the pass across the
// columns: the value of tap k and channel c is value 3k + c, values 0..7
// in the first register and 8..11 in the second. `first` takes taps 0 and
// 1 of the output's channels in order, as word pairs (words 6 and 7 zero);
// `second` taps 2 and 3, from both registers (ORed).
struct ChannelMasks {
  __m128i first, secondFromA, secondFromB;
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

// Channel 0 of the output is source channel 2 when swap is set.
inline ChannelMasks MakeChannelMasks(bool swap) {
  int first[8], sa[8], sb[8];
  for (int i = 0; i < 8; ++i) first[i] = sa[i] = sb[i] = -1;
  for (int j = 0; j < 3; ++j) {
    const int c = swap ? 2 - j : j;
    first[2 * j] = c;
    first[2 * j + 1] = 3 + c;
    for (int k = 0; k < 2; ++k) {
      const int v = 3 * (2 + k) + c;
      (v < 8 ? sa : sb)[2 * j + k] = v < 8 ? v : v - 8;
    }
  }
  return {WordMask(first), WordMask(sa), WordMask(sb)};
}

// The Q14 weights of a fraction: w0..w3 twice.
inline __m128i TapWeights(const int16_t* table, uint32_t fraction) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table + kFixedWeightStride * fraction));
}

// The byte pairs of the middle rows (1, 2) and of the outer rows (0, 3),
// interleaved: bytes 0..7 in one register, 8..15 in another. Their
// multiply-adds with the split weights give the Q6 values: H + (L + 32) / 64
// for the middle rows, as (64 H + L + 32) >> 6 with 64 H + L their exact
// Q12 sum, and (O + 4) / 8 for the outer rows, O their exact Q9 sum. The
// rounding divisions are multiplies with rounding by 512 and by 4096 (exact
// for these sums). No pair sum leaves 16 bits: h1 + h2 <= 81, |l| <= 32,
// |o0| + |o3| <= 128, of bytes.
inline __m128i RowSums(__m128i x12, __m128i x03, __m128i h12, __m128i l12, __m128i o03) {
  const __m128i middle =
      _mm_add_epi16(_mm_maddubs_epi16(x12, h12), _mm_mulhrs_epi16(_mm_maddubs_epi16(x12, l12), _mm_set1_epi16(512)));
  return _mm_add_epi16(middle, _mm_mulhrs_epi16(_mm_maddubs_epi16(x03, o03), _mm_set1_epi16(4096)));
}

// Rows r0..r3 of 16 bytes (12 used) and the row weights: the 12 Q6 values
// down the rows as words, 0..7 in a and 8..11 in b.
inline void VerticalPass(__m128i r0, __m128i r1, __m128i r2, __m128i r3, const FixedRowWeights& w, __m128i& a,
                         __m128i& b) {
  // The set's three dwords, each in every dword: one load, three shuffles.
  const __m128i set = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&w));
  const __m128i h12 = _mm_shuffle_epi32(set, 0x00), l12 = _mm_shuffle_epi32(set, 0x55);
  const __m128i o03 = _mm_shuffle_epi32(set, 0xAA);
  a = RowSums(_mm_unpacklo_epi8(r1, r2), _mm_unpacklo_epi8(r0, r3), h12, l12, o03);
  b = RowSums(_mm_unpackhi_epi8(r1, r2), _mm_unpackhi_epi8(r0, r3), h12, l12, o03);
}

// The three channels of a pixel from its Q6 values, in Q20, as dwords 0..2
// (dword 3 zero).
inline __m128i HorizontalSums(__m128i a, __m128i b, __m128i wx, const ChannelMasks& m) {
  const __m128i first = _mm_shuffle_epi8(a, m.first);
  const __m128i second = _mm_or_si128(_mm_shuffle_epi8(a, m.secondFromA), _mm_shuffle_epi8(b, m.secondFromB));
  return _mm_add_epi32(_mm_madd_epi16(first, _mm_shuffle_epi32(wx, 0x00)),
                       _mm_madd_epi16(second, _mm_shuffle_epi32(wx, 0x55)));
}

// The same truncated and clamped, as bytes 0..2 of a dword (byte 3 zero).
inline uint32_t HorizontalPass(__m128i a, __m128i b, __m128i wx, const ChannelMasks& m) {
  const __m128i v = _mm_srai_epi32(HorizontalSums(a, b, wx, m), 20);
  const __m128i words = _mm_packus_epi32(v, v);
  return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}

inline __m128i LoadRow(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Inlined wherever it is used: as a call it would reload its masks for every
// pixel.
[[gnu::always_inline]] inline uint32_t SamplePixel128(const FixedSource& s, const FixedTapPosition& e,
                                                      const int16_t* weights, const FixedRowWeights* rowWeights,
                                                      const ChannelMasks& m) {
  const uint8_t* base = s.data + uint64_t(e.y0) * s.stride + uint64_t(e.x0) * 3;
  __m128i a, b;
  VerticalPass(LoadRow(base), LoadRow(base + s.stride), LoadRow(base + 2 * s.stride), LoadRow(base + 3 * s.stride),
               rowWeights[e.fy & kFixedFractionMask], a, b);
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

// Pixel j of a run of n alone: written black when unusable, sampled when
// its taps are inside, else left to the caller (its index into *left).
// Returns how many were left (0 or 1).
[[gnu::always_inline]] inline uint32_t SampleOrLeave(const FixedSource& s, const FixedTapPosition* p, uint32_t j,
                                                     uint32_t n, const int16_t* weights,
                                                     const FixedRowWeights* rowWeights, const ChannelMasks& m,
                                                     uint8_t* out, uint32_t* left) {
  const FixedTapPosition& g = p[j];
  uint32_t v = 0;
  if (!(g.fx & kFixedUnusable)) {
    if (!FixedTapsInside(s, g)) {
      *left = j;
      return 1;
    }
    v = SamplePixel128(s, g, weights, rowWeights, m);
  }
  StorePixel(out + 3 * std::size_t(j), v, j + 1 == n);
  return 0;
}
