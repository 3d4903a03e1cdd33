/*
 * Checks the resampling functions on small float images whose results can be worked out by hand.
 * Single bright pixels show how far the kernel reaches, constant and random images check values
 * and thread independence, and refused calls must leave a known state behind. Both resize
 * functions read their scale argument in three ways: a positive factor, a negated exact size, or 1
 * and 0 for no change. Expected sizes and column ranges follow from sampling at pixel centres,
 * where destination c sits at (c + 0.5) / scale - 0.5 in the source.
 */
#include "libs/stabcore/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace gorvin {
namespace {

using zve::XMat_;
using zve::XMatM;

XMatM floatImage(int rows, int cols, float value = 0.0f) {
  XMatM m(rows, cols, zve::TypeCID<float>);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) zve::rowPtr<float>(m, r)[c] = value;
  return m;
}

float at(const zve::XMat& m, int r, int c) { return zve::rowPtr<float>(m, r)[c]; }

// At the edge of the support, and beyond it, the result must be exactly zero. At the inner zero x
// = 1 only a near zero is asked for, because the sine of a rounded pi need not vanish. The
// negative lobe at 1.5 is what lets an enlarged edge overshoot.
TEST(Lanczos, KernelShape) {
  EXPECT_EQ(lanczos(0.0f, 3), 1.0f);
  EXPECT_EQ(lanczos(3.0f, 3), 0.0f);
  EXPECT_EQ(lanczos(-3.0f, 3), 0.0f);
  EXPECT_EQ(lanczos(7.5f, 3), 0.0f);
  EXPECT_NEAR(lanczos(1.0f, 3), 0.0f, 1e-7);
  EXPECT_NEAR(lanczos(0.5f, 3), 0.6079271f, 1e-6);  // sinc(0.5) sinc(1/6)
  EXPECT_LT(lanczos(1.5f, 3), 0.0f);
  EXPECT_EQ(lanczos(0.7f, 3), lanczos(-0.7f, 3));
}

// The destination columns an impulse at source column j reaches.
std::pair<int, int> reach(const zve::XMat& dst) {
  // Only row 0 is scanned, so the impulse has to lie in that row. If nothing is reached the result
  // is (-1, -1).
  int first = -1, last = -1;
  for (int c = 0; c < dst.cols; ++c)
    if (at(dst, 0, c) != 0.0f) {
      if (first < 0) first = c;
      last = c;
    }
  return {first, last};
}

// Halving stretches the three-lobed kernel to six source pixels on each side. Column 247 samples
// 494.5, which is 5.5 away and counts, while 246 samples 492.5, 7.5 away. On the right 252 samples
// 504.5 and is in, and 253 at 506.5 is out.
TEST(Resample, HalfScaleHasRadiusSix) {
  XMatM src = floatImage(2, 1000);
  zve::rowPtr<float>(src, 0)[500] = 1.0f;
  XMat_<float> dst;
  resampleWidth(dst, src, 0.5f, 0, 1);
  ASSERT_EQ(dst.cols(), 500);
  ASSERT_EQ(dst.rows(), 2);
  // destination c samples source 2c + 0.5; the impulse is seen while
  // |2c + 0.5 - 500| < 6
  EXPECT_EQ(reach(dst), std::make_pair(247, 252));
}

// A negative scale is the wanted size with its sign turned, whatever the source size: 1920 columns
// at -640 give 640. The constant image must stay 0.25, which holds only if the weights of each
// destination pixel sum to one.
TEST(Resample, NegativeScaleGivesExactWidth) {
  XMatM src = floatImage(3, 1920, 0.25f);
  XMat_<float> dst;
  resampleWidth(dst, src, -640.0f, 0, 2);
  ASSERT_EQ(dst.cols(), 640);
  for (int c = 0; c < 640; c += 13) EXPECT_NEAR(at(dst, 1, c), 0.25f, 1e-6);
  XMat_<float> tall;
  resampleHeight(tall, src, -2.4f, 0, 1);  // halves away from zero: 2
  EXPECT_EQ(tall.rows(), 2);
  EXPECT_EQ(tall.cols(), 1920);
  resampleHeight(tall, src, -2.5f, 0, 1);
  EXPECT_EQ(tall.rows(), 3);
}

TEST(Resample, UnitScaleSharesTheSource) {
  XMatM src = floatImage(4, 6, 0.5f);
  for (float scale : {1.0f, 0.0f}) {
    XMat_<float> dst;
    resampleWidth(dst, src, scale, 0, 1);
    // Equal pointers mean that no pixels were copied, so a later write to the source shows in the
    // result. A caller that needs an independent image must copy it.
    ASSERT_EQ(dst.XMat::data, src.XMat::data);
    zve::rowPtr<float>(src, 2)[3] = 0.75f;
    EXPECT_EQ(at(dst, 2, 3), 0.75f);
    XMat_<float> v;
    resampleHeight(v, src, scale, 0, 1);
    EXPECT_EQ(v.XMat::data, src.XMat::data);
  }
}

TEST(Resample, DoubleScaleKeepsRadiusThree) {
  XMatM src = floatImage(1, 100);
  zve::rowPtr<float>(src, 0)[50] = 1.0f;
  XMat_<float> dst;
  resampleWidth(dst, src, 2.0f, 0, 1);
  ASSERT_EQ(dst.cols(), 200);
  // sx = c / 2 - 0.25 reaches 50 while |sx - 50| < 3
  EXPECT_EQ(reach(dst), std::make_pair(95, 106));
}

