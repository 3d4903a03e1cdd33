/*
 * Builds the input a multiplexer needs and records what it reports back. Each test gets its own
 * temporary output folder, while the source clip is shared by the whole process. The clip's first
 * time code is kept in the fixture when the parameters are built, so that must happen before
 * frames are fed. Reports arrive through a callback, and tests poll for them with a timeout.
 */
#pragma once
// The MP4 multiplexer tests' fixture: a clip of the maker with time code
// and AAC sound made once, a recording sink callback, and synthetic RGB
// frames and PCM blocks for a range.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/export/RUDA4ExportMultiplexer.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/moviekit/VRMovieSourceReader.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/movies/MakerClips.h"

namespace mp4test {

namespace fs = std::filesystem;
inline constexpr std::int32_t kW = 128, kH = 64;

class MetadataCore : public ::testing::Environment {
 public:
  void SetUp() override {
    PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  }
};

// The static keeps what the first call got, even an empty path, so a clip that failed is not tried
// again and SetUp stops each later test.
inline const std::string& SourceClip() {
  static const std::string path = [] {
    hlx::testmovies::ClipShape shape;
    shape.frames = 30;
    shape.timecode = true;
    shape.audio = hlx::testmovies::ClipShape::Audio::kAAC;
    std::string error;
    return hlx::testmovies::MakeClip(shape, &error);
  }();
  return path;
}

struct Sink {
  std::mutex lock;
  std::vector<std::pair<std::int32_t, double>> reports;
  std::function<std::int32_t(std::int32_t, double)> answer;
  static std::int32_t Callback(std::int32_t kind, double value, void* user) {
    auto* self = static_cast<Sink*>(user);
    {
      std::lock_guard<std::mutex> hold(self->lock);
      self->reports.emplace_back(kind, value);
    }
    // Called with the lock released, so an answer may call Has or block for long. The report is
    // already recorded: a test can see it while its answer still runs.
    return self->answer ? self->answer(kind, value) : 0;
  }
  // A negative value matches any report of the kind; otherwise the doubles must be exactly equal.
  bool Has(std::int32_t kind, double value = -1) {
    std::lock_guard<std::mutex> hold(lock);
    for (const auto& r : reports)
      if (r.first == kind && (value < 0 || r.second == value)) return true;
    return false;
  }
};

class MP4Export : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    ASSERT_FALSE(SourceClip().empty());
    std::string pattern = (std::filesystem::temp_directory_path() / "mp4-mux-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Set only once mkdtemp has filled in the Xs, so after a skip or failure it stays empty and
    // TearDown, which still runs, removes nothing.
    root = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
  CUSharedPtr<VRExportMultiplexerInitParam> Parameters(std::int64_t first, std::int64_t last) {
    const std::u16string source = fs::path(SourceClip()).u16string();
    std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(source);
    CUSharedPtr<VRExportMultiplexerInitParam> p(new VRExportMultiplexerInitParam());
    p->outputName = u"CLIP0001";
    p->outputFolder = fs::path(root).u16string();
    p->sourcePath = source;
    p->format = GetExportFormatTraits(kExportH264);
    p->outputWidth = kW;
    p->outputHeight = kH;
    p->firstFrame = first;
    p->lastFrame = last;
    if (reader) {
      p->videoInfo = reader->GetBasicVideoInfo();
      p->audioInfo = reader->GetBasicAudioInfo();
      p->timecodeInfo = reader->GetBasicTimecodeInfo();
      firstTimecode = reader->GetFirstTimecodeValue();
    }
    // Room for rows of up to 160 pixels: 30720 bytes, where a 128-pixel frame takes 24576.
    // FeedFrames writes `width` pixels a row, so `width` must not exceed 160.
    p->bufferSize = 160 * kH * 3;
    p->bufferCount = 3;
    return p;
  }
  // PCM from the clip's start to past the range, then the range's frames.
  void Feed(RUDA4ExportMultiplexer& mux, std::int64_t first, std::int64_t last) {
    // One frame time past the range's end. For last = 14 this is 16 * 1001 * 48000 / 30000 = 25625
    // sample frames, while the range ends at 24024; FeedAudio sends it as 26 whole blocks.
    FeedAudio(mux, (last + 2) * 1001 * 48000 / 30000);
    FeedFrames(mux, first, last);
  }
  // Stereo 16-bit PCM blocks of 1024 frames from the clip's start up to
  // sample frame `end`.
  static void FeedAudio(RUDA4ExportMultiplexer& mux, std::int64_t end) {
    static CUSharedPtr<FBCMovieKitMemAllocator> pcm = FBCMovieKitMemAllocator::Create(4096, 4);
    for (std::int64_t at = 0; at < end; at += 1024) {
      CUSharedPtr<FBCMovieKitMediaSample> s = FBCMovieKitMediaSample::Create(pcm);
      auto* words = static_cast<std::int16_t*>(s->GetData());
      // Both channels carry the same sawtooth, from -10000 to 11600. It follows the absolute
      // position, so it runs on unbroken from block to block.
      for (int k = 0; k < 2048; ++k) words[k] = static_cast<std::int16_t>(((at + k / 2) % 109) * 200 - 10000);
      s->SetSize(4096);
      s->SetTimeStamps(FBCMovieKitTimeStamp::Create(at, 48000), FBCMovieKitTimeStamp::Create(at + 1024, 48000));
      mux.ReceiveAudioSample(s);
    }
  }
  void FeedFrames(RUDA4ExportMultiplexer& mux, std::int64_t first, std::int64_t last) {
    for (std::int64_t i = first; i <= last; ++i) {
      CUSharedPtr<FBCMovieKitMediaSample> frame = mux.GetInputSample();
      ASSERT_TRUE(frame);
      auto* px = static_cast<std::uint8_t*>(frame->GetData());
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < width; ++x) {
          px[(y * width + x) * 3 + 0] = static_cast<std::uint8_t>(x * 2);
          // The index shifts this channel so that neighbouring frames differ. The cast wraps: y =
          // 63 with i = 5 gives 257, stored as 1.
          px[(y * width + x) * 3 + 1] = static_cast<std::uint8_t>(y * 4 + i);
          px[(y * width + x) * 3 + 2] = 128;
        }
      frame->SetSize(width * kH * 3);
      frame->SetImageObject(std::make_unique<FBCImageObject>(nullptr, eMemoryType_Host, eImagePixelFormat_RGB24, width, kH,
                                                             width * 3, width * kH * 3, eStereoscopicImage_Single, px));
      frame->frameIndex = i;
      frame->width = width;
      frame->height = kH;
      // The source's time-code bytes, big-endian as stored.
      const std::uint32_t number = firstTimecode + static_cast<std::uint32_t>(i);
      const std::uint8_t be[4] = {std::uint8_t(number >> 24), std::uint8_t(number >> 16), std::uint8_t(number >> 8),
                                  std::uint8_t(number)};
      // Copied as bytes so the high byte comes first on any host: 0x0001A579 is stored as 00 01 A5
      // 79.
      std::memcpy(&frame->timecode, be, 4);
      ASSERT_EQ(mux.ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
    }
  }
  static bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is tested before the clock, so it is tried at least once and a success during
    // the last sleep still counts.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::string Probe(const std::string& file, const std::string& what) {
    return hlx::testmovies::RunCommand("ffprobe -v error " + what + " -of flat '" + file + "'");
  }
  std::string root;
  std::uint32_t firstTimecode = 0;
  std::int32_t width = kW;  // of the frames Feed makes
};

}  // namespace mp4test
