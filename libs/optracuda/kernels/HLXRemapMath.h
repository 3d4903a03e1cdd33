#pragma once
// The per-pixel arithmetic of the bicubic remap kernels, written once for
// both compilers: nvcc builds the device kernels from it, g++ the host forms
// that the host device runs and the tests call. A kernel is its index
// arithmetic, a guard and one call into this header.
//
// Coordinates and weights are single precision, the RGB and YCbCr channel
// sums double precision, the packed 4:2:2 sums single precision.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#ifdef __CUDACC__
#define HLX_HD __host__ __device__ __forceinline__
#else
#define HLX_HD inline
#endif

namespace hlx::remap {

// The arguments every kernel receives. Width and height are the map's (the
// output before placement); strides are in bytes.
struct Args {
  const void* input = nullptr;
  const double* map = nullptr;  // full map: width x height entries; mini map: two grids
  unsigned miniWidth = 0, miniHeight = 0, step = 0;  // mini maps only
  void* output = nullptr;
  int inWidth = 0, inHeight = 0, inStride = 0;
  int width = 0, height = 0, outStride = 0;
  int matrix = 1;  // 2 selects BT.2020, anything else BT.709
  bool inFullRange = true;
  bool outFullRange = false;
};

enum Input : int { kInRGB24 = 0, kInRGB48 = 1, kInYUY2 = 2, kInV216 = 4 };
enum Output : int { kOutRGB = 0, kOutBGR = 1, kOut444 = 2 };
enum Placement : int { kPlain = 0, kTopBottom = 1, kTopBottomHalf = 2, kPano2D = 3 };

struct Entry {
  double x, y, gain;
};

HLX_HD bool IsNaN(double v) { return v != v; }
HLX_HD int MinInt(int a, int b) { return a < b ? a : b; }
HLX_HD int MaxInt(int a, int b) { return a > b ? a : b; }

// Cubic convolution kernel with a = -1, for 0 <= d <= 2.
HLX_HD float CubicWeight(float d) {
  if (d <= 1.0f) return d * d * d - 2.0f * d * d + 1.0f;
  if (d <= 2.0f) return -d * d * d + 5.0f * d * d - 8.0f * d + 4.0f;
  return 0.0f;
}

// The 4 x 4 window around a source point, cut to the image: positions
// outside are left out, not repeated.
struct Window {
  int ix, iy;      // floor of the point minus half a pixel
  int c0, c1;      // kept columns, inclusive
  int r0, r1;      // kept rows, inclusive
  float wx[4], wy[4];
};

HLX_HD void MakeWindow(double x, double y, int width, int height, Window& w) {
  const float fx = static_cast<float>(x) - 0.5f;
  const float fy = static_cast<float>(y) - 0.5f;
  const float flx = floorf(fx), fly = floorf(fy);
  w.ix = static_cast<int>(flx);
  w.iy = static_cast<int>(fly);
  const float tx = fx - flx, ty = fy - fly;
  w.wx[0] = CubicWeight(1.0f + tx);
  w.wx[1] = CubicWeight(tx);
  w.wx[2] = CubicWeight(1.0f - tx);
  w.wx[3] = CubicWeight(2.0f - tx);
  w.wy[0] = CubicWeight(1.0f + ty);
  w.wy[1] = CubicWeight(ty);
  w.wy[2] = CubicWeight(1.0f - ty);
  w.wy[3] = CubicWeight(2.0f - ty);
  w.c0 = MaxInt(w.ix - 1, 0);
  w.c1 = MinInt(w.ix + 2, width - 1);
  w.r0 = MaxInt(w.iy - 1, 0);
  w.r1 = MinInt(w.iy + 2, height - 1);
}

// Weighted mean of C channels over the kept window, renormalised by the
// kept weights. fetch(column, row, channel) gives a sample; Acc is the sum
// type. An empty window gives 0.
template <int C, typename Acc, typename Fetch>
HLX_HD void Interpolate(const Window& w, const Fetch& fetch, Acc out[C]) {
  float wsum = 0.0f;
  Acc sum[C];
  for (int ch = 0; ch < C; ++ch) sum[ch] = Acc(0);
  for (int r = w.r0; r <= w.r1; ++r) {
    const float wy = w.wy[r - w.iy + 1];
    for (int c = w.c0; c <= w.c1; ++c) {
      const float wt = w.wx[c - w.ix + 1] * wy;
      wsum += wt;
      for (int ch = 0; ch < C; ++ch) sum[ch] += static_cast<Acc>(wt) * static_cast<Acc>(fetch(c, r, ch));
    }
  }
  for (int ch = 0; ch < C; ++ch) out[ch] = wsum != 0.0f ? sum[ch] / static_cast<Acc>(wsum) : Acc(0);
}

// Clamp to [0, max] and truncate toward zero; NaN gives 0.
template <typename V>
HLX_HD int ClampTrunc(V v, int max) {
  if (!(v > V(0))) return 0;
  if (v >= V(max)) return max;
  return static_cast<int>(v);
}

// ---- Map entries -------------------------------------------------------

HLX_HD Entry FullEntry(const Args& a, int x, int y) {
  const double* e = a.map + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) + x);
  return Entry{e[0], e[1], e[2]};
}

