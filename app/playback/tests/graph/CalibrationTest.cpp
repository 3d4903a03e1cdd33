// The calibration frame grab on real frames of the playback graph's
// filters, with a scripted calibration entry in place of the transform's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/playback/VRDirectShowCalibHelper.h"
#include "app/playback/VRDirectShowGraph.h"
#include "app/playback/tests/graph/GraphTestSupport.h"
#include "libs/filters/RawFramePayload.h"
#include "tests/support/krx/ReaderClips.h"

using namespace hlx::playback;
using namespace graphtest;

namespace {

// Runs CalibOptra on graphs of generated clips and checks which frames it grabs, which result it
// keeps and what it installs. ScriptedEntry takes the place of the calibration itself: it stores
// every picture it is handed and answers from a list, so a test decides how each attempt ends. For
// a clip of N frames the attempts use N / 2, N / 3 and N / 4, which is 18, 12 and 9 here and 6, 4
// and 3 for the raw clip of 12. A test loads the graph, sets the entry and only then calls
// CalibOptra.
constexpr int kWidth = 128, kHeight = 64, kFrames = 36;

// Answers from a script and keeps what it was given. Raw frames arrive as
// the developer's records: their pixels are copied and the SDK buffer
// returned, as the transform filter's entry does.
class ScriptedEntry final : public VRDirectShowCalibEntry {
 public:
  // The return value and the status code are set apart, because a calibration can report a code
  // such as -996 both with an answer and without one.
  struct Answer {
    bool answered;
    std::int32_t code;
    double error;  // the record's last value
  };
  struct Call {
    bool raw;
    std::int64_t frame;
    bool last;
    std::vector<std::uint8_t> pixels;
  };
  explicit ScriptedEntry(std::vector<Answer> script) : script_(std::move(script)) {}

  bool Calibrate(bool raw, std::int64_t frame, bool last, const std::vector<std::uint8_t>& picture,
                 std::array<double, 8>& values, HLXOptraCalibResult& record) override {
    Call call{raw, frame, last, picture};
    if (raw) {
      // For a raw frame the vector holds a record with a pointer in it, not the picture. The copy
      // is cleared first, so a record that cannot be read leaves the call with no pixels.
      call.pixels.clear();
      tvrflts::RawFrameHeader header;
      void* pixels = nullptr;
      if (tvrflts::ReadRawFrameHeader(picture.data(), picture.size(), header) &&
          tvrflts::ReadReferencePointer(picture.data(), picture.size(), &pixels) && pixels) {
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        call.pixels.assign(bytes, bytes + header.dataSize);
        // The receiver of a raw record owns the buffer it points to. It is returned only after the
        // copy above, and without this each raw attempt would leak one developed frame.
        RawSdk()->KrxDeallocate(pixels, kKrxMemoryKindHost);
        width_ = header.outputWidth;
        height_ = header.outputHeight;
      }
    }
    // Stored before the hook and the script are used: the hook already sees this call, and
    // calls.size() is the attempt number counted from 1.
    calls.push_back(std::move(call));
    if (during) during();
    // at() throws when there are more attempts than answers, so an unexpected extra grab fails the
    // test instead of reading past the script.
    const Answer& a = script_.at(calls.size() - 1);
    // All eight values carry the attempt number. If the second attempt wins, installs[0].first[0]
    // is 2.0, which tells the tests whose values were kept.
    values.fill(static_cast<double>(calls.size()));  // which attempt the values came from
    record.status = a.code;
    record.values[3] = a.error;
    return a.answered;
  }
  void Install(const std::array<double, 8>& values, const HLXOptraCalibResult& record) override {
    installs.push_back({values, record});
  }

  std::vector<Call> calls;
  std::vector<std::pair<std::array<double, 8>, HLXOptraCalibResult>> installs;
  // Runs in the middle of an attempt, after the picture is recorded and before the answer is
  // given, so that a test can cancel at that point.
  std::function<void()> during;
  // Output size from the last raw record that could be read; both stay 0 when only MP4 frames come
  // in.
  std::uint32_t width_ = 0, height_ = 0;

