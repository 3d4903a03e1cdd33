/*
 * Builds a complete frame for one test and turns what it asks of its surroundings into a list of
 * short strings. The recording classes and the callbacks in frameServices all write to one
 * FrameLog, so calls to different neighbours can be compared in order. A test sets the answers and
 * inputs as plain fields, acts on the frame, calls Deliver when messages have to arrive, and then
 * reads the log. The callbacks read those fields when they are called, so a test can change them
 * between two steps.
 */
#pragma once
// A main frame over the real models and application controller, with
// recording neighbours: the clip list, the stabilisation queue, the
// clip-open queue and the export manager, the folder picker and the
// message dialog. Offscreen, with the real poster delivering messages.
#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/common/VRUIText.h"
#include "app/shell/models/ViewModel.h"
#include "platform/text/Text.h"
#include "platform/ui/Dpi.h"
#include "platform/ui/Poster.h"

namespace mainframe_test {

inline std::string U8(const std::u16string& text) { return hlx::text::Utf16ToUtf8(text); }
inline std::u16string U16(const std::string& text) { return hlx::text::Utf8ToUtf16(text); }

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable string; the
    // result points into it and is copied to path_ before the string goes.
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-mainframe-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code error;
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::filesystem::remove_all(path_, error);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Outlives everything that writes to it, since the recorders hold it by reference.
struct FrameLog {
  std::vector<std::string> events;
  std::vector<std::u16string> folders;
  // Answers of handleFolderSelected, in order; 1 once they run out.
  std::deque<int> folderResults;
  std::vector<int> messages;
  // The answer given to every question until a test changes it. The closing tests use 0 to accept
  // and 1 to decline.
  int messageAnswer = 0;
};

class RecordingClipList final : public VRClipListControl {
 public:
  explicit RecordingClipList(FrameLog& log) : log_(log) {}
  // Logs the folder before choosing the answer, so a refused folder is recorded too. With
  // folderResults {0}, the first call returns 0 and later ones 1.
  int handleFolderSelected(std::u16string folder) override {
    log_.folders.push_back(folder);
    log_.events.push_back("folder(" + U8(folder) + ")");
    if (log_.folderResults.empty()) return 1;
    const int result = log_.folderResults.front();
    log_.folderResults.pop_front();
    return result;
  }
  void LoadSelectedClipSettings(std::int32_t index, bool store) override {
    log_.events.push_back((store ? "store(" : "load(") + std::to_string(index) + ")");
  }

 private:
  FrameLog& log_;
};

class RecordingStabQueue final : public VRStabParamQueue {
 public:
  explicit RecordingStabQueue(FrameLog& log) : log_(log) {}
  bool AddFiletoList(const std::u16string&, std::int32_t, bool, std::int32_t) override { return false; }
  std::int32_t GetStabParamStatus(const std::u16string&) override { return 0; }
  // Only records the request: `current` stays as the test set it, so the job still counts as the
  // current one afterwards.
  bool CancelRequest(const std::u16string& path) override {
    log_.events.push_back("stab.cancel(" + U8(path) + ")");
    return true;
  }
  bool CancelRequestToSwitchMode(const std::u16string&, std::int32_t, std::int32_t) override { return false; }
  void LowerQueuedPriorities() override {}
  void SetProcessorChoice(const VRStabProcessorChoice&) override {}
  std::u16string GetCurrentFile() override { return current; }
  // Gives back the current file only for an ending state: 3 returns `current`, while 2 returns an
  // empty string.
  std::u16string HandleStabParamNotification(std::uint64_t request, std::int32_t state,
                                             std::int32_t progress) override {
    log_.events.push_back("stab.note(" + std::to_string(request) + "," + std::to_string(state) + "," +
                          std::to_string(progress) + ")");
    // A job ends done (3), cancelled (4) or failed (5).
    return state >= 3 && state <= 5 ? current : std::u16string();
  }
  // Normally reports the stop at once. With neverStops it sleeps through the whole slice, so that
  // real time passes and the caller's own limit is what ends the waiting.
  bool WaitForCancelEvent(std::int64_t milliseconds) override {
    ++waits;
    if (neverStops) {
      // A worker that hangs: every wait runs out.
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
      return false;
    }
    return true;
  }

