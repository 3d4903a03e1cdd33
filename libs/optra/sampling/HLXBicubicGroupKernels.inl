// The group samplers written once over the vector vocabulary of
// libs/mp4mux/media/simd. Included inside an unnamed namespace by the SSE4.1
// and the AVX2 file, each of which first includes its vocabulary and defines
// Load32 (4 bytes at each lane's offset) and Load32Capped (the same, never
// loading past a cap), and after it GroupRGB8, its 24-bit RGB sampler (which
// may load its taps another way and fall back to GroupRGB<1>). Nothing here
// may call code shared with other files except the portable samplers: it is
// compiled for one instruction set.
//
// The operations and their order match the portable group code exactly, so
// the results are equal bit for bit.

// What a group sampler reads of an image, fetched once per call.
struct GroupSource {
  const uint8_t* data;
  int32_t width, height, stride;
  int32_t cap;  // the last byte offset at which a 4-byte load stays in the image
};

// Byte offsets stay in 32 bits and a 4-byte load fits: otherwise the caller
// takes the portable path.
inline bool GroupSourceFor(const ImageBuffer& b, uint32_t bytesPerPixel, GroupSource* s) {
  if (b.data == nullptr || b.width == 0 || b.height == 0) return false;
  const uint64_t span = uint64_t(b.height - 1) * b.stride + uint64_t(b.width) * bytesPerPixel;
  if (span < 4 || span > 0x7FFFFFFFu || b.stride > 0x7FFFFFFFu) return false;
  s->data = static_cast<const uint8_t*>(b.data);
  s->width = int32_t(b.width);
  s->height = int32_t(b.height);
  s->stride = int32_t(b.stride);
  s->cap = int32_t(span - 4);
  return true;
}

inline void TapWeightsV(VF t, VF w[4]) {
  VF d = Add(t, F(1.0f));
  w[0] = Add(Mul(Sub(Mul(Sub(F(5.0f), d), d), F(8.0f)), d), F(4.0f));
  w[1] = Add(Mul(Mul(Sub(t, F(2.0f)), t), t), F(1.0f));
  d = Sub(F(1.0f), t);
  w[2] = Add(Mul(Mul(Sub(d, F(2.0f)), d), d), F(1.0f));
  d = Sub(F(2.0f), t);
  w[3] = Add(Mul(Sub(Mul(Sub(F(5.0f), d), d), F(8.0f)), d), F(4.0f));
}

struct AxisV {
  VF shifted;
  VF w[4];
  VI first;
};

// The shifted coordinate is held within three pixels of the image.
inline AxisV AxisFor(VF s, int32_t size) {
  AxisV a;
  a.shifted = Min(Max(Sub(s, F(0.5f)), F(-3.0f)), F(float(size) + 3.0f));
  const VF floored = Floor(a.shifted);
  TapWeightsV(Sub(a.shifted, floored), a.w);
  a.first = SubI(CvtI(floored), I(1));
  return a;
}

inline VI ClampI(VI v, VI lo, VI hi) { return MinI(MaxI(v, lo), hi); }

inline VF ClampF(VF v, float lo, float hi) { return Min(Max(v, F(lo)), F(hi)); }

inline VI RowOffset(const GroupSource& s, VI first, int r) {
  return MulI(ClampI(AddI(first, I(r)), I(0), I(s.height - 1)), I(s.stride));
}

template <int kBytesPerSample>
void GroupRGB(const GroupSource& s, const float* sx, const float* sy, float* c0, float* c1,
              float* c2) {
  const AxisV ax = AxisFor(LoadF(sx), s.width);
  const AxisV ay = AxisFor(LoadF(sy), s.height);
  VI cols[4];
  for (int k = 0; k < 4; ++k)
    cols[k] = MulI(ClampI(AddI(ax.first, I(k)), I(0), I(s.width - 1)), I(3 * kBytesPerSample));
  VF sum = F(0.0f), a0 = F(0.0f), a1 = F(0.0f), a2 = F(0.0f);
  for (int r = 0; r < 4; ++r) {
    const VI row = RowOffset(s, ay.first, r);
    for (int k = 0; k < 4; ++k) {
      const VI off = AddI(row, cols[k]);
      VI v0, v1, v2;
      if (kBytesPerSample == 1) {
        const VI word = Load32Capped(s.data, off, s.cap);
        v0 = AndI(word, I(0xFF));
        v1 = AndI(SrlI(word, 8), I(0xFF));
        v2 = AndI(SrlI(word, 16), I(0xFF));
      } else {
        const VI lowPair = Load32(s.data, off);             // c0, c1
        const VI highPair = Load32(s.data, AddI(off, I(2)));  // c1, c2
        v0 = AndI(lowPair, I(0xFFFF));
        v1 = SrlI(lowPair, 16);
        v2 = SrlI(highPair, 16);
      }
      const VF w = Mul(ay.w[r], ax.w[k]);
      sum = Add(sum, w);
      a0 = Add(a0, Mul(CvtF(v0), w));
      a1 = Add(a1, Mul(CvtF(v1), w));
      a2 = Add(a2, Mul(CvtF(v2), w));
    }
  }
  const float maxValue = kBytesPerSample == 1 ? 255.0f : 65535.0f;
  StoreF(c0, ClampF(Div(a0, sum), 0.0f, maxValue));
  StoreF(c1, ClampF(Div(a1, sum), 0.0f, maxValue));
  StoreF(c2, ClampF(Div(a2, sum), 0.0f, maxValue));
}

