// The kernel templates, written once over an operation set S (ScalarOps,
// Sse41Ops, Avx2Ops). Included inside an unnamed namespace of each kernel
// file after its operation set. Floating-point steps are written in one
// order (no contraction) so that every operation set gives the same bytes.
#pragma once

using hlx::lut::CoreId;
using hlx::lut::CurveTables;
using hlx::lut::RowCore;
using hlx::lut::RowPack;
using hlx::lut::RowSource;

// YCbCr to RGB: R = Y + kR Cr', G = Y - kGb Cb' - kGr Cr', B = Y + kB Cb'.
struct YccCoef {
  float kR, kGb, kGr, kB;
};
constexpr YccCoef kYcc709 = {1.5748f, 0.1873f, 0.4681f, 1.8556f};
constexpr YccCoef kYcc2020 = {1.474609f, 0.164551f, 0.571289f, 1.881348f};
// Log 1 material (video-range luma) in BT.709 and BT.2020, 10-bit.
constexpr YccCoef kYccLogB1 = {1.798096f, 0.213867f, 0.534424f, 2.118652f};
constexpr YccCoef kYccLogB2 = {1.683594f, 0.187988f, 0.652344f, 2.148193f};
// Log 1 material, 8-bit 4:4:4 of the log view assist.
constexpr YccCoef kYccLogL = {1.60069f, 0.39287f, 0.8153f, 2.02313f};
constexpr float kLogLumaGain = 1.074463f;

// Row-major 3x3 matrices on R, G, B.
constexpr float kGamut2020To709[9] = {1.660522f,  -0.587646f, -0.072876f, -0.124512f, 1.132935f,
                                      -0.008301f, -0.018188f, -0.100586f, 1.118774f};
constexpr float kGamutKinoraTo709[9] = {1.9238f, -0.7987f, -0.1251f, -0.2043f, 1.4958f,
                                        -0.2916f, -0.0237f, -0.4202f, 1.4438f};
// Saturation of the third HDR rendering, on 12-bit display codes.
constexpr float kHdrSaturation[9] = {1.290192f, -0.242772f, -0.047908f, -0.12392f, 1.170649f,
                                     -0.047218f, -0.124547f, -0.242704f, 1.366763f};

template <class S>
inline void Ycc(const YccCoef& k, typename S::F y, typename S::F cb, typename S::F cr, typename S::F& r,
                typename S::F& g, typename S::F& b) {
  r = y + S::SetF(k.kR) * cr;
  g = y - S::SetF(k.kGb) * cb - S::SetF(k.kGr) * cr;
  b = y + S::SetF(k.kB) * cb;
}

template <class S>
inline void Mat3(const float* m, typename S::F& r, typename S::F& g, typename S::F& b) {
  typename S::F r2 = S::SetF(m[0]) * r + S::SetF(m[1]) * g + S::SetF(m[2]) * b;
  typename S::F g2 = S::SetF(m[3]) * r + S::SetF(m[4]) * g + S::SetF(m[5]) * b;
  typename S::F b2 = S::SetF(m[6]) * r + S::SetF(m[7]) * g + S::SetF(m[8]) * b;
  r = r2;
  g = g2;
  b = b2;
}

// The steps of the stepped cores are inlined into the passes that run them:
// a call would pass every vector through memory and rebuild the constants.
#define HLX_LUT_STEP __attribute__((always_inline)) static void
#define HLX_LUT_CHROMA __attribute__((always_inline)) static typename S::F

#define HLX_LUT_CORE_ARGS const RowCore &c, typename S::I y, typename S::I cb, typename S::I cr, \
                          typename S::I &r, typename S::I &g, typename S::I &b

// ---- 8-bit table cores ----------------------------------------------------

struct CorePlain8 {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    r = S::Lut8(c.rTable, S::Shl(y, 8) + cr);
    b = S::Lut8(c.bTable, S::Shl(y, 8) + cb);
    g = S::Round10000(y * S::SetI(10000) - S::Lut32(c.gTable, S::Shl(cb, 8) + cr));
  }
};

struct CoreRange8 {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    r = S::Lut8(c.rTable, S::Shl(y, 8) + cr);
    b = S::Lut8(c.bTable, S::Shl(y, 8) + cb);
    g = S::Round10000(S::Lut32(c.yTable, y) - S::Lut32(c.gTable, S::Shl(cb, 8) + cr));
  }
};

// Plain conversion, the tone curve, then the viewing LUT's matrix.
struct CoreLut8 {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    typename S::I r0, g0, b0;
    CorePlain8::Run<S>(c, y, cb, cr, r0, g0, b0);
    typename S::I r1 = S::Lut8(c.tone[0], r0);
    typename S::I g1 = S::Lut8(c.tone[1], g0);
    typename S::I b1 = S::Lut8(c.tone[2], b0);
    const int32_t* const* m = c.lutMatrix;
    r = S::Round10000(S::Lut32(m[0], r1) + S::Lut32(m[1], g1) + S::Lut32(m[2], b1));
    g = S::Round10000(S::Lut32(m[3], r1) + S::Lut32(m[4], g1) + S::Lut32(m[5], b1));
    b = S::Round10000(S::Lut32(m[6], r1) + S::Lut32(m[7], g1) + S::Lut32(m[8], b1));
  }
};

