// Export size estimates and the disk-space decision: the DPX formula, the
// drives the sizes are checked against (with fake drives and free space),
// the system drive's reserve, and the free space of a real folder against
// what `stat -f` reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/services/VRExportSizeCheck.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "libs/mp4mux/tracks/CMP4SizeCalculator.h"
#include "platform/text/Text.h"

namespace {

VRExportQueueItem Entry(std::int32_t format, std::int32_t width, std::int32_t height, std::int64_t first,
                        std::int64_t last, const char16_t* folder = u"/export/clips") {
  VRExportQueueItem item;
  item.param = VRExportParam::Create();
  item.param->formatCode = format;
  item.param->outputWidth = width;
  item.param->outputHeight = height;
  item.param->startFrame = first;
  item.param->endFrame = last;
  item.param->outputFolder = CUStringWin::CreateWithText(folder);
  item.clip.frameRateNumerator = 30000;
  item.clip.frameRateDenominator = 1001;
  item.clip.hasAudio = true;
  item.clip.audioSampleRate = 48000;
  item.clip.audioChannels = 2;
  item.clip.audioBitsPerSample = 24;
  return item;
}

// Paths under "/export" lie on drive 2, every other path on drive 1; each
// drive has the free space the test gives it.
class FakeDisks final : public VRDiskQueries {
 public:
  VRDriveOfPath DriveOf(std::u16string_view path) override {
    asked.emplace_back(path);
    const bool second = path.starts_with(u"/export");
    return {true, second ? 2u : 1u, second ? u"/export" : u"/"};
  }
  double FreeGigabytes(std::u16string_view path) override {
    freeAsked.emplace_back(path);
    return path.starts_with(u"/export") ? exportFree : systemFree;
  }
  std::u16string TemporaryFolder() override {
    ++temporaryAsked;
    return temporary;
  }
  double exportFree = 1000;
  double systemFree = 1000;
  std::u16string temporary = u"/tmp/halvista/mux";
  int temporaryAsked = 0;
  std::vector<std::u16string> asked;
  std::vector<std::u16string> freeAsked;
};

TEST(ExportSize, DpxFormulaOfTheReferenceClip) {
  // 1000 frames of 4096 x 2048 at 16 bits, 29.97 fps, 48 kHz 24-bit stereo:
  // 1000 x (4096 x 2048 x 6 + 8192) + 34 x 288000 + 512 bytes.
  const VRExportQueue queue{Entry(kExportDPXAlt, 4096, 2048, 0, 999)};
  EXPECT_FLOAT_EQ(static_cast<float>(HalvistaCommon::CalculateDPXExportSizeTotal(queue)),
                  static_cast<float>(50'349'632'512.0 / 1e9));
}

TEST(ExportSize, DpxFormulaEdgeCases) {
  struct Case {
    const char* name;
    VRExportQueueItem item;
    double bytes;
  };
  VRExportQueueItem tenBit = Entry(kExportDPX, 100, 50, 0, 9);
  VRExportQueueItem backwards = Entry(kExportDPX, 100, 50, 10, 0);
  VRExportQueueItem noRate = Entry(kExportDPXAlt, 100, 50, 0, 9);
  noRate.clip.frameRateDenominator = 0;
  VRExportQueueItem silent = Entry(kExportDPXAlt, 100, 50, 0, 9);
  silent.clip.audioChannels = 0;
  const Case cases[] = {
      // 10 frames of 4 bytes a pixel, one second of sound.
      {"DPX10Bit", tenBit, 10.0 * (100 * 50 * 4 + 8192) + 288000 + 512},
      // A range that ends before it starts writes no frames and no sound.
      {"BackwardsRange", backwards, 512},
      // A rate with a zero denominator adds no sound seconds.
      {"NoFrameRate", noRate, 10.0 * (100 * 50 * 6 + 8192) + 512},
      {"NoSound", silent, 10.0 * (100 * 50 * 6 + 8192) + 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(static_cast<float>(HalvistaCommon::CalculateDPXExportSizeTotal({c.item})),
                    static_cast<float>(c.bytes / 1e9));
  }
}

// What each format code is estimated as: the size calculator's row for the
// MP4 codes, the DPX formula (4 or 6 bytes a pixel) for the rest.
TEST(ExportSize, EachFormatCodeIsEstimatedByItsOwnRow) {
  struct Case {
    const char* name;
    std::int32_t format;
    bool mp4;
    ECompressionID compression;
    std::uint32_t bitDepth;      // of the calculator's row
    std::uint64_t bytesPerPixel;  // of the DPX formula
  };
  const Case cases[] = {
      {"DPX10Bit", kExportDPX, false, eCompression_AVC, 0, 4},
      {"DPX16Bit", kExportDPXAlt, false, eCompression_AVC, 0, 6},
      {"H264", kExportH264, true, eCompression_AVC, 8, 0},
      {"H264WithLut", kExportH264Lut, true, eCompression_AVC, 8, 0},
      {"HEVC10Bit", kExportHEVC10, true, eCompression_HEVC, 10, 0},
      {"HEVC8Bit", kExportHEVC8, true, eCompression_HEVC, 8, 0},
      {"HEVC8BitWithLut", kExportHEVC8Lut, true, eCompression_HEVC, 8, 0},
      {"UnknownCode", 5, false, eCompression_AVC, 0, 6},
  };
  constexpr std::int64_t kLast = 299;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDisks disks;
    disks.temporary.clear();  // one drive: the needed space is the plain sum
    disks.exportFree = 0.0;   // the verdict tells the space only when it is short
    const VRExportQueue queue{Entry(c.format, 3840, 1920, 0, kLast)};
    const double needed = EvaluateExportSize(queue, disks).neededGigabytes;
    double expected = 0;
    if (c.mp4) {
      // 3840 wide is coded top-bottom (type 2) at half its width high.
      const CMP4SizeCalculator calculator(3840, 1920, static_cast<EStereoscopicImageType>(2), c.compression,
                                          c.bitDepth, 30000, 1001, kLast + 1, 55, true);
      std::uint64_t file = 0;
      std::uint64_t temporary = 0;
      ASSERT_TRUE(calculator.EstimateFileSize(&file, &temporary));
      expected = static_cast<double>(static_cast<float>(file) + static_cast<float>(temporary)) / 1e9;
    } else {
      // 300 frames at 29.97 fps: 11 seconds of 48 kHz 24-bit stereo.
      expected = ((kLast + 1) * (3840.0 * 1920 * c.bytesPerPixel + 8192) + 11 * 288000 + 512) / 1e9;
    }
    EXPECT_NEAR(needed, expected, expected * 1e-6);
  }
}

TEST(ExportSize, DpxOnlyQueueIsCheckedOnceAgainstTheExportDrive) {
  FakeDisks disks;
  const VRExportQueue queue{Entry(kExportDPXAlt, 4096, 2048, 0, 999)};
  disks.exportFree = 50.0;
  VRExportSizeVerdict verdict = EvaluateExportSize(queue, disks);
  EXPECT_FALSE(verdict.fits);
  EXPECT_EQ(disks.temporaryAsked, 0);
  EXPECT_EQ(disks.freeAsked, std::vector<std::u16string>{u"/export/clips"});
  EXPECT_EQ(verdict.drive, u"/export");
  EXPECT_DOUBLE_EQ(verdict.freeGigabytes, 50.0);
  EXPECT_NEAR(verdict.neededGigabytes, 50.35, 0.01);

  // Needed equal to free fits.
  disks.exportFree = verdict.neededGigabytes;
  EXPECT_TRUE(EvaluateExportSize(queue, disks).fits);
}

TEST(ExportSize, TwoDrivesCheckTheLargestTemporaryFileFirstThenTheFinalFiles) {
  const VRExportQueue queue{Entry(kExportH264, 3840, 1920, 0, 1799), Entry(kExportHEVC8, 3840, 1920, 0, 899),
                            Entry(kExportDPXAlt, 100, 50, 0, 9)};
  FakeDisks disks;  // export on drive 2, temporary files on drive 1
  const VRExportSizeVerdict roomy = EvaluateExportSize(queue, disks);
  ASSERT_TRUE(roomy.fits);
  EXPECT_EQ(disks.temporaryAsked, 1);
  EXPECT_EQ(disks.freeAsked, (std::vector<std::u16string>{u"/tmp/halvista/mux", u"/export/clips"}));

  disks.systemFree = 0.001;
  const VRExportSizeVerdict temporaryShort = EvaluateExportSize(queue, disks);
  EXPECT_FALSE(temporaryShort.fits);
  EXPECT_EQ(temporaryShort.drive, u"/");
  EXPECT_GT(temporaryShort.neededGigabytes, 0.001);
  const double largestTemporary = temporaryShort.neededGigabytes;

  disks.systemFree = 1000;
  disks.exportFree = 0.001;
  const VRExportSizeVerdict exportShort = EvaluateExportSize(queue, disks);
  EXPECT_FALSE(exportShort.fits);
  EXPECT_EQ(exportShort.drive, u"/export");
  // The final files: more than the largest temporary file, and they hold
  // the DPX entry.
  EXPECT_GT(exportShort.neededGigabytes, largestTemporary);
}

TEST(ExportSize, OneDriveAddsTheLargestTemporaryFileToTheFinalFiles) {
  const VRExportQueue twoDrives{Entry(kExportH264, 3840, 1920, 0, 1799)};
  FakeDisks disks;
  disks.systemFree = disks.exportFree = 0.0;
  const double temporary = EvaluateExportSize(twoDrives, disks).neededGigabytes;
  disks.systemFree = 1000;
  const double final = EvaluateExportSize(twoDrives, disks).neededGigabytes;

  // The same clip exported to the temporary files' drive (written another
  // way: the drive is the mount, not the text).
  const VRExportQueue oneDrive{Entry(kExportH264, 3840, 1920, 0, 1799, u"/home/user/../user/Videos")};
  disks.systemFree = 0.0;
  disks.freeAsked.clear();
  const VRExportSizeVerdict verdict = EvaluateExportSize(oneDrive, disks);
  EXPECT_FALSE(verdict.fits);
  EXPECT_EQ(disks.freeAsked, std::vector<std::u16string>{u"/home/user/../user/Videos"});
  EXPECT_NEAR(verdict.neededGigabytes, temporary + final, 1e-3);
}

TEST(ExportSize, OnlyTheFirstEntryNamesTheExportDrive) {
  FakeDisks disks;
  disks.exportFree = 0.0;  // the later entry's drive is full
  const VRExportQueue queue{Entry(kExportDPXAlt, 100, 50, 0, 9, u"/home/user/Videos"),
                            Entry(kExportDPXAlt, 100, 50, 0, 9, u"/export/other")};
  EXPECT_TRUE(EvaluateExportSize(queue, disks).fits);
}

TEST(ExportSize, NoTemporaryFolderMeansOneDrive) {
  FakeDisks disks;
  disks.temporary.clear();
  const VRExportQueue queue{Entry(kExportH264, 3840, 1920, 0, 299)};
  EvaluateExportSize(queue, disks);
  EXPECT_EQ(disks.freeAsked, std::vector<std::u16string>{u"/export/clips"});
}

TEST(ExportSize, SystemDriveReserve) {
  EXPECT_DOUBLE_EQ(VRUsableFreeGigabytes(400'000'000, true), 0.0);
  EXPECT_DOUBLE_EQ(VRUsableFreeGigabytes(500'000'000, true), 0.0);
  EXPECT_DOUBLE_EQ(VRUsableFreeGigabytes(10'500'000'000, true), 10.0);
  EXPECT_DOUBLE_EQ(VRUsableFreeGigabytes(10'500'000'000, false), 10.5);
}

std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

TEST(ExportSize, FreeSpaceIsWhatStatReportsAsAvailable) {
  ScopedTempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  unsigned long long blocks = 0, blockSize = 0;
  ASSERT_EQ(std::sscanf(CommandOutput("stat -f -c '%a %S' '" + folder.Path() + "'").c_str(), "%llu %llu", &blocks, &blockSize),
            2);
  std::uint64_t bytes = 0;
  const std::u16string path = hlx::text::Utf8ToUtf16(folder.Path());
  ASSERT_TRUE(VRAvailableBytes(path, bytes));
  // The file system may change a little between the two reads.
  EXPECT_NEAR(static_cast<double>(bytes), static_cast<double>(blocks * blockSize), 64.0 * 1024 * 1024);
  // A folder that does not exist yet is answered for the folder above it.
  std::uint64_t missing = 0;
  ASSERT_TRUE(VRAvailableBytes(path + u"/not/yet", missing));
  EXPECT_NEAR(static_cast<double>(missing), static_cast<double>(bytes), 64.0 * 1024 * 1024);

  const bool system = HalvistaCommon::IsOnSystemDrive(path);
  EXPECT_NEAR(HalvistaCommon::GetDriveFreeSpaceSize(path), VRUsableFreeGigabytes(bytes, system), 0.1);
  EXPECT_TRUE(HalvistaCommon::IsOnSystemDrive(u"/"));
  EXPECT_DOUBLE_EQ(HalvistaCommon::GetDriveFreeSpaceSize(u""), 0.0);
}

}  // namespace