// Bilinear between the four grid nodes around the pixel, in its half's
// grid (the left half x < width / 2 uses the first grid). A pixel beyond
// the grid is outside; the far node is taken from inside the grid, where
// its share is zero whenever the grid is as large as it must be.
HLX_HD Entry MiniEntry(const Args& a, int x, int y) {
  const int half = a.width / 2;
  const bool right = x >= half;
  const int xl = right ? x - half : x;
  const double gx = static_cast<double>(xl) / static_cast<double>(a.step);
  const double gy = static_cast<double>(y) / static_cast<double>(a.step);
  const unsigned i = static_cast<unsigned>(gx);
  const unsigned j = static_cast<unsigned>(gy);
  if (i >= a.miniWidth || j >= a.miniHeight) return Entry{-1.0, -1.0, 0.0};
  const double fx = gx - i, fy = gy - j;
  const unsigned i1 = i + 1 < a.miniWidth ? i + 1 : i;
  const unsigned j1 = j + 1 < a.miniHeight ? j + 1 : j;
  const std::size_t base = right ? static_cast<std::size_t>(a.miniWidth) * a.miniHeight : 0;
  const double* n00 = a.map + 3 * (base + static_cast<std::size_t>(j) * a.miniWidth + i);
  const double* n10 = a.map + 3 * (base + static_cast<std::size_t>(j) * a.miniWidth + i1);
  const double* n01 = a.map + 3 * (base + static_cast<std::size_t>(j1) * a.miniWidth + i);
  const double* n11 = a.map + 3 * (base + static_cast<std::size_t>(j1) * a.miniWidth + i1);
  const double s00 = (1 - fx) * (1 - fy), s10 = fx * (1 - fy), s01 = (1 - fx) * fy, s11 = fx * fy;
  Entry e;
  e.x = s00 * n00[0] + s10 * n10[0] + s01 * n01[0] + s11 * n11[0];
  e.y = s00 * n00[1] + s10 * n10[1] + s01 * n01[1] + s11 * n11[1];
  e.gain = s00 * n00[2] + s10 * n10[2] + s01 * n01[2] + s11 * n11[2];
  return e;
}

template <bool Mini>
HLX_HD Entry MapEntry(const Args& a, int x, int y) {
  if constexpr (Mini) return MiniEntry(a, x, y);
  else return FullEntry(a, x, y);
}

// A source point counts when it lies in [0, width] x [0, height] and its
// gain is positive. (A NaN fails the range test as well; the explicit test
// is kept where the kernels make it.)
HLX_HD bool ValidEntry(const Entry& e, int inWidth, int inHeight, bool nanTest) {
  if (nanTest && (IsNaN(e.x) || IsNaN(e.y))) return false;
  return e.x >= 0.0 && e.x <= static_cast<double>(inWidth) && e.y >= 0.0 && e.y <= static_cast<double>(inHeight) &&
         e.gain > 0.0;
}

// ---- Placement ---------------------------------------------------------

// Rows and columns of the whole output frame (of one plane).
template <int P>
HLX_HD int FrameRows(int height) {
  return P == kTopBottom ? 2 * height : height;
}
template <int P>
HLX_HD int FrameColumns(int width) {
  return P == kPano2D ? 2 * width : width;
}

// Where map pixel (x, y) lands. False when the pixel is not used (odd rows
// at half height) or would land outside the frame.
template <int P>
HLX_HD bool Place(int x, int y, int width, int height, int& ox, int& oy) {
  const int half = width / 2, quarter = width / 4;
  if constexpr (P == kPlain) {
    ox = x;
    oy = y;
  } else if constexpr (P == kTopBottom) {
    ox = x < half ? x + quarter : x - quarter;
    oy = x < half ? y : y + height;
  } else if constexpr (P == kTopBottomHalf) {
    if (y & 1) return false;
    ox = x < half ? x + quarter : x - quarter;
    oy = x < half ? y / 2 : height / 2 + y / 2;
    // With an odd height the top half's last row would meet the bottom
    // half's first one; the bottom half keeps it.
    if (x < half && oy >= height / 2) return false;
  } else {
    ox = x + half;
    oy = y;
  }
  return ox >= 0 && oy >= 0 && ox < FrameColumns<P>(width) && oy < FrameRows<P>(height);
}

