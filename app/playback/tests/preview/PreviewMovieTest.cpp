// The preview movie over the real kit tasks on a 300-frame MP4 clip of the
// maker (ffmpeg), with the kit's fake transform answering each calibration
// attempt as scripted: the frames the attempts are made on, what reaches
// the 40812 record, the seek to the end, a cancel, and the buffer count.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "app/playback/FBCMovie.h"
#include "app/playback/FBCMovieKitMovieViewRenderer.h"
#include "app/playback/VRMemmoryDeviceUtils.h"
#include "app/playback/VRMovieOpenQueue.h"
#include "app/playback/tests/preview/PreviewFixtures.h"

namespace {

using namespace previewtest;
using Calibration = optratest::Script::Calibration;

constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

TEST(VRMemmoryDeviceUtils, AFourthBufferOnlyAboveEightGiB) {
  const struct {
    std::uint64_t bytes;
    double gigabytes;
    std::int32_t buffers;
  } cases[] = {{4 * kGiB, 4.0, 3}, {8 * kGiB, 8.0, 3}, {8 * kGiB + (1u << 20), 8.0 + 1.0 / 1024, 4}, {32 * kGiB, 32.0, 4}};
  for (const auto& c : cases) {
    const auto memory = VRMemmoryDeviceUtils::CreateWithBytes(c.bytes);
    EXPECT_DOUBLE_EQ(memory->GetPhysicalMemoryGB(), c.gigabytes) << c.bytes;
    EXPECT_EQ(memory->GetBufferCount(), c.buffers) << c.bytes;
  }
  EXPECT_GT(VRMemmoryDeviceUtils::Create()->GetPhysicalMemoryGB(), 0.0);
}

class PreviewMovie : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!hlx::testmovies::HaveFfmpeg() || !LoadOutsideLibraries()) return;
    std::string error;
    clip_ = new std::u16string(MakeMovie(300, &error));
  }
  static void TearDownTestSuite() {
    delete clip_;
    clip_ = nullptr;
  }
  void SetUp() override {
    if (clip_ == nullptr || clip_->empty()) GTEST_SKIP() << "no ffmpeg, decoder or metadata core";
    poster = std::make_shared<RecordingPoster>();
    VRSetMainWindowPoster(poster);
  }
  void TearDown() override { VRSetMainWindowPoster(nullptr); }

  static inline std::u16string* clip_ = nullptr;
  std::shared_ptr<RecordingPoster> poster;
};

TEST_F(PreviewMovie, AttemptsOnHalfThirdAndQuarterUntilOneSucceeds) {
  const struct Case {
    const char* name;
    std::vector<Calibration> answers;
    std::vector<std::int64_t> frames;
    std::vector<std::string> calls;  // the last-attempt flag is the fourth argument
    std::int32_t status;
    double first;
  } cases[] = {
      {"first succeeds", {Succeeds(42.0)}, {150}, {"CreateCalibParam(128,64,0,0)"}, 0, 42.0},
      {"third succeeds",
       {Fails(), Fails(), Succeeds(17.0)},
       {150, 100, 75},
       {"CreateCalibParam(128,64,0,0)", "CreateCalibParam(128,64,0,0)", "CreateCalibParam(128,64,0,1)"},
       0,
       17.0},
      // Three failures end like a success; the record carries the failure.
      {"all fail",
       {Fails(), Fails(), Fails()},
       {150, 100, 75},
       {"CreateCalibParam(128,64,0,0)", "CreateCalibParam(128,64,0,0)", "CreateCalibParam(128,64,0,1)"},
       -999,
       FBCMovieKitMovieOptraIFTaskInitParam::kUnsetCalibrationValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    optratest::Script script;
    script.calibrations = c.answers;
    TransformScope transform(script);
    auto recording = std::make_shared<RecordingPoster>();
    VRSetMainWindowPoster(recording);
    VRMovieOpenQueue queue;
    EXPECT_TRUE(queue.AddRequest(*clip_, kVRMovieOpenForList));
    const std::vector<Handled> handled = RunQueue(queue, *recording, 1);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].calibratedFrames, c.frames);
    EXPECT_EQ(CalibrationCalls(), c.calls);
    ASSERT_TRUE(handled[0].hasRecord);
    const VRMovieOpenResultRecord& r = handled[0].record;
    EXPECT_EQ(r.clipPath, *clip_);
    EXPECT_EQ(r.record.status, c.status);
    EXPECT_EQ(r.values[0], c.first);
    if (c.status == 0) {
      // The fake's other adjust values are 1 to 7 and its quality values
      // the answer's.
      for (int k = 1; k < 8; ++k) EXPECT_EQ(r.values[k], k);
      for (double q : r.record.values) EXPECT_EQ(q, 1.0);
    } else {
      for (double q : r.record.values) EXPECT_EQ(q, 5.0);
    }
    EXPECT_FALSE(queue.IsBusy());
  }
}

