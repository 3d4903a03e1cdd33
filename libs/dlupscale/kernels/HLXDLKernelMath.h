#pragma once
// The per-thread math of the upscaler's ten kernels, shared by the CUDA
// kernels and their host forms: each function computes one output element
// for the thread at (x, y) and does nothing outside the image. Images are
// planar: sample (plane p, x, y) of a w x h array is at x + (y + p * h) * w.
#include <cstdint>
#include <cstring>
#include <math.h>

#if defined(__CUDACC__)
#define HLX_HD __host__ __device__ inline
#else
#define HLX_HD inline
#endif

namespace hlxdl {

HLX_HD std::uint32_t FloatBits(float f) {
#if defined(__CUDA_ARCH__)
  return __float_as_uint(f);
#else
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
#endif
}

HLX_HD float BitsFloat(std::uint32_t u) {
#if defined(__CUDA_ARCH__)
  return __uint_as_float(u);
#else
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
#endif
}

// IEEE binary16 from a float, rounded to nearest, ties to even.
HLX_HD std::uint16_t FloatToHalf(float value) {
  std::uint32_t x = FloatBits(value);
  const std::uint32_t sign = (x >> 16) & 0x8000u;
  x &= 0x7FFFFFFFu;
  if (x >= 0x7F800000u) return std::uint16_t(sign | (x > 0x7F800000u ? 0x7E00u : 0x7C00u));
  if (x >= 0x47800000u) return std::uint16_t(sign | 0x7C00u);  // 65536 and up overflow
  if (x < 0x38800000u) {                                        // below 2^-14: subnormal or zero
    if (x < 0x33000000u) return std::uint16_t(sign);            // at most 2^-25: rounds to zero
    const std::uint32_t exponent = x >> 23;
    const std::uint32_t mantissa = (x & 0x7FFFFFu) | 0x800000u;
    const std::uint32_t shift = 126u - exponent;  // 14..24
    std::uint32_t h = mantissa >> shift;
    const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
    const std::uint32_t halfway = 1u << (shift - 1u);
    if (rest > halfway || (rest == halfway && (h & 1u))) ++h;
    return std::uint16_t(sign | h);
  }
  std::uint32_t h = (x - 0x38000000u) >> 13;  // exponent rebiased from 127 to 15
  const std::uint32_t rest = x & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (h & 1u))) ++h;  // may carry into infinity
  return std::uint16_t(sign | h);
}

HLX_HD float HalfToFloat(std::uint16_t half) {
  const std::uint32_t sign = std::uint32_t(half & 0x8000u) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1Fu;
  std::uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0x1F) return BitsFloat(sign | 0x7F800000u | (mantissa << 13));
  if (exponent != 0) return BitsFloat(sign | ((exponent + 112u) << 23) | (mantissa << 13));
  if (mantissa == 0) return BitsFloat(sign);
  std::uint32_t e = 113;  // normalise the subnormal
  while ((mantissa & 0x400u) == 0) {
    mantissa <<= 1;
    --e;
  }
  return BitsFloat(sign | (e << 23) | ((mantissa & 0x3FFu) << 13));
}

HLX_HD float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
HLX_HD int ClampIndex(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }
HLX_HD float Absolute(float v) { return v < 0.0f ? -v : v; }

// The three-way map of the highlight, contrast and amplitude stages.
HLX_HD float ThreeWayMap(float v, float low, float high, float lowLevel, float highLevel) {
  if (v <= low) return lowLevel;
  if (v >= high) return highLevel;
  return lowLevel + (highLevel - lowLevel) / (high - low) * (v - low);
}

// Video range of luma: 16..235 of 255 at 8 bits, 16x256..235x256 of 65535 otherwise.
HLX_HD float ExpandFromVideo(float y, int bitDepth) {
  return bitDepth == 8 ? (y - 0.0627451f) / 0.85882354f : (y - 0.06250095f) / 0.8554818f;
}
HLX_HD float CompressToVideo(float t, int bitDepth) {
  return bitDepth == 8 ? t * 0.85882354f + 0.0627451f : t * 0.8554818f + 0.06250095f;
}

struct BicubicX2Args {
  const std::uint16_t* input;  // 3 planes R, G, B, inW x inH
  int inW, inH, bitDepth;
  float* luma;                 // w x h
  float* chroma;               // 2 planes Cb, Cr, w x h
  std::uint16_t* modelInput;   // w x h half floats
  int w, h, bt2020;
  bool fullRange;
};

