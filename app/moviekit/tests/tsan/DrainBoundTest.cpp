// The drain of a task chain, which owners also call on the GUI thread: a
// step that never ends keeps it no longer than its bound, and the trace says
// so; while it waits, work posted to the GUI thread goes on, so a task that
// waits for such work lets the chain rest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/moviekit/FBCMovieKitMovieTask.h"
#include "platform/debug/Debug.h"
#include "platform/ui/MessagePoster.h"

namespace {
namespace drain_bound_test {

using namespace std::chrono_literals;

// A task whose one step runs `step` and then has no more data.
class StepTask : public FBCMovieKitMovieTask {
 public:
  static CUSharedPtr<StepTask> Create(std::function<void()> step, const CUSharedPtr<CUAutoResetEvent>& idle) {
    CUSharedPtr<StepTask> task(new StepTask(std::move(step)));
    if (task->CreateWakeEvent() != ResultSuccess) return {};
    task->SetIdleEvent(idle);
    task->Start(nullptr);
    return task;
  }
  ~StepTask() override { Terminate(); }
  FBCMovieKitResult Process() override {
    if (!stepped_.exchange(true)) {
      inside_ = true;
      step_();
      inside_ = false;
    }
    return ResultNoMoreData;
  }
  bool Inside() const { return inside_.load(); }

 private:
  explicit StepTask(std::function<void()> step) : step_(std::move(step)) {}
  std::function<void()> step_;
  std::atomic<bool> stepped_{false};
  std::atomic<bool> inside_{false};
};

// A door the step waits at until the test opens it.
struct Door {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return open; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

// The trace lines of waits that ended on their bound.
class BoundTrace {
 public:
  BoundTrace() {
    hlx::debug::SetCapture([this](std::string_view text) {
      if (text.find("WaitForEnd: no end") == std::string_view::npos) return;
      std::lock_guard<std::mutex> hold(lock_);
      lines_.emplace_back(text);
    });
  }
  ~BoundTrace() { hlx::debug::SetCapture({}); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// As the GUI's poster: posted work runs on the waiting thread while it waits.
class ServingPoster final : public hlx::ui::MessagePoster {
 public:
  bool Post(hlx::ui::WindowId, std::uint32_t, std::uintptr_t, std::uintptr_t, hlx::ui::Payload) override {
    return false;
  }
  bool PostTask(std::function<void()> task) override {
    std::lock_guard<std::mutex> hold(lock_);
    tasks_.push_back(std::move(task));
    return true;
  }
  void Wait(const std::function<bool(int milliseconds)>& waitFor) override {
    ++waits;
    for (;;) {
      std::deque<std::function<void()>> due;
      {
        std::lock_guard<std::mutex> hold(lock_);
        due.swap(tasks_);
      }
      for (auto& task : due) task();
      if (waitFor(10)) return;
    }
  }
  std::atomic<int> waits{0};

 private:
  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
};

// Installs a poster for one test and puts the one before it back.
class PosterFor {
 public:
  explicit PosterFor(std::shared_ptr<hlx::ui::MessagePoster> poster) : before_(hlx::ui::GetMessagePoster()) {
    hlx::ui::SetMessagePoster(std::move(poster));
  }
  ~PosterFor() { hlx::ui::SetMessagePoster(before_); }

 private:
  std::shared_ptr<hlx::ui::MessagePoster> before_;
};

bool WaitUntil(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(DrainBound, AStepThatNeverEndsKeepsTheDrainOnlyForItsBound) {
  PosterFor none(nullptr);
  BoundTrace trace;
  const CUSharedPtr<CUAutoResetEvent> idle = CUMakeShared<CUAutoResetEvent>();
  Door door;
  CUSharedPtr<StepTask> resting = StepTask::Create([] {}, idle);
  CUSharedPtr<StepTask> stuck = StepTask::Create([&door] { door.Pass(); }, idle);
  ASSERT_TRUE(resting && stuck);
  stuck->Resume();
  ASSERT_TRUE(WaitUntil([&] { return stuck->Inside(); }));

  const std::vector<FBCMovieKitMovieTask*> chain = {resting.Get(), stuck.Get()};
  auto drained = std::async(std::launch::async, [&] { return DrainTaskChain(chain, idle, 200ms, "the test chain"); });
  const bool returned = drained.wait_for(10s) == std::future_status::ready;
  door.Open();  // a drain still waiting ends now, so the test does not hang
  ASSERT_TRUE(returned) << "the drain waited past its bound for a step that never ends";
  EXPECT_FALSE(drained.get());
  EXPECT_EQ(trace.Lines(), std::vector<std::string>{
                               "WaitForEnd: no end of the test chain within 200 ms; the wait goes on without it\n"});

  // The step over, the same chain drains to rest, and nothing is traced.
  EXPECT_TRUE(DrainTaskChain(chain, idle, 10s, "the test chain"));
  EXPECT_EQ(stuck->GetState(), Idle);
  EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST(DrainBound, WorkPostedByATaskRunsWhileTheChainDrains) {
  auto poster = std::make_shared<ServingPoster>();
  PosterFor installed(poster);
  BoundTrace trace;
  const CUSharedPtr<CUAutoResetEvent> idle = CUMakeShared<CUAutoResetEvent>();
  const std::thread::id home = std::this_thread::get_id();
  std::atomic<bool> ranAtHome{false};
  std::atomic<bool> answered{false};
  // The step asks the GUI thread for something and waits for the answer
  // (for at most 10 s, so that a drain that serves nothing still ends).
  CUSharedPtr<StepTask> asking = StepTask::Create(
      [&] {
        auto answer = std::make_shared<std::promise<void>>();
        std::future<void> given = answer->get_future();
        hlx::ui::GetMessagePoster()->PostTask([&, answer] {
          ranAtHome = std::this_thread::get_id() == home;
          answer->set_value();
        });
        answered = given.wait_for(10s) == std::future_status::ready;
      },
      idle);
  ASSERT_TRUE(asking);
  asking->Resume();
  ASSERT_TRUE(WaitUntil([&] { return asking->Inside(); }));

  EXPECT_TRUE(DrainTaskChain({asking.Get()}, idle, 20s, "the asking chain"));
  EXPECT_GE(poster->waits.load(), 1);
  EXPECT_TRUE(answered.load()) << "the task's posted work did not run while the chain drained";
  EXPECT_TRUE(ranAtHome.load());
  EXPECT_TRUE(trace.Lines().empty());
}

}  // namespace drain_bound_test
}  // namespace
