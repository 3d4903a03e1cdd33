#pragma once
// What the playback-graph tests share: the filter library registered into
// a private settings home by the registration program, the metadata core
// and the raw SDK of the build, recording posters for both poster
// interfaces, a recording status callback and load requests.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VRMainWindowPoster.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/playback/VRDSLoadRequest.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/com/Runtime.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"
#include "platform/ui/MessagePoster.h"
#include "tests/support/movies/MakerClips.h"

namespace graphtest {

using namespace std::chrono_literals;

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

// A folder of the user's private temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string base;
    if (!hlx::fs::GetUserTemporaryFolder(base)) return;
    std::string pattern = base + "/graph-XXXXXX";
    if (mkdtemp(pattern.data())) root_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Root() const { return root_; }
  std::string File(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

// The settings home of the test program: the filter library is registered
// there once, through the registration program as the installer does, and
// the object layer loads servers from the build's binaries folder.
inline bool RegisterFilterLibrary(std::string& error) {
  static TempFolder* home = new TempFolder;  // lives as long as the program
  static std::string failure;
  static const bool done = [] {
    if (home->Root().empty()) {
      failure = "no private temporary folder";
      return false;
    }
    setenv("HALVISTA_CONFIG_HOME", (home->Root() + "/user").c_str(), 1);
    setenv("HALVISTA_SYSTEM_CONFIG", (home->Root() + "/system").c_str(), 1);
    bool ok = false;
    const std::string out = hlx::testmovies::RunCommand(Quote(HLX_BIN_DIR "/RegisterComServer") + " " +
                                                            Quote(HLX_BIN_DIR "/libTVRFlts.so") + " 2>&1",
                                                        &ok);
    if (!ok) failure = "RegisterComServer: " + out;
    hlx::com::SetServerFolder(HLX_BIN_DIR);
    return ok;
  }();
  error = failure;
  return done;
}

// The metadata core the information manager reads the maker's box through.
inline bool LoadOutsideLibraries() {
  static const bool loaded = [] {
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    return PNXMXKManagerDLL::InitializeMXK(
        std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  }();
  return loaded;
}

// The raw SDK stand-in's table, loaded once for the program.
inline const KrxSdkFunc* RawSdk() {
  static KrxSdkFunc* table = [] {
    auto* t = new KrxSdkFunc();
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    if (!KrxSdkFunc::LoadSdk(*t) || t->KrxInitializeSDK == nullptr) {
      delete t;
      return static_cast<KrxSdkFunc*>(nullptr);
    }
    t->KrxInitializeSDK();
    return t;
  }();
  return table;
}

// Everything posted to windows through the process poster.
class RecordingPoster final : public hlx::ui::MessagePoster {
 public:
  struct Posted {
    hlx::ui::WindowId target;
    std::uint32_t message;
    std::uintptr_t wParam, lParam;
    bool hasPayload;
  };
  bool Post(hlx::ui::WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
            hlx::ui::Payload payload) override {
    std::lock_guard hold(lock_);
    posted_.push_back({target, message, wParam, lParam, !payload.Empty()});
    payloads_.push_back(std::move(payload));
    return target != hlx::ui::kNoWindow;
  }
  bool PostTask(std::function<void()>) override { return false; }
  std::vector<Posted> All() {
    std::lock_guard hold(lock_);
    return posted_;
  }
  std::size_t Count(std::uint32_t message) {
    std::lock_guard hold(lock_);
    std::size_t n = 0;
    for (const Posted& p : posted_) n += p.message == message;
    return n;
  }
  // The payload of the i-th message `message`, as a T (null when another).
  template <class T>
  const T* PayloadOf(std::uint32_t message, std::size_t i) {
    std::lock_guard hold(lock_);
    for (std::size_t k = 0; k < posted_.size(); ++k)
      if (posted_[k].message == message && i-- == 0) return payloads_[k].Get<T>();
    return nullptr;
  }

 private:
  std::mutex lock_;
  std::vector<Posted> posted_;
  std::vector<hlx::ui::Payload> payloads_;
};

// Everything posted to the main window.
class RecordingMainPoster final : public VRMainWindowPoster {
 public:
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord>) override {
    std::lock_guard hold(lock_);
    messages_.push_back(message);
  }
  std::vector<std::uint32_t> Messages() {
    std::lock_guard hold(lock_);
    return messages_;
  }

 private:
  std::mutex lock_;
  std::vector<std::uint32_t> messages_;
};

// The request's status callback.
struct StatusLog {
  std::mutex lock;
  std::vector<std::int32_t> codes;
  static void Record(std::int32_t code, void* user) {
    auto* log = static_cast<StatusLog*>(user);
    std::lock_guard hold(log->lock);
    log->codes.push_back(code);
  }
  std::vector<std::int32_t> Codes() {
    std::lock_guard hold(lock);
    return codes;
  }
};

inline VRDSLoadRequest Request(const std::string& path, std::uint32_t frames, StatusLog* log = nullptr) {
  VRDSLoadRequest request;
  request.clipPath = hlx::text::Utf8ToUtf16(path);
  request.clipRecord.frameCount = frames;
  if (const KrxSdkFunc* sdk = RawSdk()) request.sdk = *sdk;
  if (log) {
    request.statusCallback = &StatusLog::Record;
    request.statusUser = log;
  }
  return request;
}

template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace graphtest