 private:
  std::vector<Answer> script_;
};

std::vector<std::int64_t> FramesOf(const ScriptedEntry& entry) {
  std::vector<std::int64_t> frames;
  for (const auto& c : entry.calls) frames.push_back(c.frame);
  return frames;
}

class Calibration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadOutsideLibraries(); }
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(RegisterFilterLibrary(error)) << error;
    hlx::com::CoInitializeEx(nullptr, hlx::com::COINIT_APARTMENTTHREADED);
    VRSetMainWindowPoster(std::make_shared<RecordingMainPoster>());
  }
  void TearDown() override {
    VRSetMainWindowPoster(nullptr);
    hlx::com::CoUninitialize();
  }
  static const std::string& Mp4Clip() {
    // Made on first use and then shared by the tests of this process, since encoding is slow. A
    // failure leaves an empty path, which Mp4Graph turns into a null graph.
    static const std::string path = [] {
      hlx::testmovies::ClipShape shape;
      shape.width = kWidth;
      shape.height = kHeight;
      shape.frames = kFrames;
      std::string error;
      return hlx::testmovies::MakeClip(shape, &error);
    }();
    return path;
  }
  // The graph of the clip, built as the loader builds it (whether the build
  // went to its end does not matter for the grab: it uses the filters
  // before the transform).
  std::unique_ptr<VRDirectShowGraph> Mp4Graph(std::uint32_t claimedFrames = kFrames) {
    if (Mp4Clip().empty()) return nullptr;
    // claimedFrames is the length the request states, not the one the clip has, so a test can make
    // the two disagree.
    auto graph = std::make_unique<VRDirectShowGraph>(Request(Mp4Clip(), claimedFrames), VRVideoWindow{}, 0);
    std::atomic<bool> cancel{false};
    graph->LoadMovie(&cancel, nullptr, nullptr);
    EXPECT_TRUE(graph->ParserFilter() && graph->MovieDecodeFilter() && graph->LUTFilter());
    return graph;
  }
};

// The rows fix the rules of the retry loop. Code 0 ends it and wins even with a larger error, as
// 9.0 does over 2.0. Codes -999, -1999 and -997 lead to another attempt, three at most, and the
// answered result with the smallest error is kept. Code -996 ends the loop whether it was answered
// or not, but only an answered result is installed.
TEST_F(Calibration, AttemptsFollowTheAnswersAndKeepTheBestResult) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
  using A = ScriptedEntry::Answer;
  struct Row {
    const char* name;
    std::vector<A> script;
    std::vector<std::int64_t> frames;
    int installedFrom;  // attempt whose values are installed, 0 none
    // When no attempt was answered, the record of the last one still comes out: three failures
    // that end with -997 give -997 here, though nothing is installed.
    std::int32_t code;  // of the record that comes out
    double error;
  } rows[] = {
      {"success at once", {{true, 0, 0.5}}, {18}, 1, 0, 0.5},
      {"retry codes, the best of three kept", {{true, -999, 5.0}, {true, -1999, 3.0}, {true, -997, 4.0}},
       {18, 12, 9}, 2, -1999, 3.0},
      {"a later success wins", {{true, -997, 2.0}, {true, 0, 9.0}}, {18, 12}, 2, 0, 9.0},
      {"a worse later result is not kept", {{true, -999, 1.0}, {true, -999, 7.0}, {true, -999, 8.0}},
       {18, 12, 9}, 1, -999, 1.0},
      {"three failures install nothing", {{false, -1999, 1.0}, {false, -999, 1.0}, {false, -997, 1.0}},
       {18, 12, 9}, 0, -997, 1.0},
      {"-996 stops after one", {{true, -996, 2.0}}, {18}, 1, -996, 2.0},
      {"-996 answered false stops too", {{false, -996, 2.0}}, {18}, 0, -996, 2.0},
  };
  for (Row& row : rows) {
    auto graph = Mp4Graph();
    ASSERT_TRUE(graph) << "the MP4 fixture could not be made";
    ScriptedEntry entry(row.script);
    graph->SetCalibEntry(&entry);
    VRCalibValues values{};
    HLXOptraCalibResult record;
    std::atomic<bool> cancel{false};
    // The result is false for every row, the one that succeeds at once included, so the outcome
    // has to be read from the record and the values.
    EXPECT_FALSE(graph->CalibOptra(values, record, &cancel));
    EXPECT_EQ(FramesOf(entry), row.frames) << row.name;
    for (std::size_t k = 0; k < entry.calls.size(); ++k) {
      EXPECT_FALSE(entry.calls[k].raw);
      // Only the third attempt is announced as the last. A run that ends earlier never passes
      // true, because the loop cannot know beforehand that it will stop.
      EXPECT_EQ(entry.calls[k].last, k == 2) << row.name;
      // Three bytes per pixel without padding: 128 × 64 × 3 = 24,576.
      EXPECT_EQ(entry.calls[k].pixels.size(), std::size_t(kWidth) * kHeight * 3) << row.name;
    }
    EXPECT_EQ(record.status, row.code) << row.name;
    EXPECT_EQ(record.values[3], row.error) << row.name;
    if (row.installedFrom == 0) {
      EXPECT_TRUE(entry.installs.empty()) << row.name;
      EXPECT_EQ(values, VRCalibValues{}) << row.name;
    } else {
      ASSERT_EQ(entry.installs.size(), 1u) << row.name;
      // Checks the kept attempt on both ways out: the values given to Install and the ones
      // returned to the caller.
      EXPECT_EQ(entry.installs[0].first[0], row.installedFrom) << row.name;
      EXPECT_EQ(values[0], row.installedFrom) << row.name;
      EXPECT_EQ(entry.installs[0].second.status, row.code) << row.name;
    }
  }
}

