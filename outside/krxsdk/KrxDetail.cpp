/*
 * Smooths noise and sharpens detail in rows of three float channels, keeping only the few rows a
 * filter spans in ring buffers. The smoothing is split into a pass along the row and a pass across
 * rows. NoiseRow combines rows of smoothedH_ into a row of reduced_ and, when sharpening is on,
 * stores its luma smoothed along the row; SharpenRow finishes that blur across rows and adds back
 * the detail it removed. So smoothedH_ must hold the rows around j before NoiseRow(j), and
 * NoiseRow must have run for the rows around y before SharpenRow(y). Both use scratch_, so one
 * DetailRows cannot serve two threads at once.
 */
#include "outside/krxsdk/KrxDetail.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "outside/krxsdk/KrxDevelop.h"

namespace krx {
namespace {

// The binomial weights of radius 0 to 3, each summing to 1 exactly.
constexpr float kWeights[4][7] = {
    {1.0f},
    {0.25f, 0.5f, 0.25f},
    {1 / 16.0f, 4 / 16.0f, 6 / 16.0f, 4 / 16.0f, 1 / 16.0f},
    {1 / 64.0f, 6 / 64.0f, 15 / 64.0f, 20 / 64.0f, 15 / 64.0f, 6 / 64.0f, 1 / 64.0f},
};

// The Rec. 709 luma weights. They sum to 1, so a grey pixel's luma equals its channels.
constexpr float kLumaRed = 0.2126f, kLumaGreen = 0.7152f, kLumaBlue = 0.0722f;

// The vector loop takes four pixels at a time and the plain loop the rest: for a width of 10 it
// does pixels 8 and 9. A change to the formula has to be made in both.
void LumaRow(const float* r, const float* g, const float* b, float* y, std::uint32_t width) {
  std::uint32_t x = 0;
#if defined(__SSE2__)
  const __m128 kr = _mm_set1_ps(kLumaRed), kg = _mm_set1_ps(kLumaGreen), kb = _mm_set1_ps(kLumaBlue);
  for (; x + 4 <= width; x += 4) {
    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(kr, _mm_loadu_ps(r + x)), _mm_mul_ps(kg, _mm_loadu_ps(g + x))),
                                _mm_mul_ps(kb, _mm_loadu_ps(b + x)));
    _mm_storeu_ps(y + x, v);
  }
#endif
  for (; x < width; ++x) y[x] = kLumaRed * r[x] + kLumaGreen * g[x] + kLumaBlue * b[x];
}

}  // namespace

// Turns the settings into filter radii and factors, capping each word so that a large value cannot
// index past kWeights. Noise 3 gives radius 2, and anything from 4 up gives 3.
DetailSettings DetailOf(const DevelopSettings& settings) {
  DetailSettings d;
  // Word 10 is the level plus 1; 0 and 1 both mean none.
  d.noiseRadius = settings.noise <= 1 ? 0 : int(std::min<std::uint32_t>(settings.noise - 1, 3));
  const std::uint32_t strength = std::min<std::uint32_t>(settings.sharpness, 10);
  if (strength == 0) return d;
  const std::uint32_t fineness = std::min<std::uint32_t>(settings.fineness, 10);
  // A higher fineness means a narrower blur, so finer detail is sharpened. Strength 4 with
  // threshold 5 gives an amount of 0.6 and a threshold of about 0.0098.
  d.sharpenRadius = fineness >= 7 ? 1 : fineness >= 4 ? 2 : 3;
  d.amount = float(strength) * 0.15f;
  d.threshold = float(std::min<std::uint32_t>(settings.threshold, 10)) / 512.0f;
  return d;
}

// Repeats the end samples radius times on either side, so the edges need no special case. The
// caller's padded buffer must hold width + 2 * radius floats. With radius 1 the row 4, 8 is padded
// to 4, 4, 8, 8 and gives 5, 7.
void SmoothRow(const float* in, float* out, std::uint32_t width, int radius, float* padded) {
  if (radius == 0) {
    std::copy(in, in + width, out);
    return;
  }
  for (int i = 0; i < radius; ++i) padded[i] = in[0], padded[radius + width + i] = in[width - 1];
  std::copy(in, in + width, padded + radius);
  const float* weight = kWeights[radius];
  const int taps = 2 * radius + 1;
  std::uint32_t x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= width; x += 4) {
    __m128 sum = _mm_mul_ps(_mm_set1_ps(weight[0]), _mm_loadu_ps(padded + x));
    for (int k = 1; k < taps; ++k)
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[k]), _mm_loadu_ps(padded + x + k)));
    _mm_storeu_ps(out + x, sum);
  }
#endif
  for (; x < width; ++x) {
    float sum = weight[0] * padded[x];
    for (int k = 1; k < taps; ++k) sum += weight[k] * padded[x + k];
    out[x] = sum;
  }
}

