// The MP4 multiplexer fed by synthetic RGB frames and PCM blocks for a range
// of a clip made by ffmpeg: ffprobe and ffmpeg judge the file; the output
// names; cancel while the file is being joined.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/export/RUDA4ExportMultiplexer.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/moviekit/VRMovieSourceReader.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/movies/MakerClips.h"

namespace {

namespace fs = std::filesystem;
constexpr std::int32_t kW = 128, kH = 64;

class MetadataCore : public ::testing::Environment {
 public:
  void SetUp() override {
    PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  }
};
const auto* const g_core = ::testing::AddGlobalTestEnvironment(new MetadataCore);

const std::string& SourceClip() {
  static const std::string path = [] {
    hlx::testmovies::ClipSpec shape;
    shape.frames = 30;
    shape.timecode = true;
    shape.audio = hlx::testmovies::ClipSpec::Audio::kAAC;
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
    return self->answer ? self->answer(kind, value) : 0;
  }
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
    char pattern[] = "/tmp/mp4-mux-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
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
    p->formatCode = 2;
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
    p->bufferSize = 160 * kH * 3;
    p->bufferCount = 3;
    return p;
  }
  // PCM from the clip's start to past the range, then the range's frames.
  void Feed(RUDA4ExportMultiplexer& mux, std::int64_t first, std::int64_t last) {
    static CUSharedPtr<FBCMovieKitMemAllocator> pcm = FBCMovieKitMemAllocator::Create(4096, 4);
    const std::int64_t end = (last + 2) * 1001 * 48000 / 30000;
    for (std::int64_t at = 0; at < end; at += 1024) {
      CUSharedPtr<FBCMovieKitMediaSample> s = FBCMovieKitMediaSample::Create(pcm);
      auto* words = static_cast<std::int16_t*>(s->GetData());
      for (int k = 0; k < 2048; ++k) words[k] = static_cast<std::int16_t>(((at + k / 2) % 109) * 200 - 10000);
      s->SetSize(4096);
      s->SetTimeStamps(FBCMovieKitTimeStamp::Create(at, 48000), FBCMovieKitTimeStamp::Create(at + 1024, 48000));
      mux.ReceiveAudioSample(s);
    }
    for (std::int64_t i = first; i <= last; ++i) {
      CUSharedPtr<FBCMovieKitMediaSample> frame = mux.GetInputSample();
      ASSERT_TRUE(frame);
      auto* px = static_cast<std::uint8_t*>(frame->GetData());
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < width; ++x) {
          px[(y * width + x) * 3 + 0] = static_cast<std::uint8_t>(x * 2);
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
      std::memcpy(&frame->timecode, be, 4);
      ASSERT_EQ(mux.ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
    }
  }
  static bool WaitFor(const std::function<bool()>& done, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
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

TEST_F(MP4Export, ARangeBecomesAFileFfmpegReads) {
  std::ofstream(root + "/CLIP0001.vr.MP4") << "someone else's";
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(5, 14));
  ASSERT_TRUE(mux);
  EXPECT_FALSE(mux->IsHardwareMode());
  Sink sink;
  mux->SetSinkCallback(Sink::Callback, &sink);
  Feed(*mux, 5, 14);
  ASSERT_TRUE(WaitFor([&] { return sink.Has(SinkFinished) || sink.Has(SinkError, 3.0); }));
  ASSERT_TRUE(sink.Has(SinkFinished));
  EXPECT_TRUE(sink.Has(SinkError, 6.0));  // asked once before the file is written
  EXPECT_EQ(mux->GetBaseName(), u"CLIP0001_2.vr.MP4");
  std::ifstream kept(root + "/CLIP0001.vr.MP4");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), std::istreambuf_iterator<char>()), "someone else's");

  const std::string file = root + "/CLIP0001_2.vr.MP4";
  const std::string video = Probe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames,codec_name,color_primaries,color_transfer,color_space,width,height");
  EXPECT_NE(video.find("nb_read_frames=\"10\""), std::string::npos) << video;
  EXPECT_NE(video.find("codec_name=\"h264\""), std::string::npos) << video;
  EXPECT_NE(video.find("color_primaries=\"bt709\""), std::string::npos) << video;
  EXPECT_NE(video.find("width=128"), std::string::npos) << video;
  const std::string audio = Probe(file, "-select_streams a:0 -show_entries stream=codec_name,duration");
  EXPECT_NE(audio.find("codec_name=\"aac\""), std::string::npos) << audio;
  const std::size_t at = audio.find("duration=\"");
  ASSERT_NE(at, std::string::npos) << audio;
  const double duration = std::stod(audio.substr(at + 10));
  EXPECT_NEAR(duration, 10 * 1001 / 30000.0, 1024 / 48000.0 + 1e-6);  // within one AAC frame
  const std::string timecode = Probe(file, "-show_entries stream_tags=timecode");
  EXPECT_NE(timecode.find("01:00:00;05"), std::string::npos) << timecode;
  EXPECT_EQ(hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
}

TEST_F(MP4Export, CancelWhileTheFileIsJoinedLeavesNoFile) {
  auto mux = RUDA4ExportMultiplexer::Create(Parameters(0, 9));
  ASSERT_TRUE(mux);
  Sink sink;
  std::thread canceller;
  // When the final file is about to be written, another thread cancels; the
  // running join stops at its next progress question and the cancel returns.
  sink.answer = [&](std::int32_t kind, double value) {
    if (kind == SinkError && value == 6.0) {
      canceller = std::thread([&] { mux->Abort(); });
      WaitFor([&] { return mux->IsAborted(); }, 10);
    }
    return 0;
  };
  mux->SetSinkCallback(Sink::Callback, &sink);
  const auto start = std::chrono::steady_clock::now();
  Feed(*mux, 0, 9);
  ASSERT_TRUE(WaitFor([&] { return canceller.joinable(); }));
  canceller.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_FALSE(sink.Has(SinkFinished));
  for (const auto& entry : fs::directory_iterator(root)) ADD_FAILURE() << "left behind: " << entry.path();
}

