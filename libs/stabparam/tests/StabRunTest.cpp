// The run of a movie over the scripted stabiliser core: result codes,
// progress, when finish is called, the mode the argument list selects, the
// result CSV and frame-metadata file it leaves, and the timing lines.
#include "libs/stabparam/StabRun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "libs/stabparam/tests/ScriptedCore.h"
#include "libs/stabparam/tests/StabTestSupport.h"

namespace hlx::stab {
namespace {

using test::FakeReader;
using test::ReaderShape;
using test::TheReaderLog;
using test::TheScript;

struct Progress {
  std::vector<std::int32_t> percents;
  std::vector<std::u16string> paths;
  // The default of -1 matches no call number, so the run is not stopped.
  int stopAt = -1;  // the call (0-based) that answers false
};

bool RecordProgress(const char16_t* path, std::int32_t percent, void* context) {
  auto* p = static_cast<Progress*>(context);
  p->paths.emplace_back(path);
  p->percents.push_back(percent);
  // The entry is added before the comparison, so size minus one is the number of this call, and
  // the call that stops the run is recorded too.
  return static_cast<int>(p->percents.size()) - 1 != p->stopAt;
}

// The members are public because the table cases change them through a StabRun reference from
// inside derived test classes, where protected access would not compile.
class StabRun : public ::testing::Test {
 public:
  // Tests with a table call this again before each case, so whatever a case may change has to be
  // reset here, the shared script and reader log included. The folder is kept, and files of
  // earlier cases stay in it.
  void SetUp() override {
    TheScript() = test::Script();
    TheReaderLog() = test::ReaderLog();
    lens_ = folder_.write("lens.txt", test::LensText(64, 32));
    shape_ = ReaderShape();
    progress_ = Progress();
    withProgress_ = true;
    bufferSize_ = 260;
  }

  // HLXMakeStabParam over the scripted core and a fake reader of `shape`
  // (no reader at all with makeReader false).
  std::int32_t run(const std::string& paramText = "") {
    std::string param;
    if (!paramText.empty()) param = folder_.write("params.yml", paramText);
    return runWith(param);
  }
  std::int32_t runWith(const std::string& paramPath, bool makeReader = true) {
    // The copy lets the maker hold the shape by value instead of reaching back into the fixture.
    const ReaderShape shape = shape_;
    ReaderMaker maker = [shape, makeReader](const char16_t*) -> HLXReader* {
      // The run takes over the reader and has to delete it; EveryResultCode compares the made and
      // deleted counts.
      return makeReader ? new FakeReader(shape) : nullptr;
    };
    // The filler makes it visible whether a failed run wrote to the buffer.
    std::memset(buffer_, '#', sizeof buffer_);
    return MakeStabParam(test::ScriptedCore(), maker, u"/clips/C0001.MP4", lens_.c_str(), paramPath.c_str(),
                         withProgress_ ? &RecordProgress : nullptr, &progress_, buffer_, bufferSize_);
  }