// Expects 2 * radius + 1 row pointers, centre row in the middle; the same row may appear more than
// once. Radius 0 has the single weight 1 and copies the row.
void SmoothAcross(const float* const* rows, float* out, std::uint32_t width, int radius) {
  const float* weight = kWeights[radius];
  const int taps = 2 * radius + 1;
  std::uint32_t x = 0;
#if defined(__SSE2__)
  for (; x + 4 <= width; x += 4) {
    __m128 sum = _mm_mul_ps(_mm_set1_ps(weight[0]), _mm_loadu_ps(rows[0] + x));
    for (int k = 1; k < taps; ++k)
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[k]), _mm_loadu_ps(rows[k] + x)));
    _mm_storeu_ps(out + x, sum);
  }
#endif
  for (; x < width; ++x) {
    float sum = weight[0] * rows[0][x];
    for (int k = 1; k < taps; ++k) sum += weight[k] * rows[k][x];
    out[x] = sum;
  }
}

// Each ring has just as many slots as its filter has taps. scratch_ is two areas: w_ + 8 floats
// for a padded row, which needs at most w_ + 6 at radius 3, then w_ floats of luma.
DetailRows::DetailRows(const DetailSettings& settings, std::uint32_t width, std::uint32_t height)
    : s_(settings),
      w_(width),
      h_(height),
      noiseSlots_(2 * settings.noiseRadius + 1),
      sharpenSlots_(2 * settings.sharpenRadius + 1),
      mixed_(3 * std::size_t(width)),
      smoothedH_(std::size_t(noiseSlots_) * 3 * width),
      reduced_(std::size_t(sharpenSlots_) * 3 * width),
      lumaH_(settings.amount > 0.0f ? std::size_t(sharpenSlots_) * width : 0),
      scratch_(2 * std::size_t(width) + 8) {}

// The second modulo brings negative indices into range: with 5 slots, -1 gives slot 4. Rows whose
// indices differ by the slot count share a slot, so the pointer is good only until the later row
// is written.
float* DetailRows::Row(std::vector<float>& ring, int slots, std::int64_t index, int channel) {
  const auto slot = std::size_t(((index % slots) + slots) % slots);
  return ring.data() + (slot * 3 + std::size_t(channel)) * w_;
}

void DetailRows::NoiseRow(std::int64_t j) {
  const int rn = s_.noiseRadius;
  const float* rows[7];
  float* reduced[3];
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k <= 2 * rn; ++k) rows[k] = Row(smoothedH_, noiseSlots_, Within(j - rn + k), c);
    reduced[c] = Row(reduced_, sharpenSlots_, j, c);
    SmoothAcross(rows, reduced[c], w_, rn);
  }
  if (s_.amount <= 0.0f) return;
  // Starts behind the padded area, because SmoothRow below reads this luma while it writes its
  // padding at the front of scratch_.
  float* luma = scratch_.data() + w_ + 8;
  LumaRow(reduced[0], reduced[1], reduced[2], luma, w_);
  const auto slot = std::size_t(((j % sharpenSlots_) + sharpenSlots_) % sharpenSlots_);
  SmoothRow(luma, lumaH_.data() + slot * w_, w_, s_.sharpenRadius, scratch_.data());
}

void DetailRows::SharpenRow(std::int64_t y, float* out[3]) {
  const int rs = s_.sharpenRadius;
  const float* rows[7];
  for (int k = 0; k <= 2 * rs; ++k) {
    const std::int64_t i = Within(y - rs + k);
    rows[k] = lumaH_.data() + std::size_t(((i % sharpenSlots_) + sharpenSlots_) % sharpenSlots_) * w_;
  }
  float* blurred = scratch_.data();
  float* luma = scratch_.data() + w_ + 8;
  SmoothAcross(rows, blurred, w_, rs);
  const float* in[3] = {Row(reduced_, sharpenSlots_, y, 0), Row(reduced_, sharpenSlots_, y, 1),
                        Row(reduced_, sharpenSlots_, y, 2)};
  LumaRow(in[0], in[1], in[2], luma, w_);
  // The luma's detail beyond the threshold, added to each channel.
  std::uint32_t x = 0;
#if defined(__SSE2__)
  const __m128 amount = _mm_set1_ps(s_.amount), high = _mm_set1_ps(s_.threshold), low = _mm_set1_ps(-s_.threshold);
  for (; x + 4 <= w_; x += 4) {
    const __m128 detail = _mm_sub_ps(_mm_loadu_ps(luma + x), _mm_loadu_ps(blurred + x));
    // Takes the threshold off the detail instead of just cutting small values, so the effect sets
    // in without a jump: at a threshold of 0.01 a detail of 0.03 leaves 0.02, and -0.005 leaves 0.
    const __m128 beyond = _mm_sub_ps(detail, _mm_min_ps(_mm_max_ps(detail, low), high));
    const __m128 add = _mm_mul_ps(amount, beyond);
    for (int c = 0; c < 3; ++c) _mm_storeu_ps(out[c] + x, _mm_add_ps(_mm_loadu_ps(in[c] + x), add));
  }
#endif
  for (; x < w_; ++x) {
    const float detail = luma[x] - blurred[x];
    const float beyond = detail - std::min(std::max(detail, -s_.threshold), s_.threshold);
    const float add = s_.amount * beyond;
    // Adding the same amount to all three channels keeps the differences between them. The sum is
    // not clamped here and may leave the input's range.
    for (int c = 0; c < 3; ++c) out[c][x] = in[c][x] + add;
  }
}

}  // namespace krx
