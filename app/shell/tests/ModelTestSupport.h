#pragma once
// What the model tests share: a poster that keeps each message's payload
// (so a test can read the record a model posted), and an application model
// whose outside libraries come from a folder the test chooses.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/shell/models/AppModel.h"
#include "platform/ui/MessagePoster.h"

struct PostedMessage {
  hlx::ui::WindowId target;
  std::uint32_t message;
  std::uintptr_t wParam;
  std::uintptr_t lParam;
  std::shared_ptr<hlx::ui::Payload> payload;
};

// Refuses no window as the GUI's poster does (the payload is freed there);
// tasks wait for RunTasks, as they would wait for the GUI thread.
class PayloadPoster final : public hlx::ui::MessagePoster {
 public:
  bool Post(hlx::ui::WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
            hlx::ui::Payload payload) override {
    std::lock_guard lock(mutex_);
    if (target == hlx::ui::kNoWindow) {
      ++refused_;
      return false;
    }
    posts_.push_back({target, message, wParam, lParam, std::make_shared<hlx::ui::Payload>(std::move(payload))});
    return true;
  }
  using MessagePoster::Post;
  bool PostTask(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    return true;
  }
  std::vector<PostedMessage> Posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  // The numbers posted, in order.
  std::vector<std::uint32_t> Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint32_t> numbers;
    for (const PostedMessage& post : posts_) numbers.push_back(post.message);
    return numbers;
  }
  int Refused() const {
    std::lock_guard lock(mutex_);
    return refused_;
  }
  std::size_t PendingTasks() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    posts_.clear();
    refused_ = 0;
  }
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
  std::vector<PostedMessage> posts_;
  std::vector<std::function<void()>> tasks_;
  int refused_ = 0;
};

// Installs a payload poster for a test's scope.
class ScopedPayloadPoster {
 public:
  ScopedPayloadPoster() : poster_(std::make_shared<PayloadPoster>()) { hlx::ui::SetMessagePoster(poster_); }
  ~ScopedPayloadPoster() { hlx::ui::SetMessagePoster(nullptr); }
  PayloadPoster* operator->() const { return poster_.get(); }
  PayloadPoster& operator*() const { return *poster_; }

 private:
  std::shared_ptr<PayloadPoster> poster_;
};

// A fresh empty folder under the system's temporary folder, removed at the
// end of the scope.
class ScopedTempFolder {
 public:
  ScopedTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx_models_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScopedTempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Outside libraries come from `folder` for the scope (the program's folder
// afterwards).
class ScopedOutsideFolder {
 public:
  explicit ScopedOutsideFolder(const std::string& folder) { VRSetOutsideLibraryFolder(folder); }
  ~ScopedOutsideFolder() { VRSetOutsideLibraryFolder({}); }
};

// An application model made where no outside library lies: no SDK, no
// encoder host.
inline std::unique_ptr<AppModel> MakeBareAppModel() {
  ScopedTempFolder empty;
  ScopedOutsideFolder folder(empty.Path());
  return std::make_unique<AppModel>();
}
