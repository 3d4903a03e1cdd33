// The remap arithmetic on its own: weights, window cut, validity, colour,
// quantisation, placement and the mini-map entry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optracuda/kernels/HLXRemapMath.h"

namespace hlx::remap {
namespace {

TEST(RemapMath, CubicWeightsAreTheMinusOneKernelAndSumToOne) {
  const struct { float d, k; } table[] = {{0.0f, 1.0f}, {0.5f, 0.625f}, {1.0f, 0.0f}, {1.5f, -0.125f}, {2.0f, 0.0f},
                                           {0.25f, 0.890625f}, {1.75f, -0.046875f}};
  for (const auto& row : table) EXPECT_FLOAT_EQ(CubicWeight(row.d), row.k) << row.d;
  for (float t = 0.0f; t < 1.0f; t += 0.125f) {
    const float sum = CubicWeight(1 + t) + CubicWeight(t) + CubicWeight(1 - t) + CubicWeight(2 - t);
    EXPECT_NEAR(sum, 1.0f, 1e-6f) << t;
  }
}

TEST(RemapMath, WindowIsCutAtTheImageBorderNotRepeated) {
  Window w;
  MakeWindow(4.0, 1.5, 4, 3, w);  // right border of a 4 x 3 image
  EXPECT_EQ(w.ix, 3);
  EXPECT_EQ(w.c0, 2);
  EXPECT_EQ(w.c1, 3);
  EXPECT_EQ(w.r0, 0);
  EXPECT_EQ(w.r1, 2);
  MakeWindow(0.0, 0.0, 4, 3, w);  // top left corner
  EXPECT_EQ(w.c0, 0);
  EXPECT_EQ(w.c1, 1);
  EXPECT_EQ(w.r0, 0);
  EXPECT_EQ(w.r1, 1);

  // Columns 2 and 3 keep weights k(1.5) and k(0.5); the sum is renormalised
  // by their total 0.5: -0.25 * 100 + 1.25 * 200.
  const double samples[4] = {0.0, 0.0, 100.0, 200.0};
  MakeWindow(4.0, 1.5, 4, 3, w);
  double out[1];
  Interpolate<1, double>(w, [&](int c, int, int) { return samples[c]; }, out);
  EXPECT_DOUBLE_EQ(out[0], 225.0);
}

TEST(RemapMath, EntryValidity) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct { Entry e; bool valid; } table[] = {
      {{4.0, 3.0, 1.0}, true},       {{0.0, 0.0, 1.0}, true},    {{4.0001, 1.0, 1.0}, false},
      {{1.0, 3.0001, 1.0}, false},   {{-0.001, 1.0, 1.0}, false}, {{1.0, 1.0, 0.0}, false},
      {{1.0, 1.0, -1.0}, false},     {{nan, 1.0, 1.0}, false},   {{1.0, nan, 1.0}, false},
      {{1.0, 1.0, nan}, false},
  };
  for (const auto& row : table) {
    EXPECT_EQ(ValidEntry(row.e, 4, 3, true), row.valid) << row.e.x << "," << row.e.y << "," << row.e.gain;
    EXPECT_EQ(ValidEntry(row.e, 4, 3, false), row.valid) << row.e.x << "," << row.e.y << "," << row.e.gain;
  }
}

// ITU-R BT.709 100 % colour bars at 10-bit narrow range.
TEST(RemapMath, Bt709BarsAtTenBitNarrowRange) {
  const struct { double r, g, b; int y, cb, cr; } bars[] = {
      {255, 255, 255, 940, 512, 512}, {255, 255, 0, 877, 64, 553},  {0, 255, 255, 754, 615, 64},
      {0, 255, 0, 691, 167, 105},     {255, 0, 255, 313, 857, 919}, {255, 0, 0, 250, 409, 960},
      {0, 0, 255, 127, 960, 471},     {0, 0, 0, 64, 512, 512},
  };
  for (const auto& bar : bars) {
    const double rgb[3] = {bar.r, bar.g, bar.b};
    const YCbCr c = ToYCbCr(rgb, 1.0, 255, true, 1);
    EXPECT_EQ(Luma10(c.y, false), bar.y) << bar.r << " " << bar.g << " " << bar.b;
    EXPECT_EQ(Chroma10(c.cb, false), bar.cb) << bar.r << " " << bar.g << " " << bar.b;
    EXPECT_EQ(Chroma10(c.cr, false), bar.cr) << bar.r << " " << bar.g << " " << bar.b;
    // The same bar from a 16-bit source.
    const double rgb48[3] = {bar.r * 257, bar.g * 257, bar.b * 257};
    const YCbCr c48 = ToYCbCr(rgb48, 1.0, 65535, true, 1);
    EXPECT_EQ(Luma10(c48.y, false), bar.y);
    EXPECT_EQ(Chroma10(c48.cb, false), bar.cb);
    EXPECT_EQ(Chroma10(c48.cr, false), bar.cr);
  }
}

TEST(RemapMath, RangesMatricesAndGain) {
  const double white[3] = {255, 255, 255}, red[3] = {255, 0, 0}, black16[3] = {16, 16, 16}, white235[3] = {235, 235, 235};
  // Full-range output.
  YCbCr c = ToYCbCr(white, 1.0, 255, true, 1);
  EXPECT_EQ(Luma10(c.y, true), 1023);
  EXPECT_EQ(Chroma10(c.cb, true), 512);
  EXPECT_EQ(Luma8(c.y, true), 255);
  EXPECT_EQ(Luma8(c.y, false), 235);
  EXPECT_EQ(Chroma8(c.cr, false), 128);
  // Narrow-range input: 16 is black, 235 white.
  c = ToYCbCr(black16, 1.0, 255, false, 1);
  EXPECT_EQ(Luma10(c.y, false), 64);
  c = ToYCbCr(white235, 1.0, 255, false, 1);
  EXPECT_EQ(Luma10(c.y, false), 940);
  // BT.2020 red.
  c = ToYCbCr(red, 1.0, 255, true, 2);
  EXPECT_EQ(Luma10(c.y, false), 294);
  EXPECT_EQ(Chroma10(c.cb, false), 387);
  EXPECT_EQ(Chroma10(c.cr, false), 960);
  // The gain scales the normalised RGB before the matrix: half white is a
  // mid grey, not a shifted chroma.
  c = ToYCbCr(white, 0.5, 255, true, 1);
  EXPECT_EQ(Luma10(c.y, false), 502);  // 0.5 * 876 + 64 + 0.5
  EXPECT_EQ(Chroma10(c.cb, false), 512);
  // Channel values beyond the sample range are clamped before normalising.
  const double over[3] = {300, -20, 255};
  const YCbCr clamped = ToYCbCr(over, 1.0, 255, true, 1);
  const double magenta[3] = {255, 0, 255};
  const YCbCr m = ToYCbCr(magenta, 1.0, 255, true, 1);
  EXPECT_EQ(Luma10(clamped.y, false), Luma10(m.y, false));
  // Quantisation clamps both ends.
  EXPECT_EQ(Luma10(-1.0f, false), 0);
  EXPECT_EQ(Luma10(2.0f, false), 1023);
  EXPECT_EQ(Chroma8(1.0f, true), 255);
}

TEST(RemapMath, PlacementOfEveryVariant) {
  // W = 8, H = 4: quarter 2, half 4.
  struct Case { int p, x, y, ox, oy; bool used; };
  const Case table[] = {
      {kPlain, 5, 3, 5, 3, true},
      {kTopBottom, 0, 0, 2, 0, true},      {kTopBottom, 3, 1, 5, 1, true},
      {kTopBottom, 4, 0, 2, 4, true},      {kTopBottom, 7, 3, 5, 7, true},
      {kTopBottomHalf, 1, 2, 3, 1, true},  {kTopBottomHalf, 6, 2, 4, 3, true},
      {kTopBottomHalf, 1, 1, 0, 0, false}, {kPano2D, 0, 0, 4, 0, true},
      {kPano2D, 7, 3, 11, 3, true},
  };
  for (const Case& c : table) {
    int ox = -1, oy = -1;
    bool used = false;
    switch (c.p) {
      case kPlain: used = Place<kPlain>(c.x, c.y, 8, 4, ox, oy); break;
      case kTopBottom: used = Place<kTopBottom>(c.x, c.y, 8, 4, ox, oy); break;
      case kTopBottomHalf: used = Place<kTopBottomHalf>(c.x, c.y, 8, 4, ox, oy); break;
      case kPano2D: used = Place<kPano2D>(c.x, c.y, 8, 4, ox, oy); break;
    }
    EXPECT_EQ(used, c.used) << c.p << " " << c.x << "," << c.y;
    if (c.used) {
      EXPECT_EQ(ox, c.ox) << c.p << " " << c.x << "," << c.y;
      EXPECT_EQ(oy, c.oy) << c.p << " " << c.x << "," << c.y;
    }
  }
  // An odd height at half height: the two halves never share a row.
  int ox, oy;
  EXPECT_FALSE(Place<kTopBottomHalf>(1, 4, 8, 5, ox, oy));  // top half, row 2 is the bottom's first
  ASSERT_TRUE(Place<kTopBottomHalf>(5, 0, 8, 5, ox, oy));
  EXPECT_EQ(oy, 2);
}

// The kernels' bilinear mini-map entry equals the models library's own
// lookup wherever all four nodes are inside. Sizes of k * step + 1 put the
// grid's last node exactly one step on, where both agree on its position.
TEST(RemapMath, MiniMapEntriesMatchTheModelsLookup) {
  using optra_map = hlx::optra::HLXCoordinateMiniMap;
  const std::uint32_t step = 4, width = 2 * (3 * step + 1), height = 2 * step + 1;
  auto map = optra_map::Create(step, width, height);
  ASSERT_TRUE(map);
  std::uint64_t count = 0;
  double* data = map->GetData(count);
  for (std::uint64_t i = 0; i < count / 3; ++i) {
    data[3 * i] = 10.0 + 0.37 * static_cast<double>(i) + std::sin(static_cast<double>(i));
    data[3 * i + 1] = 5.0 + 0.11 * static_cast<double>(i * i % 17);
    data[3 * i + 2] = 0.5 + 0.01 * static_cast<double>(i % 7);
  }
  Args a;
  a.map = data;
  a.miniWidth = map->GetGridWidth();
  a.miniHeight = map->GetGridHeight();
  a.step = step;
  a.width = static_cast<int>(width);
  a.height = static_cast<int>(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      hlx::optra::CoordMapElement ref;
      ASSERT_TRUE(map->Lookup(x, y, ref));
      const Entry e = MiniEntry(a, static_cast<int>(x), static_cast<int>(y));
      EXPECT_NEAR(e.x, ref.x, 1e-9) << x << "," << y;
      EXPECT_NEAR(e.y, ref.y, 1e-9) << x << "," << y;
      EXPECT_NEAR(e.gain, ref.weight, 1e-12) << x << "," << y;
    }
  }
  // Beyond the grid a pixel is outside.
  a.miniHeight = 1;
  EXPECT_EQ(MiniEntry(a, 0, static_cast<int>(step)).gain, 0.0);
}

}  // namespace
}  // namespace hlx::remap