  test::TestFolder folder_;
  std::string lens_;
  ReaderShape shape_;
  Progress progress_;
  bool withProgress_ = true;
  // The real size stays 260, while bufferSize_ is the size the run is told, so a case can claim a
  // smaller buffer.
  char buffer_[260];
  std::uint64_t bufferSize_ = 260;
};

TEST_F(StabRun, EveryResultCode) {
  struct Case {
    const char* name;
    // Runs after SetUp and before the run, so its changes apply to that one case.
    std::function<void(StabRun&)> arrange;
    std::string paramText;
    std::int32_t code;
  } cases[] = {
      {"success", [](StabRun&) {}, "", kStabSucceeded},
      {"no reader", [](StabRun& t) { t.shape_.opened = false; }, "", kStabMovieNotOpened},
      {"stop at the first frame", [](StabRun& t) { t.progress_.stopAt = 0; }, "", kStabStopped},
      {"lens file missing", [](StabRun& t) { t.lens_ = t.folder_.file("none.pin"); }, "", kStabLensFailed},
      {"width differs, heights agree", [](StabRun& t) { t.shape_.width = 32; }, "", kStabSizeMismatch},
      {"both sizes differ", [](StabRun& t) { t.shape_.width = 32, t.shape_.height = 16; }, "", kStabSucceeded},
      {"merger loads no motion",
       [](StabRun& t) {
         // The merger comes into play when the movie has metadata and the text asks for a hybrid
         // mode, so the merger cases need both.
         t.shape_.metadata = true;
         TheScript().loadResult = 0;
       },
       "gorvin_stab:\n  hybrid_mode: 2\n", kStabNoGyroMotion},
      {"merger setup fails",
       [](StabRun& t) {
         t.shape_.metadata = true;
         // The setup code loses its sign and is combined with the merger's own result code: -5
         // gives kStabMergerSetupFailed | 5.
         TheScript().setupCode = -5;
       },
       "gorvin_stab:\n  hybrid_mode: 3\n", kStabMergerSetupFailed | 5},
      {"initialize fails", [](StabRun&) { TheScript().initializeCode = 13; }, "", 13},
      {"a frame fails", [](StabRun&) { TheScript().processCodes = {0, 0, 2}; }, "", 2},
      {"finish fails", [](StabRun&) { TheScript().finishCode = 0x100001; }, "", 0x100001},
      {"no stabiliser", [](StabRun&) { TheScript().makeNoStabilizer = true; }, "", kStabNoStabilizer},
      {"path does not fit", [](StabRun& t) { t.bufferSize_ = 8; }, "", kStabResultPathTooLong},
  };
  for (const Case& c : cases) {
    // gtest calls SetUp once per test, not per row, so it is repeated by hand.
    SetUp();
    c.arrange(*this);
    test::TraceText trace;
    const std::int32_t code = run(c.paramText);
    const std::string printed = trace.Take();
    EXPECT_EQ(code, c.code) << c.name;
    // Timing lines and the buffer only on success (the lens loader has its own lines).
    EXPECT_EQ(printed.find("totalDuration=") != std::string::npos, code == 0) << c.name;
    // The case that claims 8 bytes is left out of this check.
    if (code != 0 && bufferSize_ == 260) {
      EXPECT_EQ(buffer_[0], '#') << c.name;
    }
    // Whatever was made is given back.
    EXPECT_EQ(TheReaderLog().deleted, TheReaderLog().made) << c.name;
    EXPECT_EQ(TheScript().stabilizersReleased, TheScript().stabilizersMade) << c.name;
    EXPECT_EQ(TheScript().mergersReleased, TheScript().mergersMade) << c.name;
  }
  SetUp();
  // A maker that returns null gives the same code as a reader that was made but is not open.
  EXPECT_EQ(runWith("", false), kStabMovieNotOpened);
  EXPECT_EQ(runWith(folder_.file("missing.yml")), kStabBadParamFile);
  EXPECT_EQ(runWith(folder_.write("params.txt", "gorvin_stab:\n")), kStabBadParamFile);
}

TEST_F(StabRun, ProgressOfTwoHundredFrames) {
  shape_.frames = 200;
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(progress_.percents.size(), 200u);
  // The percentage counts the frame just done: 100 * 1 / 200 is cut to 0, the second frame gives 1
  // and the last 100.
  EXPECT_EQ(progress_.percents.front(), 0);  // 100 / 200, truncated
  EXPECT_EQ(progress_.percents[1], 1);
  EXPECT_EQ(progress_.percents.back(), 100);
  EXPECT_EQ(progress_.paths.front(), u"/clips/C0001.MP4");
  EXPECT_EQ(TheScript().finishCalls, 1);
  EXPECT_TRUE(TheScript().finishFlush);

  SetUp();
  // Set after SetUp, which would turn it on again. The run then gets a null callback and must
  // still process the default ten frames.
  withProgress_ = false;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(TheScript().processCalls, 10);
}

TEST_F(StabRun, FinishIsCalledWhenTheLoopEndsWell) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> codes;
    std::string paramText;
    int stopAt;
    std::int32_t code;
    int processCalls;
    int finishCalls;
  } cases[] = {
      {"to the end frame", {0, 4, 0}, "", -1, 7, 10, 1},
      {"input ended", {0, 0, 1}, "", -1, 7, 3, 1},
      {"error", {0, 2}, "", -1, 2, 2, 0},
      {"stopped", {}, "", 1, kStabStopped, 2, 0},
      {"start after end", {}, "gorvin_stab:\n  start_frame: 50\n", -1, 7, 0, 1},
      {"from a later start", {}, "gorvin_stab:\n  start_frame: 6\n", -1, 7, 4, 1},
  };
  // A process code of 4 lets the loop go on, 1 means the input has ended and still leads to
  // finish, and 2 is an error that skips it. With ten frames the end frame is 9, so a start at 6
  // processes frames 6 to 9, four calls, and a start at 50 processes none but still finishes.
  for (const Case& c : cases) {
    SetUp();
    progress_.stopAt = c.stopAt;
    TheScript().processCodes = c.codes;
    // A finish code of 7 shows in the result where finish was reached; otherwise the loop's own
    // code comes back.
    TheScript().finishCode = 7;  // finish's code becomes the run's
    EXPECT_EQ(run(c.paramText), c.code) << c.name;
    EXPECT_EQ(TheScript().processCalls, c.processCalls) << c.name;
    EXPECT_EQ(TheScript().finishCalls, c.finishCalls) << c.name;
  }
}