// Cubic convolution (a = -0.75) at the two phases of a two-fold enlargement.
HLX_HD float BicubicTap(int parity, int i) {
  const float even[4] = {-0.03515625f, 0.26171875f, 0.87890625f, -0.10546875f};
  return parity == 0 ? even[i] : even[3 - i];
}

// The luma, chroma and model input of output pixel (X, Y) from its
// interpolated R, G and B code values.
HLX_HD void bicubic_x2_store(const BicubicX2Args& a, int X, int Y, float R, float G, float B) {
  float y, cb, cr;
  if (a.bt2020 != 0) {
    y = 0.2627f * R + 0.678f * G + 0.0593f * B;
    cb = -0.13963f * R - 0.36037f * G + 0.5f * B;
    cr = 0.5f * R - 0.45979f * G - 0.04021f * B;
  } else {
    y = 0.2126f * R + 0.7152f * G + 0.0722f * B;
    cb = -0.1146f * R - 0.3854f * G + 0.5f * B;
    cr = 0.5f * R - 0.4542f * G - 0.0458f * B;
  }
  y = y * (1.0f / float((1 << a.bitDepth) - 1));
  if (!a.fullRange) y = ExpandFromVideo(y, a.bitDepth);
  y = Clamp(y, 0.0f, 1.0f);
  const long long at = X + (long long)Y * a.w;
  const long long planeOut = (long long)a.w * a.h;
  a.luma[at] = y;
  a.chroma[at] = cb;
  a.chroma[at + planeOut] = cr;
  a.modelInput[at] = FloatToHalf(y);
}

HLX_HD void bicubic_x2_thread(const BicubicX2Args& a, int X, int Y) {
  if (X >= a.w || Y >= a.h) return;
  const int bx = int(floorf((X + 0.5f) / 2.0f - 1.5f));
  const int by = int(floorf((Y + 0.5f) / 2.0f - 1.5f));
  int cols[4], rows[4];
  float wx[4], wy[4];
  for (int i = 0; i < 4; ++i) {
    cols[i] = ClampIndex(bx + i, 0, a.inW - 1);
    rows[i] = ClampIndex(by + i, 0, a.inH - 1);
    wx[i] = BicubicTap(X & 1, i);
    wy[i] = BicubicTap(Y & 1, i);
  }
  float rgb[3];
  const long long planeSize = (long long)a.inW * a.inH;
  for (int p = 0; p < 3; ++p) {
    const std::uint16_t* plane = a.input + p * planeSize;
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const std::uint16_t* row = plane + (long long)rows[i] * a.inW;
      for (int j = 0; j < 4; ++j) sum += (wy[i] * wx[j]) * float(row[cols[j]]);
    }
    rgb[p] = sum;
  }
  bicubic_x2_store(a, X, Y, rgb[0], rgb[1], rgb[2]);
}

struct Float16FloatArgs {
  const std::uint16_t* input;
  float* output;
  int n;
};

HLX_HD void float16_float_thread(const Float16FloatArgs& a, int i) {
  if (i >= a.n) return;
  a.output[i] = HalfToFloat(a.input[i]);
}

struct MapArgs {  // the highlight and the contrast map
  const float* input;
  float* output;
  int w, h;
  float low, high, lowLevel, highLevel;
};

HLX_HD void highlight_map_thread(const MapArgs& a, int x, int y) {
  if (x >= a.w || y >= a.h) return;
  const long long at = x + (long long)y * a.w;
  a.output[at] = ThreeWayMap(a.input[at], a.low, a.high, a.lowLevel, a.highLevel);
}

struct FilterArgs {
  const float* input;
  float* output;
  int w, h;
};

// Binomial 9-tap low-pass weights; they add up to 256.
HLX_HD float LowPassTap(int i) {
  const float taps[9] = {1.0f, 8.0f, 28.0f, 56.0f, 70.0f, 56.0f, 28.0f, 8.0f, 1.0f};
  return taps[i];
}

HLX_HD void post_hlpf_thread(const FilterArgs& a, int x, int y) {
  if (x >= a.w || y >= a.h) return;
  const long long at = x + (long long)y * a.w;
  if (x < 4 || x + 4 >= a.w) {
    a.output[at] = a.input[at];
    return;
  }
  float sum = 0.0f;
  for (int k = 0; k < 9; ++k) sum += LowPassTap(k) * a.input[at + k - 4];
  a.output[at] = sum / 256.0f;
}