// Entry (Y, Cb, Cr) of a full-coverage table holds R, G, B in bytes 0..2.
struct CoreFullCoverage {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    typename S::I e = S::LutU32(c.fullCoverage, y + S::Shl(cr, 8) + S::Shl(cb, 16));
    r = S::And(e, 0xFF);
    g = S::And(S::Shr(e, 8), 0xFF);
    b = S::And(S::Shr(e, 16), 0xFF);
  }
};

// ---- 10-bit pipelines -------------------------------------------------------

template <class S>
inline void Chroma10(typename S::I cb, typename S::I cr, typename S::F& cbf, typename S::F& crf) {
  cbf = S::ToF(cb - S::SetI(512));
  crf = S::ToF(cr - S::SetI(512));
}

// A1..A4: the plain matrix, on full-range or expanded video-range samples.
template <bool k2020, bool kExpand>
struct CoreA {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    if (kExpand) {
      y = S::ExpandLuma(c.curves, y);
      cb = S::ExpandChroma(c.curves, cb);
      cr = S::ExpandChroma(c.curves, cr);
    }
    typename S::F cbf, crf, rf, gf, bf;
    Chroma10<S>(cb, cr, cbf, crf);
    Ycc<S>(k2020 ? kYcc2020 : kYcc709, S::ToF(y), cbf, crf, rf, gf, bf);
    r = S::Quantise(rf, 1023.0f);
    g = S::Quantise(gf, 1023.0f);
    b = S::Quantise(bf, 1023.0f);
  }
};

// B1: BT.709 log 1 material through the log viewing table.
struct CoreB1 {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    typename S::F cbf, crf, rf, gf, bf;
    Chroma10<S>(cb, cr, cbf, crf);
    typename S::F yf = S::ToF(y - S::SetI(64)) * S::SetF(kLogLumaGain);
    Ycc<S>(kYccLogB1, yf, cbf, crf, rf, gf, bf);
    const uint16_t* view = c.curves->logView;
    r = S::Lut16(view, S::Shl(S::Quantise(rf, 1023.0f), 4));
    g = S::Lut16(view, S::Shl(S::Quantise(gf, 1023.0f), 4));
    b = S::Lut16(view, S::Shl(S::Quantise(bf, 1023.0f), 4));
  }
};

// B2: BT.2020 log 1 material to BT.709 primaries through the log viewing table.
struct CoreB2 {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    typename S::F cbf, crf, rf, gf, bf;
    Chroma10<S>(cb, cr, cbf, crf);
    typename S::F yf = S::ToF(y - S::SetI(64)) * S::SetF(kLogLumaGain);
    Ycc<S>(kYccLogB2, yf, cbf, crf, rf, gf, bf);
    rf = rf * S::SetF(16.0f);
    gf = gf * S::SetF(16.0f);
    bf = bf * S::SetF(16.0f);
    Mat3<S>(kGamut2020To709, rf, gf, bf);
    const uint16_t* view = c.curves->logView;
    r = S::Lut16(view, S::Quantise(rf, 16383.0f));
    g = S::Lut16(view, S::Quantise(gf, 16383.0f));
    b = S::Lut16(view, S::Quantise(bf, 16383.0f));
  }
};

enum LogDecode { kDecodeLog1, kDecodeLog3, kDecodeZlog2, kDecodeZlog3 };
enum GamutStep { kGamutNone, kGamut2020, kGamutKinora };
enum LogEncode { kEncodeLog1, kEncodeLog3, kEncode709 };

inline const uint16_t* DecodeTable(const CurveTables* t, LogDecode d) {
  switch (d) {
    case kDecodeLog1: return t->log1ToLinear;
    case kDecodeLog3: return t->log3ToLinear;
    case kDecodeZlog2: return t->zlog2ToLinear;
    default: return t->zlog3ToLinear;
  }
}
inline const uint16_t* EncodeTable(const CurveTables* t, LogEncode e) {
  switch (e) {
    case kEncodeLog1: return t->linearToLog1;
    case kEncodeLog3: return t->linearToLog3;
    default: return t->linearTo709Display;
  }
}

