/*
 * Checks the low-pass filters and the helpers under them against small images whose results can be
 * worked out by hand. A kernel stores its centre tap and one side, and the image is filtered
 * across and then down, either in float or in 12-bit fixed point. The destination may share the
 * source's pixels, either because the caller asked for filtering in place or because nothing was
 * filtered. Many cases build a view by moving the data pointer and shrinking the size in a copied
 * header, which leaves the row step and the pixels common to both.
 */
#include "libs/kpmatch/Filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <vector>

#include "libs/kpmatch/ThreadSetting.h"

namespace {

using zve::XMatM;

// The value is a plain function pointer, so a lambda passed here cannot capture anything.
XMatM FloatImage(int rows, int cols, float (*value)(int, int)) {
  XMatM m(rows, cols, zve::kDepthF32);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) zve::rowPtr<float>(m, r)[c] = value(r, c);
  }
  return m;
}

XMatM U16Image(int rows, int cols, uint16_t (*value)(int, int)) {
  XMatM m(rows, cols, zve::kDepthU16);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) zve::rowPtr<uint16_t>(m, r)[c] = value(r, c);
  }
  return m;
}

// Copies the pixels row by row and leaves out whatever lies between rows. A view into a wider
// image can thus be compared with a compact one.
std::vector<uint8_t> Bytes(const XMatM& m) {
  std::vector<uint8_t> out;
  const int rowBytes = m.cols() * zve::pixelSize(m.type());
  for (int r = 0; r < m.rows(); ++r) {
    const uint8_t* p = zve::rowPtr<uint8_t>(m.header(), r);
    out.insert(out.end(), p, p + rowBytes);
  }
  return out;
}

TEST(LowPassKernels, FloatKernelsAreNormalised) {
  const fpu::FilterKernel k19 = fpu::makeLowPassKernel(19);
  EXPECT_EQ(k19.radius, 1);
  EXPECT_EQ(k19.taps[0], 0.5f);
  // The kernel is symmetric and a side tap counts twice: 0.5 + 2 * 0.25 = 1.
  EXPECT_EQ(k19.taps[1], 0.25f);
  for (int i = 0; i < fpu::kLowPassKernels; ++i) {
    const fpu::FilterKernel k = fpu::makeLowPassKernel(i);
    // The table's count includes the centre tap, the radius does not.
    EXPECT_EQ(k.radius, fpu::lowPassEntry(i).count - 1) << i;
    float sum = k.taps[0];
    for (int j = 1; j <= k.radius; ++j) sum += 2 * k.taps[j];
    EXPECT_NEAR(sum, 1.0f, 1e-6f) << i;
  }
}

TEST(LowPassKernels, FixedPointTaps) {
  struct Case {
    int index;
    std::vector<int> taps;
  };
  // Taps are in units of 1/4096. Kernel 19 sums to 2048 + 2 * 1024 = 4096, so it keeps a constant
  // image exactly. Kernel 14 sums to 836 + 2 * 1628 = 4092, and so loses a little in each pass.
  const Case cases[] = {
      {19, {2048, 1024}},
      {14, {836, 737, 507, 271, 113}},
      {20, {1536, 1024, 256}},
  };
  for (const Case& c : cases) {
    const fpu::FixedPointKernel k = fpu::makeFixedPointKernel(c.index);
    EXPECT_EQ(std::vector<int>(k.taps, k.taps + k.radius + 1), c.taps) << c.index;
  }
  // Radius 10: the first eight doubled taps are summed in pairs.
  const fpu::FixedPointKernel k23 = fpu::makeFixedPointKernel(23);
  EXPECT_EQ(k23.radius, 10);
  EXPECT_GT(k23.taps[0], 0);
}

TEST(LowPassFilters, ConstantImagesInFixedPoint) {
  XMatM four = U16Image(40, 48, [](int, int) -> uint16_t { return 4000; });
  XMatM out;
  fpu::lowPassU16(four, out, 19);
  ASSERT_NE(out.data(), four.data());
  for (int r = 0; r < 40; ++r) {
    for (int c = 0; c < 48; ++c) ASSERT_EQ(zve::rowPtr<uint16_t>(out, r)[c], 4000);
  }
  // Taps summing to 4092: 4000 becomes 3996 across, then 3992 down.
  fpu::lowPassU16(four, out, 14);
  // Each pass multiplies by 4092 and shifts right by 12, dropping the fraction: 3996.09 becomes
  // 3996, then 3992.1 becomes 3992. The first and last rows and columns give the same value, so
  // pixels outside the image are not counted as zero.
  for (int r : {0, 5, 39}) {
    for (int c : {0, 20, 47}) EXPECT_EQ(zve::rowPtr<uint16_t>(out, r)[c], 3992) << r << "," << c;
  }
}

