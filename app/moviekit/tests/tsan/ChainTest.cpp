#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "app/moviekit/tests/ChainFixture.h"

namespace {

using namespace std::chrono_literals;
using moviekit_test::NullChain;
using moviekit_test::NullSinkTask;
using moviekit_test::NullStageTask;
using moviekit_test::WaitUntil;

// Three stages between source and sink: a chain of five tasks.
constexpr int kStages = 3;

bool AllPoolsFull(const NullChain& chain) {
  for (const auto& stage : chain.stagesList) {
    if (stage->GetInputPool()->HasFreeBlock() == false) return false;
  }
  return chain.sink->GetInputPool()->HasFreeBlock();
}

TEST(Chain, FramesFlowInOrderToTheSink) {
  NullChain chain(kStages, 3, 200);
  chain.source->Resume();
  ASSERT_TRUE(WaitUntil([&] { return chain.sink->Received() == 200; }));
  EXPECT_TRUE(chain.sink->InOrder());
  EXPECT_EQ(chain.sink->LastIndex(), 199);
  for (const auto& stage : chain.stagesList) EXPECT_EQ(stage->Passed(), 200);
  ASSERT_TRUE(WaitUntil([&] {
    for (FBCMovieKitMovieTask* task : chain.Tasks()) {
      if (task->GetState() != Idle) return false;
    }
    return true;
  }));
  EXPECT_EQ(chain.failures.load(), 0);
}

TEST(Chain, BackPressureStopsTheSourceAtThePoolSizes) {
  // Pools of 2 and a sink that never takes its frames: every pool fills and
  // the source waits for a ninth block (four pools of two).
  NullChain chain(kStages, 2, 200, /*stalledSink=*/true);
  chain.source->Resume();
  ASSERT_TRUE(WaitUntil([&] { return chain.source->Delivered() == 8; }));
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(chain.source->Delivered(), 8);
  EXPECT_EQ(chain.sink->QueuedCount(), 2u);
  for (const auto& stage : chain.stagesList) EXPECT_FALSE(stage->GetInputPool()->HasFreeBlock());
  EXPECT_EQ(chain.sink->Received(), 0);

  // Letting the sink go moves everything through.
  chain.sink->SetStalled(false);
  ASSERT_TRUE(WaitUntil([&] { return chain.sink->Received() == 200; }));
  EXPECT_TRUE(chain.sink->InOrder());
}

TEST(Chain, ADrainInChainOrderReleasesEveryBlockedStageAndTheChainResumes) {
  NullChain chain(kStages, 2, 1000, /*stalledSink=*/true);
  chain.source->Resume();
  ASSERT_TRUE(WaitUntil([&] { return chain.source->Delivered() == 8; }));
  // Source and stages are now all blocked waiting for a block downstream.
  for (FBCMovieKitMovieTask* task : chain.Tasks()) {
    if (task != chain.sink.Get()) {
      EXPECT_EQ(task->GetState(), Running);
    }
  }

  chain.Drain();
  for (FBCMovieKitMovieTask* task : chain.Tasks()) {
    EXPECT_EQ(task->GetState(), Idle);
    EXPECT_FALSE(task->IsDraining());
  }
  EXPECT_TRUE(AllPoolsFull(chain));
  EXPECT_EQ(chain.sink->QueuedCount(), 0u);

  // After the drain the pools are usable again and the chain runs on; the
  // frames that were in the chain when it drained are gone.
  chain.sink->SetStalled(false);
  const std::int64_t before = chain.source->Delivered();
  chain.source->AddFrames(before + 50 - 1000);
  chain.source->Resume();
  ASSERT_TRUE(WaitUntil([&] { return chain.source->Delivered() == before + 50; }));
  ASSERT_TRUE(WaitUntil([&] { return chain.sink->LastIndex() == before + 49; }));
  EXPECT_TRUE(chain.sink->InOrder());
}

TEST(Chain, EachFailingStepReportsOnceAndTheStageRunsOn) {
  // The second stage fails the steps of frames 3 and 7. A stopped stage is
  // resumed by the next frame it is handed; the owner resumes it when none
  // comes.
  NullChain chain(kStages, 3, 10, false, {3, 7}, 1);
  NullStageTask* failing = chain.stagesList[1].Get();
  chain.source->Resume();
  ASSERT_TRUE(WaitUntil([&] {
    if (failing->GetState() == Stopped) failing->Resume();
    return chain.sink->Received() == 8;
  }));
  EXPECT_EQ(chain.failures.load(), 2);
  EXPECT_EQ(failing->Passed(), 8);
  EXPECT_TRUE(chain.sink->InOrder());
  EXPECT_EQ(chain.sink->LastIndex(), 9);
}

TEST(Chain, AStoppedStageDrainsWithTheChain) {
  // The first stage fails every frame: it ends Stopped, maybe with frames
  // still queued.
  NullChain chain(kStages, 2, 3, false, {0, 1, 2}, 0);
  chain.source->Resume();
  ASSERT_TRUE(WaitUntil([&] { return chain.source->Delivered() == 3 && chain.stagesList[0]->GetState() == Stopped; }));
  chain.Drain();
  for (FBCMovieKitMovieTask* task : chain.Tasks()) EXPECT_EQ(task->GetState(), Idle);
  EXPECT_TRUE(AllPoolsFull(chain));
  EXPECT_GE(chain.failures.load(), 1);
  EXPECT_LE(chain.failures.load(), 3);
  EXPECT_EQ(chain.sink->Received(), 0);
}

TEST(Chain, ASampleForADrainingTaskIsRefusedAndItsBlockReturns) {
  CUSharedPtr<NullSinkTask> sink = NullSinkTask::Create(2, /*stalled=*/true);
  CUSharedPtr<FBCMovieKitMediaSample> sample = sink->GetInputSample();
  ASSERT_TRUE(sample);
  EXPECT_EQ(sink->ReceiveSample(CUSharedPtr<CUObject>()), ResultFailed);
  sink->RequestDrain();
  EXPECT_EQ(sink->ReceiveSample(CUSharedPtr<CUObject>(sample)), ResultFailed);
  sample.Reset();
  sink->WaitDrained();  // would wait for ever if the refused block had been kept
  EXPECT_TRUE(sink->GetInputPool()->HasFreeBlock());
  // A sample queued on an idle task makes it run.
  sink->SetStalled(false);
  ASSERT_EQ(sink->ReceiveSample(CUSharedPtr<CUObject>(sink->GetInputSample())), ResultSuccess);
  ASSERT_TRUE(WaitUntil([&] { return sink->Received() == 1; }));
}

TEST(Chain, GetInputSampleWaitsAtThePoolSizeAndADrainReleasesIt) {
  CUSharedPtr<NullSinkTask> sink = NullSinkTask::Create(2, /*stalled=*/true);
  CUSharedPtr<FBCMovieKitMediaSample> a = sink->GetInputSample();
  CUSharedPtr<FBCMovieKitMediaSample> b = sink->GetInputSample();
  ASSERT_TRUE(a && b);
  auto third = std::async(std::launch::async, [&] { return sink->GetInputSample(); });
  EXPECT_EQ(third.wait_for(30ms), std::future_status::timeout);
  sink->RequestDrain();
  ASSERT_EQ(third.wait_for(5s), std::future_status::ready);
  EXPECT_FALSE(third.get());
}

TEST(Chain, SetDownstreamLinksBothWaysAndUnlinks) {
  CUSharedPtr<NullStageTask> first = NullStageTask::Create(2);
  CUSharedPtr<NullStageTask> second = NullStageTask::Create(2);
  CUSharedPtr<NullStageTask> third = NullStageTask::Create(2);
  EXPECT_EQ(first->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(second.Get())), ResultSuccess);
  EXPECT_EQ(first->GetDownstream(), second.Get());
  EXPECT_EQ(second->GetUpstream(), first.Get());
  // Relinking tells the old downstream it lost its upstream.
  EXPECT_EQ(first->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(third.Get())), ResultSuccess);
  EXPECT_EQ(second->GetUpstream(), nullptr);
  EXPECT_EQ(third->GetUpstream(), first.Get());
  EXPECT_EQ(first->SetDownstream({}), ResultSuccess);
  EXPECT_EQ(first->GetDownstream(), nullptr);
  EXPECT_EQ(third->GetUpstream(), nullptr);
  // The links hold no reference.
  EXPECT_EQ(second->ReferenceCount(), 1);
}