// C1..C11: log material decoded to linear light, optionally moved to
// BT.709 primaries, then re-encoded or rendered for display.
template <bool k2020, LogDecode kDecode, GamutStep kGamut, LogEncode kEncode>
struct CoreC {
  // A chroma sample as the matrix takes it.
  template <class S>
  HLX_LUT_CHROMA ChromaF(const RowCore&, typename S::I v) {
    return S::ToF(v - S::SetI(512));
  }
  // The matrix: the decoding table's indices.
  template <class S>
  HLX_LUT_STEP Step1F(const RowCore&, typename S::I y, typename S::F cbf, typename S::F crf, typename S::I& r,
                      typename S::I& g, typename S::I& b) {
    typename S::F rf, gf, bf;
    Ycc<S>(k2020 ? kYcc2020 : kYcc709, S::ToF(y), cbf, crf, rf, gf, bf);
    const typename S::F four = S::SetF(4.0f);
    r = S::Quantise(rf * four, 4095.0f);
    g = S::Quantise(gf * four, 4095.0f);
    b = S::Quantise(bf * four, 4095.0f);
  }
  template <class S>
  HLX_LUT_STEP Step1(HLX_LUT_CORE_ARGS) {
    Step1F<S>(c, y, ChromaF<S>(c, cb), ChromaF<S>(c, cr), r, g, b);
  }
  // Linear light, in BT.709 primaries when asked: the output table's indices.
  template <class S>
  HLX_LUT_STEP Step2(const RowCore& c, typename S::I& r, typename S::I& g, typename S::I& b) {
    typename S::F rf, gf, bf;
    const uint16_t* decode = DecodeTable(c.curves, kDecode);
    typename S::I rl = S::Lut16(decode, r);
    typename S::I gl = S::Lut16(decode, g);
    typename S::I bl = S::Lut16(decode, b);
    if (kGamut != kGamutNone) {
      rf = S::ToF(rl);
      gf = S::ToF(gl);
      bf = S::ToF(bl);
      Mat3<S>(kGamut == kGamut2020 ? kGamut2020To709 : kGamutKinoraTo709, rf, gf, bf);
      rl = S::Quantise(rf, 16383.0f);
      gl = S::Quantise(gf, 16383.0f);
      bl = S::Quantise(bf, 16383.0f);
    } else {
      // Without a gamut step the linear value indexes the 14-bit output
      // table directly; the ZRVC log 2 decoder reaches 65285, so clamp.
      rl = S::Min(rl, 16383);
      gl = S::Min(gl, 16383);
      bl = S::Min(bl, 16383);
    }
    r = rl;
    g = gl;
    b = bl;
  }
  template <class S>
  HLX_LUT_STEP Step3(const RowCore& c, typename S::I& r, typename S::I& g, typename S::I& b) {
    const uint16_t* encode = EncodeTable(c.curves, kEncode);
    r = S::Lut16(encode, r);
    g = S::Lut16(encode, g);
    b = S::Lut16(encode, b);
  }
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    Step1<S>(c, y, cb, cr, r, g, b);
    Step2<S>(c, r, g, b);
    Step3<S>(c, r, g, b);
  }
};

enum HdrDecode { kDecodePq, kDecodeHlg, kDecodeGamma2020 };

// D1..D3: video-range BT.2020 material (PQ, HLG or gamma) to BT.709 display,
// in three steps that each end where the next table lookup begins (see
// RunSteps).
template <HdrDecode kDecode>
struct CoreD {
  // The decoding table (pqToLinear, hlgToLinear or gamma2020ToLinear) as floats.
  static const float* Decode(const CurveTables* t) {
    return t->hdrToLinearF[kDecode == kDecodePq ? 0 : kDecode == kDecodeHlg ? 1 : 2];
  }
  static const uint16_t* Display(const CurveTables* t) {
    return kDecode == kDecodeGamma2020 ? t->linearToSdrDisplay : t->linearToHdrDisplay;
  }
  // A chroma sample expanded, as the matrix takes it.
  template <class S>
  HLX_LUT_CHROMA ChromaF(const RowCore& c, typename S::I v) {
    return S::ToF(S::ExpandChroma(c.curves, v) - S::SetI(512));
  }
  // Expanded samples through the matrix: the decoding table's indices.
  template <class S>
  HLX_LUT_STEP Step1F(const RowCore& c, typename S::I y, typename S::F cbf, typename S::F crf, typename S::I& r,
                      typename S::I& g, typename S::I& b) {
    typename S::F rf, gf, bf;
    Ycc<S>(kYcc2020, S::ToF(S::ExpandLuma(c.curves, y)), cbf, crf, rf, gf, bf);
    r = S::Quantise(rf, 1023.0f);
    g = S::Quantise(gf, 1023.0f);
    b = S::Quantise(bf, 1023.0f);
  }
  template <class S>
  HLX_LUT_STEP Step1(HLX_LUT_CORE_ARGS) {
    Step1F<S>(c, y, ChromaF<S>(c, cb), ChromaF<S>(c, cr), r, g, b);
  }
  // Decoded to linear light and moved to BT.709 primaries: the display table's indices.
  template <class S>
  HLX_LUT_STEP Step2(const RowCore& c, typename S::I& r, typename S::I& g, typename S::I& b) {
    const float* decode = Decode(c.curves);
    typename S::F rf = S::LutF(decode, r);
    typename S::F gf = S::LutF(decode, g);
    typename S::F bf = S::LutF(decode, b);
    Mat3<S>(kGamut2020To709, rf, gf, bf);
    r = S::Quantise(rf, 16383.0f);
    g = S::Quantise(gf, 16383.0f);
    b = S::Quantise(bf, 16383.0f);
  }
  template <class S>
  HLX_LUT_STEP Step3(const RowCore& c, typename S::I& r, typename S::I& g, typename S::I& b) {
    const uint16_t* display = Display(c.curves);
    r = S::Lut16(display, r);
    g = S::Lut16(display, g);
    b = S::Lut16(display, b);
  }
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    Step1<S>(c, y, cb, cr, r, g, b);
    Step2<S>(c, r, g, b);
    Step3<S>(c, r, g, b);
  }
};

