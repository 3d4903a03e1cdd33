#pragma once
// The detail steps of a development (KrxFormat.h): noise reduction and then
// sharpening of the developed linear RGB, streamed row by row through small
// rings of rows so that a band of the frame needs only a few rows of memory
// besides its own, and gives the same floats whatever band it belongs to.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace krx {

struct DevelopSettings;

struct DetailSettings {
  int noiseRadius = 0;    // 0 (none) to 3: the binomial smoothing's radius
  int sharpenRadius = 0;  // 1 to 3 while sharpening, else 0
  float amount = 0.0f;    // of the unsharp mask; 0: none
  float threshold = 0.0f; // of the luma detail, in linear units

  bool Active() const { return noiseRadius > 0 || amount > 0.0f; }
  // Rows above and below a band that its output rows depend on.
  int Margin() const { return noiseRadius + sharpenRadius; }
};

DetailSettings DetailOf(const DevelopSettings& settings);

// The rows of one band: `mix(y, r, g, b)` fills the developed linear colour
// of row y (0 <= y < height) in three planes of `width` floats; `write(y, r,
// g, b)` takes the finished row y for first <= y < end.
class DetailRows {
 public:
  DetailRows(const DetailSettings& settings, std::uint32_t width, std::uint32_t height);

  template <class Mix, class Write>
  void Run(std::uint32_t first, std::uint32_t end, Mix&& mix, Write&& write);

 private:
  float* Row(std::vector<float>& ring, int slots, std::int64_t index, int channel);
  // A row index held within the frame.
  std::int64_t Within(std::int64_t row) const { return row < 0 ? 0 : row >= std::int64_t(h_) ? h_ - 1 : row; }
  // The smoothed colour of row j from the ring of horizontally smoothed rows.
  void NoiseRow(std::int64_t j);
  // Row y's sharpened colour, into out[0..2].
  void SharpenRow(std::int64_t y, float* out[3]);

  DetailSettings s_;
  std::uint32_t w_, h_;
  int noiseSlots_, sharpenSlots_;
  std::vector<float> mixed_;     // one row, three channels
  std::vector<float> smoothedH_; // noiseSlots_ rows, three channels each
  std::vector<float> reduced_;   // sharpenSlots_ rows, three channels each
  std::vector<float> lumaH_;     // sharpenSlots_ rows of horizontally blurred luma
  std::vector<float> scratch_;   // a padded row, and one luma row
};

// Binomial smoothing of radius 0 to 3 along a row, the row's ends repeated.
// `padded` holds at least width + 6 floats.
void SmoothRow(const float* in, float* out, std::uint32_t width, int radius, float* padded);
// Sum of 2 r + 1 rows weighted by the binomial of radius r.
void SmoothAcross(const float* const* rows, float* out, std::uint32_t width, int radius);

template <class Mix, class Write>
void DetailRows::Run(std::uint32_t first, std::uint32_t end, Mix&& mix, Write&& write) {
  const int rn = s_.noiseRadius, rs = s_.sharpenRadius;
  const std::int64_t height = h_;
  float* mixed[3] = {mixed_.data(), mixed_.data() + w_, mixed_.data() + 2 * std::size_t(w_)};
  float* out[3];
  std::vector<float> finished(3 * std::size_t(w_));
  for (int c = 0; c < 3; ++c) out[c] = finished.data() + std::size_t(c) * w_;
  // v is the newest row mixed, j = v - rn the newest whose smoothing has all
  // its rows, y = j - rs the newest whose sharpening has; past the frame's
  // edges each step reads its input's edge row again.
  for (std::int64_t v = std::int64_t(first) - rn - rs; v < std::int64_t(end) + rn + rs; ++v) {
    if (v >= 0 && v < height) {
      mix(std::uint32_t(v), mixed[0], mixed[1], mixed[2]);
      for (int c = 0; c < 3; ++c) SmoothRow(mixed[c], Row(smoothedH_, noiseSlots_, v, c), w_, rn, scratch_.data());
    }
    const std::int64_t j = v - rn;
    if (j >= 0 && j < height && j >= std::int64_t(first) - rs) NoiseRow(j);
    const std::int64_t y = j - rs;
    if (y < std::int64_t(first) || y >= std::int64_t(end)) continue;
    if (s_.amount > 0.0f) {
      SharpenRow(y, out);
      write(std::uint32_t(y), out[0], out[1], out[2]);
    } else {
      write(std::uint32_t(y), Row(reduced_, sharpenSlots_, y, 0), Row(reduced_, sharpenSlots_, y, 1),
            Row(reduced_, sharpenSlots_, y, 2));
    }
  }
}

}  // namespace krx