HLX_HD void post_vlpf_thread(const FilterArgs& a, int x, int y) {
  if (x >= a.w || y >= a.h) return;
  const long long at = x + (long long)y * a.w;
  if (y < 4 || y + 4 >= a.h) {
    a.output[at] = a.input[at];
    return;
  }
  float sum = 0.0f;
  for (int k = 0; k < 9; ++k) sum += LowPassTap(k) * a.input[at + (long long)(k - 4) * a.w];
  a.output[at] = sum / 256.0f;
}

struct GainClipArgs {
  const float* input;
  float* output;
  int w, h;
  float gain, pivot, ceiling;
};

HLX_HD void post_gain_clip_thread(const GainClipArgs& a, int x, int y) {
  if (x >= a.w || y >= a.h) return;
  const long long at = x + (long long)y * a.w;
  const float v = (a.input[at] - a.pivot) * a.gain + a.pivot;
  a.output[at] = v < 0.0f ? 0.0f : (v < a.ceiling ? v : a.ceiling);
}

HLX_HD void post_contrast_map_thread(const MapArgs& a, int x, int y) {
  if (x < 1 || y < 1 || x > a.w - 2 || y > a.h - 2) return;  // the border is not written
  const long long at = x + (long long)y * a.w;
  const float c = a.input[at];
  float s = 0.0f;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const float n = a.input[at + dx + (long long)dy * a.w];
      const float sum = n + c;
      if (sum != 0.0f) s += Absolute(n - c) / sum;
    }
  }
  a.output[at] = ThreeWayMap(s, a.low, a.high, a.lowLevel, a.highLevel);
}

struct AmplitudeArgs {
  const float* luma;
  const float* modelLuma;
  float* output;
  int w, h;
  float low, high, lowLevel, highLevel;
};

HLX_HD void post_amplitude_map_thread(const AmplitudeArgs& a, int x, int y) {
  if (x >= a.w || y >= a.h) return;
  const long long at = x + (long long)y * a.w;
  const float d = Absolute(Clamp(a.modelLuma[at], 0.0f, 1.0f) - a.luma[at]);
  a.output[at] = ThreeWayMap(d, a.low, a.high, a.lowLevel, a.highLevel);
}

struct CompositeArgs {
  const float* a;
  const float* b;
  const float* c;
  float* output;
  int w, h;
};

HLX_HD void post_composite_map_thread(const CompositeArgs& a, int x, int y) {
  if (x >= a.w || y >= a.h) return;
  const long long at = x + (long long)y * a.w;
  float m = a.a[at];
  if (a.b[at] > m) m = a.b[at];
  if (a.c[at] > m) m = a.c[at];
  a.output[at] = m;
}

struct CombineArgs {
  const float* weight;
  const float* modelLuma;
  const float* luma;
  const float* chroma;     // 2 planes Cb, Cr
  std::uint16_t* output;   // 3 planes R, G, B
  int w, h, maxValue, bitDepth, bt2020;
  bool fullRange;
};

HLX_HD void post_combine_image_thread(const CombineArgs& a, int x, int y) {
  if (x >= a.w || y >= a.h) return;
  const long long at = x + (long long)y * a.w;
  const long long plane = (long long)a.w * a.h;
  const float W = a.weight[at];
  float t = (1.0f - W) * Clamp(a.modelLuma[at], 0.0f, 1.0f) + W * a.luma[at];
  if (!a.fullRange) t = CompressToVideo(t, a.bitDepth);
  t = t * float(a.maxValue);
  const float cb = a.chroma[at];
  const float cr = a.chroma[at + plane];
  float kR, kGb, kGr, kB;
  if (a.bt2020 != 0) {
    kR = 1.4746f, kGb = 0.16455f, kGr = 0.57135f, kB = 1.8814f;
  } else {
    kR = 1.5748f, kGb = 0.1873f, kGr = 0.4681f, kB = 1.8556f;
  }
  const float rgb[3] = {t + kR * cr, t - kGb * cb - kGr * cr, t + kB * cb};
  for (int p = 0; p < 3; ++p) {
    // Clamping before the truncation toward zero gives the same integer and
    // keeps out-of-range values (and NaN) away from the conversion.
    const float v = Clamp(rgb[p] == rgb[p] ? rgb[p] : 0.0f, 0.0f, float(a.maxValue));
    a.output[at + p * plane] = std::uint16_t(int(v));
  }
}

}  // namespace hlxdl