// ---- Sample fetches ----------------------------------------------------

template <typename T>
HLX_HD const T* Row(const void* base, int stride, int row) {
  return reinterpret_cast<const T*>(static_cast<const std::uint8_t*>(base) +
                                    static_cast<std::ptrdiff_t>(row) * stride);
}

template <typename T>
struct FetchRGB {
  const void* base;
  int stride;
  HLX_HD double operator()(int c, int r, int ch) const { return Row<T>(base, stride, r)[3 * c + ch]; }
};

// Packed 4:2:2: YUY2 holds Y0 U Y1 V bytes, V216 U Y0 V Y1 words.
template <typename T, bool YFirst>
struct FetchLuma {
  const void* base;
  int stride;
  HLX_HD float operator()(int c, int r, int) const {
    return static_cast<float>(Row<T>(base, stride, r)[2 * c + (YFirst ? 0 : 1)]);
  }
};
template <typename T, bool YFirst>
struct FetchChroma {  // channel 0 U, 1 V, taken about the centre
  const void* base;
  int stride;
  float centre;
  HLX_HD float operator()(int c, int r, int ch) const {
    const int slot = YFirst ? 1 + 2 * ch : 2 * ch;
    return static_cast<float>(Row<T>(base, stride, r)[4 * c + slot]) - centre;
  }
};

// ---- Colour ------------------------------------------------------------

struct YCbCr {
  float y, cb, cr;
};

// Channel values (before gain) of an RGB24 (max 255) or RGB48 (max 65535)
// input to normalised Y, Cb, Cr: clamped, truncated, range-normalised,
// scaled by the gain, then the matrix.
HLX_HD YCbCr ToYCbCr(const double rgb[3], double gain, int inMax, bool inFullRange, int matrix) {
  float n[3];
  for (int ch = 0; ch < 3; ++ch) {
    const float v = static_cast<float>(ClampTrunc(rgb[ch], inMax));
    if (inMax == 255) n[ch] = inFullRange ? v / 255.0f : (v - 16.0f) / 219.0f;
    else n[ch] = inFullRange ? v / 65535.0f : (v - 4096.0f) / 56064.0f;
    n[ch] *= static_cast<float>(gain);
  }
  const bool bt2020 = matrix == 2;
  const float kr = bt2020 ? 0.2627f : 0.2126f;
  const float kg = bt2020 ? 0.678f : 0.7152f;
  const float kb = bt2020 ? 0.0593f : 0.0722f;
  const float db = bt2020 ? 0.9407f : 0.9278f;  // 1 - Kb
  const float dr = bt2020 ? 0.7373f : 0.7874f;  // 1 - Kr
  YCbCr out;
  out.y = kr * n[0] + kg * n[1] + kb * n[2];
  out.cb = 0.5f * (n[2] - out.y) / db;
  out.cr = 0.5f * (n[0] - out.y) / dr;
  return out;
}

// Quantisation: value x scale + offset, + 0.5, truncated, clamped.
HLX_HD int Quantise(float v, float scale, float offset, int max) {
  return ClampTrunc(v * scale + offset + 0.5f, max);
}
HLX_HD int Luma10(float y, bool full) { return full ? Quantise(y, 1023.0f, 0.0f, 1023) : Quantise(y, 876.0f, 64.0f, 1023); }
HLX_HD int Chroma10(float c, bool full) {
  return full ? Quantise(c, 1022.0f, 512.0f, 1023) : Quantise(c, 896.0f, 512.0f, 1023);
}
HLX_HD int Luma8(float y, bool full) { return full ? Quantise(y, 255.0f, 0.0f, 255) : Quantise(y, 219.0f, 16.0f, 255); }
HLX_HD int Chroma8(float c, bool full) {
  return full ? Quantise(c, 254.0f, 128.0f, 255) : Quantise(c, 224.0f, 128.0f, 255);
}

// ---- Threads -----------------------------------------------------------

