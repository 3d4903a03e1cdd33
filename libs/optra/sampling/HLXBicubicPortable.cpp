// Scalar bicubic samplers (one position, taps outside the image left out and
// the partial kernel divided by the weights that took part) and the group
// algorithms lane by lane in portable code.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

uint16_t LoadLE16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);  // the host is little-endian like the format
  return v;
}

uint32_t LoadLE32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool Sampleable(const ImageBuffer& b) {
  return b.data != nullptr && b.width != 0 && b.height != 0;
}

// One axis of a scalar sampler: the weights of the four taps and the first tap.
struct Axis {
  float w[4];
  int64_t first;
};

Axis AxisFromShifted(float f) {
  Axis axis;
  const double floored = std::floor(double(f));
  BicubicTapWeights(f - float(floored), axis.w);
  axis.first = int64_t(floored) - 1;
  return axis;
}

// A weighted mean of samples, truncated toward zero and clamped. The mean of
// an area of one value v comes out as v within the rounding of the double
// sums (far below 1e-9 for any sample range); the slack keeps such a mean
// from truncating to v - 1 and changes no mean that is not that close to an
// integer.
constexpr double kTruncationSlack = 1e-9;

int32_t TruncateClamped(double value, int32_t lo, int32_t hi) {
  const double t = std::trunc(value >= 0 ? value + kTruncationSlack : value - kTruncationSlack);
  if (t < lo) return lo;
  if (t > hi) return hi;
  return int32_t(t);
}

template <typename Sample>
void SampleRGB(const CPackedImage& src, double sx, double sy, uint32_t out[3]) {
  out[0] = out[1] = out[2] = 0;
  const ImageBuffer& b = src.buffer;
  if (!Sampleable(b)) return;
  // Written so that a NaN position counts as outside.
  if (!(sx >= 0 && sx <= double(b.width) && sy >= 0 && sy <= double(b.height))) return;
  const Axis ax = AxisFromShifted(float(sx - 0.5));
  const Axis ay = AxisFromShifted(float(sy - 0.5));
  const int64_t c0 = std::max<int64_t>(ax.first, 0);
  const int64_t c1 = std::min<int64_t>(ax.first + 3, int64_t(b.width) - 1);
  const int64_t r0 = std::max<int64_t>(ay.first, 0);
  const int64_t r1 = std::min<int64_t>(ay.first + 3, int64_t(b.height) - 1);
  // The weight sum is kept in double precision like the accumulators: both
  // are then exact, so an area of one colour is reproduced exactly instead of
  // coming out one step darker where a single-precision sum rounds up.
  double sum = 0.0;
  double acc[3] = {0.0, 0.0, 0.0};
  const auto* data = static_cast<const uint8_t*>(b.data);
  for (int64_t r = r0; r <= r1; ++r) {
    const uint8_t* row = data + uint64_t(r) * b.stride;
    for (int64_t c = c0; c <= c1; ++c) {
      const float w = ay.w[r - ay.first] * ax.w[c - ax.first];
      sum += double(w);
      const uint8_t* px = row + uint64_t(c) * 3 * sizeof(Sample);
      for (int k = 0; k < 3; ++k) {
        const double v = sizeof(Sample) == 1 ? px[k] : LoadLE16(px + 2 * k);
        acc[k] += v * double(w);
      }
    }
  }
  if (sum == 0.0) return;
  constexpr int32_t kMax = sizeof(Sample) == 1 ? 255 : 65535;
  for (int k = 0; k < 3; ++k) out[k] = uint32_t(TruncateClamped(acc[k] / sum, 0, kMax));
}

}  // namespace

void SampleBicubic_8bitRGB(const CPackedImage_8bitRGB& src, double sx, double sy, uint32_t* c0,
                           uint32_t* c1, uint32_t* c2) {
  uint32_t out[3];
  SampleRGB<uint8_t>(src, sx, sy, out);
  *c0 = out[0];
  *c1 = out[1];
  *c2 = out[2];
}

void SampleBicubic_8bitRGBSwap(const CPackedImage_8bitRGB& src, double sx, double sy,
                               uint32_t* c0, uint32_t* c1, uint32_t* c2) {
  uint32_t out[3];
  SampleRGB<uint8_t>(src, sx, sy, out);
  *c0 = out[2];
  *c1 = out[1];
  *c2 = out[0];
}

