// The curve tables of the 10-bit pipelines and the HDR view assist.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "libs/lut/LutCurves.h"

using hlx::lut::CurveTables;
using hlx::lut::GetCurveTables;

namespace {

// Reference points of SMPTE ST 2084 and BT.2100 HLG.
TEST(LutCurves, PqAndHlgReferencePoints) {
  // PQ: signal 0.508078 is 100 cd/m^2, 0.751827 is 1000 cd/m^2, 1.0 is 10000 cd/m^2.
  EXPECT_NEAR(hlx::lut::PqEotf(0.508078) * 10000.0, 100.0, 0.01);
  EXPECT_NEAR(hlx::lut::PqEotf(0.751827) * 10000.0, 1000.0, 0.1);
  EXPECT_DOUBLE_EQ(hlx::lut::PqEotf(1.0), 1.0);
  EXPECT_DOUBLE_EQ(hlx::lut::PqEotf(0.0), 0.0);
  // HLG: signal 0.5 is scene light 1/12; 1.0 is 1.0; the square-root part below.
  EXPECT_NEAR(hlx::lut::HlgInverseOetf(0.5), 1.0 / 12.0, 1e-9);
  EXPECT_NEAR(hlx::lut::HlgInverseOetf(1.0), 1.0, 1e-6);
  EXPECT_NEAR(hlx::lut::HlgInverseOetf(0.25), 0.0625 / 3.0, 1e-12);
  // On a 1000 cd/m^2 display, HLG 75 % is reference white, about 203 cd/m^2.
  EXPECT_NEAR(hlx::lut::HlgDisplayNits(0.75), 203.0, 1.5);
  EXPECT_NEAR(hlx::lut::HlgDisplayNits(1.0), 1000.0, 0.01);

  const CurveTables& t = GetCurveTables();
  EXPECT_EQ(t.pqToLinear[1023], 16383);
  EXPECT_NEAR(t.pqToLinear[520], 16383 * 0.01, 1.0);  // 100 cd/m^2 on the 10000 cd/m^2 scale
  EXPECT_EQ(t.hlgToLinear[1023], 1638);                // 1000 cd/m^2 on the same scale
  EXPECT_EQ(t.pqToLinearF[4095], 16383.0f);
  EXPECT_NEAR(t.pqToLinearF[2081], 16383 * 0.01, 1.0);
}

TEST(LutCurves, ExpansionTables) {
  const CurveTables& t = GetCurveTables();
  EXPECT_EQ(t.lumaExpand[64], 0);
  EXPECT_EQ(t.lumaExpand[940], 1023);
  EXPECT_EQ(t.lumaExpand[0], 0);
  EXPECT_EQ(t.lumaExpand[1023], 1023);
  EXPECT_EQ(t.chromaExpand[512], 512);
  EXPECT_EQ(t.chromaExpand[64], 0);
  EXPECT_EQ(t.chromaExpand[960], 1023);
}

// The integer rules the AVX2 kernels compute instead of the expansion
// tables give every entry.
TEST(LutCurves, ExpansionRulesGiveEveryEntry) {
  const CurveTables& t = GetCurveTables();
  for (int v = 0; v < 1024; ++v) {
    ASSERT_EQ(hlx::lut::LumaExpandRule(v), t.lumaExpand[v]) << v;
    ASSERT_EQ(hlx::lut::ChromaExpandRule(v), t.chromaExpand[v]) << v;
  }
}

// Every table rises monotonically through its stated range.
TEST(LutCurves, TablesAreMonotonicWithStatedRanges) {
  const CurveTables& t = GetCurveTables();
  struct Case {
    const char* name;
    const uint16_t* table;
    int size, first, last;
  } cases[] = {
      {"logView", t.logView, 16384, 0, 4055},
      {"log1ToLinear", t.log1ToLinear, 4096, 0, 16383},
      {"log3ToLinear", t.log3ToLinear, 4096, 0, 12222},
      {"zlog2ToLinear", t.zlog2ToLinear, 4096, 0, 65285},
      {"zlog3ToLinear", t.zlog3ToLinear, 4096, 0, 16167},
      {"pqToLinear", t.pqToLinear, 1024, 0, 16383},
      {"hlgToLinear", t.hlgToLinear, 1024, 0, 1638},
      {"gamma2020ToLinear", t.gamma2020ToLinear, 1024, 0, 16383},
      {"linearToLog3", t.linearToLog3, 16384, 512, 4080},
      {"linearToLog1", t.linearToLog1, 16384, 256, 4095},
      {"linearTo709Display", t.linearTo709Display, 16384, 0, 4095},
      {"linearToHdrDisplay", t.linearToHdrDisplay, 16384, 0, 1021},
      {"linearToSdrDisplay", t.linearToSdrDisplay, 16384, 0, 1023},
      {"mode2Table", t.mode2Table, 16384, 0, 4095},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.table[0], c.first) << c.name;
    EXPECT_EQ(c.table[c.size - 1], c.last) << c.name;
    for (int i = 1; i < c.size; ++i) ASSERT_GE(c.table[i], c.table[i - 1]) << c.name << " at " << i;
  }
  for (int i = 1; i < 4096; ++i) ASSERT_GE(t.pqToLinearF[i], t.pqToLinearF[i - 1]) << i;
}

// The roll-offs reach display white where their role says, and not before.
TEST(LutCurves, HdrDisplayTablesReachWhiteWhereStated) {
  const CurveTables& t = GetCurveTables();
  auto firstWhite = [](const uint16_t* table) {
    for (int i = 0; i < 16384; ++i) {
      if (table[i] == 4095) return i;
    }
    return -1;
  };
  EXPECT_EQ(firstWhite(t.keyTables[0]), 4096);
  EXPECT_EQ(firstWhite(t.keyTables[6]), 16383);
  for (int k = 1; k < hlx::lut::kHdrKeyCount; ++k) {
    EXPECT_GT(firstWhite(t.keyTables[k]), firstWhite(t.keyTables[k - 1])) << k;
  }
  EXPECT_EQ(firstWhite(t.mode2Table), 2048);
  for (int k = 0; k < hlx::lut::kMode3TableCount; ++k) {
    EXPECT_EQ(firstWhite(t.mode3Tables[k]), 2048) << k;
    if (k > 0) {
      EXPECT_NE(t.mode3Tables[k][1000], t.mode3Tables[k - 1][1000]) << "own curve " << k;
    }
  }
}

TEST(LutCurves, GainsPutTheKeyOnHundredNits) {
  for (int k = 0; k < hlx::lut::kHdrKeyCount; ++k) {
    EXPECT_NEAR(hlx::lut::kHdrGains[k] * hlx::lut::kHdrKeys[k], 519.764, 0.001) << hlx::lut::kHdrKeys[k];
  }
  EXPECT_NEAR(hlx::lut::PqEotf(519.764 / 1023.0) * 10000.0, 100.0, 0.05);
  EXPECT_EQ(hlx::lut::HdrKeyIndex(769), 6);
  EXPECT_EQ(hlx::lut::HdrKeyIndex(700), -1);
}

}  // namespace
