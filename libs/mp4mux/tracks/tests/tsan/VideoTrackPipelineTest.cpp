// The H.264 writer encodes frame n on its encoder thread while the caller's
// next frame is converted on the converter's pool: every frame must reach
// the track once, in the order given, with its own pixels, and a frame the
// encoder could not take must fail the writer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "libs/mp4mux/media/HLXMemoryAllocator.h"
#include "libs/mp4mux/tracks/HLXVideoTrackWriter.h"
#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"

namespace {

using tracks_test::HaveTool;
using tracks_test::TempDir;

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

HLXVideoTrackWriterParam Param(uint32_t converterThreads) {
  HLXVideoTrackWriterParam param;
  param.width = kWidth;
  param.height = kHeight;
  param.rateNumerator = 30000;
  param.rateDenominator = 1001;
  param.gopMode = 3;  // I, P and two B pictures: the encoder holds frames back
  param.ycbcrFullRange = 0;  // decoded as it is stored
  param.converterThreads = converterThreads;
  return param;
}

// Frame n is one grey level, far from its neighbours'.
uint8_t Level(uint32_t n) { return static_cast<uint8_t>(16 + 27 * n); }
// Its luma in video range.
double Luma(uint32_t n) { return 16.0 + 219.0 * Level(n) / 255.0; }

std::vector<uint8_t> GreyFrame(uint32_t n) { return std::vector<uint8_t>(kWidth * kHeight * 3, Level(n)); }

// The mean luma of every decoded picture, in presentation order.
std::vector<double> DecodedLevels(const std::string& stream) {
  std::string raw;
  if (tracks_test::Run("ffmpeg -v error -nostdin -f h264 -i '" + stream + "' -f rawvideo -pix_fmt yuv420p -", &raw) != 0)
    return {};
  const size_t picture = kWidth * kHeight * 3 / 2;
  std::vector<double> levels;
  for (size_t at = 0; at + picture <= raw.size(); at += picture) {
    double sum = 0;
    for (size_t i = 0; i < kWidth * kHeight; ++i) sum += static_cast<uint8_t>(raw[at + i]);
    levels.push_back(sum / (kWidth * kHeight));
  }
  return levels;
}

TEST(VideoTrackPipeline, EveryFrameInOrderWithItsOwnPixels) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  constexpr uint32_t kFrames = 9;
  for (uint32_t threads : {0u, 3u}) {
    SCOPED_TRACE(threads);
    HLXVideoTrackReaderWriter writer;
    ASSERT_TRUE(writer.Open(Param(threads)));
    for (uint32_t n = 0; n < kFrames; ++n) {
      // The caller's frame is gone once the call returns.
      std::vector<uint8_t> rgb = GreyFrame(n);
      ASSERT_TRUE(writer.EncodeFrame(rgb.data(), kWidth * 3, rgb.size())) << n;
      rgb.assign(rgb.size(), 255);
    }
    ASSERT_TRUE(writer.Finish());
    ASSERT_EQ(writer.GetStoredCount(), kFrames);
    HLXVideoTrackReaderWriter reader(writer);
    ASSERT_TRUE(reader.OpenForReading());
    TempDir dir;
    const std::string path = dir.File("track.h264");
    ASSERT_TRUE(tracks_test::WriteWholeFile(path, tracks_test::AnnexB(reader, reader.GetSPS())));
    const std::vector<double> levels = DecodedLevels(path);
    ASSERT_EQ(levels.size(), kFrames);
    for (uint32_t n = 0; n < kFrames; ++n) EXPECT_NEAR(levels[n], Luma(n), 2.0) << "frame " << n;
    writer.CloseAndDelete();
  }
}