// The two passes differ: the horizontal one keeps values below 0 and above 1, while the vertical
// one clamps them. Opposite quadrants are equal, so every row and every column crosses an edge and
// both passes have something to ring on.
TEST(Resample, VerticalPassStaysInTheUnitRange) {
  // a hard 0/1 edge rings when enlarged
  XMatM src = floatImage(40, 40);
  for (int r = 0; r < 40; ++r)
    for (int c = 0; c < 40; ++c) zve::rowPtr<float>(src, r)[c] = (r >= 20) == (c >= 20) ? 1.0f : 0.0f;
  XMat_<float> wide, tall;
  resampleWidth(wide, src, 2.5f, 0, 1);
  resampleHeight(tall, src, 2.5f, 0, 1);
  float wideMin = 1, wideMax = 0, tallMin = 1, tallMax = 0;
  for (int r = 0; r < wide.rows(); ++r)
    for (int c = 0; c < wide.cols(); ++c) {
      wideMin = std::min(wideMin, at(wide, r, c));
      wideMax = std::max(wideMax, at(wide, r, c));
    }
  for (int r = 0; r < tall.rows(); ++r)
    for (int c = 0; c < tall.cols(); ++c) {
      tallMin = std::min(tallMin, at(tall, r, c));
      tallMax = std::max(tallMax, at(tall, r, c));
    }
  EXPECT_GT(wideMax, 1.0f);
  EXPECT_LT(wideMin, 0.0f);
  EXPECT_EQ(tallMax, 1.0f);
  EXPECT_EQ(tallMin, 0.0f);
  EXPECT_EQ(tall.rows(), 100);
}

TEST(Resample, NoTapsGiveZeroAndWrongInputGivesNothing) {
  XMatM empty(3, 0, zve::TypeCID<float>);
  XMat_<float> dst;
  // A source without columns still gives the requested width, filled with zeros.
  resampleWidth(dst, empty, -4.0f, 0, 1);
  ASSERT_EQ(dst.cols(), 4);
  ASSERT_EQ(dst.rows(), 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(at(dst, r, c), 0.0f);

  XMatM bytes(4, 4, zve::TypeCID<std::uint8_t>);
  // dst still holds the 3 by 4 result from above, so this also shows that a refused call empties
  // its output instead of leaving old pixels there.
  resampleWidth(dst, bytes, 0.5f, 0, 1);
  EXPECT_EQ(dst.cols(), 0);
  EXPECT_EQ(dst.XMat::data, nullptr);
  XMatM src = floatImage(2, 2);
  for (float scale : {1e9f, NAN, -1e9f}) {
    resampleHeight(dst, src, scale, 0, 1);
    EXPECT_EQ(dst.XMat::data, nullptr) << scale;
  }
}

TEST(Resample, SameValuesAtAnyThreadCount) {
  XMatM src = floatImage(97, 131);
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(0.0f, 1.0f);
  for (int r = 0; r < 97; ++r)
    for (int c = 0; c < 131; ++c) zve::rowPtr<float>(src, r)[c] = dist(gen);
  for (float scale : {0.37f, 1.7f, -50.0f}) {
    XMat_<float> a, b, va, vb;
    resampleWidth(a, src, scale, 0, 1);
    resampleWidth(b, src, scale, 0, 4);
    // The vertical pass runs on the output of the horizontal one made with the same thread count.
    // The rows are then compared byte by byte, which is stricter than comparing floats within a
    // tolerance.
    resampleHeight(va, a, scale, 0, 1);
    resampleHeight(vb, b, scale, 0, 4);
    ASSERT_EQ(va.rows(), vb.rows());
    for (int r = 0; r < va.rows(); ++r)
      ASSERT_EQ(0, std::memcmp(zve::rowPtr<float>(va, r), zve::rowPtr<float>(vb, r), va.cols() * sizeof(float)));
  }
}

// The source values are whole numbers over 4096, a power of two, so floats hold them exactly. With
// 13 rows and factor 2 there are 6 destination rows and the last source row goes unused.
TEST(ShrinkBox, AveragesBlocks) {
  XMatM src = floatImage(13, 14);
  for (int r = 0; r < 13; ++r)
    for (int c = 0; c < 14; ++c) zve::rowPtr<float>(src, r)[c] = static_cast<float>(r * 100 + c) / 4096.0f;
  for (int factor : {2, 4, 3, 1}) {
    SCOPED_TRACE(factor);
    // The fill of -1 cannot be a mean of these non-negative values, so a pixel that was never
    // written fails the check.
    XMatM dst = floatImage(13 / factor, 14 / factor, -1.0f);
    XMatM parallel = floatImage(13 / factor, 14 / factor, -1.0f);
    ASSERT_TRUE(shrinkBox(src, dst, factor, 1));
    ASSERT_TRUE(shrinkBox(src, parallel, factor, 3));
    for (int r = 0; r < dst.rows(); ++r)
      for (int c = 0; c < dst.cols(); ++c) {
        // the mean of r*100+c over a block is its centre's value
        const double centre = (factor * r + (factor - 1) / 2.0) * 100 + factor * c + (factor - 1) / 2.0;
        EXPECT_NEAR(at(dst, r, c), centre / 4096.0, 1e-5);
        EXPECT_EQ(at(dst, r, c), at(parallel, r, c));
      }
  }
  XMatM big = floatImage(7, 7);
  EXPECT_FALSE(shrinkBox(src, big, 2, 1));  // needs 14 source rows
  XMatM ok = floatImage(3, 3, 5.0f);
  EXPECT_FALSE(shrinkBox(src, ok, 0, 1));
  XMatM bytes(3, 3, zve::TypeCID<std::uint8_t>);
  EXPECT_FALSE(shrinkBox(src, bytes, 2, 1));
  // Refusing factor 0 must leave the destination untouched.
  EXPECT_EQ(at(ok, 0, 0), 5.0f);
}

}  // namespace
}  // namespace gorvin