// A movie opened by hand, its renderer attached and its clock distributed
// as the queue does.
CUSharedPtr<FBCMovie> OpenMovie(const std::u16string& path, bool attachRenderer) {
  CUSharedPtr<FBCMovie> movie = FBCMovie::Create();
  if (!movie || !movie->Open(path)) return {};
  if (attachRenderer) {
    CUSharedPtr<FBCMovieKitMovieViewRenderer> renderer = FBCMovieKitMovieViewRenderer::Create();
    if (!renderer || !movie->AttachViewRenderer(renderer)) return {};
    movie->SetReferenceTime(renderer->GetReferenceTime());
  }
  return movie;
}

TEST_F(PreviewMovie, SeekingToTheFrameCountShowsTheLastFrame) {
  TransformScope transform({});
  CUSharedPtr<FBCMovie> movie = OpenMovie(*clip_, true);
  ASSERT_TRUE(movie);
  ASSERT_EQ(movie->GetFrameCount(), 300);
  movie->Seek(300);
  EXPECT_EQ(movie->GetCurrentFrame(), 300);
  // The clock stands at the end, the chain delivers the last frame.
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = movie->GetReferenceTime();
  ASSERT_TRUE(clock && clock->GetTime());
  EXPECT_EQ(clock->GetTime()->GetValue(), 300 * 1001);
  EXPECT_TRUE(WaitUntil([] { return LastConvertedFrame() == 299; }));
  EXPECT_TRUE(WaitUntil([&] { return movie->GetViewRenderer()->GetTakenCount() > 0; }));
  // Beyond the count nothing moves.
  movie->Seek(301);
  EXPECT_EQ(movie->GetCurrentFrame(), 300);
  movie->Stop(true);
  EXPECT_FALSE(movie->HasTasks());
  EXPECT_TRUE(movie->IsIdle());
}

TEST_F(PreviewMovie, ACancelledMovieReportsOne) {
  optratest::Script script;
  script.calibrations = {Succeeds()};
  TransformScope transform(script);
  // Without its renderer the transform task holds its frames, so the
  // calibration waits until the renderer comes.
  CUSharedPtr<FBCMovie> movie = OpenMovie(*clip_, false);
  ASSERT_TRUE(movie);
  struct Seen {
    std::atomic<int> calls{0};
    std::atomic<int> code{-1};
  } seen;
  movie->SetCompletionCallback(
      [](std::int32_t code, void* user) {
        auto* s = static_cast<Seen*>(user);
        s->code.store(code);
        s->calls.fetch_add(1);
      },
      &seen);
  movie->StartCalibration();
  movie->SetCancel();
  CUSharedPtr<FBCMovieKitMovieViewRenderer> renderer = FBCMovieKitMovieViewRenderer::Create();
  ASSERT_TRUE(renderer && movie->AttachViewRenderer(renderer));
  movie->SetReferenceTime(renderer->GetReferenceTime());
  ASSERT_TRUE(WaitUntil([&] { return seen.calls.load() > 0; }));
  EXPECT_EQ(seen.code.load(), 1);
  EXPECT_EQ(movie->GetCalibratedFrames(), (std::vector<std::int64_t>{150}));
  movie->Stop(true);
  EXPECT_EQ(seen.calls.load(), 1);
}

TEST_F(PreviewMovie, AChainThatFailsBeforeTheFrameStillEnds) {
  optratest::Script script;
  script.calibrations = {Succeeds()};
  TransformScope transform(script);
  const std::string copy = Narrow(*clip_) + ".cut.MP4";
  std::filesystem::copy_file(Narrow(*clip_), copy, std::filesystem::copy_options::overwrite_existing);
  CUSharedPtr<FBCMovie> movie = OpenMovie(std::u16string(copy.begin(), copy.end()), true);
  ASSERT_TRUE(movie);
  // The file loses its frames after it was opened: every read fails.
  std::filesystem::resize_file(copy, 64);
  std::atomic<int> code{-1};
  movie->SetCompletionCallback([](std::int32_t c, void* user) { static_cast<std::atomic<int>*>(user)->store(c); },
                               &code);
  movie->StartCalibration();
  EXPECT_TRUE(WaitUntil([&] { return code.load() != -1; }));
  // Three failed attempts end like a success; no frame was calibrated.
  EXPECT_EQ(code.load(), 0);
  EXPECT_EQ(movie->GetAttemptCount(), 2);
  EXPECT_TRUE(movie->GetCalibratedFrames().empty());
  EXPECT_TRUE(CalibrationCalls().empty());
  movie->Stop(true);
  std::filesystem::remove(copy);
}

TEST_F(PreviewMovie, AClipThatDoesNotOpenHasNoTasks) {
  CUSharedPtr<FBCMovie> movie = FBCMovie::Create();
  ASSERT_TRUE(movie);
  EXPECT_FALSE(movie->Open(u"/nowhere/CLIP0001.MP4"));
  EXPECT_FALSE(movie->HasTasks());
  EXPECT_EQ(movie->GetFrameCount(), 0);
  EXPECT_FALSE(movie->Open(u""));
  // Nothing to calibrate: the end is told at once; nothing to stop.
  std::atomic<int> code{-1};
  movie->SetCompletionCallback([](std::int32_t c, void* user) { static_cast<std::atomic<int>*>(user)->store(c); },
                               &code);
  movie->StartCalibration();
  EXPECT_EQ(code.load(), 1);
  movie->Stop(true);
  EXPECT_TRUE(movie->IsIdle());
}

}  // namespace