// Frames written into lent pictures, each released as soon as it is given
// while the encoder thread still reads it: no picture is lent again before
// the encoder has let it go, so every frame keeps its own pixels.
TEST(VideoTrackPipeline, LentPicturesKeepTheirPixelsUntilEncoded) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  constexpr uint32_t kFrames = 9;
  HLXVideoTrackReaderWriter writer;
  ASSERT_TRUE(writer.Open(Param(0)));
  for (uint32_t n = 0; n < kFrames; ++n) {
    HLXImageObject* picture = writer.GetAllocator()->CreateImageObject_NV12(
        eMemoryType_Host, kWidth, kHeight, 0, eStereoscopicImage_Single, eColorMatrix_BT709, 0);
    ASSERT_NE(picture, nullptr) << n;
    auto* bytes = static_cast<uint8_t*>(picture->GetBuffer());
    // Luma of the level, neutral chroma.
    std::fill(bytes, bytes + kWidth * kHeight, static_cast<uint8_t>(Luma(n) + 0.5));
    std::fill(bytes + kWidth * kHeight, bytes + kWidth * kHeight * 3 / 2, uint8_t{128});
    ASSERT_TRUE(writer.EncodeImage(picture)) << n;
    picture->Release();
  }
  ASSERT_TRUE(writer.Finish());
  ASSERT_EQ(writer.GetStoredCount(), kFrames);
  HLXVideoTrackReaderWriter reader(writer);
  ASSERT_TRUE(reader.OpenForReading());
  TempDir dir;
  const std::string path = dir.File("track.h264");
  ASSERT_TRUE(tracks_test::WriteWholeFile(path, tracks_test::AnnexB(reader, reader.GetSPS())));
  const std::vector<double> levels = DecodedLevels(path);
  ASSERT_EQ(levels.size(), kFrames);
  for (uint32_t n = 0; n < kFrames; ++n) EXPECT_NEAR(levels[n], Luma(n), 2.0) << "frame " << n;
  writer.CloseAndDelete();
}

TEST(VideoTrackPipeline, NoFrameAfterFinishAndNoneBeforeOpen) {
  HLXVideoTrackReaderWriter writer;
  std::vector<uint8_t> rgb = GreyFrame(0);
  EXPECT_FALSE(writer.EncodeFrame(rgb.data(), kWidth * 3, rgb.size()));
  ASSERT_TRUE(writer.Open(Param(2)));
  ASSERT_TRUE(writer.EncodeFrame(rgb.data(), kWidth * 3, rgb.size()));
  ASSERT_TRUE(writer.Finish());
  EXPECT_FALSE(writer.EncodeFrame(rgb.data(), kWidth * 3, rgb.size()));
  EXPECT_EQ(writer.GetStoredCount(), 1u);
  // Opened again, the writer starts a new track.
  ASSERT_TRUE(writer.Open(Param(2)));
  for (uint32_t n = 0; n < 3; ++n) ASSERT_TRUE(writer.EncodeFrame(rgb.data(), kWidth * 3, rgb.size()));
  ASSERT_TRUE(writer.Finish());
  EXPECT_EQ(writer.GetStoredCount(), 3u);
  writer.CloseAndDelete();
}

// The track file lost to a write error (the file-size limit, as a full
// disk) while the next frame waits beside the one being encoded: the encoder
// thread, which writes the track, sees the loss, and the writer refuses a
// later frame and does not finish whole.
TEST(VideoTrackPipeline, ALostTrackFileEndsTheEncoding) {
  constexpr uint32_t kFrames = 120;
  HLXVideoTrackReaderWriter writer;
  ASSERT_TRUE(writer.Open(Param(3)));
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*previous)(int) = ::signal(SIGXFSZ, SIG_IGN);
  const rlimit cap{4096, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cap), 0);
  std::mt19937 noise(7);
  uint32_t refused = kFrames;
  for (uint32_t n = 0; n < kFrames && refused == kFrames; ++n) {
    // Noise: every picture takes kilobytes, and the track soon passes the cap.
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    for (uint8_t& b : rgb) b = static_cast<uint8_t>(noise());
    if (!writer.EncodeFrame(rgb.data(), kWidth * 3, rgb.size())) refused = n;
  }
  const bool finished = writer.Finish();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, previous);
  writer.CloseAndDelete();
  EXPECT_LT(refused, kFrames);
  EXPECT_FALSE(finished);
}

}  // namespace