// E1..E3: the HDR view-assist renderings of full-range BT.2020 PQ.
// E1 uses the key's own table; E2 and E3 first scale the key onto
// 100 cd/m^2; E3 then adds saturation.
template <int kMode>
struct CoreE {
  // A chroma sample as the matrix takes it (scaled onto 100 cd/m^2 in modes 2 and 3).
  template <class S>
  HLX_LUT_CHROMA ChromaF(const RowCore& c, typename S::I v) {
    const typename S::F f = S::ToF(v - S::SetI(512));
    return kMode != 1 ? f * S::SetF(c.gain) : f;
  }
  // The matrix: the PQ table's indices.
  template <class S>
  HLX_LUT_STEP Step1F(const RowCore& c, typename S::I y, typename S::F cbf, typename S::F crf, typename S::I& r,
                      typename S::I& g, typename S::I& b) {
    typename S::F yf = S::ToF(y), rf, gf, bf;
    if (kMode != 1) yf = yf * S::SetF(c.gain);
    Ycc<S>(kYcc2020, yf, cbf, crf, rf, gf, bf);
    const typename S::F four = S::SetF(4.0f);
    r = S::Quantise(rf * four, 4095.0f);
    g = S::Quantise(gf * four, 4095.0f);
    b = S::Quantise(bf * four, 4095.0f);
  }
  template <class S>
  HLX_LUT_STEP Step1(HLX_LUT_CORE_ARGS) {
    Step1F<S>(c, y, ChromaF<S>(c, cb), ChromaF<S>(c, cr), r, g, b);
  }
  // Linear light in BT.709 primaries: the rendering table's indices.
  template <class S>
  HLX_LUT_STEP Step2(const RowCore& c, typename S::I& r, typename S::I& g, typename S::I& b) {
    const float* pq = c.curves->pqToLinearF;
    typename S::F rf = S::LutF(pq, r);
    typename S::F gf = S::LutF(pq, g);
    typename S::F bf = S::LutF(pq, b);
    Mat3<S>(kGamut2020To709, rf, gf, bf);
    r = S::Quantise(rf, 16383.0f);
    g = S::Quantise(gf, 16383.0f);
    b = S::Quantise(bf, 16383.0f);
  }
  template <class S>
  HLX_LUT_STEP Step3(const RowCore& c, typename S::I& r, typename S::I& g, typename S::I& b) {
    r = S::Lut16(c.hdrTable, r);
    g = S::Lut16(c.hdrTable, g);
    b = S::Lut16(c.hdrTable, b);
    if (kMode == 3) {
      typename S::F rf = S::ToF(r), gf = S::ToF(g), bf = S::ToF(b);
      Mat3<S>(kHdrSaturation, rf, gf, bf);
      r = S::Quantise(rf, 4095.0f);
      g = S::Quantise(gf, 4095.0f);
      b = S::Quantise(bf, 4095.0f);
    }
  }
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    Step1<S>(c, y, cb, cr, r, g, b);
    Step2<S>(c, r, g, b);
    Step3<S>(c, r, g, b);
  }
};

// L1, L2: the log view assist's rendering of 8-bit log 1 material
// (BT.709 or BT.2020 primaries) for a BT.709 display.
template <bool k2020>
struct CoreL {
  template <class S>
  static void Run(HLX_LUT_CORE_ARGS) {
    typename S::F yf = S::ToF(y - S::SetI(16)) * S::SetF(kLogLumaGain);
    typename S::F cbf = S::ToF(cb - S::SetI(128)), crf = S::ToF(cr - S::SetI(128)), rf, gf, bf;
    Ycc<S>(kYccLogL, yf, cbf, crf, rf, gf, bf);
    const uint16_t* view = c.curves->logView;
    if (!k2020) {
      r = S::Shr(S::Lut16(view, S::Shl(S::Quantise(rf, 255.0f), 6)), 4);
      g = S::Shr(S::Lut16(view, S::Shl(S::Quantise(gf, 255.0f), 6)), 4);
      b = S::Shr(S::Lut16(view, S::Shl(S::Quantise(bf, 255.0f), 6)), 4);
      return;
    }
    const typename S::F k64 = S::SetF(64.0f);
    rf = rf * k64;
    gf = gf * k64;
    bf = bf * k64;
    Mat3<S>(kGamut2020To709, rf, gf, bf);
    r = S::Shr(S::Lut16(view, S::Quantise(rf, 16383.0f)), 4);
    g = S::Shr(S::Lut16(view, S::Quantise(gf, 16383.0f)), 4);
    b = S::Shr(S::Lut16(view, S::Quantise(bf, 16383.0f)), 4);
  }
};