void SampleBicubic_16bitRGB(const CPackedImage_16bitRGB& src, double sx, double sy,
                            uint32_t* c0, uint32_t* c1, uint32_t* c2) {
  uint32_t out[3];
  SampleRGB<uint16_t>(src, sx, sy, out);
  *c0 = out[0];
  *c1 = out[1];
  *c2 = out[2];
}

namespace {

// Sample access of the three 4:2:2 layouts: the luma and the stored chroma of
// pixel x in a row.
struct YUY2Samples {
  static constexpr int32_t kChromaOffset = 128;
  static constexpr int32_t kLumaMax = 255;
  static int32_t Luma(const uint8_t* row, int64_t x) { return row[2 * x]; }
  static int32_t Chroma(const uint8_t* row, int64_t x) { return row[2 * x + 1]; }
};

struct V210Samples {
  static constexpr int32_t kChromaOffset = 512;
  static constexpr int32_t kLumaMax = 1023;
  // Word and bit position of each pixel's fields within its 16-byte group of six.
  struct Field {
    uint8_t word, shift;
  };
  static constexpr Field kLuma[6] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
  static constexpr Field kChroma[6] = {{0, 0}, {0, 20}, {1, 10}, {2, 0}, {2, 20}, {3, 10}};
  static int32_t Read(const uint8_t* row, int64_t x, const Field* table) {
    const Field f = table[x % 6];
    return int32_t((LoadLE32(row + 16 * (x / 6) + 4 * f.word) >> f.shift) & 0x3FF);
  }
  static int32_t Luma(const uint8_t* row, int64_t x) { return Read(row, x, kLuma); }
  static int32_t Chroma(const uint8_t* row, int64_t x) { return Read(row, x, kChroma); }
};

struct V216Samples {
  static constexpr int32_t kChromaOffset = 32768;
  static constexpr int32_t kLumaMax = 65535;
  static int32_t Luma(const uint8_t* row, int64_t x) { return LoadLE16(row + 4 * x + 2); }
  static int32_t Chroma(const uint8_t* row, int64_t x) { return LoadLE16(row + 4 * x); }
};

template <typename Layout>
constexpr int32_t kChromaMin = -Layout::kChromaOffset;
template <typename Layout>
constexpr int32_t kChromaMax = Layout::kChromaOffset - 1;

// YUY2 and v210: chroma filtered on its own half-resolution grid.
template <typename Layout>
void SampleOnChromaGrid(const CPackedImage& src, double sx, double sy, uint32_t parity,
                        int32_t* yOut, int32_t* cOut) {
  *yOut = 0;
  *cOut = 0;
  const ImageBuffer& b = src.buffer;
  if (!Sampleable(b)) return;
  if (!(sx >= 0 && sx <= double(b.width) && sy >= 0 && sy <= double(b.height))) return;
  const int64_t p = parity & 1;
  const float fx = float(sx) - 0.5f;
  const float fy = float(sy) - 0.5f;
  const Axis ax = AxisFromShifted(fx);
  const Axis ay = AxisFromShifted(fy);
  // Column pairs of the wanted component: its sample of pair m is column 2m + p.
  const float cx = (fx - float(p)) * 0.5f;
  const Axis ac = AxisFromShifted(cx);  // ac.first = Fc - 1
  const int64_t width = b.width;
  double sumY = 0.0, sumC = 0.0;  // double for exact flat areas, as for RGB
  double accY = 0.0, accC = 0.0;
  const auto* data = static_cast<const uint8_t*>(b.data);
  for (int r = 0; r < 4; ++r) {
    const int64_t row = ay.first + r;
    if (row < 0 || row >= int64_t(b.height)) continue;
    const uint8_t* line = data + uint64_t(row) * b.stride;
    for (int k = 0; k < 4; ++k) {
      const int64_t col = ax.first + k;
      if (col < 0 || col >= width) continue;
      const float w = ay.w[r] * ax.w[k];
      sumY += double(w);
      accY += double(Layout::Luma(line, col)) * double(w);
    }
    for (int k = 0; k < 4; ++k) {
      const int64_t col = p + 2 * (ac.first + k);
      if (col < 0 || col >= width) continue;
      const float w = ay.w[r] * ac.w[k];
      sumC += double(w);
      accC += double(Layout::Chroma(line, col) - Layout::kChromaOffset) * double(w);
    }
  }
  if (sumY != 0.0) *yOut = TruncateClamped(accY / sumY, 0, Layout::kLumaMax);
  if (sumC != 0.0)
    *cOut = TruncateClamped(accC / sumC, kChromaMin<Layout>, kChromaMax<Layout>);
}

}  // namespace

