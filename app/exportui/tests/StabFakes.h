#pragma once
// Fakes for the stabilisation queue: a scripted creator whose requests the
// test (or a thread of its own) drives through states 2 to 5, a poster that
// keeps the posted records, and services that record what the queue asks.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/exportui/VROptraStabHelper.h"
#include "libs/filters/tests/RecordingOptra.h"

namespace stabtest {

// A request object: the handle the creator gives out.
class FakeTask final {
 public:
  std::u16string path;
  StabParamMode mode = StabParamMode_None;
  HLXStabParamCallback callback = nullptr;
  void* context = nullptr;
  std::atomic<std::uint32_t> state{0};
  bool started = false;
};

class FakeCreator final : public HLXStabParamCreatorIF {
 public:
  // Answer of the next requests (0 accepts).
  std::uint32_t answer = 0;
  // Requests that never reach a final state as far as GetRequestState goes.
  bool neverFinal = false;
  // The clip of a transform object (the rig knows the ones it made).
  std::function<std::u16string(HLXOptraIF*)> pathOf;

  std::uint32_t RequestStabParams(HLXOptraIF* transform, StabParamMode mode, HLXStabParamCallback callback,
                                  void* context, HLXStabParamRequestHandle* handle) override {
    std::lock_guard hold(lock);
    *handle = nullptr;
    requests.push_back({pathOf ? pathOf(transform) : u"", mode});
    if (answer != 0) return answer;
    auto task = std::make_unique<FakeTask>();
    task->mode = mode;
    task->callback = callback;
    task->context = context;
    *handle = Handle(task.get());
    tasks.push_back(std::move(task));
    return 0;
  }
  StabParamMode GetRequestMode(HLXStabParamRequestHandle request) override {
    FakeTask* task = Find(request);
    return task != nullptr ? task->mode : StabParamMode_None;
  }
  std::uint32_t GetRequestState(HLXStabParamRequestHandle request, std::int32_t*) override {
    FakeTask* task = Find(request);
    if (task == nullptr) return 5;
    return neverFinal ? 2 : task->state.load();
  }
  // Like the creator: a running or waiting request reports 4 at once.
  bool CancelRequest(HLXStabParamRequestHandle request) override {
    FakeTask* task = Find(request);
    {
      std::lock_guard hold(lock);
      cancels.push_back(request);
    }
    if (task == nullptr || task->state >= 3) return false;
    task->state = 4;
    task->callback(request, 4, 0, task->context);
    return true;
  }
  bool ReleaseRequest(HLXStabParamRequestHandle request) override {
    FakeTask* task = Find(request);
    if (task == nullptr || task->state < 3) return false;
    std::lock_guard hold(lock);
    ++released[request];
    return true;
  }

  // The test's side: a notification of the request.
  void Report(std::size_t index, std::uint32_t state, std::uint32_t value = 0) {
    FakeTask* task = nullptr;
    {
      std::lock_guard hold(lock);
      task = tasks.at(index).get();
    }
    task->state = state;
    task->callback(Handle(task), state, value, task->context);
  }
  HLXStabParamRequestHandle HandleOf(std::size_t index) {
    std::lock_guard hold(lock);
    return Handle(tasks.at(index).get());
  }
  std::size_t RequestCount() {
    std::lock_guard hold(lock);
    return requests.size();
  }

  struct Request {
    std::u16string path;
    StabParamMode mode;
  };
  std::mutex lock;
  std::vector<Request> requests;
  std::vector<std::unique_ptr<FakeTask>> tasks;
  std::vector<HLXStabParamRequestHandle> cancels;
  std::map<HLXStabParamRequestHandle, int> released;

 private:
  static HLXStabParamRequestHandle Handle(FakeTask* task) { return reinterpret_cast<HLXStabParamRequestHandle>(task); }
  FakeTask* Find(HLXStabParamRequestHandle request) {
    std::lock_guard hold(lock);
    for (auto& task : tasks) {
      if (Handle(task.get()) == request) return task.get();
    }
    return nullptr;
  }
};

struct Posted {
  std::uint32_t message;
  std::unique_ptr<VRMainWindowRecord> record;
};

// Keeps the posts for the test's "main window", in order.
class PostBox {
 public:
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) {
    std::lock_guard hold(lock_);
    posts_.push_back({message, std::move(record)});
  }
  std::vector<Posted> Take() {
    std::lock_guard hold(lock_);
    return std::exchange(posts_, {});
  }
  std::size_t Count() {
    std::lock_guard hold(lock_);
    return posts_.size();
  }

 private:
  std::mutex lock_;
  std::vector<Posted> posts_;
};

// Recording services around a fake creator.
struct Rig {
  FakeCreator creator;
  PostBox posts;
  std::vector<std::pair<std::int32_t, std::u16string>> events;
  std::set<std::u16string> pending;       // calibration pending
  std::set<std::u16string> missing;       // files that do not exist
  std::set<std::u16string> incompatible;  // not stabilisation-compatible
  std::vector<std::string> made;          // "cpu path n h", "cuda path n h d"
  std::map<HLXOptraIF*, std::u16string> transforms;
  std::uint32_t workers = 4;
  bool noCreator = false;
  bool noTransform = false;
  int sleeps = 0;

  HLXOptraIF* Make(const std::u16string& path) {
    if (noTransform) return nullptr;
    auto* transform = new tvrflts::testing::RecordingOptra;
    transforms[transform] = path;
    return transform;
  }

  VROptraStabServices Services() {
    creator.pathOf = [this](HLXOptraIF* transform) {
      auto it = transforms.find(transform);
      return it != transforms.end() ? it->second : std::u16string();
    };
    VROptraStabServices s;
    s.creator = [this]() -> HLXStabParamCreatorIF* { return noCreator ? nullptr : &creator; };
    s.isStabCompatible = [this](const std::u16string& path, StabParamMode) { return incompatible.count(path) == 0; };
    s.workerThreadCount = [this] { return workers; };
    s.createCPU = [this](const std::u16string& path, std::uint32_t n, std::uint32_t h) -> HLXOptraIF* {
      made.push_back("cpu " + std::string(path.begin(), path.end()) + " " + std::to_string(n) + " " +
                     std::to_string(h));
      return Make(path);
    };
    s.createCUDA = [this](const std::u16string& path, std::uint32_t n, std::uint32_t h,
                          std::int32_t device) -> HLXOptraIF* {
      made.push_back("cuda " + std::string(path.begin(), path.end()) + " " + std::to_string(n) + " " +
                     std::to_string(h) + " " + std::to_string(device));
      return Make(path);
    };
    s.calibrationDone = [this](const std::u16string& path) { return pending.count(path) == 0; };
    s.fileExists = [this](const std::u16string& path) { return missing.count(path) == 0; };
    s.clipDuration = [](const std::u16string&) { return 0.0; };
    s.readSideCar = [](const std::u16string&, double (&params)[8], std::int32_t& mode) {
      for (int i = 0; i < 8; ++i) params[i] = i + 1;
      mode = 0;
    };
    s.exportEvent = [this](std::int32_t event, const std::u16string& path) { events.emplace_back(event, path); };
    s.post = [this](std::uint32_t message, std::unique_ptr<VRMainWindowRecord> record) {
      posts.Post(message, std::move(record));
    };
    s.text = [](std::uint32_t id) {
      const std::string digits = "text " + std::to_string(id);
      return std::u16string(digits.begin(), digits.end());
    };
    s.sleep = [this](std::chrono::milliseconds) { ++sleeps; };
    return s;
  }
};

}  // namespace stabtest