TEST_F(StabRun, ArgumentListChoosesTheMode) {
  // The end frame is the frame count minus one in unsigned arithmetic, so a count of 0 wraps to
  // 2^64 - 1. Without metadata the list sets mode 0, and as the list beats the file, the text
  // cannot turn hybrid on.
  EXPECT_EQ(BuildArgumentList("p.yml", 0, false),
            (std::vector<std::string>{"dummy", "-param", "p.yml", "-end_frame", "18446744073709551615",
                                      "-hybrid_mode", "0"}));
  // With metadata the list names no mode and leaves the choice to the parameter text.
  EXPECT_EQ(BuildArgumentList("", 10, true),
            (std::vector<std::string>{"dummy", "-param", "", "-end_frame", "9", "-gyro_motion"}));

  struct Case {
    const char* name;
    bool metadata;
    std::string paramText;
    bool hybrid;
  } cases[] = {
      {"no metadata, text asks for hybrid", false, "gorvin_stab:\n  hybrid_mode: 2\n", false},
      {"metadata, text asks for the image alone", true, "gorvin_stab:\n  hybrid_mode: 0\n", false},
      {"metadata, no mode in the text", true, "gorvin_stab:\n  period: 9\n", false},
      {"metadata, text asks for hybrid", true, "gorvin_stab:\n  hybrid_mode: 2\n", true},
  };
  for (const Case& c : cases) {
    SetUp();
    shape_.metadata = c.metadata;
    ASSERT_EQ(run(c.paramText), 0) << c.name;
    EXPECT_EQ(TheScript().initMerger != nullptr, c.hybrid) << c.name;
    EXPECT_EQ(TheScript().setupCalled, c.hybrid) << c.name;
    // A hybrid run sets the reader's step to the merger's span; other runs use 1.
    EXPECT_EQ(TheReaderLog().step, c.hybrid ? 3u : 1u) << c.name;
    EXPECT_EQ(TheScript().mergersMade, 1) << c.name;  // made in every mode
    EXPECT_EQ(TheScript().initParams.end_frame, 9) << c.name;
    EXPECT_EQ(TheScript().initName, folder_.file("params.yml")) << c.name;
    EXPECT_EQ(TheScript().optInfoPath, folder_.file("params.yml")) << c.name;
  }

  // A movie without frames: the end frame does not parse and falls back.
  SetUp();
  shape_.frames = 0;
  // The first process call reports the end of the input; otherwise the loop would go on toward the
  // fallback end frame.
  TheScript().processCodes = {1};
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(TheScript().initParams.end_frame, 10000);
}

