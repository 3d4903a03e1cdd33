// The export multiplexer base on a recording subclass: the audio range and
// cut, the frame rate the sinks write, the order and range of written
// frames, progress, completion and abortion.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "app/export/VRExportMultiplexer.h"
#include "app/foundation/CUAutoLock.h"

namespace {

struct SinkReport {
  std::int32_t kind;
  double value;
};

// A door a write waits at until the test opens it, as a long encode.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  int reached = 0;
  bool open = false;
  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    ++reached;
    changed.notify_all();
    changed.wait(hold, [&] { return open; });
  }
  bool WaitReached(int count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(60), [&] { return reached >= count; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

class RecordingMux : public VRExportMultiplexer {
 public:
  static CUSharedPtr<RecordingMux> Create(const CUSharedPtr<VRExportMultiplexerInitParam>& p, bool start = true) {
    CUSharedPtr<RecordingMux> mux(new RecordingMux());
    if (!MovieKitSucceeded(mux->Initialize(p))) return {};
    mux->SetSinkCallback(
        [](std::int32_t kind, double value, void* user) {
          auto* self = static_cast<RecordingMux*>(user);
          std::lock_guard<std::mutex> hold(self->lock);
          self->reports.push_back({kind, value});
          return 0;
        },
        mux.Get());
    if (start) mux->Start(nullptr);
    return mux;
  }
  // Its step uses its own members: the thread ends before they go.
  ~RecordingMux() override { Terminate(); }
  FBCMovieKitResult Process() override {
    ++steps;
    return VRExportMultiplexer::Process();
  }
  void WriteAudio(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override {
    const auto* d = static_cast<const std::uint8_t*>(sample->GetData());
    audio.emplace_back(d, d + sample->GetSize());
  }
  FBCMovieKitResult WriteVideo(const CUSharedPtr<FBCMovieKitMediaSample>& sample) override {
    writing = true;
    if (gate != nullptr) gate->Pass();
    written.push_back(sample->frameIndex);
    ++writes;
    writing = false;
    return failWrites ? ResultOutputFailed : ResultSuccess;
  }
  void Finish() override { finishedAfter = static_cast<int>(written.size()); }
  // As the sinks stop: the writers end only once a write under way is done.
  void Abort() override {
    if (!MarkAborted()) return;
    CUAutoLock hold(&m_writeLock);
    abortMetAWrite = writing.load();
  }
  std::vector<SinkReport> Reports() {
    std::lock_guard<std::mutex> hold(lock);
    return reports;
  }

  std::atomic<int> steps{0};
  std::atomic<int> writes{0};  // read across threads, unlike `written`
  std::atomic<bool> writing{false};
  std::atomic<bool> abortMetAWrite{false};
  Gate* gate = nullptr;  // set before frames flow
  std::vector<std::vector<std::uint8_t>> audio;
  std::vector<std::int64_t> written;
  int finishedAfter = -1;
  bool failWrites = false;
  std::mutex lock;
  std::vector<SinkReport> reports;
};

CUSharedPtr<VRExportMultiplexerInitParam> Parameters(std::int64_t first, std::int64_t last) {
  CUSharedPtr<VRExportMultiplexerInitParam> p(new VRExportMultiplexerInitParam());
  p->firstFrame = first;
  p->lastFrame = last;
  p->videoInfo.timeScale = 30000;
  p->videoInfo.firstSampleDuration = 1001;
  p->audioInfo.sampleRate = 48000;
  p->audioInfo.channelCount = 2;
  p->audioInfo.bitsPerSample = 16;
  p->bufferSize = 4096 * 4;
  p->bufferCount = 4;
  return p;
}

TEST(ExportAudioRange, Arithmetic) {
  const VRAudioSampleRange r = CalcAudioSampleRange(30000, 1001, 30, 60, 48000);
  EXPECT_EQ(r.start, 48048u);
  EXPECT_EQ(r.count, 96096u);
  EXPECT_EQ(CalcAudioSampleRange(30000, 1001, 30, 0, 48000).count, 0u);
  EXPECT_EQ(CalcAudioSampleRange(0, 1001, 30, 10, 48000).start, 0u);
  auto mux = RecordingMux::Create(Parameters(30, 89), false);
  ASSERT_TRUE(mux);
  EXPECT_EQ(mux->GetAudioStart(), 48048u);
  EXPECT_EQ(mux->GetAudioEnd(), 144144u);
}

TEST(ExportFrameRates, ReducedWhereExact) {
  struct Case {
    std::uint32_t timeScale, duration, rate, scale;
  } cases[] = {
      {30000, 1001, 30000, 1001}, {12800, 512, 25000, 1000}, {60000, 2002, 30000, 1001}, {90000, 3003, 30000, 1001},
      {90000, 3750, 24000, 1000}, {24000, 1001, 24000, 1001}, {1000, 33, 1000, 33},      {0, 0, 0, 0},
      {48000, 801, 48000, 801},   {600, 10, 60000, 1000},
  };
  for (const Case& c : cases) {
    const VRExportFrameRate r = ExportFrameRate(c.timeScale, c.duration);
    EXPECT_EQ(r.rate, c.rate) << c.timeScale << "/" << c.duration;
    EXPECT_EQ(r.scale, c.scale) << c.timeScale << "/" << c.duration;
  }
}

// A PCM sample of `frames` stereo 16-bit frames whose words count the frames
// from `firstFrame` on (both channels hold the frame number's low 16 bits).
CUSharedPtr<FBCMovieKitMediaSample> Pcm(std::int64_t firstFrame, std::int64_t frames, std::int64_t index,
                                        bool stamped = true) {
  static CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(4096 * 4, 8);
  CUSharedPtr<FBCMovieKitMediaSample> s = FBCMovieKitMediaSample::Create(pool);
  auto* words = static_cast<std::uint16_t*>(s->GetData());
  for (std::int64_t i = 0; i < frames; ++i) words[2 * i] = words[2 * i + 1] = static_cast<std::uint16_t>(firstFrame + i);
  s->SetSize(static_cast<std::int32_t>(frames * 4));
  s->frameIndex = index;
  if (stamped) s->SetTimeStamps(FBCMovieKitTimeStamp::Create(firstFrame, 48000), FBCMovieKitTimeStamp::Create(firstFrame + frames, 48000));
  return s;
}

TEST(ExportAudioCut, PlacedByItsStamp) {
  auto mux = RecordingMux::Create(Parameters(30, 89), false);  // audio 48048 .. 144144
  ASSERT_TRUE(mux);
  struct Case {
    const char* name;
    std::int64_t first, frames, index;
    bool stamped;
    std::int64_t keptFirst, kept;  // kept frames, from keptFirst
  } cases[] = {
      {"sample 46 keeps its last 80 frames", 47104, 1024, 46, true, 48048, 80},
      {"sample 140 keeps its first 784", 143360, 1024, 140, true, 143360, 784},
      {"sample 141 is emptied", 144384, 1024, 141, true, 0, 0},
      {"inside: whole", 60000, 1000, 0, true, 60000, 1000},
      {"ends exactly at the start: dropped", 47024, 1024, 0, true, 0, 0},
      {"starts exactly at the end: dropped", 144144, 1024, 0, true, 0, 0},
      {"records of unequal length are placed by stamp", 48000, 300, 7, true, 48048, 252},
      {"without a stamp: index x length", 47104, 1024, 46, false, 48048, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CUSharedPtr<FBCMovieKitMediaSample> s = Pcm(c.first, c.frames, c.index, c.stamped);
    mux->CutAudioToRange(*s);
    ASSERT_EQ(s->GetSize(), c.kept * 4);
    if (c.kept > 0) {
      const auto* words = static_cast<const std::uint16_t*>(s->GetData());
      EXPECT_EQ(words[0], static_cast<std::uint16_t>(c.keptFirst));
      EXPECT_EQ(words[2 * (c.kept - 1)], static_cast<std::uint16_t>(c.keptFirst + c.kept - 1));
    }
  }
  // A range inside one sample keeps exactly its frames.
  auto narrow = RecordingMux::Create(Parameters(30, 30), false);  // 48048 .. 49649
  CUSharedPtr<FBCMovieKitMediaSample> both = Pcm(47000, 4000, 0);
  narrow->CutAudioToRange(*both);
  EXPECT_EQ(both->GetSize(), (49649 - 48048) * 4);
  EXPECT_EQ(static_cast<const std::uint16_t*>(both->GetData())[0], static_cast<std::uint16_t>(48048));
}

TEST(ExportAudioCut, WrittenOnlyWhenSomethingIsLeftAndTheRecordHasFrames) {
  auto mux = RecordingMux::Create(Parameters(30, 89), false);
  EXPECT_EQ(mux->ReceiveAudioSample(Pcm(0, 1024, 0)), ResultSuccess);  // before the range
  EXPECT_EQ(mux->ReceiveAudioSample(Pcm(60000, 16, 0)), ResultSuccess);
  EXPECT_EQ(mux->ReceiveAudioSample({}), ResultFailed);
  ASSERT_EQ(mux->audio.size(), 1u);
  EXPECT_EQ(mux->audio[0].size(), 64u);
  auto p = Parameters(30, 89);
  p->audioInfo.channelCount = 0;
  auto silent = RecordingMux::Create(p, false);
  EXPECT_EQ(silent->ReceiveAudioSample(Pcm(60000, 16, 0)), ResultSuccess);
  EXPECT_TRUE(silent->audio.empty());
  p->audioInfo.channelCount = 2;
  p->audioInfo.bitsPerSample = 4;
  auto narrow = RecordingMux::Create(p, false);
  EXPECT_EQ(narrow->ReceiveAudioSample(Pcm(60000, 16, 0)), ResultSuccess);
  EXPECT_TRUE(narrow->audio.empty());
}

CUSharedPtr<FBCMovieKitMediaSample> Frame(VRExportMultiplexer& mux, std::int64_t index) {
  CUSharedPtr<FBCMovieKitMediaSample> s = mux.GetInputSample();
  if (!s) return {};
  s->frameIndex = index;
  s->width = 64;
  s->height = 32;
  return s;
}

TEST(ExportMultiplexerFrames, WrittenInOrderWithinTheRangeThenFinished) {
  auto mux = RecordingMux::Create(Parameters(30, 32));
  ASSERT_TRUE(mux);
  mux->Terminate();  // the test runs each step itself
  EXPECT_EQ(mux->Process(), ResultNoMoreData);  // an empty queue lets the task rest
  for (std::int64_t i : {29, 31, 30, 32, 33}) {
    ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, i))), ResultSuccess);
    EXPECT_EQ(mux->Process(), ResultSuccess);
  }
  EXPECT_EQ(mux->written, (std::vector<std::int64_t>{31, 30, 32}));  // as they came, out-of-range ones dropped
  EXPECT_EQ(mux->finishedAfter, 3);                                  // after the last frame's write
  const auto reports = mux->Reports();
  ASSERT_EQ(reports.size(), 3u);
  for (const SinkReport& r : reports) {
    EXPECT_EQ(r.kind, SinkProgress);
    EXPECT_EQ(r.value, 64.0 * 32);
  }
  EXPECT_EQ(mux->ReceiveSample({}), ResultFailed);
}