#undef HLX_LUT_CORE_ARGS
#undef HLX_LUT_STEP
#undef HLX_LUT_CHROMA

// The list of cores; X(id, type).
#define HLX_LUT_CORES(X)                                     \
  X(Plain8, CorePlain8)                                      \
  X(Range8, CoreRange8)                                      \
  X(Lut8, CoreLut8)                                          \
  X(FullCoverage, CoreFullCoverage)                          \
  X(A1, CoreA<false, false>)                               \
  X(A2, CoreA<true, false>)                                \
  X(A3, CoreA<false, true>)                                \
  X(A4, CoreA<true, true>)                                 \
  X(B1, CoreB1)                                              \
  X(B2, CoreB2)                                              \
  X(C1, CoreC<true, kDecodeLog1, kGamut2020, kEncodeLog1>) \
  X(C2, CoreC<false, kDecodeLog3, kGamutNone, kEncode709>) \
  X(C3, CoreC<true, kDecodeLog3, kGamut2020, kEncodeLog3>) \
  X(C3p, CoreC<true, kDecodeLog3, kGamut2020, kEncode709>) \
  X(C4, CoreC<false, kDecodeLog3, kGamutKinora, kEncode709>) \
  X(C5, CoreC<false, kDecodeLog3, kGamutKinora, kEncodeLog3>) \
  X(C6, CoreC<false, kDecodeZlog2, kGamutNone, kEncode709>) \
  X(C7, CoreC<true, kDecodeZlog2, kGamut2020, kEncode709>) \
  X(C8, CoreC<false, kDecodeZlog2, kGamutKinora, kEncode709>) \
  X(C9, CoreC<false, kDecodeZlog3, kGamutNone, kEncode709>) \
  X(C10, CoreC<true, kDecodeZlog3, kGamut2020, kEncode709>) \
  X(C11, CoreC<false, kDecodeZlog3, kGamutKinora, kEncode709>) \
  X(D1, CoreD<kDecodePq>)                                    \
  X(D2, CoreD<kDecodeHlg>)                                   \
  X(D3, CoreD<kDecodeGamma2020>)                             \
  X(E1, CoreE<1>)                                            \
  X(E2, CoreE<2>)                                            \
  X(E3, CoreE<3>)                                            \
  X(L1, CoreL<false>)                                        \
  X(L2, CoreL<true>)

// ---- stages -------------------------------------------------------------------

constexpr int kBlock = 256;

// Samples of pixel i (and the lanes after it).
template <class S>
__attribute__((always_inline)) inline void LoadAt(const RowSource& s, int pairs, int i, typename S::I& yv,
                                                  typename S::I& cbv, typename S::I& crv) {
  using I = typename S::I;
  const ptrdiff_t p = i >> 1;
  if (!s.wide) {
    auto* yp = static_cast<const uint8_t*>(s.y);
    auto* cbp = static_cast<const uint8_t*>(s.cb);
    auto* crp = static_cast<const uint8_t*>(s.cr);
    yv = S::Load8(yp + ptrdiff_t(i) * s.yStride, s.yStride);
    if (s.chromaPerPixel) {
      cbv = S::Load8(cbp + ptrdiff_t(i) * s.cStride, s.cStride);
      crv = S::Load8(crp + ptrdiff_t(i) * s.cStride, s.cStride);
    } else {
      cbv = S::Load8Dup(cbp + p * s.cStride, s.cStride);
      crv = S::Load8Dup(crp + p * s.cStride, s.cStride);
      if (s.cbFar) {
        cbv = S::Interp(s.interpTable, cbv, S::Load8Dup(s.cbFar + p * s.cStride, s.cStride));
        crv = S::Interp(s.interpTable, crv, S::Load8Dup(s.crFar + p * s.cStride, s.cStride));
      }
    }
  } else {
    auto* yp = static_cast<const uint16_t*>(s.y);
    auto* cbp = static_cast<const uint16_t*>(s.cb);
    auto* crp = static_cast<const uint16_t*>(s.cr);
    auto word = [&](I v) { return S::And(s.wordShift ? S::Shr(v, s.wordShift) : v, 0x3FF); };
    yv = word(S::Load16(yp + ptrdiff_t(i) * s.yStride, s.yStride));
    cbv = word(S::Load16Dup(cbp + p * s.cStride, s.cStride));
    crv = word(S::Load16Dup(crp + p * s.cStride, s.cStride));
    // The row's last pair has no next pair and keeps its own chroma
    // (vector lanes never reach it).
    if (s.averageChroma && (S::kLanes > 1 || p + 1 < pairs)) {
      I cbAvg = S::Shr(cbv + word(S::Load16Dup(cbp + (p + 1) * s.cStride, s.cStride)), 1);
      I crAvg = S::Shr(crv + word(S::Load16Dup(crp + (p + 1) * s.cStride, s.cStride)), 1);
      cbv = S::PickSecond(i, cbv, cbAvg);
      crv = S::PickSecond(i, crv, crAvg);
    }
  }
}