TEST(LowPassFilters, NegativeFixedPointSumsKeepTheirLowBits) {
  // Entry 3 has a negative tap at distance 3: a dark column with bright
  // columns three away sums below zero.
  XMatM img = U16Image(40, 40, [](int, int c) -> uint16_t { return (c == 17 || c == 23) ? 4095 : 0; });
  XMatM out;
  fpu::lowPassU16(img, out, 3);
  const fpu::FixedPointKernel k = fpu::makeFixedPointKernel(3);
  // Column 20 is three away from both bright columns, so only the tap at distance 3 contributes,
  // once from each side.
  const int32_t across = (2 * 4095 * k.taps[3]) >> 12;
  ASSERT_LT(across, 0);
  // The pass between keeps 16 unsigned bits, so a negative sum wraps: -100 would be stored as
  // 65436. The second pass reads it as that large number, and the expected value has to do the
  // same.
  const uint16_t stored = static_cast<uint16_t>(across);
  int32_t down = stored * k.taps[0];
  // All rows of the image are alike, so each tap of the vertical pass meets the same stored value.
  for (int j = 1; j <= k.radius; ++j) down += 2 * stored * k.taps[j];
  EXPECT_EQ(zve::rowPtr<uint16_t>(out, 20)[20], static_cast<uint16_t>(static_cast<int32_t>(down) >> 12));
}

TEST(LowPassFilters, ConstantImagesStayConstantInFloat) {
  XMatM img = FloatImage(40, 50, [](int, int) { return 0.3f; });
  // The taps sum to 1 only within float rounding, hence the tolerance. Edge and corner pixels are
  // included to cover the repeated border.
  for (int index : {7, 13, 14, 19, 23}) {
    XMatM out;
    fpu::lowPassFloat(img, out, index, false, true);
    for (int r : {0, 1, 20, 39}) {
      for (int c : {0, 1, 25, 49}) EXPECT_NEAR(zve::rowPtr<float>(out, r)[c], 0.3f, 1e-6f) << index;
    }
  }
}

TEST(LowPassFilters, NoKernelOrASmallImageSharesTheSource) {
  XMatM img = FloatImage(40, 40, [](int r, int c) { return float(r + c); });
  XMatM out;
  fpu::lowPassFloat(img, out, -1, false, true);
  EXPECT_EQ(out.data(), img.data());
  // Sharing goes both ways: a write through the result shows in the source. A caller must not
  // treat the result as a copy of its own.
  zve::rowPtr<float>(out, 3)[3] = 99.0f;
  EXPECT_EQ(zve::rowPtr<float>(img, 3)[3], 99.0f);
  // One side below 32 is enough to skip the filter, whichever side it is. The 32 by 32 image
  // further down is the smallest that is filtered.
  for (const auto& [rows, cols] : {std::pair{31, 100}, std::pair{100, 31}}) {
    XMatM small = FloatImage(rows, cols, [](int r, int) { return float(r); });
    XMatM o;
    fpu::lowPassFloat(small, o, 19, false, true);
    EXPECT_EQ(o.data(), small.data());
    XMatM u = U16Image(rows, cols, [](int r, int) -> uint16_t { return uint16_t(r); });
    XMatM ou;
    fpu::lowPassU16(u, ou, 19);
    EXPECT_EQ(ou.data(), u.data());
  }
  XMatM square = FloatImage(32, 32, [](int r, int) { return float(r % 2); });
  XMatM o;
  fpu::lowPassFloat(square, o, 19, false, true);
  EXPECT_NE(o.data(), square.data());
  EXPECT_FLOAT_EQ(zve::rowPtr<float>(o, 10)[10], 0.5f);  // 0.25 + 0.25 from the odd rows around
}