  std::u16string current;
  bool neverStops = false;
  int waits = 0;

 private:
  FrameLog& log_;
};

// The movie export controller's side of the frame's messages.
class RecordingExportVideo final : public VRExportVideoControl {
 public:
  explicit RecordingExportVideo(FrameLog& log) : log_(log) {}
  // A message may come without its payload; that is logged as "none", and as -1 for a missing stop
  // reason below.
  void HandleExportError(std::unique_ptr<std::int32_t> code) override {
    log_.events.push_back("export.error(" + (code ? std::to_string(*code) : std::string("none")) + ")");
  }
  void HandleExportCanceled(std::unique_ptr<VRExportStopInfo> info) override {
    log_.events.push_back("export.stopped(" + std::to_string(info ? info->reason : -1) + ")");
  }
  void HandleCancelExportProgress() override { log_.events.push_back("export.ended"); }
  // The window's number is left out of the log, so expectations need not know it; zero means that
  // the window is withdrawn.
  void SetMainFrameWindow(std::uint64_t window) override {
    log_.events.push_back(window != 0 ? "export.window" : "export.window(none)");
  }

 private:
  FrameLog& log_;
};

// Runs the posted messages and tasks that are due.
inline void Deliver() {
  // A fixed number of passes lets work queued by one handler run in the next pass, without waiting
  // for timers that are not yet due.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

class FrameWorld {
 public:
  // Pass false for `create` to change desktops or frameServices first, then call Create.
  explicit FrameWorld(double scale = 1.0, bool create = true) : dpi_(scale) {
    GetResourceDllHandle().SetLibraryPath(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
    ::setenv("HALVISTA_CONFIG_HOME", (config_.path() / "config").c_str(), 1);
    poster = std::make_shared<hlx::ui::Poster>();
    // Installed before the services, models and controller are built, so that a poster is there
    // for whatever they post.
    hlx::ui::SetMessagePoster(poster);
    services = std::make_unique<VRServiceManager>();
    model = std::make_unique<AppModel>();
    VRAppControlNeighbours neighbours;
    neighbours.makeClipList = [this](VRAppControl&) { return std::make_shared<RecordingClipList>(log); };
    neighbours.makeProcessorCapability = [this] {
      auto probe = std::make_unique<VRProcessorCapability>();
      probe->deviceMemory = gpuMemory;
      return probe;
    };
    neighbours.makeExportVideo = [this](VRAppControl&) -> std::unique_ptr<VRExportVideoControl> {
      return std::make_unique<RecordingExportVideo>(log);
    };
    // The controller gets bare pointers to the model and the services, so both must exist before
    // it and outlive it.
    control = std::make_unique<VRAppControl>(model.get(), services.get(), neighbours);
    control->showMessage = [this](int number) {
      log.messages.push_back(number);
      return log.messageAnswer;
    };
    frameServices.stabQueue = [this]() -> VRStabParamQueue* { return &stab; };
    // The frame's questions share the list and the answer with the controller's, so a test does
    // not see which of the two asked.
    frameServices.showMessage = [this](int number) {
      log.messages.push_back(number);
      return log.messageAnswer;
    };
    frameServices.desktops = [this] { return desktops; };
    frameServices.openNextClip = [this] { log.events.push_back("open.next"); };
    frameServices.currentOpenIsForExport = [this] { return openForExport; };
    frameServices.cancelOpenRequest = [this](const std::u16string& path) {
      log.events.push_back("open.cancel(" + U8(path) + ")");
      return false;
    };
    frameServices.movieLoadEvent = [this](std::int32_t event, const std::u16string& path) {
      log.events.push_back("export.load(" + std::to_string(event) + "," + U8(path) + ")");
    };
    frameServices.applyMovieCalibration = [this](const std::u16string& path) {
      log.events.push_back("export.calibration(" + U8(path) + ")");
    };
    frameServices.continueExport = [this] { log.events.push_back("export.continue"); };
    frameServices.stillExportCancelled = [this] { log.events.push_back("still.cancelled"); };
    frameServices.closeMovie = [this] { log.events.push_back("player.close"); };
    frameServices.releaseInstanceLock = [this] { log.events.push_back("lock.release"); };
    // Takes one scripted pick per call. An empty string counts as a cancelled dialog: picks {"",
    // "/a"} give false, then true with "/a". With no picks left the answer is false.
    frameServices.pickFolder = [this](const QString&, const QString& initial, QString& chosen) {
      log.events.push_back("picker(" + initial.toStdString() + ")");
      if (picks.empty()) return false;
      chosen = picks.front();
      picks.pop_front();
      return !chosen.isEmpty();
    };
    frameServices.selectClip = [this](std::int32_t index, bool reload) {
      log.events.push_back("select(" + std::to_string(index) + (reload ? ",reload)" : ")"));
    };
    frameServices.clearClipLists = [this] { log.events.push_back("lists.clear"); };
    frameServices.stabStopWaitMilliseconds = 300;
    if (create) Create();
  }
  // Takes things down from user to used: the frame, the controller, then the model and services.
  // The poster stays until Deliver has run what the teardown left queued.
  ~FrameWorld() {
    frame.reset();
    control.reset();
    model.reset();
    services.reset();
    Deliver();
    hlx::ui::SetMessagePoster(nullptr);
    ::unsetenv("HALVISTA_CONFIG_HOME");
  }

  void Create() {
    frame = std::make_unique<VRMainFrame>(frameServices);
    // ASSERT_TRUE returns from the function, which a constructor does not allow; hence a separate
    // void method. On failure the models are not attached.
    ASSERT_TRUE(frame->CreateClient(control.get()));
    frame->AttachModels(control.get());
    // The export controller learnt the frame's window; tests start afresh.
    EXPECT_EQ(log.events, std::vector<std::string>{"export.window"});
    log.events.clear();
  }

  // Clips "a.MP4", "b.MP4" (in "sub"), "c.MP4" in the movie list of the
  // working folder, the one at `current` selected with the others.
  void ShowClips(std::int32_t current, std::vector<std::int32_t> selected) {
    CategorizeListModel& list = *model->categorizeListModel;
    model->FolderSelectPath = u"/work/clips";
    list.listMP4.clear();
    for (auto [name, sub] : {std::pair{u"a.MP4", u""}, {u"b.MP4", u"sub"}, {u"c.MP4", u""}}) {
      MediaFileInfo info;
      info.fileName = name;
      info.subFolder = sub;
      list.listMP4.push_back(info);
    }
    list.fileSelectedIndex = current;
    list.selection = std::move(selected);
    list.ExportEnabled = current >= 0;
  }

  // Only the parent folder is made here, so this one exists only once something has been written
  // to it.
  std::filesystem::path ConfigFolder() const { return config_.path() / "config"; }

  // Declared before `stab`, which binds to it on construction.
  FrameLog log;
  RecordingStabQueue stab{log};
  std::uint64_t gpuMemory = 0;
  bool openForExport = false;
  std::deque<QString> picks;
  std::vector<QRect> desktops{QRect(0, 0, 1920, 1080)};
  VRMainFrameServices frameServices;
  std::shared_ptr<hlx::ui::Poster> poster;
  std::unique_ptr<VRServiceManager> services;
  std::unique_ptr<AppModel> model;
  std::unique_ptr<VRAppControl> control;
  std::unique_ptr<VRMainFrame> frame;

 private:
  // Set up in the initialiser list, so the scale is in force before the constructor body builds
  // anything.
  hlx::ui::ScopedDpi dpi_;
  TempFolder config_;
};

}  // namespace mainframe_test
