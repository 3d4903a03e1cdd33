#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "app/moviekit/FBCMovieKitMovieTask.h"
#include "app/moviekit/tests/ChainFixture.h"

namespace {

using namespace std::chrono_literals;
using moviekit_test::WaitUntil;

// A task whose steps return the codes it is given, then "no more data"; a
// step may be held inside Process until released.
class ScriptedTask : public FBCMovieKitMovieTask {
 public:
  static CUSharedPtr<ScriptedTask> Create() {
    CUSharedPtr<ScriptedTask> task(new ScriptedTask());
    if (task->CreateWakeEvent() != ResultSuccess) return {};
    task->Start(nullptr);
    return task;
  }
  ~ScriptedTask() override { Terminate(); }

  void Script(std::initializer_list<FBCMovieKitResult> codes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_codes.insert(m_codes.end(), codes);
  }
  void SetPending(std::size_t pending) { m_pending = pending; }
  void HoldSteps(bool hold) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_hold = hold;
    m_release.notify_all();
  }
  void ThrowNext() { m_throw = true; }
  int Steps() const { return m_steps.load(); }
  int InsideProcess() const { return m_inside.load(); }
  int ThreadEnds() const { return m_threadEnds.load(); }

  FBCMovieKitResult Process() override {
    std::unique_lock<std::mutex> hold(m_lock);
    m_steps.fetch_add(1);
    m_inside = 1;
    m_release.wait(hold, [this] { return !m_hold; });
    m_inside = 0;
    if (m_throw.exchange(false)) throw std::runtime_error("step failed loudly");
    if (m_codes.empty()) return ResultNoMoreData;
    const FBCMovieKitResult code = m_codes.front();
    m_codes.pop_front();
    return code;
  }
  std::size_t HasPendingWork() override {
    const std::size_t pending = m_pending.load();
    if (pending > 0) m_pending = pending - 1;
    return pending;
  }
  void OnThreadEnd() override { m_threadEnds.fetch_add(1); }

 private:
  ScriptedTask() = default;
  std::mutex m_lock;
  std::condition_variable m_release;
  bool m_hold = false;
  std::deque<FBCMovieKitResult> m_codes;
  std::atomic<std::size_t> m_pending{0};
  std::atomic<bool> m_throw{false};
  std::atomic<int> m_steps{0};
  std::atomic<int> m_inside{0};
  std::atomic<int> m_threadEnds{0};
};

void Count(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }

