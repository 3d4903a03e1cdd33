// The audio source tasks: the units a video range covers, and delivery of a
// range from clips made by ffmpeg (AAC, big- and little-endian PCM, four
// mono streams) into a recording multiplexer stand-in.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/moviekit/FBCMovieKitAudioSourceTask.h"
#include "app/moviekit/tests/ThreadRefusal.h"
#include "app/moviekit/tests/pixels/PixelChain.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/movies/MakerClips.h"

namespace {

using hlx::testmovies::ClipShape;

// The readers count a clip's audio streams through the information
// manager, which reads the maker's metadata through the outside core.
class MetadataCore : public ::testing::Environment {
 public:
  void SetUp() override {
    PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  }
};
const auto* const g_core = ::testing::AddGlobalTestEnvironment(new MetadataCore);

TEST(AudioUnits, RangeOfConstantUnits) {
  // AAC frames of 1024 at 48 kHz; 29.97 fps.
  auto constant = [](std::int64_t count) {
    return [count](std::int64_t t) { return t / 1024 < count ? t / 1024 : -1; };
  };
  struct Case {
    std::int64_t first, last, count;
    std::int64_t unitFirst, unitLast;
  } cases[] = {
      // Frames 0 to 299 end at 480480 ticks: the unit holding that end is
      // 469 (the unit holding the last frame's start would be 467).
      {0, 299, 100000, 0, 469},
      {100, 199, 100000, 156, 312},
      {0, 0, 100000, 0, 1},       // one frame: 1601.6 ticks
      {0, 299, 300, 0, 299},      // capped at the track's last unit
      {400, 500, 300, 300, 299},  // entirely past the track: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    const FBCMovieKitAudioUnitRange r = AudioUnitsForFrames(c.first, c.last, 30000, 1001, 48000, c.count, constant(c.count));
    EXPECT_EQ(r.first, c.unitFirst);
    EXPECT_EQ(r.last, c.unitLast);
  }
}

TEST(AudioUnits, RangeOfPcmRecordsOfUnequalLength) {
  // Records starting at these sample frames (48 kHz), the last ending at 9000.
  const std::vector<std::int64_t> starts = {0, 1000, 1500, 4000, 4001, 8000};
  auto unitAt = [&](std::int64_t t) -> std::int64_t {
    if (t < 0 || t >= 9000) return -1;
    std::int64_t unit = 0;
    for (std::size_t i = 0; i < starts.size(); ++i)
      if (starts[i] <= t) unit = static_cast<std::int64_t>(i);
    return unit;
  };
  struct Case {
    std::int64_t first, last;
    std::int64_t unitFirst, unitLast;
  } cases[] = {
      {0, 0, 0, 2},  // 0 .. 1601.6: records 0 to 2
      {1, 1, 2, 2},  // 1601.6 .. 3203.2: inside record 2
      {2, 2, 2, 4},  // 3203.2 .. 4804.8: records 2 to 4
      {0, 5, 0, 5},  // 0 .. 9609.6: past the end, capped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << ".." << c.last);
    const FBCMovieKitAudioUnitRange r = AudioUnitsForFrames(c.first, c.last, 30000, 1001, 48000, 6, unitAt);
    EXPECT_EQ(r.first, c.unitFirst);
    EXPECT_EQ(r.last, c.unitLast);
  }
  EXPECT_EQ(AudioTimeOfFrame(300, 30000, 1001, 48000, false), 480480);
  EXPECT_EQ(AudioTimeOfFrame(1, 30000, 1001, 48000, false), 1601);
  EXPECT_EQ(AudioTimeOfFrame(1, 30000, 1001, 48000, true), 1602);
}

struct Unit {
  std::int64_t index = 0, start = 0, end = 0;
  std::int32_t scale = 0, size = 0, kind = 0, stream = -1;
  bool throughReceiver = false;
};

// Stands in for an export multiplexer: records each unit handed over.
class RecordingMultiplexer : public FBCMovieKitMovieBaseUnit, public FBCMovieKitAudioReceiver {
 public:
  explicit RecordingMultiplexer(bool receiver) : m_receiver(receiver) {}
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> object) override {
    return Record(object.DynamicCast<FBCMovieKitMediaSample>(), -1, false);
  }
  FBCMovieKitResult ReceiveAudioSample(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override {
    return Record(sample, -1, true);
  }
  FBCMovieKitResult ReceiveStreamAudioSample(std::int32_t stream, const CUSharedPtr<FBCMovieKitMediaSample>& sample) override {
    return Record(sample, stream, true);
  }
  // The stream ended, with the number of units handed over by then.
  void EndOfAudio(std::int32_t stream) override {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ends.emplace_back(stream, m_units.size());
  }
  std::vector<Unit> Units() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_units;
  }
  std::vector<std::pair<std::int32_t, std::size_t>> Ends() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ends;
  }

 private:
  FBCMovieKitResult Record(const CUSharedPtr<FBCMovieKitMediaSample>& sample, std::int32_t stream, bool viaReceiver) {
    if (!sample) return ResultFailed;
    Unit u;
    u.index = sample->frameIndex;
    u.start = sample->GetStartTime() ? sample->GetStartTime()->GetValue() : -1;
    u.end = sample->GetEndTime() ? sample->GetEndTime()->GetValue() : -1;
    u.scale = sample->GetStartTime() ? sample->GetStartTime()->GetTimeScale() : 0;
    u.size = sample->GetSize();
    u.kind = sample->outputFormat;
    u.stream = stream;
    u.throughReceiver = viaReceiver;
    std::lock_guard<std::mutex> hold(m_lock);
    m_units.push_back(u);
    return ResultSuccess;
  }
  bool m_receiver;
  std::mutex m_lock;
  std::vector<Unit> m_units;
  std::vector<std::pair<std::int32_t, std::size_t>> m_ends;
};