void SampleBicubic_YUY2(const CPackedImage_YUY2& src, double sx, double sy, uint32_t parity,
                        int32_t* y, int32_t* c) {
  SampleOnChromaGrid<YUY2Samples>(src, sx, sy, parity, y, c);
}

void SampleBicubic_v210(const CPackedImage_v210& src, double sx, double sy, uint32_t parity,
                        int32_t* y, int32_t* c) {
  SampleOnChromaGrid<V210Samples>(src, sx, sy, parity, y, c);
}

namespace {

// Columns [lo, hi] of a v216 row that a position may sample.
void V216SampledColumns(uint32_t width, double sx, bool fullWidth, int64_t* lo, int64_t* hi) {
  const int64_t half = width / 2;
  if (fullWidth) {
    *lo = 0;
    *hi = int64_t(width) - 1;
  } else if (sx < double(half)) {
    *lo = 0;
    *hi = half - 1;
  } else {
    *lo = half;
    *hi = int64_t(width) - 1;
  }
}

// The wanted component's chroma at column c of a v216 row, rebuilt from the
// neighbours inside [lo, hi] when c holds the other component.
int32_t V216ChromaAt(const uint8_t* row, int64_t c, int64_t p, int64_t lo, int64_t hi) {
  if ((c & 1) == p) return V216Samples::Chroma(row, c) - V216Samples::kChromaOffset;
  const bool hasLeft = c - 1 >= lo;
  const bool hasRight = c + 1 <= hi;
  const int64_t left = hasLeft ? c - 1 : (hasRight ? c + 1 : c);
  const int64_t right = hasRight ? c + 1 : left;
  const int32_t a = V216Samples::Chroma(row, left) - V216Samples::kChromaOffset;
  const int32_t b = V216Samples::Chroma(row, right) - V216Samples::kChromaOffset;
  return (a + b) >> 1;
}

}  // namespace

void SampleBicubic_v216(const CPackedImage_v216& src, double sx, double sy, uint32_t parity,
                        bool fullWidth, int32_t* yOut, int32_t* cOut) {
  *yOut = 0;
  *cOut = 0;
  const ImageBuffer& b = src.buffer;
  if (!Sampleable(b)) return;
  int64_t lo, hi;
  V216SampledColumns(b.width, sx, fullWidth, &lo, &hi);
  if (!(sx >= double(lo) && sx <= double(hi) && sy >= 0 && sy <= double(b.height))) return;
  const int64_t p = parity & 1;
  const Axis ax = AxisFromShifted(float(sx) - 0.5f);
  const Axis ay = AxisFromShifted(float(sy) - 0.5f);
  double sumY = 0.0, sumC = 0.0;  // double for exact flat areas, as for RGB
  double accY = 0.0, accC = 0.0;
  const auto* data = static_cast<const uint8_t*>(b.data);
  for (int r = 0; r < 4; ++r) {
    const int64_t row = ay.first + r;
    if (row < 0 || row >= int64_t(b.height)) continue;
    const uint8_t* line = data + uint64_t(row) * b.stride;
    for (int k = 0; k < 4; ++k) {
      const int64_t col = ax.first + k;
      if (col < lo || col > hi) continue;
      const float w = ay.w[r] * ax.w[k];
      sumY += double(w);
      accY += double(V216Samples::Luma(line, col)) * double(w);
      sumC += double(w);
      accC += double(V216ChromaAt(line, col, p, lo, hi)) * double(w);
    }
  }
  if (sumY != 0.0) *yOut = TruncateClamped(accY / sumY, 0, V216Samples::kLumaMax);
  if (sumC != 0.0)
    *cOut = TruncateClamped(accC / sumC, kChromaMin<V216Samples>,
                            kChromaMax<V216Samples>);
}

