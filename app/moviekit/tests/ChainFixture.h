#pragma once
// Null tasks for chain tests: a source that stamps empty frames, stages that
// pass them on, and a sink that counts them (or stalls, to fill the chain).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"
#include "app/moviekit/FBCMovieKitMovieTask.h"

namespace moviekit_test {

// Hands out `budget` frames (more with AddFrames), one per step.
class NullSourceTask : public FBCMovieKitMovieTask, public FBCMovieKitMovieBaseUnit {
 public:
  static CUSharedPtr<NullSourceTask> Create(std::int64_t budget) {
    CUSharedPtr<NullSourceTask> task(new NullSourceTask());
    task->m_budget = budget;
    if (task->CreateWakeEvent() != ResultSuccess) return {};
    task->Start(nullptr);
    return task;
  }
  ~NullSourceTask() override { Terminate(); }

  void AddFrames(std::int64_t frames) { m_budget.fetch_add(frames); }
  std::int64_t Delivered() const { return m_delivered.load(); }
  std::int64_t Steps() const { return m_steps.load(); }

  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override { return ResultFailed; }
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override { return FBCMovieKitTimeStamp::Create(1001, 30000); }

  FBCMovieKitResult Process() override {
    m_steps.fetch_add(1);
    if (IsDraining()) return ResultNoMoreData;
    if (m_next >= m_budget.load()) return ResultNoMoreData;
    CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
    if (!downstream) return ResultNoMoreData;
    CUSharedPtr<FBCMovieKitMediaSample> sample = downstream->GetInputSample();
    if (!sample) return ResultNoMoreData;  // a drain aborted the pool: stop reading
    sample->frameIndex = m_next;
    sample->SetTimeStamps(FBCMovieKitTimeStamp::Create(m_next * 1001, 30000),
                          FBCMovieKitTimeStamp::Create((m_next + 1) * 1001, 30000));
    const FBCMovieKitResult result = downstream->ReceiveSample(CUSharedPtr<CUObject>(sample));
    if (!MovieKitSucceeded(result)) return IsDraining() ? ResultNoMoreData : result;
    ++m_next;
    m_delivered.fetch_add(1);
    return ResultSuccess;
  }

 private:
  NullSourceTask() = default;
  std::atomic<std::int64_t> m_budget{0};
  std::int64_t m_next = 0;  // task thread only
  std::atomic<std::int64_t> m_delivered{0};
  std::atomic<std::int64_t> m_steps{0};
};

// Passes each frame on; fails the step of the frame indices it is told to.
class NullStageTask : public FBCMovieKitMovieQueueTask {
 public:
  static CUSharedPtr<NullStageTask> Create(std::int32_t poolSize, std::vector<std::int64_t> failOn = {}) {
    CUSharedPtr<NullStageTask> task(new NullStageTask());
    task->m_failOn = std::move(failOn);
    if (task->CreateWakeEvent() != ResultSuccess) return {};
    if (task->CreateInputPool(64, poolSize) != ResultSuccess) return {};
    task->Start(nullptr);
    return task;
  }
  ~NullStageTask() override { Terminate(); }

  std::int64_t Passed() const { return m_passed.load(); }
  std::uint32_t GetOutputFormat() override { return kOutputRGB8; }

 protected:
  FBCMovieKitResult ProcessSample(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                  const CUSharedPtr<FBCMovieKitMediaSample>&) override {
    for (std::int64_t index : m_failOn) {
      if (input->frameIndex == index) return ResultProcessFailed;
    }
    m_passed.fetch_add(1);
    return ResultSuccess;
  }

 private:
  NullStageTask() = default;
  std::vector<std::int64_t> m_failOn;
  std::atomic<std::int64_t> m_passed{0};
};

// Takes frames from its queue and counts them; while stalled it leaves them
// queued (and rests), so the chain fills up behind it.
class NullSinkTask : public FBCMovieKitMovieQueueTask {
 public:
  static CUSharedPtr<NullSinkTask> Create(std::int32_t poolSize, bool stalled = false) {
    CUSharedPtr<NullSinkTask> task(new NullSinkTask());
    task->m_stalled = stalled;
    if (task->CreateWakeEvent() != ResultSuccess) return {};
    if (task->CreateInputPool(64, poolSize) != ResultSuccess) return {};
    task->Start(nullptr);
    return task;
  }
  ~NullSinkTask() override { Terminate(); }

