// The vector RGB to YCbCr kernels written once over the vector vocabulary of
// libs/mp4mux/media/simd. Included inside an unnamed namespace by the SSE4.1
// and the AVX2 file, each of which first includes its vocabulary and defines
// WidenBytes, WidenWords, LoadQuads, ShuffleQuads, EvenLanes,
// SaturateToBytes, StoreLumaPair, ChromaToBytes, NarrowToWords and
// Quotient. The 128-bit shuffles below are SSSE3, which both instruction
// sets include.

// Shuffle masks that pick one channel of interleaved pixels out of one of
// three consecutive 16-byte chunks (0x80 clears the byte), in pixel order.
struct ChannelMasks {
  alignas(16) uint8_t bytes[3][3][16];  // [chunk][channel][byte]
};

constexpr ChannelMasks MakeChannelMasks(int bytesPerSample) {
  ChannelMasks m{};
  const int pixels = 16 / bytesPerSample;
  for (int chunk = 0; chunk < 3; ++chunk)
    for (int ch = 0; ch < 3; ++ch)
      for (int j = 0; j < pixels; ++j)
        for (int b = 0; b < bytesPerSample; ++b) {
          const int s = (3 * j + ch) * bytesPerSample + b;
          const int in = s - 16 * chunk;
          m.bytes[chunk][ch][j * bytesPerSample + b] = (in >= 0 && in < 16) ? uint8_t(in) : 0x80;
        }
  return m;
}

constexpr ChannelMasks kMasks8 = MakeChannelMasks(1);
constexpr ChannelMasks kMasks16 = MakeChannelMasks(2);

// 48 bytes of interleaved pixels (16 of RGB24 or 8 of RGB48) into one vector
// per channel; exactly the 48 bytes are read.
inline __m128i PickChannel(const __m128i chunk[3], const ChannelMasks& m, int ch) {
  const auto mask = [&](int c) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m.bytes[c][ch])); };
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(chunk[0], mask(0)), _mm_shuffle_epi8(chunk[1], mask(1))),
                      _mm_shuffle_epi8(chunk[2], mask(2)));
}

inline void Deinterleave(const uint8_t* p, const ChannelMasks& m, __m128i out[3]) {
  const __m128i chunk[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32))};
  out[0] = PickChannel(chunk, m, 0);
  out[1] = PickChannel(chunk, m, 1);
  out[2] = PickChannel(chunk, m, 2);
}

// Shuffle masks that put channel ch of four RGB24 pixels of a 16-byte chunk
// into the low bytes of four 32-bit lanes, the other bytes cleared: the
// pixels come out widened, with no further step. Each mask twice over, for
// the two halves of a 256-bit shuffle, with the pixels at the start of each
// half (kQuadsAtStart), 4 bytes into each (kQuadsPastFour), or 4 bytes into
// the lower half and at the start of the upper (kQuadsStraddling).
enum QuadLayout { kQuadsAtStart, kQuadsPastFour, kQuadsStraddling };

struct QuadMasks {
  alignas(32) uint8_t bytes[3][3][32];  // [layout][channel][byte]
};

constexpr QuadMasks MakeQuadMasks() {
  QuadMasks m{};
  for (int layout = 0; layout < 3; ++layout)
    for (int ch = 0; ch < 3; ++ch)
      for (int b = 0; b < 32; ++b) {
        const bool skip = layout == kQuadsPastFour || (layout == kQuadsStraddling && b < 16);
        m.bytes[layout][ch][b] = b % 4 == 0 ? uint8_t(4 * skip + ch + 3 * (b % 16 / 4)) : 0x80;
      }
  return m;
}

constexpr QuadMasks kQuadMasks = MakeQuadMasks();