TEST_F(Calibration, TheGrabbedPictureIsTheChosenFrameThroughTheLutFilter) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
  auto graph = Mp4Graph();
  ASSERT_TRUE(graph);
  // No code 0 in the script, so all three frames are grabbed and can be compared.
  ScriptedEntry entry({{true, -999, 3.0}, {true, -999, 2.0}, {true, -999, 1.0}});
  graph->SetCalibEntry(&entry);
  VRCalibValues values{};
  HLXOptraCalibResult record;
  std::atomic<bool> cancel{false};
  graph->CalibOptra(values, record, &cancel);
  ASSERT_EQ(entry.calls.size(), 3u);

  // ffmpeg's own decode of the clip, each wanted frame through the same
  // LUT filter in the mode the grab uses.
  const std::size_t nv12Bytes = std::size_t(kWidth) * kHeight * 3 / 2;
  const std::string nv12 = hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i " + Quote(Mp4Clip()) +
                                                       " -map 0:v:0 -pix_fmt nv12 -f rawvideo - 2>/dev/null");
  // Has to hold before the loop below, which computes offsets into this data from the frame
  // numbers without checking them.
  ASSERT_EQ(nv12.size(), kFrames * nv12Bytes);
  graph->LUTFilter()->SetLutMode(true);
  for (const auto& call : entry.calls) {
    std::vector<std::uint8_t> rgb(graph->LUTFilter()->GetRGBBufferSize());
    // An NV12 frame takes 128 × 64 × 3 / 2 = 12,288 bytes, so frame 18 starts at byte 221,184 of
    // ffmpeg's output.
    graph->LUTFilter()->ConvertToRGBBufer(reinterpret_cast<const std::uint8_t*>(nv12.data()) + call.frame * nv12Bytes,
                                         nv12Bytes, &rgb);
    EXPECT_TRUE(rgb == call.pixels) << "frame " << call.frame;
  }
  // Neighbouring frames differ, so a picture one off would have shown.
  EXPECT_NE(entry.calls[0].pixels, entry.calls[1].pixels);
}