TEST(LowPassFilters, InPlaceEqualsASeparateDestination) {
  // Values run from -0.3 to 1.7, so clamping has work to do at both ends.
  auto texture = [](int r, int c) { return float((r * 37 + c * 11) % 23) / 11.0f - 0.3f; };
  for (bool clamp : {false, true}) {
    for (bool bordered : {true, false}) {
      // The inner form needs valid pixels beyond the columns: filter a view.
      XMatM big = FloatImage(60, 80, texture);
      XMatM src = big;
      if (!bordered) {
        // The data pointer counts bytes: 10 columns of 4 bytes. With 60 of the 80 columns kept, 10
        // real ones remain on each side for the kernel to read.
        src.header().data += 10 * 4;
        src.header().cols = 60;
      }
      XMatM separate;
      // The separate result has to come first, because the run in place overwrites the source it
      // reads from.
      fpu::lowPassFloat(src, separate, 13, clamp, bordered);
      XMatM inPlace = src;
      fpu::lowPassFloat(src, inPlace, 13, clamp, bordered);
      // The destination already shares the source's buffer, and it must stay that buffer and not
      // be replaced by a new one.
      ASSERT_EQ(inPlace.data(), src.data());
      EXPECT_EQ(Bytes(separate), Bytes(inPlace)) << clamp << bordered;
      if (clamp) {
        for (int r = 0; r < src.rows(); ++r) {
          for (int c = 0; c < src.cols(); ++c) {
            const float v = zve::rowPtr<float>(inPlace, r)[c];
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
          }
        }
      }
    }
  }
  XMatM u = U16Image(40, 40, [](int r, int c) -> uint16_t { return uint16_t((r * 31 + c * 7) % 4096); });
  XMatM separate;
  fpu::lowPassU16(u, separate, 22);
  XMatM inPlace = u;
  fpu::lowPassU16(u, inPlace, 22);
  EXPECT_EQ(Bytes(separate), Bytes(inPlace));
}

TEST(LowPassFilters, TheInnerFormReadsBesideTheViewAndRepeatsRowsAboveAndBelow) {
  XMatM big = FloatImage(60, 80, [](int r, int c) { return float((r * 13 + c * 7) % 17); });
  XMatM view = big;
  // The view starts at row 10, column 10 of the large image, so its pixel (20, 0) is pixel (30,
  // 10) there.
  view.header().data += 10 * big.step(true) + 10 * 4;
  view.header().rows = 40;
  view.header().cols = 60;
  XMatM inner(40, 60, zve::kDepthF32);
  fpu::filterSeparable(fpu::makeLowPassKernel(19), view.header(), inner.header(), false);
  XMatM whole(60, 80, zve::kDepthF32);
  fpu::filterSeparable(fpu::makeLowPassKernel(19), big.header(), whole.header(), true);
  // Away from the view's top and bottom the two agree, also at its left and
  // right edges (real pixels are read there).
  EXPECT_FLOAT_EQ(zve::rowPtr<float>(inner, 20)[0], zve::rowPtr<float>(whole, 30)[10]);
  EXPECT_FLOAT_EQ(zve::rowPtr<float>(inner, 20)[59], zve::rowPtr<float>(whole, 30)[69]);
  // The view repeats its own top row where the full image reads row 9. Filtered across at column
  // 30, row 9 gives 8.25 and row 10 gives 4.25, so with a tap of 0.25 the two results differ by 1.
  EXPECT_NE(zve::rowPtr<float>(inner, 0)[20], zve::rowPtr<float>(whole, 10)[30]);
}

TEST(LowPassFilters, ResultsDoNotDependOnTheThreadCount) {
  XMatM img = FloatImage(70, 90, [](int r, int c) { return float((r * r + 3 * c) % 29) / 29.0f; });
  XMatM codes = U16Image(70, 90, [](int r, int c) -> uint16_t { return uint16_t((r * r + 3 * c) % 4096); });
  std::vector<std::vector<uint8_t>> runs;
  for (int threads : {1, 2, 4}) {
    paral::setThreadSetting(threads);
    XMatM out;
    fpu::lowPassFloat(img, out, 23, true, true);
    XMatM inner(70, 60, zve::kDepthF32);
    XMatM view = img;
    // 15 of the 90 columns stay free on each side of the view for the inner form to read.
    view.header().data += 15 * 4;
    view.header().cols = 60;
    fpu::filterSeparable(fpu::makeLowPassKernel(11), view.header(), inner.header(), false);
    XMatM fixed;
    fpu::lowPassU16(codes, fixed, 12);
    // The three results are joined into one byte string per thread count, so a difference in any
    // of them shows.
    std::vector<uint8_t> all = Bytes(out);
    for (const XMatM* m : {&inner, &fixed}) {
      const std::vector<uint8_t> b = Bytes(*m);
      all.insert(all.end(), b.begin(), b.end());
    }
    runs.push_back(all);
  }
  paral::setThreadSetting(1);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
}