std::string Clip(ClipShape::Audio audio, int tracks = 1, int frames = 30) {
  ClipShape shape;
  shape.audio = audio;
  shape.audioTracks = tracks;
  shape.frames = frames;
  std::string error;
  const std::string path = hlx::testmovies::MakeClip(shape, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Runs the task over the range into the stand-in and waits until it rests;
// `ends` receives the ends of stream it was told of.
std::vector<Unit> Deliver(FBCMovieKitAudioSourceTask& task, std::int64_t first, std::int64_t last,
                          std::vector<std::pair<std::int32_t, std::size_t>>* ends = nullptr) {
  CUSharedPtr<RecordingMultiplexer> mux(new RecordingMultiplexer(true));
  CUSharedPtr<CUAutoResetEvent> idle(new CUAutoResetEvent());
  std::atomic<int> failures{0};
  task.SetIdleEvent(idle);
  task.SetCallback([](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &failures);
  task.SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(mux));
  EXPECT_EQ(task.SetRange(first, last), ResultSuccess);
  EXPECT_EQ(task.Seek(first), ResultSuccess);
  const FBCMovieKitAudioUnitRange range = task.GetAudioRange();
  task.SetPlaybackRate(1.0f);
  EXPECT_TRUE(pixeltest::WaitUntil([&] {
    return failures.load() > 0 || (mux->Units().size() >= std::size_t(range.last - range.first + 1) &&
                                   !mux->Ends().empty() && task.IsIdle());
  }));
  DrainTaskChain({&task}, idle);
  task.SetDownstream({});
  EXPECT_EQ(failures.load(), 0);
  if (ends != nullptr) *ends = mux->Ends();
  return mux->Units();
}

TEST(AudioSourceTask, DeliversTheUnitsOfTheRange) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  struct Case {
    const char* name;
    ClipShape::Audio audio;
    bool bigEndian;
  } cases[] = {
      {"AAC", ClipShape::Audio::kAAC, false},
      {"twos", ClipShape::Audio::kTwos, true},
      {"sowt", ClipShape::Audio::kSowt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Clip(c.audio);
    CUSharedPtr<FBCMovieKitAudioSourceTask> task = FBCMovieKitAudioSourceTask::Create(Wide(path), false);
    ASSERT_TRUE(task);
    EXPECT_EQ(task->GetChannelCount(), 2);
    EXPECT_EQ(task->GetSampleRate(), 48000);
    EXPECT_EQ(task->GetBitsPerSample(), 16);
    EXPECT_EQ(task->IsBigEndianAudio(), c.bigEndian);
    EXPECT_EQ(task->Seek(40), ResultFailed);  // past the clip's 30 frames
    std::vector<std::pair<std::int32_t, std::size_t>> ends;
    const std::vector<Unit> units = Deliver(*task, 10, 19, &ends);
    const FBCMovieKitAudioUnitRange range = task->GetAudioRange();
    ASSERT_EQ(units.size(), std::size_t(range.last - range.first + 1));
    // The receiver learns that the stream ended once its last unit is in.
    ASSERT_FALSE(ends.empty());
    EXPECT_EQ(ends.front(), std::make_pair(0, units.size()));
    // Frames 10 to 19 are 16016 .. 32032 at 48 kHz: the units cover them.
    EXPECT_LE(units.front().start, 16016);
    EXPECT_GT(units.front().end, 16016);
    EXPECT_LT(units.back().start, 32032);
    EXPECT_GE(units.back().end, 32032);
    for (std::size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(units[i].index, range.first + static_cast<std::int64_t>(i));
      EXPECT_EQ(units[i].kind, kOutputPCM);
      EXPECT_EQ(units[i].scale, 48000);
      EXPECT_GT(units[i].size, 0);
      EXPECT_TRUE(units[i].throughReceiver);
      if (i > 0) {
        EXPECT_EQ(units[i].start, units[i - 1].end);  // placed end to end
      }
    }
    // Seek before the range refuses.
    EXPECT_EQ(task->Seek(9), ResultFailed);
  }
}

TEST(AudioSourceTask, RefusalsAndTheFirstStepWithoutADownstream) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  // No sound to read: the exporters go on without it.
  FBCMovieKitResult why = ResultSuccess;
  EXPECT_FALSE(FBCMovieKitAudioSourceTask::Create(Wide(Clip(ClipShape::Audio::kNone)), false, &why));  // no audio track
  EXPECT_EQ(why, ResultFailed);
  why = ResultSuccess;
  EXPECT_FALSE(FBCMovieKitAudioSourceTask::Create(u"/nowhere/clip.MP4", false, &why));
  EXPECT_EQ(why, ResultFailed);
  why = ResultSuccess;
  EXPECT_FALSE(FBCMovieKitAudioSourceTask2::Create(Wide(Clip(ClipShape::Audio::kTwos)), 1, false, &why));  // one track
  EXPECT_EQ(why, ResultFailed);
  CUSharedPtr<FBCMovieKitAudioSourceTask> task = FBCMovieKitAudioSourceTask::Create(Wide(Clip(ClipShape::Audio::kAAC)), false);
  ASSERT_TRUE(task);
  task->Terminate();
  EXPECT_EQ(task->Process(), ResultNoMoreData);
  EXPECT_EQ(task->GetOutputFormat(), kOutputPCM);
  EXPECT_FALSE(task->GetInputSample());
  task->SetPlaybackRate(1e-7f);
  EXPECT_EQ(task->GetPlaybackRate(), 0.0f);
}

// Sound the clip has but whose task the system refuses a thread is not
// taken for no sound: the task says so, and the exporters stop instead of
// writing a silent file. `Made::kNo` only for that reason; a task made, or
// refused for another, fails the expectation.
TEST(AudioSourceTask, ARefusedThreadIsNotTakenForNoSound) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  const std::u16string one = Wide(Clip(ClipShape::Audio::kAAC));
  const std::u16string four = Wide(Clip(ClipShape::Audio::kTwos, 4));
  using threadrefusal::Made;
  const auto refused = [](const CUSharedPtr<FBCMovieKitAudioSourceTask>& task, FBCMovieKitResult why) {
    if (task) return Made::kYes;
    return why == ResultOutOfResources ? Made::kNo : Made::kYes;
  };
  threadrefusal::ExpectRefused([&] {
    FBCMovieKitResult why = ResultSuccess;
    CUSharedPtr<FBCMovieKitAudioSourceTask> task = FBCMovieKitAudioSourceTask::Create(one, false, &why);
    return refused(task, why);
  });
  threadrefusal::ExpectRefused([&] {
    FBCMovieKitResult why = ResultSuccess;
    CUSharedPtr<FBCMovieKitAudioSourceTask> task = FBCMovieKitAudioSourceTask2::Create(four, 2, false, &why);
    return refused(task, why);
  });
}