  void SetStalled(bool stalled) {
    m_stalled = stalled;
    if (!stalled) Resume();
  }
  std::int64_t Received() const { return m_received.load(); }
  std::int64_t LastIndex() const { return m_lastIndex.load(); }
  bool InOrder() const { return m_inOrder.load(); }

  std::size_t HasPendingWork() override { return m_stalled ? 0 : QueuedCount(); }
  FBCMovieKitResult Process() override {
    CUAutoLock hold(&SampleLock());
    if (IsDraining()) {
      ClearQueue();
      return ResultNoMoreData;
    }
    if (m_stalled) return ResultNoMoreData;
    CUSharedPtr<FBCMovieKitMediaSample> sample = TakeFrontSample().DynamicCast<FBCMovieKitMediaSample>();
    if (!sample) return ResultNoMoreData;
    const std::int64_t last = m_lastIndex.load();
    if (last >= 0 && sample->frameIndex <= last) m_inOrder = false;
    m_lastIndex = sample->frameIndex;
    m_received.fetch_add(1);
    return QueuedCount() == 0 ? ResultNoMoreData : ResultSuccess;
  }

 private:
  NullSinkTask() = default;
  std::atomic<bool> m_stalled{false};
  std::atomic<std::int64_t> m_received{0};
  std::atomic<std::int64_t> m_lastIndex{-1};
  std::atomic<bool> m_inOrder{true};
};

// A source, `stages` null stages and a sink, linked and sharing one idle
// event and one failure counter.
struct NullChain {
  NullChain(int stages, std::int32_t poolSize, std::int64_t budget, bool stalledSink = false,
            std::vector<std::int64_t> failOn = {}, int failingStage = -1) {
    idle = CUMakeShared<CUAutoResetEvent>();
    source = NullSourceTask::Create(budget);
    for (int i = 0; i < stages; ++i) {
      stagesList.push_back(NullStageTask::Create(poolSize, i == failingStage ? failOn : std::vector<std::int64_t>{}));
    }
    sink = NullSinkTask::Create(poolSize, stalledSink);
    for (FBCMovieKitMovieTask* task : Tasks()) {
      task->SetIdleEvent(idle);
      task->SetCallback(&NullChain::CountFailure, this);
    }
    std::vector<FBCMovieKitMovieBaseUnit*> units = Units();
    for (std::size_t i = 0; i + 1 < units.size(); ++i) {
      units[i]->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(units[i + 1]));
    }
  }
  ~NullChain() {
    DrainTaskChain(Tasks(), idle);
    for (FBCMovieKitMovieBaseUnit* unit : Units()) unit->SetDownstream({});
  }

  static void CountFailure(void* self) { static_cast<NullChain*>(self)->failures.fetch_add(1); }

  std::vector<FBCMovieKitMovieTask*> Tasks() const {
    std::vector<FBCMovieKitMovieTask*> tasks{source.Get()};
    for (const auto& stage : stagesList) tasks.push_back(stage.Get());
    tasks.push_back(sink.Get());
    return tasks;
  }
  std::vector<FBCMovieKitMovieBaseUnit*> Units() const {
    std::vector<FBCMovieKitMovieBaseUnit*> units{source.Get()};
    for (const auto& stage : stagesList) units.push_back(stage.Get());
    units.push_back(sink.Get());
    return units;
  }
  void Drain() { DrainTaskChain(Tasks(), idle); }

  CUSharedPtr<CUAutoResetEvent> idle;
  CUSharedPtr<NullSourceTask> source;
  std::vector<CUSharedPtr<NullStageTask>> stagesList;
  CUSharedPtr<NullSinkTask> sink;
  std::atomic<int> failures{0};
};

// Polls until the condition holds or the time is up; the condition's value.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

}  // namespace moviekit_test
