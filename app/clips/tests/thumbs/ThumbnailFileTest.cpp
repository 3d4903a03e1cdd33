// Thumbnail files beside the clips: the file is made once from the clip's
// embedded thumbnail and read by exiftool as ours, later passes load it, a
// file beyond the size limit is refused before it is decoded and written
// again, and clips without a thumbnail, read-only folders and old-style
// files are left as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImageReader>

#include <chrono>
#include <regex>

#include "app/clips/VRClipThumbnailUtility.h"
#include "app/clips/tests/thumbs/ThumbsTestSupport.h"
#include "app/ui/CUIDrawing.h"
#include "tests/support/jpeg/Exiftool.h"

namespace {

using namespace thumbs_test;
using clips_test::TempFolder;
using clips_test::Text;

// Quality 10 keeps the picture, not its detail.
constexpr double kQuality10Error = 12.0;

struct Fixture : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(InitializeJpegLibrary());
    ASSERT_TRUE(folder.ok());
    utility = VRClipThumbnailUtility::Create();
    ASSERT_TRUE(utility);
  }
  std::string Clip(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder / name;
    EXPECT_TRUE(tj::WriteFile(path, bytes));
    return path;
  }
  TempFolder folder;
  CUSharedPtr<VRClipThumbnailUtility> utility;
};

TEST_F(Fixture, ThumbnailPathIsTheClipNameWithThmBesideIt) {
  EXPECT_FALSE(utility->GetThumbnailPath());
  EXPECT_EQ(utility->SetClip(CUSharedPtr<CUStringWin>()), 0x20001u);
  EXPECT_EQ(utility->SetClip(Text("")), 0x20001u);
  for (const char* name : {"A001.MP4", "A001.KRX", "IMG.JPG"}) {
    ASSERT_EQ(utility->SetClip(Text(folder / name)), 0u);
    EXPECT_EQ(clips_test::Utf8(utility->GetThumbnailPath()->View()), folder / (std::string(name) + ".THM"));
  }
  utility->Reset();
  EXPECT_FALSE(utility->GetThumbnailPath());
}

TEST_F(Fixture, SizeLimitIsBelowOneHundredAndTwoThousandFourHundredPixels) {
  const struct {
    std::int64_t width, height;
    bool usable;
  } cases[] = {{160, 120, true}, {320, 319, true}, {320, 320, false}, {102399, 1, true}, {102400, 1, false},
               {0, 10, false},   {10, -1, false},  {640, 480, false}, {1LL << 32, 1, false}};
  for (const auto& c : cases)
    EXPECT_EQ(VRClipThumbnailUtility::IsWithinSizeLimit(c.width, c.height), c.usable) << c.width << "x" << c.height;
}

// Stills and both movie kinds: the file is written once, exiftool reads it
// as ours at the thumbnail's size, and its pixels are the embedded
// thumbnail's.
TEST_F(Fixture, ExtractionWritesTheThumbnailFileOnce) {
  const auto movieThumbnail = tj::EncodePatternJpeg(160, 120, 90);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t width, height;
  } clips[] = {{"IMG_0001.JPG", StillWithThumbnail(160, 120), 160, 120},
               {"A001.MP4", MovieWithThumbnail(movieThumbnail), 160, 120},
               {"A002.KRX", MovieWithThumbnail(movieThumbnail, true), 160, 120}};
  std::string thmFiles;
  std::string expectedTable;
  for (const auto& c : clips) {
    SCOPED_TRACE(c.name);
    const std::string clip = Clip(c.name, c.bytes);
    const std::string thm = clip + ".THM";
    ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
    EXPECT_TRUE(utility->ExtractThumbnail());
    ASSERT_TRUE(utility->GetBitmap());
    EXPECT_EQ(utility->GetWidth(), c.width);
    EXPECT_EQ(utility->GetHeight(), c.height);
    EXPECT_EQ(utility->GetBytesPerPixel(), 3u);
    ASSERT_TRUE(std::filesystem::exists(thm));

    // The embedded thumbnail as exiftool hands it out (for stills), or as
    // the movie carries it.
    QImage embedded;
    if (std::string(c.name).ends_with(".JPG") && tj::HaveExiftool()) {
      const std::string extracted = folder / "embedded.jpg";
      tj::RunCommand("exiftool -b -ThumbnailImage '" + clip + "' > '" + extracted + "'");
      embedded = DecodeRgb(extracted);
    } else if (!std::string(c.name).ends_with(".JPG")) {
      embedded = DecodeRgb(movieThumbnail);
    }
    if (!embedded.isNull()) {
      EXPECT_LT(MeanDifference(DecodeRgb(thm), embedded), kQuality10Error);
      // A different picture of the same size is far off.
      EXPECT_GT(MeanDifference(DecodeRgb(thm), embedded.mirrored(true, true)), 3 * kQuality10Error);
    }
    thmFiles += " '" + thm + "'";
    expectedTable += std::filesystem::path(thm).filename().string() + "\tHalvista\t" + std::to_string(c.width) + "x" +
                     std::to_string(c.height) + "\n";

    // The bitmap holds the extracted pixels.
    std::vector<std::uint8_t> pixels(std::size_t(c.width) * c.height * 3);
    ASSERT_EQ(utility->GetBitmap()->CopyPixelsRGB24(pixels.data()), 0u);
    EXPECT_LT(MeanDifference(QImage(pixels.data(), int(c.width), int(c.height), int(c.width) * 3, QImage::Format_RGB888),
                             embedded.isNull() ? DecodeRgb(thm) : embedded),
              4.0);

    // The second pass loads the file: the clip itself is no longer needed.
    const auto written = std::filesystem::last_write_time(thm);
    ASSERT_TRUE(tj::WriteFile(clip, {0x00, 0x01, 0x02}));
    ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
    EXPECT_FALSE(utility->GetBitmap());
    ASSERT_TRUE(utility->LoadThumbnailFile());
    ASSERT_TRUE(utility->GetBitmap());
    EXPECT_EQ(utility->GetWidth(), c.width);
    EXPECT_EQ(utility->GetHeight(), c.height);
    ASSERT_EQ(utility->GetBitmap()->CopyPixelsRGB24(pixels.data()), 0u);
    EXPECT_LT(MeanDifference(QImage(pixels.data(), int(c.width), int(c.height), int(c.width) * 3, QImage::Format_RGB888),
                             DecodeRgb(thm)),
              1.0);
    EXPECT_EQ(std::filesystem::last_write_time(thm), written);
  }
  // One exiftool run reads every file written.
  if (tj::HaveExiftool()) {
    EXPECT_EQ(tj::RunCommand("exiftool -T -FileName -Software -ImageSize" + thmFiles + " 2>/dev/null"), expectedTable);
  }
}