TEST_F(Calibration, ACancelDuringAnAttemptInstallsNothing) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
  auto graph = Mp4Graph();
  ASSERT_TRUE(graph);
  std::atomic<bool> cancel{false};
  // The first code would normally bring a second attempt, and that one would succeed. A loop that
  // overlooked the cancel would therefore show two calls and an install.
  ScriptedEntry entry({{true, -999, 3.0}, {true, 0, 1.0}});
  entry.during = [&] { cancel = true; };
  graph->SetCalibEntry(&entry);
  VRCalibValues values{};
  HLXOptraCalibResult record;
  graph->CalibOptra(values, record, &cancel);
  EXPECT_EQ(entry.calls.size(), 1u);
  EXPECT_TRUE(entry.installs.empty());
  // What was kept so far comes out.
  EXPECT_EQ(record.status, -999);
  // The first attempt's values are returned although they were not installed: a cancel holds back
  // the install, not the result.
  EXPECT_EQ(values[0], 1.0);
}

TEST_F(Calibration, AWantedFramePastTheEndEndsTheAttempt) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is needed";
  // The record claims three times the frames the clip holds: N / 2 lies
  // past its last frame.
  auto graph = Mp4Graph(kFrames * 3);
  ASSERT_TRUE(graph);
  // With 108 frames claimed, the first wanted frame is 108 / 2 = 54, while the clip ends at frame
  // 35. No picture reaches the entry, so this one answer is never used.
  ScriptedEntry entry({{true, 0, 1.0}});
  graph->SetCalibEntry(&entry);
  VRCalibValues values{};
  HLXOptraCalibResult record;
  std::atomic<bool> cancel{false};
  const auto start = std::chrono::steady_clock::now();
  graph->CalibOptra(values, record, &cancel);
  // Guards against a grab that goes on waiting for a frame the parser cannot deliver.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(entry.calls.empty());
  EXPECT_TRUE(entry.installs.empty());
  // Status -1 marks a record that no attempt has filled; none of the scripted codes uses it.
  EXPECT_EQ(record.status, -1);

  // The grab itself: a frame of the clip comes, one past the end does not.
  VRDirectShowCalibHelper::Filters filters;
  filters.parser = graph->ParserFilter();
  filters.decoder = graph->MovieDecodeFilter();
  VRDirectShowCalibHelper helper(filters);
  std::vector<std::uint8_t> frame;
  // The helper is used here without CalibOptra around it, so the test opens the decoder itself and
  // closes it after the last grab.
  graph->MovieDecodeFilter()->OpenDecoder();
  EXPECT_TRUE(helper.GetDecodeFrame(kFrames - 1, frame, kFrames, &cancel));
  // The count passed is 108, so it does not rule out frame 36 by itself; the refusal has to come
  // from the stream running out.
  EXPECT_FALSE(helper.GetDecodeFrame(kFrames, frame, kFrames * 3, &cancel));
  cancel = true;
  // Frame 3 exists in the clip, which leaves the cancel flag as the only reason to fail.
  EXPECT_FALSE(helper.GetDecodeFrame(3, frame, kFrames, &cancel));
  graph->MovieDecodeFilter()->CloseDecoder();
}

// Raw clips of the fixture writer: uniform grey frames, brighter with each
// frame, so the grabbed frame shows in its pixels.
class RawCalibration : public Calibration {
 protected:
  void SetUp() override {
    Calibration::SetUp();
    // Skipping here leaves out the test body, but TearDown still runs and balances the
    // CoInitializeEx of the base class.
    if (!RawSdk()) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
  }
  std::string WriteClip() {
    hlx::testkrx::KrxClip clip;
    clip.width = 64;
    clip.height = 32;
    clip.frames = 12;
    clip.metadataSamples = 12;
    clip.greyLevels.clear();
    // Levels rise from 4000 to 48,000 and stay within 16 bits. The grabbed frames 6, 4 and 3 get
    // 28,000, 20,000 and 16,000, so their order shows in the mean brightness.
    for (int k = 0; k < 12; ++k) clip.greyLevels.push_back(static_cast<std::uint16_t>(4000 + k * 4000));
    const std::string path = folder_.File("CLIP0001.KRX");
    EXPECT_TRUE(hlx::testkrx::WriteKrxClip(clip, path));
    return path;
  }
  TempFolder folder_;
};

// Returns 0 for an empty picture instead of dividing by zero; two empty pictures then fail the
// strict comparisons in the test below.
double MeanByte(const std::vector<std::uint8_t>& pixels) {
  double sum = 0;
  for (std::uint8_t b : pixels) sum += b;
  return pixels.empty() ? 0 : sum / double(pixels.size());
}