void GroupYUY2(const GroupSource& s, const float* sx, const float* sy, float* yOut,
               float* cOut) {
  const AxisV ax = AxisFor(LoadF(sx), s.width);
  const AxisV ay = AxisFor(LoadF(sy), s.height);
  const VI p = AndI(LaneIndex(), I(1));
  const VF cx = Mul(Sub(ax.shifted, CvtF(p)), F(0.5f));
  const VF fc = Floor(cx);
  VF wc[4];
  TapWeightsV(Sub(cx, fc), wc);
  const VI fci = CvtI(fc);
  // The columns holding the wanted component run from p to lastOwn.
  const VI lastOwn = MaxI(AddI(p, AndI(SubI(I(s.width - 1), p), I(~1))), I(0));
  VI lumaOff[4], chromaOff[4];
  for (int k = 0; k < 4; ++k) {
    lumaOff[k] = SllI(ClampI(AddI(ax.first, I(k)), I(0), I(s.width - 1)), 1);
    const VI q = AddI(p, SllI(AddI(fci, I(k - 1)), 1));
    const VI qc = MaxI(MinI(MaxI(q, p), lastOwn), I(0));
    chromaOff[k] = AddI(SllI(qc, 1), I(1));
  }
  VF sumY = F(0.0f), sumC = F(0.0f), accY = F(0.0f), accC = F(0.0f);
  for (int r = 0; r < 4; ++r) {
    const VI row = RowOffset(s, ay.first, r);
    for (int k = 0; k < 4; ++k) {
      const VI luma = AndI(Load32Capped(s.data, AddI(row, lumaOff[k]), s.cap), I(0xFF));
      const VI chroma = AndI(Load32Capped(s.data, AddI(row, chromaOff[k]), s.cap), I(0xFF));
      const VF w = Mul(ay.w[r], ax.w[k]);
      sumY = Add(sumY, w);
      accY = Add(accY, Mul(CvtF(luma), w));
      const VF wcw = Mul(ay.w[r], wc[k]);
      sumC = Add(sumC, wcw);
      accC = Add(accC, Mul(CvtF(SubI(chroma, I(128))), wcw));
    }
  }
  StoreF(yOut, ClampF(Div(accY, sumY), 0.0f, 255.0f));
  StoreF(cOut, ClampF(Div(accC, sumC), -128.0f, 127.0f));
}