TEST_F(Fixture, AThumbnailFileBeyondTheLimitIsRefusedAndWrittenAgain) {
  const std::string clip = Clip("IMG_0002.JPG", StillWithThumbnail(32, 24));
  const std::string thm = clip + ".THM";
  ASSERT_TRUE(tj::WriteFile(thm, tj::EncodePatternJpeg(640, 480, 50)));
  ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
  EXPECT_FALSE(utility->LoadThumbnailFile());
  EXPECT_FALSE(utility->GetBitmap());
  EXPECT_TRUE(utility->ExtractThumbnail());
  EXPECT_EQ(QImageReader(QString::fromStdString(thm)).size(), QSize(32, 24));
  EXPECT_TRUE(utility->LoadThumbnailFile());
}

TEST_F(Fixture, AnEmbeddedThumbnailBeyondTheLimitIsNeverWrittenToTheCard) {
  // 400 x 300 is 120,000 pixels: neither a bitmap nor a file that the next
  // start would refuse and write again.
  const std::string clip = Clip("A004.MP4", MovieWithThumbnail(tj::EncodePatternJpeg(400, 300, 50)));
  const std::string thm = clip + ".THM";
  ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
  EXPECT_FALSE(utility->ExtractThumbnail());
  EXPECT_FALSE(utility->GetBitmap());
  EXPECT_FALSE(std::filesystem::exists(thm));
  // A file beyond the limit that is there already stays as it is.
  const std::vector<std::uint8_t> old = tj::EncodePatternJpeg(640, 480, 50);
  ASSERT_TRUE(tj::WriteFile(thm, old));
  EXPECT_FALSE(utility->LoadThumbnailFile());
  EXPECT_FALSE(utility->ExtractThumbnail());
  EXPECT_EQ(tj::ReadFile(thm), old);
}

// A header that claims 60000 x 60000 pixels with no picture behind it is
// refused on its size alone, at once.
TEST_F(Fixture, ACraftedHugeThumbnailFileIsRefusedBeforeDecoding) {
  std::vector<std::uint8_t> header = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xEA, 0x60, 0xEA, 0x60, 0x03,
                                      0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};
  const std::string clip = Clip("IMG_0003.JPG", StillWithThumbnail(0, 0));
  ASSERT_TRUE(tj::WriteFile(clip + ".THM", header));
  ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(utility->LoadThumbnailFile());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(utility->GetWidth(), 0u);
}

TEST_F(Fixture, AClipWithoutAThumbnailGetsNeitherFileNorBitmap) {
  for (const auto& [name, bytes] : {std::pair<std::string, std::vector<std::uint8_t>>{"IMG_0004.JPG", StillWithThumbnail(0, 0)},
                                    {"A003.MP4", tj::BuildMakerMovie({})},
                                    {"BROKEN.MP4", {0x01, 0x02, 0x03}}}) {
    SCOPED_TRACE(name);
    const std::string clip = Clip(name, bytes);
    ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
    EXPECT_FALSE(utility->ExtractThumbnail());
    EXPECT_FALSE(utility->GetBitmap());
    EXPECT_FALSE(std::filesystem::exists(clip + ".THM"));
    EXPECT_FALSE(utility->LoadThumbnailFile());
  }
}

TEST_F(Fixture, AReadOnlyFolderGetsNoFileButTheBitmap) {
  const std::string clip = Clip("IMG_0005.JPG", StillWithThumbnail(32, 24));
  ASSERT_EQ(::chmod(folder.path().c_str(), 0555), 0);
  {
    clips_test::WithoutPermissionOverride asAUser;
    ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
    EXPECT_TRUE(utility->ExtractThumbnail());
    EXPECT_TRUE(utility->GetBitmap());
    EXPECT_EQ(utility->GetWidth(), 32u);
  }
  EXPECT_FALSE(std::filesystem::exists(clip + ".THM"));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary left behind either
}

TEST_F(Fixture, AnOldStyleThumbnailFileIsLeftAlone) {
  const std::string clip = Clip("A001.MP4", MovieWithThumbnail(tj::EncodePatternJpeg(160, 120, 90)));
  const std::string old = folder / "A001.THM";
  ASSERT_TRUE(tj::WriteFile(old, tj::EncodePatternJpeg(16, 16, 50)));
  const auto before = tj::ReadFile(old);
  ASSERT_EQ(utility->SetClip(Text(clip)), 0u);
  EXPECT_EQ(clips_test::Utf8(utility->GetThumbnailPath()->View()), clip + ".THM");
  EXPECT_TRUE(utility->ExtractThumbnail());
  EXPECT_TRUE(std::filesystem::exists(clip + ".THM"));
  EXPECT_EQ(tj::ReadFile(old), before);
}

}  // namespace