// Both rows ask for decode level 2, which halves the clip's 64 columns to 32. The grab has to
// ignore that and develop 64 columns in either mode; the modes differ only in the size that later
// frames get.
TEST_F(RawCalibration, FramesAreDevelopedAtFullSizeAndTheSizeIsRestoredByMode) {
  struct Row {
    const char* name;
    std::uint32_t mode;  // development mode
    std::uint32_t decodeLevel;
    std::uint32_t widthAfter;  // of a frame developed after the calibration
  } rows[] = {
      {"full development keeps full size", 1, 2, 64},
      {"quick development returns to the decode level", 2, 2, 32},
  };
  const std::string path = WriteClip();
  for (const Row& row : rows) {
    VRDSLoadRequest request = Request(path, 12);
    request.developSetting.decode.words[tvrflts::devword::kQuickDevelop] = row.mode;
    request.optraSetting.decodeLevel = row.decodeLevel;
    request.calibrate = 1;
    VRDirectShowGraph graph(request, VRVideoWindow{}, 0);
    std::atomic<bool> cancel{false};
    graph.LoadMovie(&cancel, nullptr, nullptr);
    ASSERT_TRUE(graph.RawParserFilter() && graph.RawDecompressFilter() && graph.RawDevFilter()) << row.name;
    // Two unanswered attempts force all three grabs, and the answered third one gives the single
    // install expected below.
    ScriptedEntry entry({{false, -999, 1.0}, {false, -999, 1.0}, {true, -997, 1.0}});
    graph.SetCalibEntry(&entry);
    VRCalibValues values{};
    HLXOptraCalibResult record;
    graph.CalibOptra(values, record, &cancel);
    EXPECT_EQ(FramesOf(entry), (std::vector<std::int64_t>{6, 4, 3})) << row.name;
    ASSERT_EQ(entry.calls.size(), 3u);
    EXPECT_TRUE(entry.calls[0].raw);
    EXPECT_EQ(entry.width_, 64u) << row.name;  // the grab develops at full size
    EXPECT_EQ(entry.height_, 32u) << row.name;
    EXPECT_GT(MeanByte(entry.calls[0].pixels), MeanByte(entry.calls[1].pixels)) << row.name;
    EXPECT_GT(MeanByte(entry.calls[1].pixels), MeanByte(entry.calls[2].pixels)) << row.name;
    EXPECT_EQ(entry.installs.size(), 1u) << row.name;

    // A frame developed now shows the size the filters were left at.
    tvrflts::ICRawParserFilter* parser = graph.RawParserFilter();
    // Takes frame 5 through the three filters by hand. Each stage is asked for its output size
    // only after it has been given its input, so these calls have to stay in this order.
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(parser->PrepareVideoBuffer(5)));
    ASSERT_TRUE(parser->getVideoBuffer(5, &compressed));
    graph.RawDecompressFilter()->DecompressFrame(compressed);
    std::vector<std::uint8_t> decompressed(graph.RawDecompressFilter()->GetDecompressDataSize());
    ASSERT_TRUE(graph.RawDecompressFilter()->GetDecompressDataBuffer(&decompressed));
    ASSERT_TRUE(graph.RawDevFilter()->DevelopFrame(decompressed));
    std::vector<std::uint8_t> developed(graph.RawDevFilter()->GetVideoDevBufferSize());
    ASSERT_TRUE(graph.RawDevFilter()->getVideoDevBuffer(&developed));
    tvrflts::RawFrameHeader header;
    void* pixels = nullptr;
    ASSERT_TRUE(tvrflts::ReadRawFrameHeader(developed.data(), developed.size(), header));
    ASSERT_TRUE(tvrflts::ReadReferencePointer(developed.data(), developed.size(), &pixels));
    // This frame bypasses the scripted entry, so the test returns the SDK buffer itself. Only the
    // header is needed for the check.
    if (pixels) RawSdk()->KrxDeallocate(pixels, kKrxMemoryKindHost);
    EXPECT_EQ(header.outputWidth, row.widthAfter) << row.name;
  }
}

}  // namespace
