#pragma once
// The user-interface thread's poster of the player's thread tests: posted
// work queues until the test pumps, and runs during every wait, as the
// GUI's responsive wait runs it. Window messages are not taken.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/ui/MessagePoster.h"

namespace playertest {

class QueuedPoster final : public hlx::ui::MessagePoster {
 public:
  enum class Pumping {
    // A pump runs the tasks queued when it starts; those they post wait
    // for the next pump.
    WhatIsQueued,
    // A pump runs the tasks one by one until none is left, as the event
    // loop delivers posted events: a wait inside a task (a close) runs the
    // tasks queued behind it, as a nested loop does.
    UntilEmpty,
  };
  explicit QueuedPoster(Pumping pumping) : pumping_(pumping) {}

  bool Post(hlx::ui::WindowId, std::uint32_t, std::uintptr_t, std::uintptr_t, hlx::ui::Payload) override {
    return false;
  }
  bool PostTask(std::function<void()> task) override {
    std::lock_guard hold(lock_);
    tasks_.push_back(std::move(task));
    return true;
  }
  // The number of tasks run.
  std::size_t Pump() { return pumping_ == Pumping::UntilEmpty ? PumpUntilEmpty() : PumpWhatIsQueued(); }
  void Wait(const std::function<bool(int milliseconds)>& waitFor) override {
    while (!waitFor(1)) Pump();
  }

 private:
  std::size_t PumpWhatIsQueued() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard hold(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }
  std::size_t PumpUntilEmpty() {
    std::size_t ran = 0;
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard hold(lock_);
        if (tasks_.empty()) return ran;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
      ++ran;
    }
  }

  const Pumping pumping_;
  std::mutex lock_;
  std::deque<std::function<void()>> tasks_;
};

}  // namespace playertest