// ---------------------------------------------------------------------------
// Group algorithms, one lane at a time. Every step is the single-precision
// operation the vector samplers perform, in the same order.

namespace {

// x > lo ? x : lo, then x < hi ? x : hi: the order of the vector max and min,
// so a NaN position ends at lo.
float ClampLikeVector(float x, float lo, float hi) {
  x = x > lo ? x : lo;
  return x < hi ? x : hi;
}

int64_t ClampIndex(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// One axis of a group sampler. The shifted coordinate is first held within
// three pixels of the image: every tap beyond that repeats the border anyway,
// and the integer conversion stays in range for any position.
struct GroupAxis {
  float shifted;
  float w[4];
  int64_t first;
};

GroupAxis GroupAxisFor(float s, uint32_t size) {
  GroupAxis axis;
  axis.shifted = ClampLikeVector(s - 0.5f, -3.0f, float(size) + 3.0f);
  const float floored = std::floor(axis.shifted);
  BicubicTapWeights(axis.shifted - floored, axis.w);
  axis.first = int64_t(floored) - 1;
  return axis;
}

float ClampResult(float v, float lo, float hi) { return ClampLikeVector(v, lo, hi); }

template <typename Sample>
void GroupRGBLane(const ImageBuffer& b, float sx, float sy, float out[3]) {
  const GroupAxis ax = GroupAxisFor(sx, b.width);
  const GroupAxis ay = GroupAxisFor(sy, b.height);
  uint64_t cols[4];
  for (int k = 0; k < 4; ++k)
    cols[k] = uint64_t(ClampIndex(ax.first + k, 0, int64_t(b.width) - 1)) * 3 * sizeof(Sample);
  float sum = 0.0f;
  float acc[3] = {0.0f, 0.0f, 0.0f};
  const auto* data = static_cast<const uint8_t*>(b.data);
  for (int r = 0; r < 4; ++r) {
    const uint8_t* row =
        data + uint64_t(ClampIndex(ay.first + r, 0, int64_t(b.height) - 1)) * b.stride;
    for (int k = 0; k < 4; ++k) {
      const float w = ay.w[r] * ax.w[k];
      sum += w;
      const uint8_t* px = row + cols[k];
      for (int ch = 0; ch < 3; ++ch) {
        const float v = float(sizeof(Sample) == 1 ? px[ch] : LoadLE16(px + 2 * ch));
        acc[ch] = acc[ch] + v * w;
      }
    }
  }
  constexpr float kMax = sizeof(Sample) == 1 ? 255.0f : 65535.0f;
  for (int ch = 0; ch < 3; ++ch) out[ch] = ClampResult(acc[ch] / sum, 0.0f, kMax);
}

template <typename Sample>
void GroupRGB(const ImageBuffer& b, int lanes, const float* sx, const float* sy, float* c0,
              float* c1, float* c2) {
  for (int j = 0; j < lanes; ++j) {
    float out[3] = {0.0f, 0.0f, 0.0f};
    if (Sampleable(b)) GroupRGBLane<Sample>(b, sx[j], sy[j], out);
    c0[j] = out[0];
    c1[j] = out[1];
    c2[j] = out[2];
  }
}

}  // namespace

void SampleBicubicGroupPortable_8bitRGB(const CPackedImage_8bitRGB& src, int lanes,
                                        const float* sx, const float* sy, float* c0, float* c1,
                                        float* c2) {
  GroupRGB<uint8_t>(src.buffer, lanes, sx, sy, c0, c1, c2);
}

void SampleBicubicGroupPortable_16bitRGB(const CPackedImage_16bitRGB& src, int lanes,
                                         const float* sx, const float* sy, float* c0, float* c1,
                                         float* c2) {
  GroupRGB<uint16_t>(src.buffer, lanes, sx, sy, c0, c1, c2);
}

void SampleBicubicGroupPortable_YUY2(const CPackedImage_YUY2& src, int lanes, const float* sx,
                                     const float* sy, float* yOut, float* cOut) {
  const ImageBuffer& b = src.buffer;
  const auto* data = static_cast<const uint8_t*>(b.data);
  const int64_t width = b.width;
  for (int j = 0; j < lanes; ++j) {
    yOut[j] = 0.0f;
    cOut[j] = 0.0f;
    if (!Sampleable(b)) continue;
    const int64_t p = j & 1;
    const GroupAxis ax = GroupAxisFor(sx[j], b.width);
    const GroupAxis ay = GroupAxisFor(sy[j], b.height);
    const float cx = (ax.shifted - float(p)) * 0.5f;
    const float fc = std::floor(cx);
    float wc[4];
    BicubicTapWeights(cx - fc, wc);
    // The columns of the row that hold the wanted component run from p to
    // lastOwn; a one-pixel row has no Cr and lets its Cb stand in.
    const int64_t lastOwn = std::max<int64_t>(p + ((width - 1 - p) & ~int64_t(1)), 0);
    int64_t lumaCols[4], chromaCols[4];
    for (int k = 0; k < 4; ++k) {
      lumaCols[k] = ClampIndex(ax.first + k, 0, width - 1);
      const int64_t q = p + 2 * (int64_t(fc) - 1 + k);
      chromaCols[k] = std::max<int64_t>(std::min(std::max(q, p), lastOwn), 0);
    }
    float sumY = 0.0f, sumC = 0.0f, accY = 0.0f, accC = 0.0f;
    for (int r = 0; r < 4; ++r) {
      const uint8_t* row =
          data + uint64_t(ClampIndex(ay.first + r, 0, int64_t(b.height) - 1)) * b.stride;
      for (int k = 0; k < 4; ++k) {
        const float w = ay.w[r] * ax.w[k];
        sumY += w;
        accY = accY + float(YUY2Samples::Luma(row, lumaCols[k])) * w;
        const float wcw = ay.w[r] * wc[k];
        sumC += wcw;
        accC = accC + float(YUY2Samples::Chroma(row, chromaCols[k]) - 128) * wcw;
      }
    }
    yOut[j] = ClampResult(accY / sumY, 0.0f, 255.0f);
    cOut[j] = ClampResult(accC / sumC, -128.0f, 127.0f);
  }
}

void SampleBicubicGroupPortable_v216(const CPackedImage_v216& src, int lanes, const float* sx,
                                     const float* sy, const uint32_t* parity, bool fullWidth,
                                     float* yOut, float* cOut) {
  const ImageBuffer& b = src.buffer;
  const auto* data = static_cast<const uint8_t*>(b.data);
  const uint32_t half = b.width / 2;
  for (int j = 0; j < lanes; ++j) {
    yOut[j] = 0.0f;
    cOut[j] = 0.0f;
    if (!Sampleable(b)) continue;
    const int64_t p = parity[j] & 1;
    int64_t lo = 0, hi = int64_t(b.width) - 1;
    if (!fullWidth) {
      if (sx[j] < float(half)) hi = int64_t(half) - 1;
      else lo = half;
    }
    if (hi < lo) hi = lo;  // a one-pixel image has no left half
    const GroupAxis ax = GroupAxisFor(sx[j], b.width);
    const GroupAxis ay = GroupAxisFor(sy[j], b.height);
    int64_t cols[4];
    for (int k = 0; k < 4; ++k) cols[k] = ClampIndex(ax.first + k, lo, hi);
    float sumY = 0.0f, sumC = 0.0f, accY = 0.0f, accC = 0.0f;
    for (int r = 0; r < 4; ++r) {
      const uint8_t* row =
          data + uint64_t(ClampIndex(ay.first + r, 0, int64_t(b.height) - 1)) * b.stride;
      for (int k = 0; k < 4; ++k) {
        const float w = ay.w[r] * ax.w[k];
        sumY += w;
        accY = accY + float(V216Samples::Luma(row, cols[k])) * w;
        sumC += w;
        accC = accC + float(V216ChromaAt(row, cols[k], p, lo, hi)) * w;
      }
    }
    yOut[j] = ClampResult(accY / sumY, 0.0f, 65535.0f);
    cOut[j] = ClampResult(accC / sumC, -32768.0f, 32767.0f);
  }
}
