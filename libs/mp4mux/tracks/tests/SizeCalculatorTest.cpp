#include "libs/mp4mux/tracks/CMP4SizeCalculator.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/mp4mux/tracks/HLXTrackFiles.h"
#include "platform/text/Text.h"

namespace {

constexpr auto kAVC = eCompression_AVC;
constexpr auto kHEVC = eCompression_HEVC;
const auto kSingleImage = static_cast<EStereoscopicImageType>(1);

TEST(BaseBitRate, InterpolatesTheTableByPixelCount) {
  struct Case {
    uint32_t width, height;
    float mbps;
  } cases[] = {
      {1920, 1080, 8.0f},        {3840, 1920, 31.2f}, {7680, 3840, 73.333333f},
      {320, 240, 1.0f / 3.0f},   {640, 360, 1.0f},    {7680, 4320, 80.0f},
      {0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(EstimateBaseBitRate(c.width, c.height), c.mbps, 1e-4f) << c.width << "x" << c.height;
  }
  // Beyond the largest row the line through the first two goes on.
  EXPECT_GT(EstimateBaseBitRate(8192, 4320), 80.0f);
}

TEST(HEVCBitRate, EightBitModelScalesByFrameRateAndCaps) {
  struct Case {
    uint32_t width, height;
    float fps, mbps;
  } cases[] = {
      {3840, 1920, 29.97f, 42.55f},
      {3840, 1920, 59.94f, 63.82f},
      {7680, 3840, 30.0f, 100.0f},
      {8192, 4096, 120.0f, 200.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(EstimateHEVCBitRateMbps(c.width, c.height, c.fps), c.mbps, 0.01f) << c.width << "@" << c.fps;
  }
  uint64_t rate = 0;
  ASSERT_TRUE(EstimateHEVCBitRate(3840, 1920, 30000, 1001, 8, &rate));
  EXPECT_NEAR(static_cast<double>(rate), 42.55e6, 0.01e6);
  // A picture without pixels has no rate.
  rate = 7;
  EXPECT_FALSE(EstimateHEVCBitRate(0, 0, 30000, 1001, 8, &rate));
  EXPECT_EQ(rate, 7u);
}

TEST(HEVCBitRate, TenBitModelTakesTheLevelOrTheFloor) {
  struct Case {
    uint32_t width, height, num, den;
    bool ok;
    uint64_t rate;
  } cases[] = {
      // Level 5 gives 151.25 Mbit/s, below the floor of 1 Gbit/s x 7372800 / 2^25.
      {3840, 1920, 30000, 1001, true, 219726562},
      // Level 6.1 gives 726 Mbit/s; above 30 fps the floor is 2 Gbit/s at 8192 x 4096.
      {8192, 4096, 60000, 1001, true, 2000000000},
      // 1920 x 1080 at 29.97: level 4 (45.375 Mbit/s) is below the floor as well.
      {1920, 1080, 30000, 1001, true, 61798095},
      // 1920 x 1080 at 119.88: level 5 gives 151.25 Mbit/s, above the floor.
      {1920, 1080, 120000, 1001, true, 151250000},
      // Larger than any level.
      {16384, 8192, 30000, 1001, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t rate = 1;
    EXPECT_EQ(EstimateHEVCBitRate(c.width, c.height, c.num, c.den, 10, &rate), c.ok) << c.width;
    EXPECT_EQ(rate, c.rate) << c.width << "x" << c.height;
  }
  uint64_t rate = 0;
  EXPECT_FALSE(EstimateHEVCBitRate(1920, 1080, 30000, 0, 10, &rate));
}

struct SizeCase {
  const char* name;
  uint32_t width, height;
  uint32_t stereo;
  ECompressionID compression;
  uint32_t bitDepth, num, den, clipFrames;
  bool audio;
  uint32_t requestFrames;
  bool ok;
  uint64_t fileSize, temporarySize;
};

class FileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSize, MatchesTheModel) {
  const SizeCase& c = GetParam();
  CMP4SizeCalculator calculator(c.width, c.height, static_cast<EStereoscopicImageType>(c.stereo), c.compression,
                                c.bitDepth, c.num, c.den, c.clipFrames, 55, c.audio);
  uint64_t file = 1;
  uint64_t temporary = 1;
  ASSERT_EQ(calculator.EstimateFileSize(c.requestFrames, &file, &temporary), c.ok);
  // The products pass through doubles: allow a byte of rounding.
  EXPECT_NEAR(static_cast<double>(file), static_cast<double>(c.fileSize), 2.0);
  EXPECT_NEAR(static_cast<double>(temporary), static_cast<double>(c.temporarySize), 2.0);
  if (c.requestFrames == c.clipFrames) {
    CMP4SizeCalculator copy = calculator;
    uint64_t file2 = 0;
    uint64_t temporary2 = 0;
    EXPECT_EQ(copy.EstimateFileSize(&file2, &temporary2), c.ok);
    EXPECT_EQ(file2, file);
    EXPECT_EQ(temporary2, temporary);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileSize,
    ::testing::Values(
        // Level 5.1: 158.4 Mbit/s for 33.3667 s, and 32000 bytes/s of audio in the file only.
        SizeCase{"uhd_level51_audio", 3840, 1920, 1, kAVC, 8, 30000, 1001, 1000, true, 1000, true,
                 992591599, 990990000},
        // 8160 macroblocks per frame: level 4 (20 Mbit/s), not 4.1.
        SizeCase{"hd_level4", 1920, 1080, 1, kAVC, 8, 30000, 1001, 1800, false, 1800, true, 148648500,
                 148648500},
        // Both sizes follow the requested frames, not the whole clip.
        SizeCase{"hd_half_range", 1920, 1080, 1, kAVC, 8, 30000, 1001, 1800, true, 900, true, 75765690,
                 74324250},
        // Layout 2 stacks two 1920 x 960 views: the same picture as one 1920 x 1920.
        SizeCase{"top_bottom", 1920, 960, 2, kAVC, 8, 30000, 1001, 1800, false, 1800, true, 1003377375,
                 1003377375},
        SizeCase{"hevc10_floor", 3840, 1920, 1, kHEVC, 10, 30000, 1001, 1000, false, 1000, true, 1374664303,
                 1374664303},
        // An unknown stereoscopic type, compression or bit depth is refused.
        SizeCase{"stereo_7", 3840, 1920, 7, kAVC, 8, 30000, 1001, 1000, true, 1000, false, 0, 0},
        SizeCase{"stereo_7_hevc", 3840, 1920, 7, kHEVC, 8, 30000, 1001, 1000, true, 1000, false, 0, 0},
        SizeCase{"mp4v", 1920, 1080, 1, static_cast<ECompressionID>(0x6D703476), 8, 30000, 1001, 100, false, 100,
                 false, 0, 0},
        SizeCase{"hevc12", 1920, 1080, 1, kHEVC, 12, 30000, 1001, 100, false, 100, false, 0, 0},
        SizeCase{"no_rate", 1920, 1080, 1, kAVC, 8, 0, 1001, 100, false, 100, false, 0, 0},
        SizeCase{"too_large", 16384, 16384, 1, kAVC, 8, 30000, 1001, 100, false, 100, false, 0, 0}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(FileSize, BeyondSixtyFourBitsReadsAsTheLargestSize) {
  // Four billion frames at one frame per 2^32 - 1 seconds: more bytes than
  // 64 bits count.
  CMP4SizeCalculator calculator(3840, 1920, kSingleImage, kHEVC, 10, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 55, true);
  uint64_t file = 0;
  uint64_t temporary = 0;
  ASSERT_TRUE(calculator.EstimateFileSize(&file, &temporary));
  EXPECT_EQ(file, UINT64_MAX);
  EXPECT_EQ(temporary, UINT64_MAX);
}

TEST(FileSize, EightBitHEVCUsesTheMegabitModel) {
  CMP4SizeCalculator calculator(3840, 1920, kSingleImage, kHEVC, 8, 30000, 1001, 1000, 55, false);
  uint64_t file = 0;
  uint64_t temporary = 0;
  ASSERT_TRUE(calculator.EstimateFileSize(&file, &temporary));
  double seconds = 1000.0 * 1001.0 / 30000.0;
  double expected = static_cast<double>(EstimateHEVCBitRateMbps(3840, 1920, 30000.0f / 1001.0f)) * 1e6 * 0.125 *
                    seconds * 1.5;
  EXPECT_NEAR(static_cast<double>(temporary), expected, 2.0);
  EXPECT_EQ(file, temporary);
}

TEST(TemporaryFileLocation, IsTheTrackWritersFolder) {
  std::string folder;
  ASSERT_TRUE(MakeTemporaryFolder(folder));
  std::u16string wide = hlx::text::Utf8ToUtf16(folder);
  char16_t buffer[300];
  ASSERT_TRUE(CMP4SizeCalculator::GetTemporaryFileLocation(buffer, 300));
  EXPECT_EQ(std::u16string(buffer), wide);

  // The terminator must fit as well; a buffer too small is left alone.
  char16_t small[300];
  small[0] = u'#';
  EXPECT_FALSE(CMP4SizeCalculator::GetTemporaryFileLocation(small, static_cast<uint32_t>(wide.size())));
  EXPECT_EQ(small[0], u'#');
  EXPECT_TRUE(CMP4SizeCalculator::GetTemporaryFileLocation(small, static_cast<uint32_t>(wide.size() + 1)));
  EXPECT_EQ(std::u16string(small), wide);
}

}  // namespace