TEST_F(StabRun, HybridRunHandsTheMergerItsBlock) {
  shape_.metadata = true;
  shape_.frames = 4;
  shape_.fps = 59.94;
  TheScript().span = 7;
  ASSERT_EQ(run("gorvin_stab:\n  hybrid_mode: 2\n  drift_offset_span: 12\n  max_thread: 3\n"
                "hybrid_stab:\n  img_motion_span: 5\n  gyro_gain: 0.5\n"),
            0);
  EXPECT_EQ(TheScript().setupBlock.img_motion_span, 5);
  EXPECT_EQ(TheScript().setupBlock.gyro_gain, 0.5);
  EXPECT_EQ(TheScript().setupFps, 59.94);
  EXPECT_EQ(TheScript().setupThreads, 3);
  EXPECT_EQ(TheScript().initParams.drift_offset_span, 15);  // whole image-motion spans
  EXPECT_EQ(TheReaderLog().step, 7u);                       // the merger's span after setup

  // The frame-metadata file the merger was given: one preset and filled
  // record per frame.
  const std::string dat = TheScript().loadPath;
  // The path is the one the scripted merger received, so the file read below is the one the run
  // wrote for it.
  ASSERT_EQ(dat.substr(dat.size() - 4), ".dat");
  EXPECT_TRUE(TheReaderLog().presetSeen);
  // The metadata is read once per frame, in order from 0.
  EXPECT_EQ(TheReaderLog().metadataIndices, (std::vector<std::int32_t>{0, 1, 2, 3}));
  const std::string bytes = test::ReadBytes(dat);
  // Checked with ASSERT because the copies below would read past the end of a shorter file.
  ASSERT_EQ(bytes.size(), 4 * 272u);
  for (int k = 0; k < 4; ++k) {
    tu::FrameMetadataRecord record;
    std::memcpy(&record, bytes.data() + 272 * k, 272);
    EXPECT_EQ(record.frameNumber, -1) << k;
    // The values that contain k differ from frame to frame, so a record written twice or at a
    // wrong offset would be noticed.
    EXPECT_EQ(record.exposureTimeDenominator, 60 + k) << k;
    EXPECT_EQ(record.gyroSamples[0], 0x3C00 + k) << k;
    EXPECT_EQ(record.itemE20B, 7) << k;
    EXPECT_EQ(record.extraSamples[5], 0) << k;
  }

  // The long-period span against the image-motion span.
  const std::int32_t spans[][3] = {{12, 5, 15}, {5, 5, 0}, {4, 5, 0}, {11, 1, 11}, {9, 0, 9}};
  // A value above the image-motion span is rounded up to whole spans: 12 over 5 is more than two
  // spans, so it becomes 3 * 5 = 15. A value no longer than one span becomes 0. A span of 0 leaves
  // the value as it is, so 9 stays 9.
  for (const auto& s : spans) {
    SetUp();
    shape_.metadata = true;
    ASSERT_EQ(run("gorvin_stab:\n  hybrid_mode: 2\n  drift_offset_span: " + std::to_string(s[0]) +
                  "\nhybrid_stab:\n  img_motion_span: " + std::to_string(s[1]) + "\n"),
              0);
    EXPECT_EQ(TheScript().initParams.drift_offset_span, s[2]) << s[0] << " " << s[1];
  }
}

TEST_F(StabRun, FrameMetadataThatCannotBeReadStopsTheRun) {
  shape_.metadata = true;
  shape_.metadataFailsAt = 2;
  // No text asks for a hybrid mode here, so the metadata file is written because the movie has
  // metadata, and its failure ends the run before the stabiliser is initialised.
  EXPECT_EQ(run(), kStabStopped);
  EXPECT_FALSE(TheScript().initialized);
  EXPECT_EQ(TheReaderLog().deleted, 1);
}