TEST(SeparablePasses, GeneralKernelsAndMargins) {
  const float derivative[3] = {-1.0f, 0.0f, 1.0f};
  const fpu::FilterKernel k = fpu::makeGeneralKernel(derivative, 1);
  zve::XMat_<float> src = fpu::makePaddedFloatImage(4, 5, 2, 2);
  // The margins are filled too, through negative row and column numbers. The pass writes one pixel
  // beyond the image and reads one further, so it reaches columns -2 and 6.
  for (int r = -2; r < 6; ++r) {
    for (int c = -2; c < 7; ++c) zve::rowPtr<float>(src.header(), r)[c] = float(c * c);
  }
  zve::XMat_<float> dst = fpu::makePaddedFloatImage(4, 5, 1, 1);
  fpu::horizontalPass(k, src.header(), dst.header(), 1, 1, false);
  EXPECT_EQ(zve::rowPtr<float>(dst.header(), -1)[-1], 0.0f - 4.0f);  // (c+1)^2 - (c-1)^2 = 4c at c = -1
  // At c = 5 the result is 6 * 6 - 4 * 4 = 20. The sign shows that the first tap belongs to the
  // left neighbour.
  EXPECT_EQ(zve::rowPtr<float>(dst.header(), 4)[5], 20.0f);
  EXPECT_EQ(zve::rowPtr<float>(dst.header(), 2)[2], 8.0f);
}

TEST(SeparablePasses, PaddedImagesAreZeroFilledViews) {
  zve::XMat_<float> m = fpu::makePaddedFloatImage(3, 4, 2, 1);
  ASSERT_NE(m.data(), nullptr);
  EXPECT_EQ(m.rows(), 3);
  EXPECT_EQ(m.cols(), 4);
  EXPECT_EQ(m.step(true), 6 * 4);
  // The view starts two margin rows of 24 bytes and one margin pixel of 4 bytes into the buffer.
  EXPECT_EQ(static_cast<uint8_t*>(m.data()) - static_cast<uint8_t*>(m.mem()->data), 2 * 24 + 4);
  for (int r = -2; r < 5; ++r) {
    for (int c = -1; c < 5; ++c) EXPECT_EQ(zve::rowPtr<float>(m.header(), r)[c], 0.0f);
  }
}

TEST(BorderFill, MarginsRepeatTheEdgePixels) {
  XMatM whole(2 + 3 + 1, 2 + 4 + 3, zve::kDepthU8);
  std::memset(whole.data(), 0, whole.mem()->size);
  XMatM inner = whole;
  // Skips the two rows above and the two single-byte pixels to the left. The size set next leaves
  // one row below and three columns to the right.
  inner.header().data += 2 * whole.step(true) + 2;
  inner.header().rows = 3;
  inner.header().cols = 4;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) zve::rowPtr<uint8_t>(inner, r)[c] = uint8_t(10 * r + c + 1);
  }
  // Source and destination are the same view, so the inner pixels are already in place and the
  // call has to supply the margins around them.
  fpu::replicateBorder8(inner.header(), inner.header(), 2, 1, 2, 3);
  const std::vector<std::vector<int>> want = {
      {1, 1, 1, 2, 3, 4, 4, 4, 4},       {1, 1, 1, 2, 3, 4, 4, 4, 4},       {1, 1, 1, 2, 3, 4, 4, 4, 4},
      {11, 11, 11, 12, 13, 14, 14, 14, 14}, {21, 21, 21, 22, 23, 24, 24, 24, 24}, {21, 21, 21, 22, 23, 24, 24, 24, 24},
  };
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 9; ++c) EXPECT_EQ(zve::rowPtr<uint8_t>(whole, r)[c], want[r][c]) << r << "," << c;
  }
}

TEST(BorderFill, ClampToTheUnitInterval) {
  std::vector<float> row = {-1.0f, 0.0f, 0.5f, 0.999f, 1.0f, 7.0f, std::nanf("")};
  zve::XMat m;
  m.cols = 7;
  m.rows = 1;
  m.step = 28;
  m.data = reinterpret_cast<uint8_t*>(row.data());
  // The header lies directly over the vector's memory, one row of 7 floats or 28 bytes, so
  // clamping changes the vector itself.
  fpu::ClampRowContext ctx{nullptr, &m, 0};
  fpu::clampUnitRow(ctx, 0);
  // The not-a-number entry must come out as 0. It would compare unequal to anything, itself
  // included, if it were left in the row.
  EXPECT_EQ(row, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.999f, 1.0f, 1.0f, 0.0f}));
}

}  // namespace