TEST(ExportMultiplexerFrames, AFailedWriteIsReportedAndTheStepRests) {
  auto mux = RecordingMux::Create(Parameters(0, 5));
  mux->Terminate();
  mux->failWrites = true;
  mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, 1)));
  EXPECT_EQ(mux->Process(), ResultNoMoreData);
  ASSERT_EQ(mux->Reports().size(), 1u);
  EXPECT_EQ(mux->Reports()[0].kind, SinkError);
  EXPECT_EQ(mux->Reports()[0].value, 3.0);
}

TEST(ExportMultiplexerFrames, AbortUnlessComplete) {
  auto mux = RecordingMux::Create(Parameters(0, 5));
  mux->Terminate();
  mux->SetCompleted(true);
  mux->Abort();
  EXPECT_FALSE(mux->IsAborted());
  EXPECT_EQ(mux->Process(), ResultNoMoreData);
  EXPECT_TRUE(mux->Reports().empty());
  mux->SetCompleted(false);
  mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, 1)));
  mux->Abort();
  EXPECT_TRUE(mux->IsAborted());
  EXPECT_EQ(mux->Process(), ResultNoMoreData);
  EXPECT_EQ(mux->QueuedFrames(), 0u);
  EXPECT_TRUE(mux->written.empty());
  // Later drain rounds step the task again; the stop is reported once.
  EXPECT_EQ(mux->Process(), ResultNoMoreData);
  ASSERT_EQ(mux->Reports().size(), 1u);
  EXPECT_EQ(mux->Reports()[0].kind, SinkAborted);
}