// One output pixel of an RGB (RGB24, RGB48, BGR24) or YCbCr 4:4:4 10-bit
// kernel; thread (tx, ty) is map pixel (tx, ty).
template <int In, int Out, int P, bool Mini, bool NanTest>
HLX_HD void RemapPixel(const Args& a, unsigned tx, unsigned ty) {
  if (tx >= static_cast<unsigned>(a.width) || ty >= static_cast<unsigned>(a.height)) return;
  const int x = static_cast<int>(tx), y = static_cast<int>(ty);
  int ox, oy;
  if (!Place<P>(x, y, a.width, a.height, ox, oy)) return;
  const Entry e = MapEntry<Mini>(a, x, y);
  const bool valid = ValidEntry(e, a.inWidth, a.inHeight, NanTest);
  double rgb[3] = {0.0, 0.0, 0.0};
  if (valid) {
    Window w;
    MakeWindow(e.x, e.y, a.inWidth, a.inHeight, w);
    if constexpr (In == kInRGB48) Interpolate<3, double>(w, FetchRGB<std::uint16_t>{a.input, a.inStride}, rgb);
    else Interpolate<3, double>(w, FetchRGB<std::uint8_t>{a.input, a.inStride}, rgb);
  }
  auto* out = static_cast<std::uint8_t*>(a.output);
  const std::ptrdiff_t rowOffset = static_cast<std::ptrdiff_t>(oy) * a.outStride;
  if constexpr (Out == kOut444) {
    const std::ptrdiff_t plane = static_cast<std::ptrdiff_t>(FrameRows<P>(a.height)) * a.outStride;
    int yq = a.outFullRange ? 0 : 64, cbq = 512, crq = 512;
    if (valid) {
      const YCbCr c = ToYCbCr(rgb, e.gain, In == kInRGB48 ? 65535 : 255, a.inFullRange, a.matrix);
      yq = Luma10(c.y, a.outFullRange);
      cbq = Chroma10(c.cb, a.outFullRange);
      crq = Chroma10(c.cr, a.outFullRange);
    }
    auto* p = reinterpret_cast<std::uint16_t*>(out + rowOffset) + ox;
    p[0] = static_cast<std::uint16_t>(yq << 6);
    *reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(p) + plane) = static_cast<std::uint16_t>(cbq << 6);
    *reinterpret_cast<std::uint16_t*>(reinterpret_cast<std::uint8_t*>(p) + 2 * plane) =
        static_cast<std::uint16_t>(crq << 6);
  } else {
    constexpr int kMax = In == kInRGB48 ? 65535 : 255;
    int v[3] = {0, 0, 0};
    if (valid)
      for (int ch = 0; ch < 3; ++ch) v[ch] = ClampTrunc(rgb[ch] * e.gain, kMax);
    if constexpr (In == kInRGB48) {
      auto* p = reinterpret_cast<std::uint16_t*>(out + rowOffset) + 3 * ox;
      for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint16_t>(v[ch]);
    } else {
      std::uint8_t* p = out + rowOffset + 3 * ox;
      for (int ch = 0; ch < 3; ++ch) p[Out == kOutBGR ? 2 - ch : ch] = static_cast<std::uint8_t>(v[ch]);
    }
  }
}

// One 2 x 2 block of an NV12 output; thread (bx, by) covers map columns
// 2bx, 2bx + 1 and rows 2by, 2by + 1 (at half height 4by and 4by + 2).
// Luma for all four pixels, chroma from the two left ones only.
template <int P, bool Mini>
HLX_HD void RemapNV12Block(const Args& a, unsigned bx, unsigned by) {
  const int x0 = 2 * static_cast<int>(bx);
  const int rows[2] = {P == kTopBottomHalf ? 4 * static_cast<int>(by) : 2 * static_cast<int>(by),
                       P == kTopBottomHalf ? 4 * static_cast<int>(by) + 2 : 2 * static_cast<int>(by) + 1};
  if (bx >= 0x40000000u || by >= 0x20000000u || x0 >= a.width || rows[0] >= a.height) return;
  auto* out = static_cast<std::uint8_t*>(a.output);
  const int frameRows = FrameRows<P>(a.height);
  float cb = 0.0f, cr = 0.0f;
  int chromaX = -1, chromaY = -1, lefts = 0;
  for (int k = 0; k < 2; ++k) {
    for (int d = 0; d < 2; ++d) {
      const int x = x0 + d, y = rows[k];
      if (x >= a.width || y >= a.height) continue;
      int ox, oy;
      if (!Place<P>(x, y, a.width, a.height, ox, oy)) continue;
      const Entry e = MapEntry<Mini>(a, x, y);
      int yq = a.outFullRange ? 0 : 16;
      YCbCr c{0.0f, 0.0f, 0.0f};
      if (ValidEntry(e, a.inWidth, a.inHeight, !Mini)) {
        Window w;
        MakeWindow(e.x, e.y, a.inWidth, a.inHeight, w);
        double rgb[3];
        Interpolate<3, double>(w, FetchRGB<std::uint8_t>{a.input, a.inStride}, rgb);
        c = ToYCbCr(rgb, e.gain, 255, a.inFullRange, a.matrix);
        yq = Luma8(c.y, a.outFullRange);
      }
      out[static_cast<std::ptrdiff_t>(oy) * a.outStride + ox] = static_cast<std::uint8_t>(yq);
      if (d == 0) {
        cb += c.cb;
        cr += c.cr;
        ++lefts;
        if (k == 0 || chromaX < 0) {
          chromaX = ox;
          chromaY = oy;
        }
      }
    }
  }
  if (lefts == 0) return;
  const int cy = chromaY / 2, cx = chromaX / 2 * 2;
  if (cy >= frameRows / 2 || cx + 1 >= a.outStride) return;
  std::uint8_t* c = out + static_cast<std::ptrdiff_t>(frameRows) * a.outStride +
                    static_cast<std::ptrdiff_t>(cy) * a.outStride + cx;
  c[0] = static_cast<std::uint8_t>(Chroma8(cb / static_cast<float>(lefts), a.outFullRange));
  c[1] = static_cast<std::uint8_t>(Chroma8(cr / static_cast<float>(lefts), a.outFullRange));
}

