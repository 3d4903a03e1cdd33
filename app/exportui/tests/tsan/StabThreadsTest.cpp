// The creator's worker reports progress and ends from its own thread while
// the UI thread cancels, switches modes and handles the posted records;
// also with no receiver for the records, which are then freed by the post.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/exportui/VROptraStabHelper.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "libs/filters/tests/RecordingOptra.h"

namespace {

// A creator with one worker thread, keeping the real creator's rules: one
// final notification per request, a final state visible only once the
// worker has let go, release only then.
class ThreadedCreator final : public HLXStabParamCreatorIF {
 public:
  // lock guards the changing fields and is also held during callbacks. A callback that asked the
  // creator about the same request would deadlock, as the mutex is not recursive.
  struct Task {
    std::mutex lock;
    // 0 is waiting, 2 in work, 3 finished and 4 cancelled; from 3 on the state is final.
    std::uint32_t state = 0;
    bool inWorker = false;
    bool finalSent = false;
    // A count and not a flag, so that a second release shows up in AllEnded.
    int released = 0;
    HLXStabParamCallback callback = nullptr;
    void* context = nullptr;
  };

  ThreadedCreator() : worker_([this] { Run(); }) {}
  ~ThreadedCreator() override {
    {
      // stop_ changes under the lock, so the worker cannot check it, miss the notification and
      // then sleep for good.
      std::lock_guard hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    // The worker ends the task it has in hand before it sees stop_. Joining here keeps the members
    // alive until then.
    worker_.join();
  }

  std::uint32_t RequestStabParams(HLXOptraIF*, StabParamMode, HLXStabParamCallback callback, void* context,
                                  HLXStabParamRequestHandle* handle) override {
    auto task = std::make_unique<Task>();
    task->callback = callback;
    task->context = context;
    // True from the request on, even while the task only waits, so a cancelled task cannot be
    // released before the worker has passed over it.
    task->inWorker = true;
    *handle = Handle(task.get());
    {
      // The handle is stored before this point because the worker may call back as soon as the
      // task is in waiting_, even before this call returns.
      std::lock_guard hold(lock_);
      // Has to come before the move below, which leaves task empty.
      waiting_.push_back(task.get());
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
    return 0;
  }
  std::uint32_t GetRequestState(HLXStabParamRequestHandle request, std::int32_t*) override {
    Task* task = Find(request);
    if (task == nullptr) return 5;
    std::lock_guard hold(task->lock);
    // A request cancelled in mid-work has state 4 but is reported as 2 until the worker lets go of
    // it.
    if (task->state >= 3 && task->inWorker) return 2;
    return task->state;
  }
  bool CancelRequest(HLXStabParamRequestHandle request) override {
    Task* task = Find(request);
    if (task == nullptr) return false;
    std::lock_guard hold(task->lock);
    if (task->state >= 3) return false;
    ++cancelled;
    task->state = 4;
    // Tells the worker that the final notification has gone out, so it does not send a second one.
    task->finalSent = true;
    // Calls back on the cancelling thread with the lock held, so no progress report can overlap
    // this one or follow it.
    task->callback(request, 4, 0, task->context);
    return true;
  }
  bool ReleaseRequest(HLXStabParamRequestHandle request) override {
    Task* task = Find(request);
    if (task == nullptr) return false;
    std::lock_guard hold(task->lock);
    if (task->inWorker || task->state < 3) return false;
    ++task->released;
    // Only counted: the task stays in tasks_, so handles and the worker's pointer remain valid.
    return true;
  }

  // Every request final and out of the worker, none released twice.
  bool AllEnded(int& releasedTwice) {
    // Takes lock_ first and a task's lock second. Find gives lock_ back before its callers lock
    // the task, so the opposite order does not occur.
    std::lock_guard hold(lock_);
    releasedTwice = 0;
    bool ended = waiting_.empty();
    for (auto& task : tasks_) {
      std::lock_guard taskHold(task->lock);
      if (task->state < 3 || task->inWorker) ended = false;
      if (task->released > 1) ++releasedTwice;
    }
    return ended;
  }
  std::atomic<int> cancelled{0};  // cancels that found a request not yet ended

  std::size_t Count() {
    std::lock_guard hold(lock_);
    return tasks_.size();
  }

 private:
  // The handle is the task's address. It stays the same when tasks_ grows, since the vector moves
  // only the owning pointers.
  static HLXStabParamRequestHandle Handle(Task* task) { return reinterpret_cast<HLXStabParamRequestHandle>(task); }
  Task* Find(HLXStabParamRequestHandle request) {
    std::lock_guard hold(lock_);
    for (auto& task : tasks_) {
      if (Handle(task.get()) == request) return task.get();
    }
    return nullptr;
  }
  void Run() {
    for (;;) {
      Task* task = nullptr;
      {
        std::unique_lock hold(lock_);
        wake_.wait(hold, [this] { return stop_ || !waiting_.empty(); });
        // Stopping comes before waiting work, so tasks still in the queue are dropped.
        if (stop_) return;
        task = waiting_.front();
        waiting_.pop_front();
      }
      {
        std::lock_guard hold(task->lock);
        // A task cancelled while it waited keeps its 4; the loop below then ends at once without a
        // report.
        if (task->state == 0) task->state = 2;
      }
      for (std::uint32_t percent = 0; percent <= 100; percent += 25) {
        {
          std::lock_guard hold(task->lock);
          // Checked under the same lock as the callback, so no progress goes out once a cancel has
          // taken effect.
          if (task->state != 2) break;
          task->callback(Handle(task), 2, percent, task->context);
        }
        // Sleeps without the lock, which gives the UI thread room to cancel between two reports.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      std::lock_guard hold(task->lock);
      if (task->state == 2) task->state = 3;
      // Cleared before the final callback, so whoever reacts to it already reads the final state
      // and may release the request.
      task->inWorker = false;
      if (!task->finalSent) {
        task->finalSent = true;
        task->callback(Handle(task), task->state, 0, task->context);
      }
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::vector<std::unique_ptr<Task>> tasks_;
  std::deque<Task*> waiting_;
  bool stop_ = false;
  // Declared last because the thread starts in the constructor and uses all the members above at
  // once.
  std::thread worker_;
};

// Stands in for the main window's message queue: the post adds records from either thread, and the
// UI loop takes them out.
struct Box {
  std::mutex lock;
  std::vector<std::unique_ptr<VRMainWindowRecord>> records;
  std::atomic<bool> receiverGone{false};
  std::atomic<int> dropped{0};
};

VROptraStabServices Services(ThreadedCreator& creator, Box& box) {
  VROptraStabServices s;
  s.creator = [&creator]() -> HLXStabParamCreatorIF* { return &creator; };
  // /c/3 is refused in every mode, so the queue also meets a clip that cannot be stabilised.
  s.isStabCompatible = [](const std::u16string& path, StabParamMode) { return path != u"/c/3"; };
  s.workerThreadCount = [] { return 2u; };
  s.createCPU = [](const std::u16string&, std::uint32_t, std::uint32_t) -> HLXOptraIF* {
    return new tvrflts::testing::RecordingOptra;
  };
  s.fileExists = [](const std::u16string&) { return true; };
  s.post = [&box](std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) {
    if (message != kVRMsgStabilisationEvent) return;
    if (box.receiverGone) {
      ++box.dropped;  // the record goes with the post
      return;
    }
    std::lock_guard hold(box.lock);
    box.records.push_back(std::move(record));
  };
  s.sleep = [](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); };
  return s;
}

TEST(StabThreads, WorkerReportsWhileTheUiThreadCancelsAndSwitches) {
  // The services hold references to the creator and the box, so both are declared before the queue
  // and outlive it.
  ThreadedCreator creator;
  Box box;
  VROptraStabHelper queue(Services(creator, box));
  for (int i = 0; i < 8; ++i) {
    const std::string digits = "/c/" + std::to_string(i);
    queue.AddFiletoList(std::u16string(digits.begin(), digits.end()), 2, false, i % 3);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int step = 0;
  int releasedTwice = 0;
  for (;;) {
    std::vector<std::unique_ptr<VRMainWindowRecord>> records;
    {
      std::lock_guard hold(box.lock);
      // Swapping keeps the lock short. Handling under it could deadlock, because a cancel calls
      // back on this thread and a post takes the same lock.
      records.swap(box.records);
    }
    for (auto& record : records) {
      // The cast holds because the post keeps only records of the stabilisation message.
      auto* info = static_cast<StabParamProgressInfo*>(record.get());
      queue.HandleStabParamNotification(info->requestHandle, info->state, info->progress);
      // Now and then, on the job in work: a cancel, a switch of mode.
      const std::u16string current = queue.GetCurrentFile();
      if (current.empty()) continue;
      ++step;
      // Steps 7, 14 and so on cancel, while 5, 10 and so on switch the mode; at 35 the cancel
      // wins.
      if (step % 7 == 0) queue.CancelRequest(current);
      else if (step % 5 == 0) queue.CancelRequestToSwitchMode(current, 3, 1);
    }
    const bool idle = !queue.IsBusy() && queue.QueuedJobs().empty();
    // An idle queue is not enough, as the worker may still be inside a cancelled task.
    if (idle && creator.AllEnded(releasedTwice)) break;
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the queue did not run dry";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(releasedTwice, 0);
  EXPECT_TRUE(queue.WaitForCancelEvent(60000));
  EXPECT_FALSE(queue.HasCancelEvent());
  EXPECT_GE(creator.Count(), 8u);
  // Makes sure that at least one cancel met a live request; otherwise the race would not have been
  // tried.
  EXPECT_GE(creator.cancelled.load(), 1);

  // No receiver: the worker's records are freed by the post itself while
  // the UI thread cancels.
  box.receiverGone = true;
  queue.AddFiletoList(u"/c/late", 2, false, 2);
  // Cancels at once, so the request may be waiting or already in work; both must end cleanly.
  queue.CancelRequest(u"/c/late");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!creator.AllEnded(releasedTwice)) {
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(box.dropped.load(), 1);
  EXPECT_TRUE(queue.WaitForCancelEvent(60000));
}

}  // namespace