TEST(ExportMultiplexerFrames, AnIdleSinkIsNotStepped) {
  auto mux = RecordingMux::Create(Parameters(0, 100));
  ASSERT_TRUE(mux);
  mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, 0)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (mux->writes.load() < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The step after the write (the one that finds the queue empty) may come
  // late on a loaded machine: wait until the steps have stopped for a while.
  int before = mux->steps.load();
  for (int quiet = 0; quiet < 20 && std::chrono::steady_clock::now() < deadline; ++quiet) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int now = mux->steps.load();
    if (now != before) quiet = 0, before = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(mux->steps.load(), before);  // it rests instead of spinning
  EXPECT_TRUE(mux->IsIdle());
  mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, 1)));  // and wakes for the next frame
  while (mux->writes.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(mux->writes.load(), 2);
}

// While frame n is written (converted and encoded in the MP4 sink), the
// upstream borrows a buffer and hands frame n + 1 in: the write holds no
// lock the frames' road waits on. The frames are still written one at a
// time, in order.
TEST(ExportMultiplexerOverlap, TheNextFrameIsHandedInWhileAFrameIsWritten) {
  auto mux = RecordingMux::Create(Parameters(0, 2), false);
  ASSERT_TRUE(mux);
  Gate gate;
  mux->gate = &gate;
  mux->Start(nullptr);
  ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, 0))), ResultSuccess);
  const bool reached = gate.WaitReached(1);
  auto next = std::async(std::launch::async, [&] {
    CUSharedPtr<FBCMovieKitMediaSample> frame = Frame(*mux, 1);
    return frame && mux->ReceiveSample(CUSharedPtr<CUObject>(frame)) == ResultSuccess;
  });
  // Bounded only so that a fault ends the test: the hand-over takes no time.
  const bool handedIn = next.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  const std::size_t queuedMeanwhile = mux->QueuedFrames();
  gate.Open();
  EXPECT_TRUE(reached);
  EXPECT_TRUE(handedIn) << "the next frame waited for the write of the one before";
  EXPECT_TRUE(next.get());
  EXPECT_EQ(queuedMeanwhile, 1u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (mux->writes.load() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(mux->writes.load(), 2);
  EXPECT_EQ(mux->written, (std::vector<std::int64_t>{0, 1}));
  mux->Terminate();
}

// A stop while a frame is written waits for that write and no later frame
// is written; the stop is reported, no failure.
TEST(ExportMultiplexerOverlap, AStopDuringAWriteWaitsForItAndEndsTheFrames) {
  auto mux = RecordingMux::Create(Parameters(0, 5), false);
  ASSERT_TRUE(mux);
  Gate gate;
  mux->gate = &gate;
  mux->Start(nullptr);
  ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, 0))), ResultSuccess);
  ASSERT_TRUE(gate.WaitReached(1));
  ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(Frame(*mux, 1))), ResultSuccess);
  auto stop = std::async(std::launch::async, [&] { mux->Abort(); });
  // The stop waits at the write lock until the write is let go.
  EXPECT_EQ(stop.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  gate.Open();
  stop.get();
  EXPECT_FALSE(mux->abortMetAWrite.load());
  mux->RequestDrain();
  mux->WaitDrained();
  mux->Terminate();
  EXPECT_EQ(mux->written, (std::vector<std::int64_t>{0}));
  const auto reports = mux->Reports();
  int aborted = 0, errors = 0;
  for (const SinkReport& r : reports) {
    aborted += r.kind == SinkAborted;
    errors += r.kind == SinkError;
  }
  EXPECT_EQ(errors, 0);
  EXPECT_LE(aborted, 1);
}

}  // namespace
