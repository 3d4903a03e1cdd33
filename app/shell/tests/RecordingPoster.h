#pragma once
// A poster that records what was posted, for tests of code that posts. Tasks
// wait until RunTasks, as they would wait for the GUI thread's turn.
#include "platform/ui/MessagePoster.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct RecordedPost {
  hlx::ui::WindowId target;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::uintptr_t lParam;
  bool operator==(const RecordedPost&) const = default;
};

class RecordingPoster final : public hlx::ui::MessagePoster {
 public:
  bool Post(hlx::ui::WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
            hlx::ui::Payload payload) override {
    std::lock_guard lock(mutex_);
    if (target == hlx::ui::kNoWindow) return false;  // payload freed here
    posts_.push_back({target, message, wParam, lParam});
    payloads_.push_back(std::move(payload));
    return true;
  }
  using MessagePoster::Post;
  bool PostTask(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    return true;
  }
  std::vector<RecordedPost> Posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  std::size_t PostCount() const {
    std::lock_guard lock(mutex_);
    return posts_.size();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    posts_.clear();
    payloads_.clear();
  }
  // Runs the queued tasks (and any they queue) on the calling thread.
  void RunTasks() {
    for (;;) {
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
      }
      if (tasks.empty()) return;
      for (auto& task : tasks) task();
    }
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordedPost> posts_;
  std::vector<hlx::ui::Payload> payloads_;
  std::vector<std::function<void()>> tasks_;
};

// Installs a recording poster for a test's scope.
class ScopedRecordingPoster {
 public:
  ScopedRecordingPoster() : poster_(std::make_shared<RecordingPoster>()) { hlx::ui::SetMessagePoster(poster_); }
  ~ScopedRecordingPoster() { hlx::ui::SetMessagePoster(nullptr); }
  RecordingPoster& operator*() const { return *poster_; }
  RecordingPoster* operator->() const { return poster_.get(); }

 private:
  std::shared_ptr<RecordingPoster> poster_;
};