// Pixels g kLanes to g kLanes + kLanes - 1 of 16 RGB24 pixels at p, one
// vector per channel in pixel order. Each four pixels are shuffled out of
// the 16 bytes that start at their first byte, or for the last eight pixels
// 4 bytes before it, so that only the 48 bytes are read. kAround: read by
// LoadQuadsAround, which places the pixels as kQuadsStraddling says (one
// read in place of two where a vector holds eight pixels) and reads up to 4
// bytes either side of the 48.
template <bool kAround = false>
inline void WidenPixels(const uint8_t* p, int g, VI c[3]) {
  const int first = g * kLanes;
  QuadLayout layout;
  VI quads;
  if constexpr (kAround) {
    quads = LoadQuadsAround(p + 3 * first);
    layout = kQuadsStraddling;
  } else {
    const int skip = first < 8 ? 0 : 1;
    quads = LoadQuads(p + 3 * first - 4 * skip);
    layout = skip ? kQuadsPastFour : kQuadsAtStart;
  }
  c[0] = ShuffleQuads(quads, kQuadMasks.bytes[layout][0]);
  c[1] = ShuffleQuads(quads, kQuadMasks.bytes[layout][1]);
  c[2] = ShuffleQuads(quads, kQuadMasks.bytes[layout][2]);
}

// A divisor with its reciprocal in two parts, the rounded reciprocal and
// the rounded rest 1 / divisor - reciprocal, from which Quotient divides.
struct DivisorV {
  VF divisor, reciprocal, rest;
};

inline DivisorV MakeDivisorV(float d) {
  const float reciprocal = 1.0f / d;
  return {F(d), F(reciprocal), F(float(1.0 / double(d) - double(reciprocal)))};
}

// The halvings of Cb, Cr and of the mean of two chroma values are taken
// into the divisors and the chroma scale: a power of two scales exactly (no
// value here comes near the subnormals), so (d - y) / (2 divisor) is
// (d - y) 0.5 / divisor to the bit, and (a + b) (0.5 scale) is
// ((a + b) 0.5) scale.
struct CoefficientsV {
  VF kr, kg, kb;
  DivisorV input, cb, cr;  // inputDivisor, 2 cbDivisor and 2 crDivisor
  VI inputOffset;
  VF lumaScale, chromaScale;
  VF meanChromaScale;               // chromaScale / 2
  VF lumaRounding, chromaRounding;  // offset + 0.5, see QuantiseV
  VI zero, maximum;
};

inline CoefficientsV Broadcast(const YCbCrCoefficients& k) {
  CoefficientsV v;
  v.kr = F(k.kr);
  v.kg = F(k.kg);
  v.kb = F(k.kb);
  v.input = MakeDivisorV(k.inputDivisor);
  v.cb = MakeDivisorV(2.0f * k.cbDivisor);
  v.cr = MakeDivisorV(2.0f * k.crDivisor);
  v.inputOffset = I(k.inputOffset);
  v.lumaScale = F(k.lumaScale);
  v.chromaScale = F(k.chromaScale);
  v.meanChromaScale = F(0.5f * k.chromaScale);
  v.lumaRounding = F(k.lumaOffset + 0.5f);
  v.chromaRounding = F(k.chromaOffset + 0.5f);
  v.zero = I(0);
  v.maximum = I(k.maximum);
  return v;
}

struct PixelsV {
  VF y, cb, cr;
};

// The divisions of ToYCbCr. With bytes in (kEightBit), the quotients come
// from Quotient, which the AVX2 file computes from the reciprocal's two
// parts (a division took most of the kernel's time). Its quotient is the
// division's for the small integers the normalisation divides (see there)
// and, for Cb and Cr, for every value 8-bit input can lead to, which the
// tests check for every colour. 16-bit input divides.
template <bool kEightBit>
inline VF DivideV(VF a, const DivisorV& d) {
  if constexpr (kEightBit) return Quotient(a, d.divisor, d.reciprocal, d.rest);
  return Div(a, d.divisor);
}

struct NormalisedV {
  VF r, g, b;
};