// Samples of pixel i (and the lanes after it) into y, cb, cr.
template <class S>
inline void PrepAt(const RowSource& s, int pairs, int i, int32_t* yo, int32_t* cbo, int32_t* cro) {
  typename S::I yv, cbv, crv;
  LoadAt<S>(s, pairs, i, yv, cbv, crv);
  S::StoreI(yo, yv);
  S::StoreI(cbo, cbv);
  S::StoreI(cro, crv);
}

// Cores whose pipeline chains table lookups (a lookup's result indexes the
// next table) are written as Step1, Step2, Step3, each ending in the index
// of the next lookup, and vector kernels run them as three passes over a
// block, the outputs holding each step's results in turn: every pass is a
// short chain per lane, so the lookups of many lanes are in flight at once
// instead of each lane waiting for its previous lookup. Run is the three
// steps in a row, so both forms compute the same values.
template <class Core, class S>
concept Stepped = requires(const RowCore& c, typename S::I v) {
  Core::template Step2<S>(c, v, v, v);
  Core::template Step3<S>(c, v, v, v);
};

template <class S, class Core>
void RunSteps(const RowCore& c, const int32_t* y, const int32_t* cb, const int32_t* cr, int n, int32_t* r,
              int32_t* g, int32_t* b) {
  using I = typename S::I;
  for (int i = 0; i < n; i += S::kLanes) {
    I rr, gg, bb;
    Core::template Step1<S>(c, S::LoadI(y + i), S::LoadI(cb + i), S::LoadI(cr + i), rr, gg, bb);
    S::StoreI(r + i, rr), S::StoreI(g + i, gg), S::StoreI(b + i, bb);
  }
  for (int i = 0; i < n; i += S::kLanes) {
    I rr = S::LoadI(r + i), gg = S::LoadI(g + i), bb = S::LoadI(b + i);
    Core::template Step2<S>(c, rr, gg, bb);
    S::StoreI(r + i, rr), S::StoreI(g + i, gg), S::StoreI(b + i, bb);
  }
  for (int i = 0; i < n; i += S::kLanes) {
    I rr = S::LoadI(r + i), gg = S::LoadI(g + i), bb = S::LoadI(b + i);
    Core::template Step3<S>(c, rr, gg, bb);
    S::StoreI(r + i, rr), S::StoreI(g + i, gg), S::StoreI(b + i, bb);
  }
}

template <class S, class Core>
void RunCoreT(const RowCore& c, const int32_t* y, const int32_t* cb, const int32_t* cr, int n, int32_t* r,
              int32_t* g, int32_t* b) {
  int i = 0;
  if constexpr (S::kLanes > 1 && Stepped<Core, S>) {
    i = n / S::kLanes * S::kLanes;
    RunSteps<S, Core>(c, y, cb, cr, i, r, g, b);
  }
  for (; i + S::kLanes <= n; i += S::kLanes) {
    typename S::I rr, gg, bb;
    Core::template Run<S>(c, S::LoadI(y + i), S::LoadI(cb + i), S::LoadI(cr + i), rr, gg, bb);
    S::StoreI(r + i, rr);
    S::StoreI(g + i, gg);
    S::StoreI(b + i, bb);
  }
  for (; i < n; ++i) {
    int32_t rr, gg, bb;
    Core::template Run<ScalarOps>(c, y[i], cb[i], cr[i], rr, gg, bb);
    r[i] = rr;
    g[i] = gg;
    b[i] = bb;
  }
}

template <class S>
inline typename S::I Adjust(const RowPack& p, typename S::I v) {
  if (p.shiftLeft) v = S::Shl(v, p.shiftLeft);
  if (p.shiftRight) v = S::Shr(v, p.shiftRight);
  return p.words ? v : S::And(v, 0xFF);
}

// One lane group of components c0, c1, c2 (and the fourth) into dst.
template <class T, int kComponents, bool kWords>
__attribute__((always_inline)) inline void PackLanes(const RowPack& p, typename T::I a, typename T::I b,
                                                     typename T::I c, uint8_t* d) {
  a = Adjust<T>(p, a);
  b = Adjust<T>(p, b);
  c = Adjust<T>(p, c);
  if constexpr (kComponents == 3 && !kWords) T::Store8x3(d, a, b, c);
  if constexpr (kComponents == 4 && !kWords) T::Store8x4(d, a, b, c, T::SetI(p.alpha));
  if constexpr (kComponents == 3 && kWords) T::Store16x3(d, a, b, c);
  if constexpr (kComponents == 4 && kWords) T::Store16x4(d, a, b, c, T::SetI(p.alpha));
}

