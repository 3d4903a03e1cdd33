// The HEVC level limits, and pictures too large for any level of either
// codec.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "libs/codec/HLX_H264Stuffs.h"

namespace {

using HLX_H264HEVCStuffs::ELevel;

// Expected result for one picture size and rate. The main and high tier limits are in bits per
// second; high is 0 where the level has no high tier.
struct HevcCase {
  const char* name;
  std::uint32_t width, height, num, den;
  ELevel level;
  float levelValue;
  std::uint64_t main, high;
};

class HEVCBitRate : public ::testing::TestWithParam<HevcCase> {};

TEST_P(HEVCBitRate, LowestFittingLevel) {
  const HevcCase& c = GetParam();
  // The outputs start at values that no case expects, so a limit that was not written shows up.
  std::uint64_t main = 1, high = 1;
  float level = 0;
  ELevel id{};
  ASSERT_TRUE(HLX_H264HEVCStuffs::GetHEVCMaxBitRate(c.width, c.height, c.num, c.den, &main, &high, &level, &id));
  EXPECT_EQ(id, c.level);
  EXPECT_FLOAT_EQ(level, c.levelValue);
  EXPECT_EQ(main, c.main);
  EXPECT_EQ(high, c.high);
}

// Picture size and sample rate both count. 1920x1080 has 2,073,600 samples: at 30000/1001 that is
// about 62.1 million a second and level 4 is enough, while at 60 it is 124.4 million and takes
// level 4.1. The size has not changed, only the rate.
INSTANTIATE_TEST_SUITE_P(
    Cases, HEVCBitRate,
    ::testing::Values(
        HevcCase{"UHD30", 3840, 2160, 30000, 1001, HLX_H264HEVCStuffs::eLevel5, 5.0f, 27'500'000, 110'000'000},
        HevcCase{"Eight4K60", 8192, 4096, 60000, 1001, HLX_H264HEVCStuffs::eLevel6_1, 6.1f, 132'000'000, 528'000'000},
        HevcCase{"OnePixel", 1, 1, 1, 1, HLX_H264HEVCStuffs::eLevel1, 1.0f, 140'800, 0},
        // Picture size exactly MaxLumaPs of level 1 (36864 samples) at its sample rate.
        HevcCase{"Level1Edge", 256, 144, 15, 1, HLX_H264HEVCStuffs::eLevel1, 1.0f, 140'800, 0},
        HevcCase{"OneSampleMoreThanLevel1", 36865, 1, 1, 1, HLX_H264HEVCStuffs::eLevel2, 2.0f, 1'650'000, 0},
        HevcCase{"SD30IsLevel3NoHighTier", 720, 576, 30, 1, HLX_H264HEVCStuffs::eLevel3, 3.0f, 6'600'000, 0},
        HevcCase{"HD30IsLevel4", 1920, 1080, 30000, 1001, HLX_H264HEVCStuffs::eLevel4, 4.0f, 13'200'000,
                 33'000'000},
        HevcCase{"HD60IsLevel4_1", 1920, 1080, 60, 1, HLX_H264HEVCStuffs::eLevel4_1, 4.1f, 22'000'000, 55'000'000},
        HevcCase{"UHD60IsLevel5_1", 3840, 2160, 60, 1, HLX_H264HEVCStuffs::eLevel5_1, 5.1f, 44'000'000,
                 176'000'000},
        HevcCase{"UHD120IsLevel5_2", 3840, 2160, 120, 1, HLX_H264HEVCStuffs::eLevel5_2, 5.2f, 66'000'000,
                 264'000'000},
        HevcCase{"Eight4K30IsLevel6", 8192, 4320, 30, 1, HLX_H264HEVCStuffs::eLevel6, 6.0f, 66'000'000,
                 264'000'000},
        HevcCase{"Eight4K120IsLevel6_2", 8192, 4320, 120, 1, HLX_H264HEVCStuffs::eLevel6_2, 6.2f, 264'000'000,
                 880'000'000}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal must leave all four outputs as they were. This differs from the H.264 function, which
// sets its outputs to 0 when nothing fits.
TEST(HEVCBitRateRefusal, NoLevelLeavesTheOutputsAlone) {
  struct Case {
    std::uint32_t width, height, num, den;
  } cases[] = {
      {8192, 4353, 1, 1},             // one row above the largest picture
      {8192, 4320, 240, 1},           // above the largest sample rate
      {65536, 65536, 1, 1},           // 2^32 samples: must not wrap round to 0
      {3840, 2160, 30, 0},            // no frame rate
  };
  // 8192 x 4353 is 35,659,776 samples, one row of 8192 more than the 35,651,584 of the largest
  // levels. A denominator of 0 has to be refused as well, before it can be divided by.
  for (const Case& c : cases) {
    // Four recognizable values to compare with after the call.
    std::uint64_t main = 7, high = 8;
    float level = 9;
    ELevel id = HLX_H264HEVCStuffs::eLevel3;
    EXPECT_FALSE(HLX_H264HEVCStuffs::GetHEVCMaxBitRate(c.width, c.height, c.num, c.den, &main, &high, &level, &id))
        << c.width << "x" << c.height;
    EXPECT_EQ(main, 7u);
    EXPECT_EQ(high, 8u);
    EXPECT_EQ(level, 9.0f);
    EXPECT_EQ(id, HLX_H264HEVCStuffs::eLevel3);
  }
}

TEST(H264BitRateRefusal, HugePicturesDoNotWrapRoundToALowLevel) {
  // 65536 x 65536 macroblocks is 2^32; a 32-bit product would make it 0.
  std::uint64_t rate = 1;
  float level = 1;
  // 2^20 / 16 = 65536 macroblocks on each side. Wrapped to 0, the product would fit the lowest
  // level and the call would succeed.
  EXPECT_FALSE(HLX_H264Stuffs::GetMaxBitRate(1u << 20, 1u << 20, 1, 1, &rate, &level));
  EXPECT_EQ(rate, 0u);
  EXPECT_EQ(level, 0.0f);
}

}  // namespace