// (v - inputOffset) / inputDivisor; kNoOffset when the offset is 0 (full
// range input).
template <bool kEightBit, bool kNoOffset = false>
inline VF NormaliseSampleV(const CoefficientsV& k, VI v) {
  return DivideV<kEightBit>(CvtF(kNoOffset ? v : SubI(v, k.inputOffset)), k.input);
}

template <bool kEightBit, bool kNoOffset = false>
inline NormalisedV NormaliseV(const CoefficientsV& k, VI r, VI g, VI b) {
  return {NormaliseSampleV<kEightBit, kNoOffset>(k, r), NormaliseSampleV<kEightBit, kNoOffset>(k, g),
          NormaliseSampleV<kEightBit, kNoOffset>(k, b)};
}

inline VF LumaV(const CoefficientsV& k, const NormalisedV& n) {
  return Add(Add(Mul(k.kg, n.g), Mul(k.kr, n.r)), Mul(k.kb, n.b));
}

template <bool kEightBit, bool kNoOffset = false>
inline PixelsV ToYCbCrV(const CoefficientsV& k, VI r, VI g, VI b) {
  const NormalisedV n = NormaliseV<kEightBit, kNoOffset>(k, r, g, b);
  PixelsV p;
  p.y = LumaV(k, n);
  p.cb = DivideV<kEightBit>(Sub(n.b, p.y), k.cb);
  p.cr = DivideV<kEightBit>(Sub(n.r, p.y), k.cr);
  return p;
}

// truncate(value x scale + offset + 0.5) as the portable code computes it,
// with the offset and the half added in one step (rounding = offset + 0.5):
// the two sums lie within two units in the last place of each other, so
// their integer parts can differ only where value x scale + offset + 0.5 is
// that close to an integer, and there the tests check every float the
// product can be for each offset: none truncates otherwise.
inline VI QuantiseUnclampedV(VF value, VF scale, VF rounding) { return CvtI(Add(Mul(value, scale), rounding)); }

// The same clamped to [0, maximum]; 8-bit results are clamped as they are
// narrowed (SaturateToBytes) instead.
inline VI QuantiseV(const CoefficientsV& k, VF value, VF scale, VF rounding) {
  return MinI(MaxI(QuantiseUnclampedV(value, scale, rounding), k.zero), k.maximum);
}

constexpr int kGroups16 = 16 / kLanes;  // vectors per 16 pixels
constexpr int kGroups8 = 8 / kLanes;    // vectors per 8 pixels