TEST(AudioSourceTask2, OneStreamOfFour) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  const std::string path = Clip(ClipShape::Audio::kTwos, 4);
  EXPECT_FALSE(FBCMovieKitAudioSourceTask2::Create(Wide(path), 4, false));
  EXPECT_FALSE(FBCMovieKitAudioSourceTask2::Create(Wide(Clip(ClipShape::Audio::kTwos)), 0, false));  // one track
  CUSharedPtr<FBCMovieKitAudioSourceTask> task = FBCMovieKitAudioSourceTask2::Create(Wide(path), 2, false);
  ASSERT_TRUE(task);
  auto* second = dynamic_cast<FBCMovieKitAudioSourceTask2*>(task.Get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetStreamIndex(), 2);
  EXPECT_EQ(task->GetChannelCount(), 1);
  EXPECT_TRUE(task->IsBigEndianAudio());
  const BasicAudioInfo info = second->GetAudioInfo();
  EXPECT_EQ(info.channelCount, 1);
  EXPECT_EQ(info.sampleRate, 48000u);
  std::vector<std::pair<std::int32_t, std::size_t>> ends;
  const std::vector<Unit> units = Deliver(*task, 0, 29, &ends);
  ASSERT_FALSE(units.empty());
  for (const Unit& u : units) EXPECT_EQ(u.stream, 2);
  ASSERT_FALSE(ends.empty());
  EXPECT_EQ(ends.front(), std::make_pair(2, units.size()));  // told as the stream it is
  EXPECT_EQ(units.front().start, 0);
  EXPECT_GE(units.back().end, 48048);  // 30 frames at 29.97 fps
}

}  // namespace