template <class S, int kComponents, bool kWords>
void PackLoop(const RowPack& p, const int32_t* c0, const int32_t* c1, const int32_t* c2, int n, uint8_t* dst) {
  constexpr int kBpp = kComponents * (kWords ? 2 : 1);
  int i = 0;
  auto one = [&](auto ops, int at) {
    using T = decltype(ops);
    PackLanes<T, kComponents, kWords>(p, T::LoadI(c0 + at), T::LoadI(c1 + at), T::LoadI(c2 + at),
                                      dst + ptrdiff_t(at) * kBpp);
  };
  for (; i + S::kLanes <= n; i += S::kLanes) one(S{}, i);
  for (; i < n; ++i) one(ScalarOps{}, i);
}

template <class S>
void PackT(const RowPack& p, const int32_t* r, const int32_t* g, const int32_t* b, int n, uint8_t* dst) {
  const int32_t* ch[3] = {r, g, b};
  const int32_t* c0 = ch[p.order[0]];
  const int32_t* c1 = ch[p.order[1]];
  const int32_t* c2 = ch[p.order[2]];
  if (p.components == 4) {
    if (p.words) return PackLoop<S, 4, true>(p, c0, c1, c2, n, dst);
    return PackLoop<S, 4, false>(p, c0, c1, c2, n, dst);
  }
  if (p.words) return PackLoop<S, 3, true>(p, c0, c1, c2, n, dst);
  PackLoop<S, 3, false>(p, c0, c1, c2, n, dst);
}

// The first step of lanes [0, end) of the block from pixel `start` of 10-bit
// 4:2:2 rows with chroma stride kCStride, straight from the samples (see
// LoadAt). Returns end.
template <class S, class Core, int kCStride>
int FirstStepWide(const RowSource& s, const RowCore& c, int start, int end, int32_t* r, int32_t* g, int32_t* b) {
  using I = typename S::I;
  const auto* yp = static_cast<const uint16_t*>(s.y) + start;
  const auto* cbp = static_cast<const uint16_t*>(s.cb) + ptrdiff_t(start / 2) * kCStride;
  const auto* crp = static_cast<const uint16_t*>(s.cr) + ptrdiff_t(start / 2) * kCStride;
  const int shift = s.wordShift;
  for (int i = 0; i < end; i += S::kLanes) {
    const ptrdiff_t at = ptrdiff_t(i / 2) * kCStride;
    I yv = S::Load16(yp + i, 1), rr, gg, bb;
    if (shift) yv = S::Shr(yv, shift);
    yv = S::And(yv, 0x3FF);
    if constexpr (requires(typename S::F f) { Core::template Step1F<S>(c, yv, f, f, rr, gg, bb); }) {
      // The chroma of the lanes' pairs, Cb then Cr, made ready once per pair.
      I chroma = S::Load16Pairs(cbp + at, crp + at, kCStride);
      if (shift) chroma = S::Shr(chroma, shift);
      const typename S::F f = Core::template ChromaF<S>(c, S::And(chroma, 0x3FF));
      Core::template Step1F<S>(c, yv, S::DupFirstHalf(f), S::DupSecondHalf(f), rr, gg, bb);
    } else {
      I cbv = S::Load16Dup(cbp + at, kCStride), crv = S::Load16Dup(crp + at, kCStride);
      if (shift) cbv = S::Shr(cbv, shift), crv = S::Shr(crv, shift);
      Core::template Step1<S>(c, yv, S::And(cbv, 0x3FF), S::And(crv, 0x3FF), rr, gg, bb);
    }
    S::StoreI(r + i, rr), S::StoreI(g + i, gg), S::StoreI(b + i, bb);
  }
  return end;
}