// One output pixel pair of a packed 4:2:2 kernel (YUY2 or V216): thread
// (i, y) writes map pixels 2i and 2i + 1 of row y, always in plain placement
// and from a full map.
template <int In>
HLX_HD void RemapPackedPair(const Args& a, unsigned tx, unsigned ty) {
  using T = typename std::conditional<In == kInV216, std::uint16_t, std::uint8_t>::type;
  constexpr bool kYFirst = In == kInYUY2;
  constexpr int kMax = In == kInV216 ? 65535 : 255;
  constexpr float kCentre = In == kInV216 ? 32768.0f : 128.0f;
  if (tx >= static_cast<unsigned>(a.width / 2) || ty >= static_cast<unsigned>(a.height)) return;
  const int x0 = 2 * static_cast<int>(tx), y = static_cast<int>(ty);
  const Entry e0 = FullEntry(a, x0, y), e1 = FullEntry(a, x0 + 1, y);
  const double cxPos = e0.x / 2.0;
  const int chromaWidth = a.inWidth / 2;
  const bool valid = !IsNaN(e0.x) && !IsNaN(e1.x) && !IsNaN(cxPos) && !IsNaN(e0.y) && e0.x >= 0.0 &&
                     e0.x <= a.inWidth && e1.x >= 0.0 && e1.x <= a.inWidth && cxPos >= 0.0 &&
                     cxPos <= chromaWidth && e0.y >= 0.0 && e0.y <= a.inHeight;
  int y0 = 0, y1 = 0, u = static_cast<int>(kCentre), v = static_cast<int>(kCentre);
  if (valid) {
    Window w;
    float l[1], c[2];
    MakeWindow(e0.x, e0.y, a.inWidth, a.inHeight, w);
    Interpolate<1, float>(w, FetchLuma<T, kYFirst>{a.input, a.inStride}, l);
    y0 = ClampTrunc(l[0] * static_cast<float>(e0.gain), kMax);
    MakeWindow(e1.x, e0.y, a.inWidth, a.inHeight, w);
    Interpolate<1, float>(w, FetchLuma<T, kYFirst>{a.input, a.inStride}, l);
    y1 = ClampTrunc(l[0] * static_cast<float>(e1.gain), kMax);
    MakeWindow(cxPos, e0.y, chromaWidth, a.inHeight, w);
    Interpolate<2, float>(w, FetchChroma<T, kYFirst>{a.input, a.inStride, kCentre}, c);
    u = y0 == 0 ? static_cast<int>(kCentre) : ClampTrunc(c[0] + kCentre, kMax);
    v = y1 == 0 ? static_cast<int>(kCentre) : ClampTrunc(c[1] + kCentre, kMax);
  }
  T* p = reinterpret_cast<T*>(static_cast<std::uint8_t*>(a.output) + static_cast<std::ptrdiff_t>(y) * a.outStride) +
         2 * x0;
  if constexpr (kYFirst) {
    p[0] = static_cast<T>(y0); p[1] = static_cast<T>(u); p[2] = static_cast<T>(y1); p[3] = static_cast<T>(v);
  } else {
    p[0] = static_cast<T>(u); p[1] = static_cast<T>(y0); p[2] = static_cast<T>(v); p[3] = static_cast<T>(y1);
  }
}

}  // namespace hlx::remap
