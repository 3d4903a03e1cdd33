#include "libs/lut/LutCurves.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace hlx::lut {
namespace {

// Linear light in the 14-bit tables:
// - PQ, HLG and BT.2020 gamma material: 16383 is 10000 cd/m^2 (PQ's peak),
//   so the two HDR transfers share one scale (HLG on a 1000 cd/m^2 display
//   peaks at 1638); BT.2020 gamma material uses 16383 as its display white.
// - log material: scene light where 1024 is diffuse white, so 16383 holds
//   four stops above white.
constexpr double kLogWhite = 1024.0;
constexpr double kLogTopStops = 16383.0 / kLogWhite;  // about 16

// Our log encodings share one shape: a pure logarithm of (1 + k t),
// normalised so that t = 0 and t = 1 give 0 and 1:
//   s(t) = log2(1 + k t) / log2(1 + k),   s^-1(u) = ((1 + k)^u - 1) / k.
// A curve then fixes the code of black, the code of the top of its
// linear range and k. The decoders (code to linear) and encoders (linear to
// code) each map their stated code range onto their stated linear range.
struct LogCurve {
  double k;
  double blackCode;  // 12-bit code of linear 0
  double topCode;    // 12-bit code the encoder gives linear 16383
  double linearMax;  // linear value the decoder gives code 4095
};
constexpr LogCurve kLog1 = {1024.0, 256.0, 4095.0, 16383.0};   // GAMMA_TOVINLOG
constexpr LogCurve kLog3 = {1024.0, 512.0, 4080.0, 12222.0};   // GAMMA_TOVINLOG3
constexpr LogCurve kZlog2 = {4096.0, 256.0, 4095.0, 65285.0};  // GAMMA_ZRVC_TOVINLOG2
constexpr LogCurve kZlog3 = {1024.0, 256.0, 4095.0, 16167.0};  // GAMMA_ZRVC_TOVINLOG3

double Shape(const LogCurve& c, double t) { return std::log2(1.0 + c.k * t) / std::log2(1.0 + c.k); }
double ShapeInverse(const LogCurve& c, double u) { return (std::pow(1.0 + c.k, u) - 1.0) / c.k; }

double DecodeLog(const LogCurve& c, int code) {
  double u = std::clamp((code - c.blackCode) / (4095.0 - c.blackCode), 0.0, 1.0);
  return c.linearMax * ShapeInverse(c, u);
}
double EncodeLog(const LogCurve& c, int linear) {
  return c.blackCode + (c.topCode - c.blackCode) * Shape(c, linear / 16383.0);
}

// BT.709 OETF.
double Oetf709(double l) {
  if (l < 0.018) return 4.5 * l;
  return 1.099 * std::pow(l, 0.45) - 0.099;
}

// Scene light of log material (1 = diffuse white) to a BT.709 display
// signal: an extended Reinhard shoulder that brings the top of the log
// range to display white, then the BT.709 OETF.
double RenderLogScene(double x) {
  double w2 = kLogTopStops * kLogTopStops;
  double y = x * (1.0 + x / w2) / (1.0 + x);
  return Oetf709(std::clamp(y, 0.0, 1.0));
}

// Display light (cd/m^2) of PQ or HLG material to an SDR display signal:
// relative to 100 cd/m^2 white, an extended Reinhard shoulder that maps
// 10000 cd/m^2 to white, then the inverse of BT.1886 (gamma 2.4).
double RenderHdrNits(double nits) {
  double x = nits / 100.0;
  constexpr double w = 100.0;
  double y = x * (1.0 + x / (w * w)) / (1.0 + x);
  return std::pow(std::clamp(y, 0.0, 1.0), 1.0 / 2.4);
}

// HDR view-assist display curve: 14-bit linear (PQ scale) to a 12-bit code
// that reaches 4095 exactly at `saturation` and not before:
//   t = min(1, L / saturation),  r(t) = 1 - (1 - t)^p,  code = floor(4095 r^(1/2.4)).
uint16_t RollOff(int linear, double saturation, double p) {
  double t = std::min(1.0, linear / saturation);
  double r = 1.0 - std::pow(1.0 - t, p);
  return static_cast<uint16_t>(std::floor(4095.0 * std::pow(r, 1.0 / 2.4)));
}

uint16_t Round16(double v, double lo, double hi) {
  return static_cast<uint16_t>(std::clamp(std::round(v), lo, hi));
}

void Build(CurveTables& t) {
  for (int v = 0; v < 1024; ++v) {
    t.lumaExpand[v] = Round16((v - 64) * 1023.0 / 876.0, 0, 1023);
    t.chromaExpand[v] = Round16((v - 64) * 1023.0 / 896.0, 0, 1023);
    t.pqToLinear[v] = Round16(16383.0 * PqEotf(v / 1023.0), 0, 16383);
    t.hlgToLinear[v] = Round16(16383.0 * HlgDisplayNits(v / 1023.0) / 10000.0, 0, 16383);
    t.gamma2020ToLinear[v] = Round16(16383.0 * std::pow(v / 1023.0, 2.4), 0, 16383);  // BT.1886, black 0
    t.hdrToLinearF[0][v] = t.pqToLinear[v];
    t.hdrToLinearF[1][v] = t.hlgToLinear[v];
    t.hdrToLinearF[2][v] = t.gamma2020ToLinear[v];
  }
  for (int c = 0; c < 4096; ++c) {
    t.log1ToLinear[c] = Round16(DecodeLog(kLog1, c), 0, kLog1.linearMax);
    t.log3ToLinear[c] = Round16(DecodeLog(kLog3, c), 0, kLog3.linearMax);
    t.zlog2ToLinear[c] = Round16(DecodeLog(kZlog2, c), 0, kZlog2.linearMax);
    t.zlog3ToLinear[c] = Round16(DecodeLog(kZlog3, c), 0, kZlog3.linearMax);
    t.pqToLinearF[c] = static_cast<float>(16383.0 * PqEotf(c / 4095.0));
  }
  t.pqToLinearF[4095] = 16383.0f;
  for (int l = 0; l < 16384; ++l) {
    // The log viewing table reads a log 1 code scaled to 14 bits.
    double x = ShapeInverse(kLog1, std::clamp((l / 4.0 - kLog1.blackCode) / (4095.0 - kLog1.blackCode), 0.0, 1.0)) *
               kLogTopStops;
    t.logView[l] = Round16(4055.0 * RenderLogScene(x), 0, 4055);
    t.linearToLog1[l] = Round16(EncodeLog(kLog1, l), kLog1.blackCode, kLog1.topCode);
    t.linearToLog3[l] = Round16(EncodeLog(kLog3, l), kLog3.blackCode, kLog3.topCode);
    t.linearTo709Display[l] = Round16(4095.0 * RenderLogScene(l / kLogWhite), 0, 4095);
    t.linearToHdrDisplay[l] = Round16(1021.0 * RenderHdrNits(l / 16383.0 * 10000.0), 0, 1021);
    t.linearToSdrDisplay[l] = Round16(1023.0 * std::pow(l / 16383.0, 1.0 / 2.4), 0, 1023);
  }
  // Key tables: the higher the key, the later the roll-off reaches white;
  // the saturation points run geometrically from 4096 (key 613) to 16383
  // (key 769).
  for (int k = 0; k < kHdrKeyCount; ++k) {
    double f = (kHdrKeys[k] - kHdrKeys[0]) / double(kHdrKeys[kHdrKeyCount - 1] - kHdrKeys[0]);
    double saturation = std::round(4096.0 * std::pow(16383.0 / 4096.0, f));
    for (int l = 0; l < 16384; ++l) t.keyTables[k][l] = RollOff(l, saturation, 2.0);
  }
  // Mode 2 and 3 work on material scaled so that its key sits at 100 cd/m^2;
  // they reach white at 2048 (1250 cd/m^2). Each mode-3 table has a
  // steeper shoulder than the last.
  for (int l = 0; l < 16384; ++l) t.mode2Table[l] = RollOff(l, 2048.0, 2.0);
  for (int k = 0; k < kMode3TableCount; ++k) {
    for (int l = 0; l < 16384; ++l) t.mode3Tables[k][l] = RollOff(l, 2048.0, 2.25 + 0.25 * k);
  }
}

CurveTables g_curves;

}  // namespace