TEST_F(MP4Export, NamesAndRefusals) {
  struct Case {
    bool sideBySide, twoD;
    std::vector<std::string> existing;
    const char16_t* name;
  } cases[] = {
      {false, false, {}, u"CLIP0001.vr.MP4"},
      {false, false, {"CLIP0001.vr.MP4"}, u"CLIP0001_2.vr.MP4"},
      {false, false, {"CLIP0001.vr.MP4", "CLIP0001_2.vr.MP4"}, u"CLIP0001_3.vr.MP4"},
      {true, true, {}, u"CLIP0001.sbs.MP4"},
      {false, true, {}, u"CLIP0001.pi.MP4"},
  };
  for (const Case& c : cases) {
    for (const std::string& e : c.existing) std::ofstream(root + "/" + e) << "x";
    EXPECT_EQ(ChooseMP4OutputName(fs::path(root).u16string(), u"CLIP0001", c.sideBySide, c.twoD), c.name);
    for (const std::string& e : c.existing) fs::remove(root + "/" + e);
  }
  // Past 100 the numbers go on until a name is free.
  std::ofstream(root + "/CLIP0001.vr.MP4") << "x";
  for (int n = 2; n <= 100; ++n) std::ofstream(root + "/CLIP0001_" + std::to_string(n) + ".vr.MP4") << "x";
  EXPECT_EQ(ChooseMP4OutputName(fs::path(root).u16string(), u"CLIP0001", false, false), u"CLIP0001_101.vr.MP4");

  for (const char16_t* refused : {u"a/b", u".", u".."}) {
    auto p = Parameters(0, 9);
    p->outputName = refused;
    EXPECT_FALSE(RUDA4ExportMultiplexer::Create(p));
  }
  // The H.264 writer refuses 30000/1000: the factory fails instead of an
  // export that would never end.
  auto p = Parameters(0, 9);
  p->videoInfo.firstSampleDuration = 1000;
  EXPECT_FALSE(RUDA4ExportMultiplexer::Create(p));
}

TEST_F(MP4Export, EncodeParametersByFormat) {
  struct Case {
    std::int32_t format, hevc;
    bool lut;
    std::uint32_t codec, gop, depth;
    std::uint8_t primaries, transfer, matrix, ycbcrFull;
  } cases[] = {
      {2, 0, false, 1, 3, 8, 1, 1, 1, 0},  // BT.709 in video range
      {3, 0, true, 1, 3, 8, 1, 1, 1, 0},   // through the LUT
      {2, 1, false, 2, 3, 8, 1, 1, 1, 0},  // HEVC flag with format 2: the defaults
      {4, 1, false, 2, 2, 10, 1, 1, 1, 0}, // no 10-bit hardware: software, format 4's values
      {10, 1, false, 2, 3, 8, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " hevc " << c.hevc);
    auto p = Parameters(0, 9);
    p->formatCode = c.format;
    p->hevc = c.hevc;
    p->lutApplied = c.lut;
    auto mux = RUDA4ExportMultiplexer::Create(p);
    ASSERT_TRUE(mux);
    EXPECT_FALSE(mux->IsHardwareMode());
    const HLXVideoTrackWriterParam& e = mux->GetEncodeParameters();
    EXPECT_EQ(e.codec, c.codec);
    EXPECT_EQ(e.gopMode, c.gop);
    EXPECT_EQ(e.bitDepth, c.depth);
    EXPECT_EQ(e.colourPrimaries, c.primaries);
    EXPECT_EQ(e.transferCharacteristics, c.transfer);
    EXPECT_EQ(e.matrixCoefficients, c.matrix);
    EXPECT_EQ(e.ycbcrFullRange, c.ycbcrFull);
    EXPECT_EQ(e.width, std::uint32_t{kW});
    EXPECT_EQ(e.rateNumerator, 30000u);
    EXPECT_EQ(e.rateDenominator, 1001u);
    mux->Abort();
  }
}

// HEVC 8-bit on the encoder host stand-in's software device (it takes
// frames from 145 x 49 on).
TEST_F(MP4Export, HEVCOnTheEncoderHostsSoftwareDevice) {
  if (!fs::exists(HLX_BIN_DIR "/libGpuEncBridge.so")) GTEST_SKIP() << "no encoder host";
  setenv("HALVISTA_GPUENC_SOFTWARE", "1", 1);
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  width = 160;
  auto p = Parameters(0, 9);
  p->formatCode = 10;
  p->hevc = 1;
  p->outputWidth = width;
  auto mux = RUDA4ExportMultiplexer::Create(p);
  VRSetOutsideLibraryFolder("");
  ASSERT_TRUE(mux);
  EXPECT_TRUE(mux->IsHardwareMode());
  Sink sink;
  mux->SetSinkCallback(Sink::Callback, &sink);
  Feed(*mux, 0, 9);
  ASSERT_TRUE(WaitFor([&] { return sink.Has(SinkFinished) || sink.Has(SinkError, 3.0); }));
  ASSERT_TRUE(sink.Has(SinkFinished));
  const std::string file = root + "/CLIP0001.vr.MP4";
  const std::string video = Probe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames,codec_name,width");
  EXPECT_NE(video.find("codec_name=\"hevc\""), std::string::npos) << video;
  EXPECT_NE(video.find("nb_read_frames=\"10\""), std::string::npos) << video;
  EXPECT_EQ(hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
}

}  // namespace
