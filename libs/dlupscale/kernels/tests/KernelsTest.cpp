/*
 * Exercises the kernels through their launchers over a host call table and tests the half-float
 * conversions directly. The fixture installs that table before a test and takes it out again
 * afterwards, so launches that keep the default target go through it. Expected values come from
 * constant images, from small reference loops or from the per-pixel function itself. Several
 * outputs are pre-filled with a value that no correct result takes, so an element the kernel
 * skipped shows up. RunBicubic serves several tests, and one of them hands its luma and chroma on
 * to the combine kernel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/dlupscale/kernels/HLXDLError.h"
#include "libs/dlupscale/kernels/HLXDLKernels.h"

namespace {

using namespace hlxdl;

// The active table is a global pointer, so TearDown must reset it. The failure test points it at a
// table on its own stack, which must not stay installed for the next test.
class Kernels : public ::testing::Test {
 protected:
  void SetUp() override { HLXSetCudaRuntimeTable(&HLXHostCudaRuntime()); }
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

#if defined(__FLT16_MAX__)  // compilers without a native half type on this target skip the cross-check
// Copies the bits out with memcpy, because a cast to an integer would convert the value instead.
std::uint16_t ReferenceHalf(float f) {
  const _Float16 h = static_cast<_Float16>(f);  // the compiler rounds to nearest, ties to even
  std::uint16_t bits;
  std::memcpy(&bits, &h, sizeof bits);
  return bits;
}
#endif

TEST(HalfFloat, RoundsToNearestTiesToEven) {
  struct Case {
    float value;
    std::uint16_t bits;
  };
  const Case cases[] = {
      {1.0f, 0x3C00},
      {1.0f + 0x1p-11f, 0x3C00},        // halfway between 0x3C00 and 0x3C01: the even one
      {1.0f + 3 * 0x1p-11f, 0x3C02},    // halfway between 0x3C01 and 0x3C02: the even one
      {1.0f + 0x1p-11f + 0x1p-20f, 0x3C01},
      {65504.0f, 0x7BFF},
      {65519.0f, 0x7BFF},
      {65520.0f, 0x7C00},               // halfway to the next power: infinity
      {0x1p-24f, 0x0001},               // the smallest subnormal
      {0x1p-25f, 0x0000},               // halfway to it: zero is even
      {3 * 0x1p-25f, 0x0002},           // halfway between 1 and 2 subnormal steps
      {-2.0f, 0xC000},
      {std::numeric_limits<float>::infinity(), 0x7C00},
  };
  // Streaming the input value tells which row failed, since the loop shares one assertion.
  for (const Case& c : cases) EXPECT_EQ(FloatToHalf(c.value), c.bits) << c.value;
  // The mask covers the exponent and the top mantissa bit, so a quiet NaN passes whatever its sign
  // or lower payload bits are.
  EXPECT_EQ(FloatToHalf(std::nanf("")) & 0x7E00, 0x7E00);

#if defined(__FLT16_MAX__)
  // Against the compiler's own conversion over a spread of floats.
  std::mt19937 random(7);
  // The upper bound 0x7F7FFFFF is the largest finite float, so neither infinities nor NaNs are
  // drawn; odd rounds set the sign bit to cover the negative half.
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7F7FFFFF);
  for (int i = 0; i < 200000; ++i) {
    const float f = BitsFloat(bits(random) | ((i & 1) ? 0x80000000u : 0u));
    ASSERT_EQ(FloatToHalf(f), ReferenceHalf(f)) << std::hexfloat << f;
  }
#endif
  // Every half that is a number comes back to itself.
  for (std::uint32_t h = 0; h < 0x10000; ++h) {
    // NaN patterns are left out because their payload need not survive the round trip. The two
    // infinities have a zero mantissa and are still checked.
    if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) continue;
    ASSERT_EQ(FloatToHalf(HalfToFloat(std::uint16_t(h))), h) << h;
  }
}

// A tile of three planes with sizes that are no multiple of the block.
struct Planes {
  int w, h;
  std::vector<std::uint16_t> samples;
  Planes(int w_, int h_) : w(w_), h(h_), samples(std::size_t(w_) * h_ * 3) {}
  // Planes lie one after the other, rows without padding. In a 12 x 10 tile, at(1, 5, 4) is sample
  // 5 + (4 + 10) * 12 = 173.
  std::uint16_t& at(int p, int x, int y) { return samples[x + (y + std::size_t(p) * h) * w]; }
};

// Chroma holds two planes back to back, the second starting at luma.size(); model holds the luma
// as half floats.
struct BicubicOut {
  std::vector<float> luma, chroma;
  std::vector<std::uint16_t> model;
};

// Doubles both sides of the tile and launches with outputs preset to -9 and 0xFFFF, so that pixels
// the kernel never writes fail the callers' comparisons.
BicubicOut RunBicubic(Planes& in, int bitDepth, bool bt2020, bool fullRange) {
  const int w = in.w * 2, h = in.h * 2;
  BicubicOut o{std::vector<float>(std::size_t(w) * h, -9), std::vector<float>(std::size_t(w) * h * 2, -9),
               std::vector<std::uint16_t>(std::size_t(w) * h, 0xFFFF)};
  LaunchBicubicX2({in.samples.data(), in.w, in.h, bitDepth, o.luma.data(), o.chroma.data(), o.model.data(), w, h,
                   bt2020 ? 1 : 0, fullRange});
  return o;
}

// The four taps sum to 1, so a flat input must come out flat, edges included. That leaves just the
// scaling of code values to luma to be checked, for both bit depths and both ranges.
TEST_F(Kernels, BicubicOfAConstantPlaneIsThatConstant) {
  struct Case {
    int bitDepth;
    std::uint16_t value;
    bool bt2020;
    bool fullRange;
    float luma;
  };
  const Case cases[] = {
      {8, 200, false, true, 200.0f / 255},
      {16, 40000, true, true, 40000.0f / 65535},
      {8, 235, false, false, 1.0f},   // video-range white
      {8, 16, true, false, 0.0f},     // video-range black
      {16, 65535, false, true, 1.0f},
  };
  for (const Case& c : cases) {
    Planes in(37, 23);
    for (auto& s : in.samples) s = c.value;
    const BicubicOut o = RunBicubic(in, c.bitDepth, c.bt2020, c.fullRange);
    for (std::size_t i = 0; i < o.luma.size(); ++i) {
      ASSERT_NEAR(o.luma[i], c.luma, 2e-6) << i;
      // The allowance grows with the code value: 200 permits about 0.016 and 40000 about 3.14.
      // Equal planes should give no chroma, but rounding in the colour weights leaves a remainder
      // proportional to the input.
      ASSERT_NEAR(o.chroma[i], 0.0f, 0.02f * c.value / 255) << i;
      ASSERT_NEAR(o.chroma[i + o.luma.size()], 0.0f, 0.02f * c.value / 255) << i;
      // The model plane must be the half form of the very luma written beside it, so this
      // comparison is exact.
      ASSERT_EQ(o.model[i], FloatToHalf(o.luma[i])) << i;
    }
  }
}

TEST_F(Kernels, BicubicWeighsTheFourNearestColumnsAndRows) {
  // A single bright sample: each output pixel near it carries the product of
  // the two taps that reach it; the luma is Y of the three planes.
  Planes in(12, 10);
  in.at(0, 5, 4) = 255;
  in.at(1, 5, 4) = 255;
  in.at(2, 5, 4) = 255;
  const BicubicOut o = RunBicubic(in, 8, false, true);
  // Taps for even output positions; odd positions use the same four in reverse. They add up to 1.
  const float even[4] = {-0.03515625f, 0.26171875f, 0.87890625f, -0.10546875f};
  // Output column X = 2k + parity takes input columns k - 2 + parity .. k + 1 + parity.
  auto tap = [&](int out, int in_) {
    // For output 10, k is 5 and the window covers inputs 3 to 6, so input 5 gets even[2]. For
    // output 11 it covers 4 to 7, and input 5 gets even[3 - 1], the same weight.
    const int k = out / 2, parity = out & 1;
    const int i = in_ - (k - 2 + parity);
    if (i < 0 || i > 3) return 0.0f;
    return parity == 0 ? even[i] : even[3 - i];
  };
  const int w = 24;
  for (int Y = 0; Y < 20; ++Y) {
    for (int X = 0; X < 24; ++X) {
      // The clamp matters because a negative tap times a positive one would give a luma below
      // zero, while two negative taps give a small positive one.
      const float expected = std::clamp(tap(X, 5) * tap(Y, 4), 0.0f, 1.0f);
      ASSERT_NEAR(o.luma[X + Y * w], expected, 1e-6) << X << "," << Y;
    }
  }
  // A fixed number beside the computed ones, so that a mistake in the tap lambda cannot hide:
  // column 10 and row 8 both take the bright sample with their largest tap.
  EXPECT_NEAR(o.luma[10 + 8 * w], 0.87890625f * 0.87890625f, 1e-6);
}

TEST_F(Kernels, LowPassFiltersCopyTheirFourBorderColumnsAndRows) {
  const int w = 21, h = 13;
  std::vector<float> in(w * h), out(w * h, -1);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> u(0, 1);
  for (auto& v : in) v = u(random);
  // Binomial weights with sum 256, hence the division by 256 below.
  const float taps[9] = {1, 8, 28, 56, 70, 56, 28, 8, 1};

  LaunchHorizontalLowPass({in.data(), out.data(), w, h});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The nine-tap window reaches four samples to each side, so with w = 21 the columns 4 to 16
      // are filtered and the others must be bit-exact copies.
      if (x < 4 || x + 4 >= w) {
        ASSERT_EQ(out[x + y * w], in[x + y * w]) << x << "," << y;
        continue;
      }
      double s = 0;
      for (int k = 0; k < 9; ++k) s += taps[k] * in[x + k - 4 + y * w];
      ASSERT_NEAR(out[x + y * w], s / 256, 1e-6);
    }
  }
  // Reads the unfiltered input again and overwrites the horizontal result, so the two passes are
  // checked independently. With h = 13, rows 4 to 8 are filtered.
  LaunchVerticalLowPass({in.data(), out.data(), w, h});
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (y < 4 || y + 4 >= h) {
        ASSERT_EQ(out[x + y * w], in[x + y * w]) << x << "," << y;
        continue;
      }
      double s = 0;
      for (int k = 0; k < 9; ++k) s += taps[k] * in[x + (y + k - 4) * w];
      ASSERT_NEAR(out[x + y * w], s / 256, 1e-6);
    }
  }
}

TEST_F(Kernels, ContrastMapOfAConstantImageIsTheMapOfZeroInsideAndUntouchedOnTheBorder) {
  const int w = 19, h = 17;
  // The black image makes n + c zero for every neighbour; the expected 0.25 requires such a term
  // to count as zero contrast rather than become a NaN.
  for (float value : {0.0f, 0.4f}) {
    std::vector<float> in(w * h, value), out(w * h, 0.0f);
    LaunchContrastMap({in.data(), out.data(), w, h, 0.6f, 0.9f, 0.25f, 0.7f});
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // The kernel leaves the outermost ring unwritten, so the zeros the buffer started with
        // must still be there.
        const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        ASSERT_EQ(out[x + y * w], border ? 0.0f : 0.25f) << x << "," << y;
      }
  }
  // An edge: the sum of |n - c| / (n + c) over the neighbourhood.
  std::vector<float> in(w * h, 0.2f), out(w * h, 0.0f);
  for (int y = 0; y < h; ++y) in[10 + y * w] = 0.6f;
  // Mapping 0..10 onto 0..10 is the identity, and eight neighbours with terms of at most 1 stay
  // below 10, so the output is the raw sum.
  LaunchContrastMap({in.data(), out.data(), w, h, 0.0f, 10.0f, 0.0f, 10.0f});
  EXPECT_NEAR(out[9 + 5 * w], 3 * 0.4f / 0.8f, 1e-6);  // three brighter neighbours
  // The pixels above and below in the bright column are equal and add nothing; the six in the side
  // columns add 0.4 / 0.8 = 0.5 each, 3 in total.
  EXPECT_NEAR(out[10 + 5 * w], 6 * 0.4f / 0.8f, 1e-6);
}

TEST_F(Kernels, MapsAndGainClip) {
  const int w = 5, h = 1;
  const std::vector<float> in = {-1.0f, 0.2f, 0.5f, 0.8f, 2.0f};
  std::vector<float> out(5);
  // Maps 0.2..0.8 linearly onto 0.1..0.7 and holds the end values outside, so -1 gives 0.1 and 2
  // gives 0.7. The vectors compare exactly, which is why the middle value is spelled out as an
  // expression instead of 0.4.
  LaunchHighlightMap({in.data(), out.data(), w, h, 0.2f, 0.8f, 0.1f, 0.7f});
  EXPECT_EQ(out, (std::vector<float>{0.1f, 0.1f, 0.1f + (0.7f - 0.1f) / (0.8f - 0.2f) * (0.5f - 0.2f), 0.7f, 0.7f}));
  // Gain 4 around the pivot 0.3, limited to 0..0.7. The first input gives (-1 - 0.3) x 4 + 0.3 =
  // -4.9 and lands on the floor.
  LaunchGainClip({in.data(), out.data(), w, h, 4.0f, 0.3f, 0.7f});
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[1], 0.0f, 1e-6);  // (0.2 - 0.3) x 4 + 0.3 = -0.1
  EXPECT_EQ(out[2], 0.7f);          // 1.1 capped at the ceiling
  const std::vector<float> a = {0, 3, 1, 0, 0}, b = {1, 0, 2, 0, 0}, c = {0, 1, 5, 0, -1};
  // The result is the largest of the three maps per pixel: 1, 2 and 5 give 5, and 0, 0 and -1 give
  // 0.
  LaunchCompositeMap({a.data(), b.data(), c.data(), out.data(), w, h});
  EXPECT_EQ(out, (std::vector<float>{1, 3, 5, 0, 0}));
  // The amplitude map looks at the clamped model luma.
  const std::vector<float> luma = {0.5f, 0.5f, 1.0f, 0.0f, 0.3f}, model = {0.5f, 0.51f, 1.7f, -0.2f, 0.9f};
  // Differences from the clamped model are 0, 0.01, 0, 0 and 0.6. Those below the limit 0.0078431
  // give 1.0 and the larger ones 0.1; without the clamp, 1.7 and -0.2 would count as differences
  // too.
  LaunchAmplitudeMap({luma.data(), model.data(), out.data(), w, h, 0.0078431f, 0.0078431f, 1.0f, 0.1f});
  EXPECT_EQ(out, (std::vector<float>{1.0f, 0.1f, 1.0f, 1.0f, 0.1f}));
}

TEST_F(Kernels, Float16FloatConvertsEveryElement) {
  std::vector<std::uint16_t> in(1000);
  // These patterns run upwards from 1.0 and stay below 2.0, so the -1 preset cannot be mistaken
  // for a converted value.
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::uint16_t(0x3C00 + i);
  std::vector<float> out(1000, -1);
  LaunchFloat16Float({in.data(), out.data(), 999});  // the last element lies outside n
  for (int i = 0; i < 999; ++i) ASSERT_EQ(out[i], HalfToFloat(in[i]));
  EXPECT_EQ(out[999], -1);
}

struct CombineCase {
  int bitDepth;
  bool bt2020, fullRange;
};

// Feeds the combine kernel NaNs, huge chroma and model values from 2 down to -2, with weights 0,
// 0.5 and 1, to show that the result is limited before it becomes an integer.
TEST_F(Kernels, CombineStaysWithinTheCodeRange) {
  const int w = 7, h = 3;
  std::vector<float> weight(w * h), model(w * h), luma(w * h), chroma(w * h * 2);
  const float nan = std::nanf("");
  const float lumas[] = {1.0f, 0.0f, 0.5f, 1.0f, 0.99f, nan, 0.2f};
  const float chromas[] = {400.0f, -400.0f, 0.0f, 1e9f, -1e9f, 0.0f, nan};
  for (int i = 0; i < w * h; ++i) {
    weight[i] = float(i % 3) / 2;
    model[i] = 2.0f - float(i) / 5;
    luma[i] = lumas[i % 7];
    chroma[i] = chromas[i % 7];
    // Shifting and negating the second chroma plane pairs its extremes with different ones of the
    // first.
    chroma[i + w * h] = -chromas[(i + 3) % 7];
  }
  for (const CombineCase c : {CombineCase{8, false, true}, CombineCase{8, true, false}, CombineCase{16, false, false}}) {
    // At 8 bits the 0xFFFF preset exceeds the limit of 255, so an unwritten sample fails as well.
    std::vector<std::uint16_t> out(w * h * 3, 0xFFFF);
    const int maxValue = (1 << c.bitDepth) - 1;
    LaunchCombineImage({weight.data(), model.data(), luma.data(), chroma.data(), out.data(), w, h, maxValue,
                        c.bitDepth, c.bt2020 ? 1 : 0, c.fullRange});
    for (std::uint16_t v : out) ASSERT_LE(v, maxValue);
  }
}

TEST_F(Kernels, CombineWithFullWeightReproducesTheBicubicLuma) {
  // A grey tile: R = G = B, so the chroma is (close to) zero and the output
  // samples are the bicubic luma in code values.
  Planes in(30, 20);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> u(0, 255);
  for (int y = 0; y < in.h; ++y)
    for (int x = 0; x < in.w; ++x) {
      const auto v = std::uint16_t(u(random));
      in.at(0, x, y) = in.at(1, x, y) = in.at(2, x, y) = v;
    }
  BicubicOut o = RunBicubic(in, 8, false, true);
  const int w = in.w * 2, h = in.h * 2;
  // With weight 1 the zero model must have no influence; any share of it would darken the output.
  std::vector<float> weight(w * h, 1.0f), model(w * h, 0.0f);
  std::vector<std::uint16_t> out(std::size_t(w) * h * 3);
  LaunchCombineImage({weight.data(), model.data(), o.luma.data(), o.chroma.data(), out.data(), w, h, 255, 8, 0, true});
  for (int i = 0; i < w * h; ++i) {
    const float code = o.luma[i] * 255;
    // One code value of slack covers rounding to an integer and the small chroma remainder.
    for (int p = 0; p < 3; ++p) ASSERT_NEAR(out[i + p * w * h], code, 1.0) << i;
  }
}

TEST_F(Kernels, AFailedLaunchRaisesWithItsPlaceAndTheRuntimeText) {
  // A table whose launches all fail, as the runtime's do without device code.
  static int lastError = 0;
  HLXCudaRuntimeTable table{};
  table.launch = [](const HLXCudaLaunch&) {
    lastError = kHLXCudaErrorInvalidDeviceFunction;
    return lastError;
  };
  // Reading the error also clears it, as the CUDA runtime does.
  table.getLastError = [] {
    const int e = lastError;
    lastError = 0;
    return e;
  };
  table.errorString = [](int) { return "invalid device function"; };
  HLXSetCudaRuntimeTable(&table);
  std::vector<float> a(4), b(4);
  try {
    LaunchHorizontalLowPass({a.data(), b.data(), 2, 2});
    FAIL() << "no error raised";
  } catch (const HLXDLError& e) {
    const std::string text = e.what();
    // A search from the end limited to position 0 matches just a prefix, so the message must begin
    // with the file name.
    EXPECT_EQ(text.rfind("HLXDLKernels.cpp:", 0), 0u) << text;
    EXPECT_NE(text.find(": invalid device function"), std::string::npos) << text;
  }
}

}  // namespace

namespace {

// Compares the launcher's output with a plain loop over the per-pixel function, bit for bit. The
// sizes include tiles of 5 x 4 and 3 x 3, where the four-tap window hangs over the edge for many
// or all pixels, and a wide one of 840 columns.
TEST_F(Kernels, TheRowWiseHostFormGivesTheBitsOfThePerThreadFunction) {
  for (auto [inW, inH, bitDepth, bt2020, full] :
       {std::tuple{61, 9, 16, 1, true}, {840, 6, 8, 0, false}, {5, 4, 8, 0, true}, {3, 3, 16, 0, true}}) {
    Planes in(inW, inH);
    std::mt19937 random(inW);
    std::uniform_int_distribution<int> u(0, (1 << bitDepth) - 1);
    for (auto& s : in.samples) s = std::uint16_t(u(random));
    const BicubicOut launched = RunBicubic(in, bitDepth, bt2020 != 0, full);
    BicubicOut direct{std::vector<float>(launched.luma.size()), std::vector<float>(launched.chroma.size()),
                      std::vector<std::uint16_t>(launched.model.size())};
    const BicubicX2Args a{in.samples.data(), inW, inH, bitDepth, direct.luma.data(), direct.chroma.data(),
                          direct.model.data(), 2 * inW, 2 * inH, bt2020, full};
    for (int y = 0; y < 2 * inH; ++y)
      for (int x = 0; x < 2 * inW; ++x) bicubic_x2_thread(a, x, y);
    // memcmp instead of ==, because == treats 0.0 and -0.0 as equal and would miss a difference in
    // the sign bit.
    EXPECT_EQ(std::memcmp(launched.luma.data(), direct.luma.data(), direct.luma.size() * 4), 0) << inW;
    EXPECT_EQ(std::memcmp(launched.chroma.data(), direct.chroma.data(), direct.chroma.size() * 4), 0) << inW;
    EXPECT_EQ(launched.model, direct.model) << inW;
  }
}

}  // namespace
