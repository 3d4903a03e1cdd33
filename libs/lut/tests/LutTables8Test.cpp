// The 8-bit tables and the integer rules the kernels share.
#include <gtest/gtest.h>

#include <vector>

#include "libs/lut/LutKernels.h"
#include "libs/lut/LutTables8.h"
#include "libs/lut/tests/LutTestSupport.h"

using hlx::lut::GetTables8;
using hlx::lut::Round10000;

namespace {

TEST(LutTables8, ColourTableCheckValues) {
  const auto& t = GetTables8();
  EXPECT_EQ(t.plain[0].r[100 * 256 + 150], 135);
  EXPECT_EQ(t.plain[0].b[100 * 256 + 150], 141);
  EXPECT_EQ(t.plain[1].r[100 * 256 + 150], 131);
  EXPECT_EQ(t.plain[1].b[100 * 256 + 150], 139);
  // Range tables: [matrix][0] is code 2, [matrix][1] code 3.
  EXPECT_EQ(t.range[0][1].y[235], 2548363);
  EXPECT_EQ(t.range[0][1].y[0], -186181);
  EXPECT_EQ(t.range[0][0].y[0], -171380);
  EXPECT_EQ(t.range[0][0].y[16], 0);
  EXPECT_EQ(t.range[0][0].y[235], 2345774);
  EXPECT_EQ(Round10000(t.range[0][1].y[235] - t.rangeG[0][128 * 256 + 128]), 255);
  EXPECT_EQ(t.rangeG[0][128 * 256 + 128], 0);
  EXPECT_EQ(t.plain[0].g[128 * 256 + 128], 0);
}

TEST(LutTables8, LutMatrixCheckValues) {
  const auto& t = GetTables8();
  EXPECT_EQ(t.lutMatrix[0][255], 2875379);   // R from R
  EXPECT_EQ(t.lutMatrix[4][255], 2783462);   // G from G
  EXPECT_EQ(t.lutMatrix[8][1], -160003);     // B from B
  EXPECT_EQ(t.lutMatrix[8][255], 2729699);
  EXPECT_EQ(t.lutMatrix[2][0], -171380) << "offset on the B input of every row";
  EXPECT_EQ(t.lutMatrix[5][0], -171380);
  EXPECT_EQ(t.lutMatrix[3][0], 0);
}

TEST(LutTables8, ToneCurveEnds) {
  const auto& t = GetTables8();
  for (int i = 0; i < 24; ++i) EXPECT_EQ(t.tone[i], 1) << i;
  EXPECT_EQ(t.tone[24], 2);
  EXPECT_EQ(t.tone[255], 255);
  for (int i = 1; i < 256; ++i) EXPECT_GE(t.tone[i], t.tone[i - 1]) << i;
}

TEST(LutTables8, InterpolationTable) {
  const auto& t = GetTables8();
  EXPECT_EQ(t.interp[100 * 256 + 200], 125);
  EXPECT_EQ(t.interp[0 * 256 + 255], 64);
  EXPECT_EQ(t.interp[77 * 256 + 77], 77);
  EXPECT_EQ(t.interp[1 * 256 + 1], 1);
  EXPECT_EQ(t.interp[0 * 256 + 2], 0);  // 0.5 rounds to the even 0
  EXPECT_EQ(t.interp[0 * 256 + 6], 2);  // 1.5 rounds to the even 2
}

TEST(LutTables8, Round10000Rule) {
  struct Case {
    int32_t s, expected;
  } cases[] = {{1275000, 128}, {1265000, 126}, {0, 0}, {-50000, 0}, {1, 0}, {5000, 0}, {5001, 1}, {15000, 2},
               {2549999, 255}, {2550000, 255}, {9999999, 255}, {2544999, 254}};
  for (const Case& c : cases) EXPECT_EQ(Round10000(c.s), c.expected) << c.s;
}

// The vector kernels compute the 1/10000 rounding in floating point and the
// chroma interpolation by arithmetic; both must match the integer rules for
// every input the kernels can meet. A plain core with zero luma and a
// crafted green table turns each lane into one green sum.
TEST(LutTables8, VectorRoundingMatchesIntegerRuleEverywhere) {
  std::vector<uint8_t> zeros(65536 + 4, 0);
  std::vector<int32_t> g(65536);
  std::vector<int32_t> y(65536, 0), cb(65536), cr(65536), r(65536), gOut(65536), b(65536);
  for (int i = 0; i < 65536; ++i) cb[i] = i >> 8, cr[i] = i & 255;
  hlx::lut::RowCore core;
  core.id = hlx::lut::CoreId::Plain8;
  core.rTable = zeros.data();
  core.bTable = zeros.data();
  core.gTable = g.data();
  for (int64_t base = -(int64_t(1) << 23); base < (int64_t(1) << 23); base += 65536) {
    for (int i = 0; i < 65536; ++i) g[i] = -static_cast<int32_t>(base + i);  // S = 0 - g
    for (auto level : lut_test::AvailableLevels()) {
      hlx::lut::KernelsFor(level).runCore(core, y.data(), cb.data(), cr.data(), 65536, r.data(), gOut.data(),
                                          b.data());
      for (int i = 0; i < 65536; ++i) {
        if (gOut[i] != Round10000(static_cast<int32_t>(base + i))) {
          FAIL() << "level " << int(level) << " sum " << base + i << " gave " << gOut[i];
        }
      }
    }
  }
}

// The plain and video-range tables have the arithmetic form the vector
// kernels compute instead of looking up, and its luma split gives every
// entry of the luma the green core takes, below black as above.
TEST(LutTables8, ArithmeticFormSplitsEveryLuma) {
  const auto& t = GetTables8();
  struct Case {
    const uint8_t* rTable;
    const int32_t* yTable;  // null: luma is y * 10000
  };
  std::vector<Case> cases;
  for (int m = 0; m < hlx::lut::kMatrixCount; ++m) {
    cases.push_back({t.plain[m].r, nullptr});
    cases.push_back({t.range[m][1].r, t.range[m][1].y});
  }
  for (const Case& c : cases) {
    const hlx::lut::ArithmeticForm8* f = hlx::lut::ArithmeticFormFor(c.rTable);
    ASSERT_NE(f, nullptr);
    for (int y = 0; y < 256; ++y) {
      const int32_t n = f->lumaScale * y + f->lumaOffset;
      ASSERT_GE(n, 0) << y;
      int32_t a, b;
      hlx::lut::ArithmeticLumaParts(*f, n, a, b);
      const int32_t luma = c.yTable ? c.yTable[y] : y * 10000;
      EXPECT_EQ(int64_t(a - f->biasWhole) * 10000 + b, luma) << y;
      EXPECT_TRUE(b >= 0 && b < 10000) << y;
    }
  }
}

TEST(LutTables8, VectorInterpolationMatchesTable) {
  // One row of 65536 pairs: near chroma = pair >> 8, far = pair & 255.
  const int pairs = 65536;
  std::vector<uint8_t> yPlane(2 * pairs + 64, 128), nearRow(pairs + 64), farRow(pairs + 64);
  for (int p = 0; p < pairs; ++p) nearRow[p] = static_cast<uint8_t>(p >> 8), farRow[p] = static_cast<uint8_t>(p);
  // An identity full-coverage table hands the prepared Y, Cb, Cr straight out.
  std::vector<uint32_t> identity(size_t(1) << 24);
  for (size_t i = 0; i < identity.size(); ++i) identity[i] = static_cast<uint32_t>(i);
  hlx::lut::RowSource src;
  src.y = yPlane.data();
  src.cb = nearRow.data();
  src.cr = nearRow.data();
  src.cbFar = farRow.data();
  src.crFar = farRow.data();
  src.interpTable = GetTables8().interp;
  hlx::lut::RowCore core;
  core.id = hlx::lut::CoreId::FullCoverage;
  core.fullCoverage = identity.data();
  hlx::lut::RowPack pack;  // R, G, B = Y, Cr, Cb
  for (auto level : lut_test::AvailableLevels()) {
    std::vector<uint8_t> out(size_t(2) * pairs * 3);
    hlx::lut::KernelsFor(level).convertRow(src, core, pack, 2 * pairs, out.data());
    for (int p = 0; p < pairs; ++p) {
      const uint8_t expected = GetTables8().interp[p];
      ASSERT_EQ(out[size_t(p) * 6 + 1], expected) << "level " << int(level) << " pair " << p;
      ASSERT_EQ(out[size_t(p) * 6 + 2], expected);
      ASSERT_EQ(out[size_t(p) * 6 + 5], expected);
    }
  }
}

}  // namespace