// A row of a stepped core on vector lanes: the first step straight from the
// samples, the second in place, the third straight into the output, each a
// pass over the block (see RunSteps); the lanes after the last whole lane
// group go one by one. Output components are R, G, B or B, G, R.
template <class S, class Core, int kComponents, bool kWords>
void ConvertRowStepped(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  using I = typename S::I;
  constexpr int kLanes = S::kLanes;
  constexpr int kBpp = kComponents * (kWords ? 2 : 1);
  alignas(32) int32_t r[kBlock], g[kBlock], b[kBlock];
  const int pairs = pixels / 2;
  const bool blueFirst = p.order[0] == 2;
  // 10-bit 4:2:2 with its own chroma per pair, planar (X210) or interleaved (P210).
  const bool wideRows = s.wide && s.yStride == 1 && !s.averageChroma && (s.cStride == 1 || s.cStride == 2);
  for (int start = 0; start < pixels; start += kBlock) {
    const int n = pixels - start < kBlock ? pixels - start : kBlock;
    int i = 0;
    // Vector loads may read a few bytes past their last sample; keep two
    // pairs of margin to the row's end.
    const int room = pixels - start - 4 < n ? pixels - start - 4 : n;
    const int vectorEnd = room > 0 ? room / kLanes * kLanes : 0;
    if (wideRows) {
      if (s.cStride == 1) i = FirstStepWide<S, Core, 1>(s, c, start, vectorEnd, r, g, b);
      else i = FirstStepWide<S, Core, 2>(s, c, start, vectorEnd, r, g, b);
    }
    for (; i < vectorEnd; i += kLanes) {
      I yv, cbv, crv, rr, gg, bb;
      LoadAt<S>(s, pairs, start + i, yv, cbv, crv);
      Core::template Step1<S>(c, yv, cbv, crv, rr, gg, bb);
      S::StoreI(r + i, rr), S::StoreI(g + i, gg), S::StoreI(b + i, bb);
    }
    for (; i < n; ++i) {
      int32_t yv, cbv, crv;
      LoadAt<ScalarOps>(s, pairs, start + i, yv, cbv, crv);
      Core::template Step1<ScalarOps>(c, yv, cbv, crv, r[i], g[i], b[i]);
    }
    for (i = 0; i + kLanes <= n; i += kLanes) {
      I rr = S::LoadI(r + i), gg = S::LoadI(g + i), bb = S::LoadI(b + i);
      Core::template Step2<S>(c, rr, gg, bb);
      S::StoreI(r + i, rr), S::StoreI(g + i, gg), S::StoreI(b + i, bb);
    }
    for (; i < n; ++i) Core::template Step2<ScalarOps>(c, r[i], g[i], b[i]);
    uint8_t* out = dst + ptrdiff_t(start) * kBpp;
    auto last = [&](auto ops, int at) __attribute__((always_inline)) {
      using T = decltype(ops);
      typename T::I rr = T::LoadI(r + at), gg = T::LoadI(g + at), bb = T::LoadI(b + at);
      Core::template Step3<T>(c, rr, gg, bb);
      uint8_t* d = out + ptrdiff_t(at) * kBpp;
      if (blueFirst) return PackLanes<T, kComponents, kWords>(p, bb, gg, rr, d);
      PackLanes<T, kComponents, kWords>(p, rr, gg, bb, d);
    };
    for (i = 0; i + kLanes <= n; i += kLanes) last(S{}, i);
    for (; i < n; ++i) last(ScalarOps{}, i);
  }
}

template <class S, class Core>
void ConvertRowT(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  if constexpr (S::kLanes > 1 && Stepped<Core, S>) {
    const bool rgbOrBgr = p.order[1] == 1 && ((p.order[0] == 0 && p.order[2] == 2) || (p.order[0] == 2 && p.order[2] == 0));
    if (rgbOrBgr) {
      if (p.components == 4) {
        if (p.words) return ConvertRowStepped<S, Core, 4, true>(s, c, p, pixels, dst);
        return ConvertRowStepped<S, Core, 4, false>(s, c, p, pixels, dst);
      }
      if (p.words) return ConvertRowStepped<S, Core, 3, true>(s, c, p, pixels, dst);
      return ConvertRowStepped<S, Core, 3, false>(s, c, p, pixels, dst);
    }
  }
  alignas(32) int32_t y[kBlock], cb[kBlock], cr[kBlock], r[kBlock], g[kBlock], b[kBlock];
  const int pairs = pixels / 2;
  const int bpp = p.components * (p.words ? 2 : 1);
  for (int start = 0; start < pixels; start += kBlock) {
    const int n = pixels - start < kBlock ? pixels - start : kBlock;
    int i = 0;
    // Vector loads may read a few bytes past their last sample; keep two
    // pairs of margin to the row's end and finish with single lanes.
    for (; i + S::kLanes <= n && start + i + S::kLanes + 4 <= pixels; i += S::kLanes) {
      PrepAt<S>(s, pairs, start + i, y + i, cb + i, cr + i);
    }
    for (; i < n; ++i) PrepAt<ScalarOps>(s, pairs, start + i, y + i, cb + i, cr + i);
    RunCoreT<S, Core>(c, y, cb, cr, n, r, g, b);
    PackT<S>(p, r, g, b, n, dst + ptrdiff_t(start) * bpp);
  }
}

template <class S>
void ConvertRowDispatch(const RowSource& s, const RowCore& c, const RowPack& p, int pixels, uint8_t* dst) {
  switch (c.id) {
#define HLX_LUT_CASE(id, ...)                                 \
  case CoreId::id:                                            \
    return ConvertRowT<S, __VA_ARGS__>(s, c, p, pixels, dst);
    HLX_LUT_CORES(HLX_LUT_CASE)
#undef HLX_LUT_CASE
  }
}

template <class S>
void RunCoreDispatch(const RowCore& c, const int32_t* y, const int32_t* cb, const int32_t* cr, int n, int32_t* r,
                     int32_t* g, int32_t* b) {
  switch (c.id) {
#define HLX_LUT_CASE(id, ...) \
  case CoreId::id:            \
    return RunCoreT<S, __VA_ARGS__>(c, y, cb, cr, n, r, g, b);
    HLX_LUT_CORES(HLX_LUT_CASE)
#undef HLX_LUT_CASE
  }
}