TEST(Chain, AStageWithoutADownstreamRestsOverItsQueue) {
  CUSharedPtr<NullStageTask> stage = NullStageTask::Create(3);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(stage->ReceiveSample(CUSharedPtr<CUObject>(stage->GetInputSample())), ResultSuccess);
  }
  ASSERT_TRUE(WaitUntil([&] { return stage->GetState() == Idle; }));
  EXPECT_EQ(stage->QueuedCount(), 2u);
  // Connecting it resumes it and the queued frames go on.
  CUSharedPtr<NullSinkTask> sink = NullSinkTask::Create(3);
  stage->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink.Get()));
  ASSERT_TRUE(WaitUntil([&] { return sink->Received() == 2; }));
  stage->SetDownstream({});
}

// A stage whose work waits at a door the test opens, as a long conversion.
class GatedStageTask : public FBCMovieKitMovieQueueTask {
 public:
  static CUSharedPtr<GatedStageTask> Create(std::int32_t poolSize) {
    CUSharedPtr<GatedStageTask> task(new GatedStageTask());
    if (task->CreateWakeEvent() != ResultSuccess) return {};
    if (task->CreateInputPool(64, poolSize) != ResultSuccess) return {};
    task->Start(nullptr);
    return task;
  }
  ~GatedStageTask() override { Terminate(); }