TEST_F(StabRun, ResultCsvAndPath) {
  constexpr double kPi = 3.141592653589793;
  // The script holds radians and the CSV degrees: pi becomes 180 and -pi / 2 becomes -90.
  TheScript().corrected = {{kPi, -kPi / 2, 0.0}, {1e-7, 0.25, -1.5}};
  TheScript().estimated = {{kPi / 4, 0.0, -kPi}, {2.0, -3.0, 1e-300}};
  ASSERT_EQ(run(), 0);
  const std::string path = buffer_;
  EXPECT_EQ(path.rfind(".csv"), path.size() - 4);
  std::string workFolder;
  ASSERT_TRUE(hlx::fs::GetWorkFolder(workFolder));
  EXPECT_EQ(path.rfind(workFolder + "/HLX", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(path.substr(0, path.size() - 4) + ".tmp"));  // the placeholder stays
  // A row holds the corrected angles and then the estimated ones. Within a group the separator is
  // a comma and a space, between the groups a bare comma. Very small values are written with an
  // exponent and are not rounded to 0.
  EXPECT_EQ(test::ReadBytes(path),
            "180, -90, 0,45, 0, -180\r\n"
            "5.729577951308232e-06, 14.32394487827058, -85.94366926962348,"
            "114.59155902616465, -171.88733853924697, 5.729577951308232e-299\r\n");

  // A second run gets another name.
  const std::string first = path;
  // Run again without SetUp, so the first run's files are still there when the new name is chosen.
  ASSERT_EQ(run(), 0);
  EXPECT_NE(std::string(buffer_), first);
}

TEST_F(StabRun, TimingLinesOfTheRunAndTheReader) {
  // A tick is one nanosecond. The average divides the total by the count: 61.5 s over 4 calls is
  // 15.375 s.
  shape_.decode.totalTicks = 61'500'000'000;  // 1 min 1.5 s
  shape_.decode.count = 4;
  shape_.convert.totalTicks = 250'000'000;
  shape_.convert.count = 2;
  test::TraceText trace;
  ASSERT_EQ(run(), 0);
  const std::string printed = trace.Take();
  // The run's own time is measured and differs from run to run, so the match stops after the
  // minutes.
  const std::size_t calc = printed.find("CalcStab : totalDuration=0min");
  const std::size_t decode =
      printed.find("Decode/Develop : totalDuration=1min1.500000sec, count=4, duration=15.375000sec\n");
  const std::size_t convert = printed.find("Convert : totalDuration=0min0.250000sec, count=2, duration=0.125000sec\n");
  EXPECT_NE(calc, std::string::npos) << printed;
  // The run's line comes before the reader's lines.
  EXPECT_LT(calc, decode) << printed;
  EXPECT_NE(printed.find(", count=10, duration="), std::string::npos) << printed;
  EXPECT_NE(decode, std::string::npos) << printed;
  EXPECT_LT(decode, convert) << printed;
  EXPECT_EQ(printed.find("GetImage"), std::string::npos) << printed;  // its count is 0

  StabRunTimings none;
  // Entries with a count of 0 give no line, so timings that counted nothing give an empty text.
  EXPECT_EQ(TimingLines(none), "");
}

TEST(StabResultBuffer, CopiesOnlyWhatFits) {
  struct Case {
    std::uint64_t size;
    bool ok;
    const char* expected;
  } cases[] = {{7, true, "/a/b.c"}, {6, false, "untouched"}, {0, false, "untouched"}, {0x80000000ull, false, ""}};
  // The path has six characters and needs a seventh byte for the closing zero. A size of 6 is
  // refused and the buffer left as it was, not filled with a shortened path. A size of 2^31 is
  // refused as well, but there the buffer ends up holding an empty string.
  for (const Case& c : cases) {
    char buffer[16] = "untouched";
    EXPECT_EQ(CopyResultPath("/a/b.c", buffer, c.size), c.ok) << c.size;
    EXPECT_STREQ(buffer, c.expected) << c.size;
  }
}

}  // namespace
}  // namespace hlx::stab
