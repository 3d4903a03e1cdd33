#include "libs/kpmatch/PixelConvert.h"

#include <array>
#include <cmath>

namespace fpu {

namespace {

constexpr float kInv255 = 0.003921569f;
constexpr float kInv4095 = 0.00024420026f;
constexpr float kEncodePower = 0.45454544f;  // 1 / 2.2

float linearize8(float v, int mode) {
  const float b = v * kInv255;
  if (mode == 1) return std::pow(b, 2.2f);
  if (mode == 2) return b >= 0.04045f ? std::pow(b * 0.94786733f + 0.052132703f, 2.4f) : b * 0.07739938f;
  return b;
}

// Sources of 8 or 16 bits have few values: every conversion of them is a
// table made once with the same single-precision steps as the formula.
struct Tables {
  std::array<std::array<float, 256>, 3> linear8;  // by mode: none, 2.2, sRGB
  std::array<float, 256> power22;
  std::array<uint16_t, 256> power22To12;
  std::array<uint8_t, 65536> codes12To8;
};

const Tables& tables() {
  static const Tables* t = [] {
    auto* made = new Tables;
    for (int v = 0; v < 256; ++v) {
      const float f = static_cast<float>(v);
      for (int mode = 0; mode < 3; ++mode) made->linear8[mode][v] = linearize8(f, mode);
      made->power22[v] = std::pow(f * kInv255, 2.2f);
      made->power22To12[v] = static_cast<uint16_t>(static_cast<int32_t>(std::pow(f * kInv255, 2.2f) * 4095.0f));
    }
    for (int v = 0; v < 65536; ++v) {
      float y = std::pow(static_cast<float>(v) * kInv4095, kEncodePower) * 255.0f;
      y = y >= 0.0f ? y + 0.5f : y - 0.5f;
      made->codes12To8[v] = static_cast<uint8_t>(static_cast<int32_t>(y));
    }
    return made;
  }();
  return *t;
}

int curveIndex(int mode) { return mode == 1 || mode == 2 ? mode : 0; }

// The first and one-past-last column a row operation converts.
int firstColumn(const PixelRowContext& ctx, bool withMargin) { return withMargin ? -ctx.margin : 0; }
int endColumn(const PixelRowContext& ctx, bool withMargin) {
  return ctx.src->cols + (withMargin ? ctx.margin : 0);
}

// Truncation toward zero; values beyond the 32-bit range saturate and a
// NaN gives 0.
int32_t truncateToInt(float y) {
  if (y != y) return 0;
  if (y >= 2147483648.0f) return INT32_MAX;
  if (y <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(y);
}

}  // namespace

int32_t encodeGammaValue(float x, int scale, int mode) {
  float y = x;
  if (mode == 1) {
    y = std::pow(x, kEncodePower);
  } else if (mode == 2) {
    y = x >= 0.0031308f ? std::pow(x, 0.41666666f) * 1.055f - 0.055f : x * 12.92f;
  }
  return truncateToInt(static_cast<float>(scale) * y);
}

void linearizeRow8(const PixelRowContext& ctx, int row) {
  const uint8_t* in = zve::rowPtr<uint8_t>(*ctx.src, row);
  float* out = zve::rowPtr<float>(*ctx.dst, row);
  const std::array<float, 256>& table = tables().linear8[curveIndex(ctx.gammaMode)];
  for (int c = 0, end = endColumn(ctx, false); c < end; ++c) out[c] = table[in[c]];
}

void encodeRow8(const PixelRowContext& ctx, int row) {
  const float* in = zve::rowPtr<float>(*ctx.src, row);
  uint8_t* out = zve::rowPtr<uint8_t>(*ctx.dst, row);
  const int mode = ctx.gammaMode;
  const int end = endColumn(ctx, false);
  if (mode != 1 && mode != 2) {
    // No curve: the truncation and the clamp to 0 ... 255 folded into one
    // select (a NaN gives 0, as truncateToInt does), so the loop vectorises.
    for (int c = 0; c < end; ++c) {
      const float y = 255.0f * in[c];
      out[c] = !(y > 0.0f) ? uint8_t{0} : (y >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(static_cast<int32_t>(y)));
    }
    return;
  }
  for (int c = 0; c < end; ++c) {
    const int32_t e = encodeGammaValue(in[c], 255, mode);
    out[c] = static_cast<uint8_t>(e < 0 ? 0 : (e > 255 ? 255 : e));
  }
}

void encodeRow10(const PixelRowContext& ctx, int row) {
  const float* in = zve::rowPtr<float>(*ctx.src, row);
  uint16_t* out = zve::rowPtr<uint16_t>(*ctx.dst, row);
  const int mode = ctx.gammaMode;
  for (int c = firstColumn(ctx, true), end = endColumn(ctx, true); c < end; ++c) {
    out[c] = static_cast<uint16_t>(encodeGammaValue(in[c], 1023, mode));
  }
}

void linearize22Row(const PixelRowContext& ctx, int row) {
  const uint8_t* in = zve::rowPtr<uint8_t>(*ctx.src, row);
  float* out = zve::rowPtr<float>(*ctx.dst, row);
  const std::array<float, 256>& table = tables().power22;
  for (int c = firstColumn(ctx, true), end = endColumn(ctx, true); c < end; ++c) out[c] = table[in[c]];
}

void linearize22Row12(const PixelRowContext& ctx, int row) {
  const uint8_t* in = zve::rowPtr<uint8_t>(*ctx.src, row);
  uint16_t* out = zve::rowPtr<uint16_t>(*ctx.dst, row);
  const std::array<uint16_t, 256>& table = tables().power22To12;
  for (int c = firstColumn(ctx, true), end = endColumn(ctx, true); c < end; ++c) out[c] = table[in[c]];
}

void encode12To8(const PixelRowContext& ctx, int row) {
  const uint16_t* in = zve::rowPtr<uint16_t>(*ctx.src, row);
  uint8_t* out = zve::rowPtr<uint8_t>(*ctx.dst, row);
  const std::array<uint8_t, 65536>& table = tables().codes12To8;
  for (int c = firstColumn(ctx, true), end = endColumn(ctx, true); c < end; ++c) out[c] = table[in[c]];
}

void reduce10To8(const PixelRowContext& ctx, int row) {
  const uint16_t* in = zve::rowPtr<uint16_t>(*ctx.src, row);
  uint8_t* out = zve::rowPtr<uint8_t>(*ctx.dst, row);
  for (int c = firstColumn(ctx, true), end = endColumn(ctx, true); c < end; ++c) {
    out[c] = static_cast<uint8_t>(in[c] >> 2);
  }
}

}  // namespace fpu