inline void StoreBytes(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Luma of 16 pixels of RGB24 in pixel order, and Cb and Cr of the even
// (left) columns in EvenLanes' order, before the mean NV12 keeps of a
// column's top and bottom values.
struct NV12RowV {
  VI luma[kGroups16];
  VF cb[kGroups16 / 2], cr[kGroups16 / 2];
};

template <bool kNoOffset, bool kAround>
[[gnu::always_inline]] inline NV12RowV NV12RowOf(const CoefficientsV& k, const uint8_t* p) {
  NV12RowV row;
  NormalisedV n[kGroups16];
  VF y[kGroups16];
  // Unrolled, so that the arrays stay in registers.
#pragma GCC unroll 4
  for (int g = 0; g < kGroups16; ++g) {
    VI c[3];
    WidenPixels<kAround>(p, g, c);
    n[g] = NormaliseV<true, kNoOffset>(k, c[0], c[1], c[2]);
    y[g] = LumaV(k, n[g]);
    row.luma[g] = QuantiseUnclampedV(y[g], k.lumaScale, k.lumaRounding);
  }
#pragma GCC unroll 2
  for (int h = 0; h < kGroups16 / 2; ++h) {
    const VF y2 = EvenLanes(y[2 * h], y[2 * h + 1]);
    row.cb[h] = DivideV<true>(Sub(EvenLanes(n[2 * h].b, n[2 * h + 1].b), y2), k.cb);
    row.cr[h] = DivideV<true>(Sub(EvenLanes(n[2 * h].r, n[2 * h + 1].r), y2), k.cr);
  }
  return row;
}

// Sixteen columns of a row pair from column x: luma for every pixel, and
// the quantised mean of the top and bottom Cb and Cr of each even column.
template <bool kNoOffset, bool kAround>
[[gnu::always_inline]] inline void NV12Step(const CoefficientsV& k, const uint8_t* top, const uint8_t* bottom,
                                            uint8_t* lumaTop, uint8_t* lumaBottom, uint8_t* chromaRow, uint64_t x) {
  constexpr int kPairs = kGroups16 / 2;  // vectors of the even columns
  const NV12RowV t = NV12RowOf<kNoOffset, kAround>(k, top + 3 * x);
  const NV12RowV b = NV12RowOf<kNoOffset, kAround>(k, bottom + 3 * x);
  StoreLumaPair(t.luma, b.luma, lumaTop + x, lumaBottom + x);
  // Cb then Cr.
  VI chroma[kGroups16];
#pragma GCC unroll 2
  for (int h = 0; h < kPairs; ++h) {
    chroma[h] = QuantiseUnclampedV(Add(t.cb[h], b.cb[h]), k.meanChromaScale, k.chromaRounding);
    chroma[kPairs + h] = QuantiseUnclampedV(Add(t.cr[h], b.cr[h]), k.meanChromaScale, k.chromaRounding);
  }
  StoreBytes(chromaRow + x, ChromaToBytes(chroma));
}

// Sixteen columns of a row pair at a time. Those whose reads around their
// 48 bytes stay inside the row, from column 16 on and ending 2 pixels or
// more before the row does (x + 18 <= width), take the reads around.
template <bool kNoOffset>
void NV12KernelFor(const NV12Rows& rows) {
  const CoefficientsV k = Broadcast(rows.k);
  const uint64_t vectorColumns = rows.width & ~uint64_t(15);
  uint64_t aroundEnd = rows.width >= 34 ? (rows.width - 18) / 16 * 16 + 16 : 16;
  if (aroundEnd > vectorColumns) aroundEnd = vectorColumns;
  uint8_t* chromaRow = rows.chroma;
  for (uint64_t r = rows.beginRow; r < rows.endRow; r += 2, chromaRow += rows.chromaPitch) {
    const uint8_t* top = rows.src + r * rows.srcPitch;
    const uint8_t* bottom = top + rows.srcPitch;
    uint8_t* lumaTop = rows.luma + r * rows.lumaPitch;
    uint8_t* lumaBottom = lumaTop + rows.lumaPitch;
    uint64_t x = 0;
    if (vectorColumns > 0) {
      NV12Step<kNoOffset, false>(k, top, bottom, lumaTop, lumaBottom, chromaRow, 0);
      x = 16;
    }
    for (; x < aroundEnd; x += 16) NV12Step<kNoOffset, true>(k, top, bottom, lumaTop, lumaBottom, chromaRow, x);
    for (; x < vectorColumns; x += 16) NV12Step<kNoOffset, false>(k, top, bottom, lumaTop, lumaBottom, chromaRow, x);
  }
  if (vectorColumns < rows.width) ConvertNV12Columns_Scalar(rows, vectorColumns);
}

void NV12Kernel(const NV12Rows& rows) {
  if (rows.k.inputOffset == 0) return NV12KernelFor<true>(rows);
  NV12KernelFor<false>(rows);
}

void Planar8Kernel(const Planar444Rows& rows) {
  const CoefficientsV k = Broadcast(rows.k);
  const uint64_t vectorColumns = rows.width & ~uint64_t(15);
  for (uint64_t r = rows.beginRow; r < rows.endRow; ++r) {
    const uint8_t* src = rows.src + r * rows.srcPitch;
    uint8_t* out[3] = {rows.planes[0] + r * rows.dstPitch, rows.planes[1] + r * rows.dstPitch,
                       rows.planes[2] + r * rows.dstPitch};
    for (uint64_t x = 0; x < vectorColumns; x += 16) {
      __m128i c[3];
      Deinterleave(src + 3 * x, kMasks8, c);
      VI y[kGroups16], cb[kGroups16], cr[kGroups16];
      for (int g = 0; g < kGroups16; ++g) {
        const PixelsV p = ToYCbCrV<true>(k, WidenBytes(c[0], g), WidenBytes(c[1], g), WidenBytes(c[2], g));
        y[g] = QuantiseUnclampedV(p.y, k.lumaScale, k.lumaRounding);
        cb[g] = QuantiseUnclampedV(p.cb, k.chromaScale, k.chromaRounding);
        cr[g] = QuantiseUnclampedV(p.cr, k.chromaScale, k.chromaRounding);
      }
      StoreBytes(out[0] + x, SaturateToBytes(y));
      StoreBytes(out[1] + x, SaturateToBytes(cb));
      StoreBytes(out[2] + x, SaturateToBytes(cr));
    }
  }
  if (vectorColumns < rows.width) Convert444Columns8_Scalar(rows, vectorColumns);
}

void Planar10Kernel(const Planar444Rows& rows) {
  const CoefficientsV k = Broadcast(rows.k);
  const uint64_t vectorColumns = rows.width & ~uint64_t(7);
  for (uint64_t r = rows.beginRow; r < rows.endRow; ++r) {
    const uint8_t* src = rows.src + r * rows.srcPitch;
    uint8_t* out[3] = {rows.planes[0] + r * rows.dstPitch, rows.planes[1] + r * rows.dstPitch,
                       rows.planes[2] + r * rows.dstPitch};
    for (uint64_t x = 0; x < vectorColumns; x += 8) {
      __m128i c[3];
      Deinterleave(src + 6 * x, kMasks16, c);
      VI y[kGroups8], cb[kGroups8], cr[kGroups8];
      for (int g = 0; g < kGroups8; ++g) {
        const PixelsV p = ToYCbCrV<false>(k, WidenWords(c[0], g), WidenWords(c[1], g), WidenWords(c[2], g));
        // The ten bits go to the top of the 16-bit word.
        y[g] = SllI(QuantiseV(k, p.y, k.lumaScale, k.lumaRounding), 6);
        cb[g] = SllI(QuantiseV(k, p.cb, k.chromaScale, k.chromaRounding), 6);
        cr[g] = SllI(QuantiseV(k, p.cr, k.chromaScale, k.chromaRounding), 6);
      }
      StoreBytes(out[0] + 2 * x, NarrowToWords(y));
      StoreBytes(out[1] + 2 * x, NarrowToWords(cb));
      StoreBytes(out[2] + 2 * x, NarrowToWords(cr));
    }
  }
  if (vectorColumns < rows.width) Convert444Columns10_Scalar(rows, vectorColumns);
}

// The unquantised values of 16 pixels of RGB24 at a time (n a multiple of
// 16), as the 8-bit kernels compute them.
void Values8Kernel(const YCbCrCoefficients& coefficients, const uint8_t* rgb, size_t n, YCbCrValues* out) {
  const CoefficientsV k = Broadcast(coefficients);
  for (size_t x = 0; x + 16 <= n; x += 16) {
    __m128i c[3];
    Deinterleave(rgb + 3 * x, kMasks8, c);
    for (int g = 0; g < kGroups16; ++g) {
      const PixelsV p = ToYCbCrV<true>(k, WidenBytes(c[0], g), WidenBytes(c[1], g), WidenBytes(c[2], g));
      alignas(32) float y[kLanes], cb[kLanes], cr[kLanes];
      StoreF(y, p.y);
      StoreF(cb, p.cb);
      StoreF(cr, p.cr);
      for (int j = 0; j < kLanes; ++j) out[x + size_t(g * kLanes + j)] = {y[j], cb[j], cr[j]};
    }
  }
}