  std::uint32_t GetOutputFormat() override { return kOutputRGB8; }
  bool WaitWorking() {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_changed.wait_for(hold, 60s, [&] { return m_working; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_open = true;
    m_changed.notify_all();
  }

 protected:
  FBCMovieKitResult ProcessSample(const CUSharedPtr<FBCMovieKitMediaSample>&,
                                  const CUSharedPtr<FBCMovieKitMediaSample>&) override {
    std::unique_lock<std::mutex> hold(m_lock);
    m_working = true;
    m_changed.notify_all();
    m_changed.wait(hold, [&] { return m_open; });
    return ResultSuccess;
  }

 private:
  GatedStageTask() = default;
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_working = false, m_open = false;
};

// While a stage works on frame n its upstream borrows a block and hands in
// frame n + 1: the stages of a chain run side by side, bounded by the
// pools, instead of one after the other.
TEST(Chain, TheUpstreamHandsInTheNextFrameWhileAStageWorks) {
  CUSharedPtr<CUAutoResetEvent> idle = CUMakeShared<CUAutoResetEvent>();
  CUSharedPtr<moviekit_test::NullSourceTask> source = moviekit_test::NullSourceTask::Create(1);
  CUSharedPtr<GatedStageTask> stage = GatedStageTask::Create(2);
  CUSharedPtr<NullSinkTask> sink = NullSinkTask::Create(2);
  const std::vector<FBCMovieKitMovieTask*> tasks{source.Get(), stage.Get(), sink.Get()};
  for (FBCMovieKitMovieTask* task : tasks) task->SetIdleEvent(idle);
  source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(stage));
  stage->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  source->Resume();
  const bool working = stage->WaitWorking();
  // The second frame only now, while the stage works on the first.
  source->AddFrames(1);
  source->Resume();
  // Bounded only so that a fault ends the test: the hand-over takes no time.
  const bool handedIn = WaitUntil([&] { return source->Delivered() == 2; }, 30s);
  stage->Open();
  EXPECT_TRUE(working);
  EXPECT_TRUE(handedIn) << "the source waited for the stage's work on the frame before";
  EXPECT_TRUE(WaitUntil([&] { return sink->Received() == 2; }, 30s));
  EXPECT_TRUE(sink->InOrder());
  DrainTaskChain(tasks, idle);
  source->SetDownstream({});
  stage->SetDownstream({});
}

CUSharedPtr<FBCMovieKitTimeStamp> TimeStampOf(std::int64_t v, std::int32_t s) { return FBCMovieKitTimeStamp::Create(v, s); }

TEST(Chain, SyncToReferenceTimeDropsPassedSamplesAndKeepsOne) {
  struct Case {
    std::int64_t now;   // on a 1/1000 scale
    std::size_t kept;
  };
  // Frames 0, 1 and 2 at 1001/30000 s: they end at 33.4, 66.7 and 100.1 ms.
  const Case cases[] = {{200, 1}, {50, 2}, {0, 3}, {34, 2}};
  for (const Case& c : cases) {
    CUSharedPtr<NullSinkTask> sink = NullSinkTask::Create(4, /*stalled=*/true);
    for (int i = 0; i < 3; ++i) {
      CUSharedPtr<FBCMovieKitMediaSample> sample = sink->GetInputSample();
      sample->frameIndex = i;
      sample->SetTimeStamps(TimeStampOf(i * 1001, 30000), TimeStampOf((i + 1) * 1001, 30000));
      ASSERT_EQ(sink->ReceiveSample(CUSharedPtr<CUObject>(sample)), ResultSuccess);
    }
    // Without a reference time nothing is dropped.
    EXPECT_EQ(sink->SyncToReferenceTime(0), ResultNotSupported);
    EXPECT_EQ(sink->QueuedCount(), 3u);
    CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = FBCMovieKitMovieReferenceTime::Create();
    clock->SetTime(TimeStampOf(c.now, 1000));
    sink->SetReferenceTime(clock);
    EXPECT_EQ(sink->SyncToReferenceTime(15), ResultNotSupported);
    EXPECT_EQ(sink->QueuedCount(), c.kept) << c.now;
    sink->SetReferenceTime({});
  }
}

}  // namespace
