#include "libs/kpmatch/PixelConvert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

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

// encodeGammaValue of a curve (mode 1 or 2) without a power per pixel, for
// +0 and for 2^-20 ... 1, where nearly every value of a linear picture lies
// (the least made from an 8-bit sample, (1/255)^2.2, is above 2^-20). There the
// code only grows with x, and those floats read as unsigned integers are in
// the order of their values: the code of x is the code of the least float of
// its group of 2^14 neighbours, stepped up past each code's least x that x
// reaches. Every other value takes the formula.
class CurveCodes {
 public:
  static constexpr uint32_t kLeastBits = 0x35800000u;  // 2^-20
  static constexpr uint32_t kOneBits = 0x3F800000u;    // 1.0f

  CurveCodes(int scale, int mode) : scale_(scale), mode_(mode) {
    const int32_t bottom = codeOfBits(kLeastBits);
    const int32_t top = codeOfBits(kOneBits);
    // least_[k]: the least x of the range whose code is above k; none above
    // the top code. Codes below the range's first are never looked up.
    least_.assign(static_cast<size_t>(top) + 1, std::numeric_limits<float>::infinity());
    for (int32_t k = 0; k < top; ++k) {
      uint32_t lo = kLeastBits, hi = kOneBits;  // codeOfBits(hi) > k
      while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (codeOfBits(mid) > k) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      least_[static_cast<size_t>(k)] = k < bottom ? 0.0f : std::bit_cast<float>(lo);
    }
    first_.resize(((kOneBits - kLeastBits) >> kGroupShift) + 1);
    for (uint32_t g = 0; g < first_.size(); ++g) {
      const uint32_t from = kLeastBits + (g << kGroupShift);
      first_[g] = static_cast<uint16_t>(codeOfBits(from));
      const int32_t last = codeOfBits(std::min(from + (1u << kGroupShift) - 1, kOneBits));
      steps_ = std::max(steps_, last - first_[g]);
    }
    zero_ = codeOfBits(0);
  }

  int32_t code(float x) const {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    if (bits == 0) return zero_;
    // Below the range the difference wraps round to a large value.
    const uint32_t offset = bits - kLeastBits;
    if (offset > kOneBits - kLeastBits) return encodeGammaValue(x, scale_, mode_);
    // Each step a comparison, not a branch; a group spans one code boundary
    // at most (steps_ is 1), and least_ ends in infinity.
    int32_t k = first_[offset >> kGroupShift];
    for (int32_t s = 0; s < steps_; ++s) k += x >= least_[static_cast<size_t>(k)] ? 1 : 0;
    return k;
  }

 private:
  static constexpr int kGroupShift = 14;

  int32_t codeOfBits(uint32_t bits) const { return encodeGammaValue(std::bit_cast<float>(bits), scale_, mode_); }

  int scale_;
  int mode_;
  int32_t zero_ = 0;
  int32_t steps_ = 0;  // the most codes a group's floats go up by
  std::vector<float> least_;
  std::vector<uint16_t> first_;  // by the top bits of x's offset in the range
};

// The 10-bit codes of the two curves.
const CurveCodes& tenBitCodes(int mode) {
  static const CurveCodes power(1023, 1);
  static const CurveCodes srgb(1023, 2);
  return mode == 1 ? power : srgb;
}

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
  const int begin = firstColumn(ctx, true), end = endColumn(ctx, true);
  if (mode != 1 && mode != 2) {
    for (int c = begin; c < end; ++c) out[c] = static_cast<uint16_t>(encodeGammaValue(in[c], 1023, mode));
    return;
  }
  const CurveCodes& codes = tenBitCodes(mode);
  for (int c = begin; c < end; ++c) out[c] = static_cast<uint16_t>(codes.code(in[c]));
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
