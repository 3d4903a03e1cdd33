// Both sinks handed a frame outside their range, as an upstream that took a
// buffer early might hand one: one past the last frame (after the last, or
// queued before it) and one before the first. The output holds exactly the
// range (the DPX folder's files, the frames ffprobe counts in the MP4), and
// the reports are a progress per written frame and the end, no failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/export/VRDPXExportMultiplexer.h"
#include "app/export/tests/mux/MP4ExportFixture.h"

namespace {
namespace range_end_test {

namespace fs = std::filesystem;
using mp4test::kH;
using mp4test::kW;

const auto* const g_core = ::testing::AddGlobalTestEnvironment(new mp4test::MetadataCore);

constexpr std::int64_t kFirst = 3, kLast = 8;
constexpr int kRangeFrames = static_cast<int>(kLast - kFirst + 1);

enum class Sink { kDpx, kMp4 };

struct Stray {
  const char* name;
  std::int64_t frame;   // the stray frame's index
  std::int64_t before;  // handed in just before this frame of the range; -1: after the last
};
constexpr Stray kPastAfterTheLast{"OnePastTheEndAfterTheLast", kLast + 1, -1};
constexpr Stray kPastBeforeTheLast{"OnePastTheEndQueuedBeforeTheLast", kLast + 1, kLast};
constexpr Stray kBeforeTheFirst{"OneBeforeTheStart", kFirst - 1, kFirst};

struct StrayCase {
  Sink sink;
  Stray stray;
};

std::string CaseName(const StrayCase& c) { return std::string(c.sink == Sink::kDpx ? "Dpx_" : "Mp4_") + c.stray.name; }
void PrintTo(const StrayCase& c, std::ostream* out) { *out << CaseName(c); }

class StrayFrame : public ::testing::TestWithParam<StrayCase> {
 protected:
  void SetUp() override {
    if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
    ASSERT_FALSE(mp4test::SourceClip().empty());
    std::string pattern = (fs::temp_directory_path() / "mux-range-end-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }

  // Video only: the range's frames are what is judged.
  CUSharedPtr<VRExportMultiplexerInitParam> Parameters(Sink sink) const {
    const std::u16string source = fs::path(mp4test::SourceClip()).u16string();
    CUSharedPtr<VRExportMultiplexerInitParam> p(new VRExportMultiplexerInitParam());
    p->outputName = u"CLIP0001";
    p->outputFolder = fs::path(root_).u16string();
    p->sourcePath = source;
    p->format = GetExportFormatTraits(sink == Sink::kDpx ? kExportDPX : kExportH264);
    p->outputWidth = kW;
    p->outputHeight = kH;
    p->firstFrame = kFirst;
    p->lastFrame = kLast;
    if (std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(source))
      p->videoInfo = reader->GetBasicVideoInfo();
    p->bufferSize = kW * kH * 6;
    p->bufferCount = 3;
    return p;
  }

  // A frame of `index` in `sample`, as the transform fills it for the sink.
  static void Fill(Sink sink, FBCMovieKitMediaSample& sample, std::int64_t index) {
    if (sink == Sink::kDpx) {
      auto* px = static_cast<std::uint16_t*>(sample.GetData());
      for (int k = 0; k < kW * kH * 3; ++k) px[k] = static_cast<std::uint16_t>(k * 300 + index);
      sample.SetSize(kW * kH * 6);
    } else {
      auto* px = static_cast<std::uint8_t*>(sample.GetData());
      for (int k = 0; k < kW * kH * 3; ++k) px[k] = static_cast<std::uint8_t>(k + index * 20);
      sample.SetSize(kW * kH * 3);
      sample.SetImageObject(std::make_unique<FBCImageObject>(nullptr, eMemoryType_Host, eImagePixelFormat_RGB24, kW, kH,
                                                             kW * 3, kW * kH * 3, eStereoscopicImage_Single, px));
    }
    sample.frameIndex = index;
    sample.width = kW;
    sample.height = kH;
  }

  std::string root_;
};

TEST_P(StrayFrame, TheOutputHoldsExactlyTheRange) {
  const StrayCase& c = GetParam();
  mp4test::Sink reports;
  CUSharedPtr<VRExportMultiplexer> mux;
  if (c.sink == Sink::kDpx)
    mux = CUSharedPtr<VRExportMultiplexer>(VRDPXExportMultiplexer::Create(Parameters(c.sink)));
  else
    mux = CUSharedPtr<VRExportMultiplexer>(RUDA4ExportMultiplexer::Create(Parameters(c.sink)));
  ASSERT_TRUE(mux);
  mux->SetSinkCallback(mp4test::Sink::Callback, &reports);
  mux->Terminate();  // the test runs each step itself

  // The stray's buffer is taken before any frame is in, while the sink
  // still lends one.
  CUSharedPtr<FBCMovieKitMediaSample> stray = mux->GetInputSample();
  ASSERT_TRUE(stray);
  Fill(c.sink, *stray, c.stray.frame);
  auto handIn = [&](CUSharedPtr<FBCMovieKitMediaSample> sample) {
    ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(std::move(sample))), ResultSuccess);
    EXPECT_EQ(mux->Process(), ResultSuccess);
  };
  for (std::int64_t i = kFirst; i <= kLast; ++i) {
    if (i == c.stray.before) handIn(std::move(stray));
    CUSharedPtr<FBCMovieKitMediaSample> frame = mux->GetInputSample();
    ASSERT_TRUE(frame) << "no buffer for frame " << i;
    Fill(c.sink, *frame, i);
    handIn(std::move(frame));
  }
  if (c.stray.before < 0) handIn(std::move(stray));

  {
    std::lock_guard<std::mutex> hold(reports.lock);
    std::vector<std::pair<std::int32_t, double>> kept;
    for (const auto& r : reports.reports)
      if (!(r.first == SinkError && r.second == 6.0)) kept.push_back(r);  // the question before the output is made
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kRangeFrames + 1));
    for (int k = 0; k < kRangeFrames; ++k) EXPECT_EQ(kept[k], std::make_pair(std::int32_t{SinkProgress}, double{kW * kH}));
    EXPECT_EQ(kept.back().first, SinkFinished);
  }

  if (c.sink == Sink::kDpx) {
    std::u16string folder;
    mux->GetOutputLocation(folder);
    ASSERT_TRUE(fs::is_directory(fs::path(folder))) << "no export folder";
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(fs::path(folder))) files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    std::vector<std::string> expected;
    for (std::int64_t i = kFirst; i <= kLast; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "CLIP0001_%08lld.DPX", static_cast<long long>(i + 1));
      expected.push_back(name);
    }
    EXPECT_EQ(files, expected);
  } else {
    const std::string file =
        (fs::path(root_) / fs::path(static_cast<RUDA4ExportMultiplexer*>(mux.Get())->GetBaseName())).string();
    const std::string probe = hlx::testmovies::RunCommand(
        "ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of default=nw=1 '" +
        file + "'");
    EXPECT_EQ(probe, "nb_read_frames=" + std::to_string(kRangeFrames) + "\n") << file;
  }
}

std::vector<StrayCase> AllCases() {
  std::vector<StrayCase> cases;
  for (Sink sink : {Sink::kDpx, Sink::kMp4})
    for (const Stray& stray : {kPastAfterTheLast, kPastBeforeTheLast, kBeforeTheFirst}) cases.push_back({sink, stray});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sinks, StrayFrame, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<StrayCase>& info) { return CaseName(info.param); });

}  // namespace range_end_test
}  // namespace