void GroupV216(const GroupSource& s, const float* sx, const float* sy, const uint32_t* parity,
               bool fullWidth, float* yOut, float* cOut) {
  const VF sxv = LoadF(sx);
  const AxisV ax = AxisFor(sxv, s.width);
  const AxisV ay = AxisFor(LoadF(sy), s.height);
  const VI p = AndI(LoadI(parity), I(1));
  const int32_t half = s.width / 2;
  VI lo = I(0), hi = I(s.width - 1);
  if (!fullWidth) {
    const VI left = CmpLtF(sxv, F(float(half)));
    lo = SelectI(left, I(0), I(half));
    hi = SelectI(left, I(half - 1), I(s.width - 1));
    hi = MaxI(hi, lo);  // a one-pixel image has no left half
  }
  VI own[4], offs[4], offL[4], offR[4];
  for (int k = 0; k < 4; ++k) {
    const VI c = ClampI(AddI(ax.first, I(k)), lo, hi);
    own[k] = CmpEqI(AndI(c, I(1)), p);
    const VI cl = SubI(c, I(1));
    const VI cr = AddI(c, I(1));
    const VI hasL = CmpGtI(AddI(cl, I(1)), lo);   // cl >= lo
    const VI hasR = CmpGtI(AddI(hi, I(1)), cr);   // cr <= hi
    const VI left = SelectI(hasL, cl, SelectI(hasR, cr, c));
    const VI right = SelectI(hasR, cr, left);
    offs[k] = SllI(c, 2);
    offL[k] = SllI(left, 2);
    offR[k] = SllI(right, 2);
  }
  VF sumY = F(0.0f), sumC = F(0.0f), accY = F(0.0f), accC = F(0.0f);
  for (int r = 0; r < 4; ++r) {
    const VI row = RowOffset(s, ay.first, r);
    for (int k = 0; k < 4; ++k) {
      // One 4-byte load per pixel: its chroma word, then its luma word.
      const VI pixel = Load32(s.data, AddI(row, offs[k]));
      const VI luma = SrlI(pixel, 16);
      const VI ownChroma = SubI(AndI(pixel, I(0xFFFF)), I(32768));
      const VI a = SubI(AndI(Load32(s.data, AddI(row, offL[k])), I(0xFFFF)), I(32768));
      const VI b = SubI(AndI(Load32(s.data, AddI(row, offR[k])), I(0xFFFF)), I(32768));
      const VI chroma = SelectI(own[k], ownChroma, SraI(AddI(a, b), 1));
      const VF w = Mul(ay.w[r], ax.w[k]);
      sumY = Add(sumY, w);
      accY = Add(accY, Mul(CvtF(luma), w));
      sumC = Add(sumC, w);
      accC = Add(accC, Mul(CvtF(chroma), w));
    }
  }
  StoreF(yOut, ClampF(Div(accY, sumY), 0.0f, 65535.0f));
  StoreF(cOut, ClampF(Div(accC, sumC), -32768.0f, 32767.0f));
}

// The exported samplers of a file with `lanes` lanes: the vector kernel, or
// the portable code for an image the kernel cannot address. Expanded after
// the unnamed namespace.
#define HLX_DEFINE_GROUP_SAMPLERS(lanes)                                                        \
  void SampleBicubic##lanes##_8bitRGB(const CPackedImage_8bitRGB& src, const float sx[lanes],   \
                                      const float sy[lanes], float c0[lanes], float c1[lanes],  \
                                      float c2[lanes]) {                                        \
    GroupSource s;                                                                              \
    if (GroupSourceFor(src.buffer, 3, &s))                                                      \
      GroupRGB8(s, sx, sy, c0, c1, c2);                                                         \
    else                                                                                        \
      SampleBicubicGroupPortable_8bitRGB(src, lanes, sx, sy, c0, c1, c2);                       \
  }                                                                                             \
  void SampleBicubic##lanes##_16bitRGB(const CPackedImage_16bitRGB& src, const float sx[lanes], \
                                       const float sy[lanes], float c0[lanes], float c1[lanes], \
                                       float c2[lanes]) {                                       \
    GroupSource s;                                                                              \
    if (GroupSourceFor(src.buffer, 6, &s))                                                      \
      GroupRGB<2>(s, sx, sy, c0, c1, c2);                                                       \
    else                                                                                        \
      SampleBicubicGroupPortable_16bitRGB(src, lanes, sx, sy, c0, c1, c2);                      \
  }                                                                                             \
  void SampleBicubic##lanes##_YUY2(const CPackedImage_YUY2& src, const float sx[lanes],         \
                                   const float sy[lanes], float y[lanes], float c[lanes]) {     \
    GroupSource s;                                                                              \
    if (GroupSourceFor(src.buffer, 2, &s))                                                      \
      GroupYUY2(s, sx, sy, y, c);                                                               \
    else                                                                                        \
      SampleBicubicGroupPortable_YUY2(src, lanes, sx, sy, y, c);                                \
  }                                                                                             \
  void SampleBicubic##lanes##_v216(const CPackedImage_v216& src, const float sx[lanes],         \
                                   const float sy[lanes], const uint32_t parity[lanes],         \
                                   bool fullWidth, float y[lanes], float c[lanes]) {            \
    GroupSource s;                                                                              \
    if (GroupSourceFor(src.buffer, 4, &s))                                                      \
      GroupV216(s, sx, sy, parity, fullWidth, y, c);                                            \
    else                                                                                        \
      SampleBicubicGroupPortable_v216(src, lanes, sx, sy, parity, fullWidth, y, c);             \
  }