double PqEotf(double code) {
  constexpr double m1 = 2610.0 / 16384.0;
  constexpr double m2 = 2523.0 / 4096.0 * 128.0;
  constexpr double c1 = 3424.0 / 4096.0;
  constexpr double c2 = 2413.0 / 4096.0 * 32.0;
  constexpr double c3 = 2392.0 / 4096.0 * 32.0;
  double p = std::pow(std::clamp(code, 0.0, 1.0), 1.0 / m2);
  return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

double HlgInverseOetf(double e) {
  constexpr double a = 0.17883277;
  constexpr double b = 1.0 - 4.0 * a;
  const double c = 0.5 - a * std::log(4.0 * a);
  e = std::clamp(e, 0.0, 1.0);
  if (e <= 0.5) return e * e / 3.0;
  return (std::exp((e - c) / a) + b) / 12.0;
}

double HlgDisplayNits(double e) {
  // Per component; exact for neutral colours, where Ys equals the component.
  return 1000.0 * std::pow(HlgInverseOetf(e), 1.2);
}

int HdrKeyIndex(int key) {
  for (int i = 0; i < kHdrKeyCount; ++i) {
    if (kHdrKeys[i] == key) return i;
  }
  return -1;
}

const CurveTables& GetCurveTables() {
  static std::once_flag once;
  std::call_once(once, [] { Build(g_curves); });
  return g_curves;
}

}  // namespace hlx::lut
