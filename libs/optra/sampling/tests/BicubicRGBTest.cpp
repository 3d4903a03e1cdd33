/*
 * Checks the bicubic RGB samplers against worked values and against each other. The scalar sampler
 * takes one position, leaves out taps beyond the image, divides by the weights that remain and
 * gives integers, black outside the bounds. The group samplers take 4 or 8 positions, give floats
 * and repeat border pixels instead, so the two families agree only away from the border. The
 * vector groups are compared with the portable group, and that one with the scalar sampler. Each
 * test binds an image to an OwnedImage before writing pixels, except the one that samples an
 * unbound image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "libs/optra/sampling/HLXBicubic.h"
#include "libs/optra/sampling/tests/SamplingTestSupport.h"

namespace {

TEST(BicubicKernel, TapWeights) {
  float w[4];
  // The argument is the fraction t past the second tap; the four taps lie at distances 1 + t, t, 1
  // - t and 2 - t. The expected weights are sums of powers of two, so exact comparison holds.
  BicubicTapWeights(0.0f, w);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_EQ(w[1], 1.0f);
  EXPECT_EQ(w[2], 0.0f);
  EXPECT_EQ(w[3], 0.0f);
  BicubicTapWeights(0.5f, w);
  EXPECT_EQ(w[0], -0.125f);
  EXPECT_EQ(w[1], 0.625f);
  EXPECT_EQ(w[2], 0.625f);
  EXPECT_EQ(w[3], -0.125f);
  BicubicTapWeights(0.75f, w);  // k(1.75), k(0.75), k(0.25), k(1.25)
  EXPECT_EQ(w[2], 0.890625f);
  EXPECT_EQ(w[3], -0.140625f);
}

// A 24-bit image whose pixel (x, y) is (10 + x, 100 + y, 200 - x - y) (small sizes).
struct GradientRGB24 {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  GradientRGB24(uint32_t w, uint32_t h) {
    owned.Bind(image, w, h, w * 3, w * 3);
    // The values are unsigned, so 200 - x - y would wrap once x + y passes 200; the sizes used
    // here stay far below that.
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) image.SetPixel(x, y, 10 + x, 100 + y, 200 - x - y);
  }
};

TEST(BicubicRGBScalar, PixelCentreGivesThePixel) {
  GradientRGB24 g(7, 5);
  uint32_t c0, c1, c2;
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 7; ++x) {
      // A pixel centre has fraction 0 on both axes, so the weights are 0, 1, 0, 0 and neighbours
      // add nothing, even on the border.
      SampleBicubic_8bitRGB(g.image, x + 0.5, y + 0.5, &c0, &c1, &c2);
      EXPECT_EQ(c0, 10 + x);
      EXPECT_EQ(c1, 100 + y);
      EXPECT_EQ(c2, 200 - x - y);
    }
}

TEST(BicubicRGBScalar, BoundsAreInsideAndBeyondIsBlack) {
  GradientRGB24 g(6, 4);
  uint32_t c0, c1, c2;
  // Both far edges count as inside. At x = 6 only columns 4 and 5 take part, with weights -0.125
  // and 0.625.
  SampleBicubic_8bitRGB(g.image, 6.0, 4.0, &c0, &c1, &c2);
  EXPECT_GT(c0, 0u);
  SampleBicubic_8bitRGB(g.image, 0.0, 0.0, &c0, &c1, &c2);
  EXPECT_GT(c1, 0u);
  // Each entry breaks one axis and keeps the other valid, so neither check can hide behind the
  // other. NaN compares false with everything, so a test for "below 0 or above the width" alone
  // would let it through.
  const double outside[][2] = {{-0.01, 1},   {6.01, 1}, {1, -0.01}, {1, 4.01},
                               {std::nan(""), 1}, {1, std::numeric_limits<double>::infinity()}};
  for (const auto& pos : outside) {
    SampleBicubic_8bitRGB(g.image, pos[0], pos[1], &c0, &c1, &c2);
    EXPECT_EQ(c0 + c1 + c2, 0u) << pos[0] << "," << pos[1];
  }
}

// At sx = 0.25 only columns 0 and 1 take part, with k(0.25) and k(1.25); the
// division by their sum (0.75) makes them act as 1.1875 and -0.1875.
TEST(BicubicRGBScalar, PartialKernelAtTheBorderIsRenormalised) {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 4, 4, 12, 12);
  for (uint32_t y = 0; y < 4; ++y) {
    image.SetPixel(0, y, 200, 40, 100);
    image.SetPixel(1, y, 40, 200, 100);
    image.SetPixel(2, y, 0, 0, 0);
    image.SetPixel(3, y, 0, 0, 0);
  }
  uint32_t c0, c1, c2;
  // Row 2.5 is a pixel centre, so the vertical weights leave the horizontal result alone.
  SampleBicubic_8bitRGB(image, 0.25, 2.5, &c0, &c1, &c2);
  EXPECT_EQ(c0, uint32_t(1.1875 * 200 - 0.1875 * 40));  // 230
  EXPECT_EQ(c1, 10u);                                   // 1.1875 * 40 - 0.1875 * 200
  // The flat channel shows the division by itself: without it the result would be 0.75 * 100 = 75.
  EXPECT_EQ(c2, 100u);
}

TEST(BicubicRGBScalar, OvershootIsClampedToTheChannelRange) {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 4, 1, 12, 12);
  const uint32_t values[4] = {0, 0, 255, 255};
  for (uint32_t x = 0; x < 4; ++x) image.SetPixel(x, 0, values[x], 255 - values[x], 128);
  uint32_t c0, c1, c2;
  // Between columns 1 and 2 (t = 0.5): weights (-0.125, 0.625, 0.625, -0.125).
  SampleBicubic_8bitRGB(image, 2.0, 0.5, &c0, &c1, &c2);
  // The half is dropped, not rounded up to 128.
  EXPECT_EQ(c0, 127u);  // 0.625 * 255 - 0.125 * 255 = 127.5
  EXPECT_EQ(c2, 128u);
  // Close to the step the kernel overshoots: 255 at most, 0 at least.
  SampleBicubic_8bitRGB(image, 2.9, 0.5, &c0, &c1, &c2);
  // At 2.9, columns 1, 2 and 3 weigh -0.144, 0.744 and 0.496, in sum 1.096. Unclamped, c0 would be
  // 255 * 1.24 / 1.096, about 288, and c1 about -33.
  EXPECT_EQ(c0, 255u);
  EXPECT_EQ(c1, 0u);
}

TEST(BicubicRGBScalar, SwapExchangesTheFirstAndThirdChannel) {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 3, 3, 9, 9);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 3; ++x) image.SetPixel(x, y, 10, 20, 30);
  uint32_t c0, c1, c2;
  SampleBicubic_8bitRGBSwap(image, 1.5, 1.5, &c0, &c1, &c2);
  EXPECT_EQ(c0, 30u);
  EXPECT_EQ(c1, 20u);
  EXPECT_EQ(c2, 10u);
}

TEST(BicubicRGBScalar, SixteenBitSamples) {
  CPackedImage_16bitRGB image;
  OwnedImage owned;
  // A row packs 5 * 6 = 30 bytes, so a stride of 31 starts row 1 at an odd offset, where its
  // 16-bit samples are not aligned.
  owned.Bind(image, 5, 3, 31, 30);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 5; ++x) image.SetPixel(x, y, 65535, 1000 * x, 7);
  uint32_t c0, c1, c2;
  SampleBicubic_16bitRGB(image, 3.5, 1.5, &c0, &c1, &c2);
  EXPECT_EQ(c0, 65535u);
  EXPECT_EQ(c1, 3000u);
  EXPECT_EQ(c2, 7u);
  SampleBicubic_16bitRGB(image, 5.0, 3.0, &c0, &c1, &c2);  // the corner is inside
  EXPECT_EQ(c0, 65535u);
}

TEST(BicubicRGBScalar, FlatAreaIsReproducedAtAnyPosition) {
  CPackedImage_16bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 9, 7, 54, 54);
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 9; ++x) image.SetPixel(x, y, 200, 612, 65535);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> dx(0.0, 9.0), dy(0.0, 7.0);
  for (int i = 0; i < 500; ++i) {
    uint32_t c0, c1, c2;
    SampleBicubic_16bitRGB(image, dx(rng), dy(rng), &c0, &c1, &c2);
    // Equality is strict: a sum a hair under 200 whose fraction was dropped would read 199. The
    // 65535 channel tests the same at the top of the range.
    ASSERT_EQ(c0, 200u);
    ASSERT_EQ(c1, 612u);
    ASSERT_EQ(c2, 65535u);
  }
}

TEST(BicubicRGBScalar, OnePixelImage) {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 1, 1, 3, 3);
  image.SetPixel(0, 0, 9, 8, 7);
  uint32_t c0, c1, c2;
  // The one tap's weight cancels in the division, whatever it is: at an edge it is 0.625 / 0.625.
  // The positions run from one corner to the opposite one.
  for (double s : {0.0, 0.3, 0.5, 1.0}) {
    SampleBicubic_8bitRGB(image, s, 1.0 - s, &c0, &c1, &c2);
    EXPECT_EQ(c0, 9u);
    EXPECT_EQ(c2, 7u);
  }
}

// ---------------------------------------------------------------------------
// Group samplers: the SSE4.1 and AVX2 samplers equal the portable group code
// bit for bit; inside the image they agree with the scalar sampler.

using GroupRGB8 = void (*)(const CPackedImage_8bitRGB&, const float*, const float*, float*,
                           float*, float*);
using GroupRGB16 = void (*)(const CPackedImage_16bitRGB&, const float*, const float*, float*,
                            float*, float*);

struct Size {
  uint32_t width, height, padding;  // padding: stride beyond the packed row
};
// Widths or heights below four have fewer pixels than the kernel has taps, so border pixels repeat
// even at central positions.
const Size kSizes[] = {{1, 1, 0}, {2, 1, 0}, {1, 2, 1}, {2, 2, 0},   {3, 7, 0},
                       {5, 3, 5}, {17, 9, 0}, {33, 4, 3}, {64, 2, 0}, {7, 40, 1}};

// Positions over and beyond the image, NaN and infinities among them.
std::vector<float> Positions(uint32_t size, std::mt19937& rng) {
  std::vector<float> p = {0.0f, 0.25f, 0.5f, 1.0f, float(size), float(size) - 0.25f,
                          float(size) + 0.7f, -0.3f, -5.0f, float(size) + 9.0f, 1e9f, -1e9f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity()};
  // The 14 fixed positions are filled up with 50 random ones to 64, which divides evenly into
  // groups of 4 and of 8.
  std::uniform_real_distribution<float> d(-2.0f, float(size) + 2.0f);
  while (p.size() % 8 != 0 || p.size() < 64) p.push_back(d(rng));
  return p;
}

// lanes must match the width of group and be at most 8, the size of the result arrays.
template <typename Image, typename Group, typename Portable>
void ExpectGroupEqualsPortable(int lanes, Group group, Portable portable, uint32_t bpp) {
  std::mt19937 rng(7);
  for (const Size& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << "+" << size.padding);
    Image image;
    OwnedImage owned;
    const uint32_t row = size.width * bpp;
    owned.Bind(image, size.width, size.height, row + size.padding, row);
    // Filled after Bind, since the noise has to land in the buffer the image reads.
    FillRandom(owned.bytes, size.width * 131 + size.height);
    std::vector<float> xs = Positions(size.width, rng), ys = Positions(size.height, rng);
    // Both lists hold their special values at the same indices. Shuffling one lets a NaN or
    // far-off x meet an ordinary y, and the reverse.
    std::shuffle(ys.begin(), ys.end(), rng);
    for (size_t i = 0; i + lanes <= xs.size(); i += lanes) {
      float a[3][8], b[3][8];
      group(image, &xs[i], &ys[i], a[0], a[1], a[2]);
      portable(image, lanes, &xs[i], &ys[i], b[0], b[1], b[2]);
      // Compared as bytes because == would take -0.0 for 0.0 and reject identical NaNs.
      for (int ch = 0; ch < 3; ++ch)
        for (int j = 0; j < lanes; ++j)
          ASSERT_EQ(std::memcmp(&a[ch][j], &b[ch][j], sizeof(float)), 0)
              << "lane " << j << " channel " << ch << " at " << xs[i + j] << "," << ys[i + j]
              << ": " << a[ch][j] << " vs " << b[ch][j];
    }
  }
}

TEST(BicubicRGBGroup, SSE41EqualsPortable) {
  // The skip leaves the test before any SSE4.1 instruction runs, which a processor without them
  // could not execute.
  if (!CpuHasSSE41()) GTEST_SKIP() << "no SSE4.1";
  ExpectGroupEqualsPortable<CPackedImage_8bitRGB>(4, SampleBicubic4_8bitRGB,
                                                  SampleBicubicGroupPortable_8bitRGB, 3);
  ExpectGroupEqualsPortable<CPackedImage_16bitRGB>(4, SampleBicubic4_16bitRGB,
                                                   SampleBicubicGroupPortable_16bitRGB, 6);
}

TEST(BicubicRGBGroup, AVX2EqualsPortable) {
  if (!CpuHasAVX2()) GTEST_SKIP() << "no AVX2";
  ExpectGroupEqualsPortable<CPackedImage_8bitRGB>(8, SampleBicubic8_8bitRGB,
                                                  SampleBicubicGroupPortable_8bitRGB, 3);
  ExpectGroupEqualsPortable<CPackedImage_16bitRGB>(8, SampleBicubic8_16bitRGB,
                                                   SampleBicubicGroupPortable_16bitRGB, 6);
}

// Inside the image, away from the border, the families differ only by rounding.
TEST(BicubicRGBGroup, AgreesWithScalarInsideTheImage) {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 40, 30, 120, 120);
  FillRandom(owned.bytes, 11);
  std::mt19937 rng(3);
  // From 2 to 38 the taps stay within columns 0 to 39: position 2.0 uses columns 0 to 3. Neither
  // family's border rule comes into play.
  std::uniform_real_distribution<float> dx(2.0f, 38.0f), dy(2.0f, 28.0f);
  for (int i = 0; i < 200; ++i) {
    float xs[8], ys[8], g[3][8];
    for (int j = 0; j < 8; ++j) {
      xs[j] = dx(rng);
      ys[j] = dy(rng);
    }
    SampleBicubicGroupPortable_8bitRGB(image, 8, xs, ys, g[0], g[1], g[2]);
    for (int j = 0; j < 8; ++j) {
      uint32_t s[3];
      SampleBicubic_8bitRGB(image, xs[j], ys[j], &s[0], &s[1], &s[2]);
      // The scalar value has lost its fraction, so 127.5 against 127 is normal. Noise also
      // overshoots, so both families must clamp to stay this close.
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(double(s[ch]), g[ch][j], 1.0);
    }
  }
}

TEST(BicubicRGBGroup, BorderPixelsRepeat) {
  CPackedImage_8bitRGB image;
  OwnedImage owned;
  owned.Bind(image, 4, 4, 12, 12);
  for (uint32_t y = 0; y < 4; ++y) {
    image.SetPixel(0, y, 200, 10, 0);
    image.SetPixel(1, y, 40, 10, 0);
    image.SetPixel(2, y, 0, 10, 0);
    image.SetPixel(3, y, 0, 10, 0);
  }
  // sx = 0.25 takes columns 0, 0, 0, 1: weights k(1.75), k(0.75), k(0.25) on
  // column 0 and k(1.25) on column 1.
  float w[4];
  BicubicTapWeights(0.75f, w);
  // That is 1.140625 * 200 - 0.140625 * 40 = 222.5, where the scalar sampler's renormalising gives
  // 230 for the same columns.
  const float expected = ((w[0] + w[1] + w[2]) * 200 + w[3] * 40);
  // Lanes 0 to 3 are the cases checked below; the other four only fill the group.
  const float xs[8] = {0.25f, -7.0f, 1e9f, 4.0f, 2.0f, 2.0f, 2.0f, 2.0f};
  const float ys[8] = {2.5f, 1.5f, 1.5f, -1e9f, 2.0f, 2.0f, 2.0f, 2.0f};
  float c[3][8];
  SampleBicubicGroupPortable_8bitRGB(image, 8, xs, ys, c[0], c[1], c[2]);
  EXPECT_NEAR(c[0][0], expected, 1e-3);
  EXPECT_NEAR(c[0][1], 200.0f, 1e-3);  // far left: column 0
  EXPECT_NEAR(c[0][2], 0.0f, 1e-3);    // far right: column 3
  // Far above the image, yet not black: this channel is 10 everywhere, so only a repeated border
  // pixel can give it.
  EXPECT_NEAR(c[1][3], 10.0f, 1e-3);
}

TEST(BicubicRGBGroup, UnboundImageGivesZeros) {
  CPackedImage_8bitRGB image;
  const float xs[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float c[3][8];
  // Bytes of 0xFF make every float a NaN, so a lane the sampler failed to write cannot pass as
  // zero.
  std::memset(c, 0xFF, sizeof c);
  SampleBicubicGroupPortable_8bitRGB(image, 8, xs, xs, c[0], c[1], c[2]);
  for (float v : c[0]) EXPECT_EQ(v, 0.0f);
  if (CpuHasSSE41()) {
    // Filled again, or the portable sampler's zeros would hide a missing write here.
    std::memset(c, 0xFF, sizeof c);
    SampleBicubic4_8bitRGB(image, xs, xs, c[0], c[1], c[2]);
    for (int j = 0; j < 4; ++j) EXPECT_EQ(c[2][j], 0.0f);
  }
}

}  // namespace
