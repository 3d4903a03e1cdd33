#pragma once
// A scripted stand-in for the stabilisation library's run, per clip: the
// progress it reports (optionally holding before a report until released),
// its result code and the lines of the result file it writes. It records
// the order of the runs and whether the lens parameter file was there.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "libs/optra/stabcreator/HLXStabParamCreator.h"

namespace creator_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct ClipScript {
  std::vector<std::int32_t> progress = {10, 50, 100};
  int holdBefore = -1;  // index of the report that waits for Release
  std::int32_t result = 0;
  std::string csv = "1,2,3,4,5,6\n";
  bool progressStopped = false;  // a report was answered with stop
};

class FakeLibrary {
 public:
  static FakeLibrary& Get() {
    static FakeLibrary library;
    return library;
  }
  static hlx::optra::StabMakeFunction Entry() { return &Run; }

  void Reset(const fs::path& folder) {
    std::lock_guard<std::mutex> hold(lock_);
    scripts_.clear();
    order_.clear();
    lensSeen_.clear();
    held_.clear();
    released_.clear();
    folder_ = folder;
  }
  void Script(const fs::path& clip, ClipScript script) {
    std::lock_guard<std::mutex> hold(lock_);
    scripts_[clip.u16string()] = std::move(script);
  }
  // Waits until the clip's run holds (true) or the deadline passes.
  bool WaitHeld(const fs::path& clip) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, 20s, [&] { return held_.count(clip.u16string()) != 0; });
  }
  void Release(const fs::path& clip) {
    std::lock_guard<std::mutex> hold(lock_);
    released_[clip.u16string()] = true;
    changed_.notify_all();
  }
  std::vector<std::u16string> Order() {
    std::lock_guard<std::mutex> hold(lock_);
    return order_;
  }
  std::vector<std::string> LensFiles() {
    std::lock_guard<std::mutex> hold(lock_);
    return lensSeen_;
  }
  bool Stopped(const fs::path& clip) {
    std::lock_guard<std::mutex> hold(lock_);
    return scripts_[clip.u16string()].progressStopped;
  }

 private:
  static std::int32_t Run(const char16_t* clip, const char* lensPath, const char* /*paramPath*/,
                          std::uint64_t /*flag*/, hlx::optra::StabProgressFunction progress, void* context,
                          char* result, std::uint64_t resultSize) {
    return Get().RunClip(clip, lensPath, progress, context, result, resultSize);
  }

  std::int32_t RunClip(const std::u16string clip, const char* lensPath, hlx::optra::StabProgressFunction progress,
                       void* context, char* result, std::uint64_t resultSize) {
    ClipScript script;
    fs::path csvPath;
    {
      std::lock_guard<std::mutex> hold(lock_);
      order_.push_back(clip);
      if (fs::exists(lensPath)) lensSeen_.push_back(lensPath);
      script = scripts_[clip];
      csvPath = folder_ / ("result" + std::to_string(order_.size()) + ".csv");
    }
    for (std::size_t i = 0; i < script.progress.size(); ++i) {
      if (static_cast<int>(i) == script.holdBefore) {
        std::unique_lock<std::mutex> hold(lock_);
        held_[clip] = true;
        changed_.notify_all();
        changed_.wait_for(hold, 30s, [&] { return released_[clip]; });
      }
      if (!progress(clip.c_str(), script.progress[i], context)) {
        std::lock_guard<std::mutex> hold(lock_);
        scripts_[clip].progressStopped = true;
        return 0x1000001;
      }
    }
    std::ofstream(csvPath, std::ios::binary) << script.csv;
    const std::string text = csvPath.string();
    if (text.size() + 1 > resultSize) return 0x3000003;
    std::memcpy(result, text.c_str(), text.size() + 1);
    return script.result;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::map<std::u16string, ClipScript> scripts_;
  std::map<std::u16string, bool> held_, released_;
  std::vector<std::u16string> order_;
  std::vector<std::string> lensSeen_;
  fs::path folder_;
};

}  // namespace creator_test