TEST(TaskThread, AStartedTaskIsIdleAndIsNotSteppedWhileIdle) {
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  ASSERT_TRUE(task);
  EXPECT_EQ(task->GetState(), Idle);
  EXPECT_TRUE(task->IsIdle());
  EXPECT_FALSE(task->IsDraining());
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(task->Steps(), 0);
  // WaitDrained on an idle task that was never drained returns at once.
  task->WaitDrained();

  // One resume, one step that finds nothing; then the task rests again.
  task->Resume();
  ASSERT_TRUE(WaitUntil([&] { return task->Steps() == 1 && task->IsIdle(); }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(task->Steps(), 1);
  EXPECT_EQ(task->GetState(), Idle);
}

TEST(TaskThread, StepResultsDriveTheStateMachine) {
  struct Case {
    FBCMovieKitResult code;
    FBCMovieKitTaskState after;
    int callbacks;
  };
  const Case cases[] = {
      {ResultFailed, Stopped, 1},
      {ResultProcessFailed, Stopped, 1},
      {0x00210000, Idle, 0},  // a low half of 0 is success whatever the module
      {ResultNoMoreData, Idle, 0},
      {0x00142110, Idle, 0},  // "no more data" is read from the low half alone
  };
  for (const Case& c : cases) {
    CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
    std::atomic<int> callbacks{0};
    task->SetCallback(&Count, &callbacks);
    task->Script({c.code});
    task->Resume();
    ASSERT_TRUE(WaitUntil([&] { return task->IsIdle() && task->Steps() >= 1; })) << std::hex << c.code;
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(task->GetState(), c.after) << std::hex << c.code;
    EXPECT_EQ(callbacks.load(), c.callbacks) << std::hex << c.code;
    EXPECT_TRUE(task->IsIdle());
  }
}

TEST(TaskThread, AThrowingStepCountsAsAFailureAndTheThreadLivesOn) {
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  std::atomic<int> callbacks{0};
  task->SetCallback(&Count, &callbacks);
  task->ThrowNext();
  task->Resume();
  ASSERT_TRUE(WaitUntil([&] { return task->GetState() == Stopped; }));
  EXPECT_EQ(callbacks.load(), 1);
  task->Resume();
  ASSERT_TRUE(WaitUntil([&] { return task->GetState() == Idle && task->Steps() == 2; }));
}

TEST(TaskThread, PendingWorkKeepsTheTaskRunning) {
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  task->SetPending(2);  // two samples queued while the step ran
  task->Resume();
  // Three steps: the first finds no more data but two are pending, and so on.
  ASSERT_TRUE(WaitUntil([&] { return task->IsIdle() && task->Steps() == 3; }));
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(task->Steps(), 3);
}

TEST(TaskThread, ResumeOnARunningOrDrainingTaskOnlyWakesIt) {
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  task->HoldSteps(true);
  task->Script({ResultSuccess});
  task->Resume();
  ASSERT_TRUE(WaitUntil([&] { return task->InsideProcess() == 1; }));
  task->Resume();
  EXPECT_EQ(task->GetState(), Running);
  task->RequestDrain();
  task->Resume();
  EXPECT_EQ(task->GetState(), Draining);
  EXPECT_TRUE(task->IsDraining());
  // The step that was running when the drain came cannot end it; the next
  // round, begun in Draining, does.
  task->HoldSteps(false);
  task->WaitDrained();
  EXPECT_EQ(task->GetState(), Idle);
  EXPECT_FALSE(task->IsDraining());
  EXPECT_GE(task->Steps(), 2);
}

TEST(TaskThread, AStoppedTaskDrains) {
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  std::atomic<int> callbacks{0};
  task->SetCallback(&Count, &callbacks);
  task->Script({ResultFailed, ResultFailed});
  task->Resume();
  ASSERT_TRUE(WaitUntil([&] { return task->GetState() == Stopped; }));
  task->RequestDrain();
  // While draining a failure is neither reported nor kept.
  task->WaitDrained();
  EXPECT_EQ(task->GetState(), Idle);
  EXPECT_FALSE(task->IsDraining());
  EXPECT_EQ(callbacks.load(), 1);
}

TEST(TaskThread, WaitDrainedIsWokenWhenTheTaskGoesIdleAtTheSameMoment) {
  // The drain ends on the task thread in the same breath as it goes back to
  // sleep; the waiter must still see it, round after round.
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  for (int round = 0; round < 300; ++round) {
    task->Resume();
    task->RequestDrain();
    auto waited = std::async(std::launch::async, [&] { task->WaitDrained(); });
    ASSERT_EQ(waited.wait_for(5s), std::future_status::ready) << "round " << round;
    ASSERT_EQ(task->GetState(), Idle);
  }
}

TEST(TaskThread, TerminateTwiceJoinsOnce) {
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  task->Terminate();
  EXPECT_EQ(task->GetState(), Terminated);
  EXPECT_EQ(task->ThreadEnds(), 1);
  task->Terminate();
  EXPECT_EQ(task->ThreadEnds(), 1);
  // Nothing of a terminated task runs again, and WaitDrained returns.
  task->Resume();
  task->RequestDrain();
  EXPECT_EQ(task->GetState(), Terminated);
  task->WaitDrained();
  EXPECT_EQ(task->Steps(), 0);
  task.Reset();  // the destructor does not wait again
}

TEST(TaskThread, TheIdleEventIsSignalledOnIdleRounds) {
  CUSharedPtr<CUAutoResetEvent> idle = CUMakeShared<CUAutoResetEvent>();
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  task->SetIdleEvent(idle);
  task->Resume();
  EXPECT_TRUE(idle->WaitWithTimeout(5000));
  task->SetIdleEvent({});
}

TEST(TaskThread, ATaskWithoutAWakeEventGetsOneWhenStarted) {
  class Bare : public FBCMovieKitMovieTask {
   public:
    ~Bare() override { Terminate(); }
    FBCMovieKitResult Process() override {
      ++steps;
      return ResultNoMoreData;
    }
    std::atomic<int> steps{0};
  };
  CUSharedPtr<Bare> task(new Bare());
  task->Resume();  // never initialised: nothing to signal, nothing happens
  EXPECT_EQ(task->GetState(), Created);
  task->WaitDrained();  // no thread: returns at once
  task->Start(nullptr);
  EXPECT_EQ(task->GetState(), Idle);
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(task->steps.load(), 0);
}

}  // namespace

TEST(TaskThread, DrainingAChainWithoutAnIdleEventWaitsForItsTasks) {
  CUSharedPtr<ScriptedTask> task = ScriptedTask::Create();
  task->HoldSteps(true);
  task->Script({ResultSuccess});
  task->Resume();
  ASSERT_TRUE(WaitUntil([&] { return task->InsideProcess() == 1; }));
  auto drained = std::async(std::launch::async, [&] { DrainTaskChain({task.Get()}, {}); });
  EXPECT_EQ(drained.wait_for(20ms), std::future_status::timeout);
  task->HoldSteps(false);
  ASSERT_EQ(drained.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(task->GetState(), Idle);
}
