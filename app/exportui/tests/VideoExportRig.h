/*
 * Turns what a movie export controller does into values a test can read: the fakes count calls and
 * keep arguments, and posted work stays queued until the test asks for it. A test adds clips,
 * selects them and takes the controller from Rig, which wires it to the fakes on first use.
 * DeliverMainWindowMessages then closes the loop by running the queued tasks and handing the
 * queued messages back to the controller. The poster's queues and the manager's output path are
 * guarded by locks; the other records are plain members.
 */
#pragma once
// The movie export controller on real models with scripted neighbours: a
// poster that keeps main-window messages and UI-thread tasks until the
// test delivers them, a manager, usage survey, progress dialog and export
// dialog that record what they are asked, a keep-awake backend that
// records requests, and clips with side-cars in a private folder.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/exportui/VRExportVideoController.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "platform/ui/KeepAwake.h"

namespace exporttest {

inline std::string Utf8(std::u16string_view text) { return HalvistaCommon::ConvertToUtf8(text); }
// Widens char by char without decoding, so the text must be ASCII; Utf8 does a real conversion the
// other way.
inline std::u16string U16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The one target QueuePoster accepts. Controller() gives the controller the same id; a message for
// another window is refused, not queued.
inline constexpr hlx::ui::WindowId kMainWindow = 77;

// Leaves out Post's unnamed third argument, so a test can't check that value.
struct PostedMessage {
  std::uint32_t message = 0;
  std::uintptr_t lParam = 0;
  hlx::ui::Payload payload;
};

// One lock covers both queues, so work may be posted from one thread while another delivers it.
class QueuePoster final : public hlx::ui::MessagePoster {
 public:
  bool Post(hlx::ui::WindowId target, std::uint32_t message, std::uintptr_t, std::uintptr_t lParam,
            hlx::ui::Payload payload) override {
    std::lock_guard hold(lock_);
    if (target != kMainWindow) return false;
    messages_.push_back({message, lParam, std::move(payload)});
    return true;
  }
  using MessagePoster::Post;
  bool PostTask(std::function<void()> task) override {
    std::lock_guard hold(lock_);
    tasks_.push_back(std::move(task));
    return true;
  }
  // The UI thread's turn: the queued tasks, and those they queue.
  void RunTasks() {
    for (;;) {
      std::vector<std::function<void()>> tasks;
      {
        std::lock_guard hold(lock_);
        // The swap lets the tasks run without the lock, which a task that posts again has to take.
        // If task A queues B, the first pass runs A, the second runs B and the third finds nothing
        // and returns. A task that always queued itself again would keep this loop going.
        tasks.swap(tasks_);
      }
      if (tasks.empty()) return;
      for (auto& task : tasks) task();
    }
  }
  std::vector<PostedMessage> TakeMessages() {
    std::lock_guard hold(lock_);
    // Leaves an empty queue behind, so each message is handed out once.
    return std::exchange(messages_, {});
  }
  // As the GUI's poster on the UI thread: posted work goes on while it
  // waits.
  void Wait(const std::function<bool(int milliseconds)>& waitFor) override {
    while (!waitFor(1)) RunTasks();
  }

 private:
  std::mutex lock_;
  std::vector<PostedMessage> messages_;
  std::vector<std::function<void()>> tasks_;
};

// Starts no export: a test plays the manager's part itself through the agent kept here.
class FakeManager final : public VRVideoExportManagerPort {
 public:
  void SetupExportVideo(VideoExportAgent* agent_, const VRExportQueue& items_,
                        const std::vector<std::u16string>& calibration,
                        const std::vector<std::u16string>& stabilisation) override {
    agent = agent_;
    items = items_;
    calibrationList = calibration;
    stabilisationList = stabilisation;
    ++setups;
  }
  void CancelExport() override { ++cancels; }
  void ResetForNextExport() override { ++resets; }
  // Seeds are kept apart from the rates handed back, so GetRatePlain still returns -1.0 after
  // SetRates unless the test sets plain.
  void SetRates(double plain_, double upscaled_) override {
    seededPlain = plain_;
    seededUpscaled = upscaled_;
  }
  double GetRatePlain() override { return plain; }
  double GetRateUpscaled() override { return upscaled; }
  std::u16string CurrentOutputPath() override {
    std::lock_guard hold(lock);
    return outputPath;
  }

  VideoExportAgent* agent = nullptr;
  VRExportQueue items;
  std::vector<std::u16string> calibrationList;
  std::vector<std::u16string> stabilisationList;
  int setups = 0, cancels = 0, resets = 0;
  double seededPlain = 0, seededUpscaled = 0;
  double plain = -1.0, upscaled = -1.0;
  // Guards outputPath alone; a test that changes the path while another thread may ask for it must
  // hold this.
  std::mutex lock;
  std::u16string outputPath;
};

class FakeUsage final : public VRVideoExportUsage {
 public:
  bool IsCountingOff() override { return off; }
  void SetMovieExportList(const VRExportQueue& items) override { lists.push_back(items.size()); }
  void PushExportDuration(std::int32_t seconds) override { durations.push_back(seconds); }
  void CountExport(bool movie) override { counts.push_back(movie); }

  bool off = false;
  std::vector<std::size_t> lists;
  std::vector<std::int32_t> durations;
  std::vector<bool> counts;
};

// What happened to the progress dialogs, kept past each dialog's life.
struct ProgressLog {
  // created counts successful creations only, while owner is set even when Create returns false.
  int created = 0, shown = 0, destroyed = 0;
  std::vector<VRExportProgressInfo> updates;
  VRExportProgressOwner* owner = nullptr;
};

class FakeProgress final : public VRVideoExportProgress {
 public:
  FakeProgress(ProgressLog& log, bool creates) : log_(log), creates_(creates) {}
  bool Create(VRExportProgressOwner* owner) override {
    log_.owner = owner;
    if (creates_) ++log_.created;
    return creates_;
  }
  void ShowCentred() override { ++log_.shown; }
  // Copies the info, because the record passed in is freed when this returns.
  void Update(std::unique_ptr<VRExportProgressInfo> info) override { log_.updates.push_back(*info); }
  void Destroy() override { ++log_.destroyed; }

 private:
  ProgressLog& log_;
  bool creates_;
};

class FakeView final : public VRExportVideoView {
 public:
  void OnCancel() override { ++cancels; }
  int cancels = 0;
};

// The backend is given away to SetKeepAwakeBackend, so the log is shared to stay readable from the
// rig.
class RecordingKeepAwake final : public hlx::ui::KeepAwakeBackend {
 public:
  explicit RecordingKeepAwake(std::shared_ptr<std::vector<std::string>> log) : log_(std::move(log)) {}
  bool Inhibit() override {
    log_->push_back("on");
    return true;
  }
  void Uninhibit() override { log_->push_back("off"); }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
};

using SideCarValues = std::map<std::u16string, std::u16string>;

// A clip as the clip list knows it: 30000/1001 unless told.
inline MediaFileInfo ClipRecord(const std::u16string& name, std::uint32_t width = 7680, std::uint32_t height = 4320,
                                std::uint32_t frames = 100) {
  MediaFileInfo r;
  r.fileName = name;
  r.kind = ClipKindFromName(name);
  r.isSupported = true;
  r.width = width;
  r.height = height;
  r.frameCount = frames;
  // At this rate the default 100 frames last 100 * 1001 / 30000, about 3.34 seconds.
  r.frameRateNumerator = 30000;
  r.frameRateDenominator = 1001;
  r.clipCategory = 1;
  return r;
}

// The controller holds pointers into this object, and its lambdas capture it, so it must stay in
// place; the mutex inside the manager already rules out copying and moving.
class Rig {
 public:
  Rig() {
    // Must be a writable array, since mkdtemp replaces the six X in place. It creates the folder
    // for the owner only, hence the chmod after it.
    char pattern[] = "/tmp/hlx-movie-export-XXXXXX";
    root = mkdtemp(pattern);
    ::chmod(root.c_str(), 0755);
    clips = root + "/clips";
    out = root + "/out";
    std::filesystem::create_directories(clips);
    std::filesystem::create_directories(out);
    app = std::make_unique<AppModel>();
    app->FolderSelectPath = U16(clips);
    app->exportVideoModel->VideoSelecFolder = U16(out);
    capability.mode = 2;
    capability.deviceNumber = 1;
    capability.deviceMemory = 24000000000ull;
    capability.supportBits = 2 | 4;
    keepAwakeLog = std::make_shared<std::vector<std::string>>();
    hlx::ui::SetKeepAwakeBackend(std::make_unique<RecordingKeepAwake>(keepAwakeLog));
  }
  ~Rig() {
    // The controller goes first, while the models, fakes, keep-awake recorder and folder it may
    // use still exist.
    controller.reset();
    hlx::ui::SetKeepAwakeBackend(nullptr);
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(root, ignored);
  }

  // A clip of the movie list, with a side-car unless `sideCar` is empty.
  void AddClip(MediaFileInfo record, std::optional<SideCarValues> sideCar = SideCarValues{}) {
    const std::string path = clips + "/" + Utf8(record.fileName);
    // Only std::nullopt skips the side-car; the default is an empty map, which still writes one
    // without values. A001.MP4 gets A001.MP4.XML.
    if (sideCar) WriteSideCar(path + ".XML", *sideCar);
    app->categorizeListModel->listMP4.push_back(record);
    // Keyed by full path, unlike the list's bare file name, because readMainProperty looks records
    // up by path. This is a separate copy: later edits to the list's record don't reach it.
    fileRecords[U16(path)] = record;
  }
  static void WriteSideCar(const std::string& path, const SideCarValues& values) {
    CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
    // SetValue takes the value first and the key second.
    for (const auto& [key, value] : values) sideCar->SetValue(value, CUStringWin::CreateWithText(key));
    sideCar->WriteFile(U16(path), kSideCarVideoMode);
  }
  void SelectAll() {
    auto& list = *app->categorizeListModel;
    // Clearing first keeps a repeated call from selecting a clip twice. Clips added afterwards
    // need another call.
    list.selection.clear();
    for (std::size_t i = 0; i < list.listMP4.size(); ++i) list.addFileSelectedIndex(static_cast<std::int32_t>(i));
  }

  VRExportVideoController& Controller() {
    // A controller the test has put in place itself is kept, and none of the wiring below applies
    // to it.
    if (!controller) {
      VRExportVideoEnvironment env;
      env.appModel = app.get();
      env.clipList = app->categorizeListModel.get();
      env.exportModel = app->exportVideoModel.get();
      env.menuModel = app->menuModel.get();
      env.collection = app->collectionModel.get();
      env.capability = &capability;
      env.manager = &manager;
      env.usage = &usage;
      env.poster = poster;
      env.showMessage = [this](int n) {
        messages.push_back(n);
        return 0;
      };
      env.showText = [this](int n) {
        texts.push_back(n);
        return 0;
      };
      env.readMainProperty = [this](const std::u16string& path, MediaFileInfo& record) {
        const auto found = fileRecords.find(path);
        if (found != fileRecords.end()) record = found->second;
        else record.isSupported = false;
      };
      env.isStabCompatible = [](const std::u16string&) { return true; };
      env.hasStabParams = [this](const std::u16string& path, std::int32_t mode) {
        stabQuestions.emplace_back(path, mode);
        return false;
      };
      env.pendingSeekFrame = [](std::int64_t& frame) {
        frame = 42;
        return true;
      };
      env.clearOpenQueueExportFlag = [this] { ++openQueueCleared; };
      env.clearStabExportWaiting = [this] { ++stabWaitingCleared; };
      env.handleFileSelect = [this](std::int32_t index, bool keep) { fileSelects.emplace_back(index, keep); };
      // progressCreates is read when each dialog is made, as fits is at each size check, so a test
      // can change either after the controller exists.
      env.makeProgressDialog = [this] { return std::make_unique<FakeProgress>(progress, progressCreates); };
      env.sizeFits = [this](const VRExportQueue&, bool warn) {
        // Shares the list with showMessage, so the order of warnings and messages can be checked.
        // Without warn, a failed check returns false and leaves no entry.
        if (warn && !fits) messages.push_back(-1);  // the estimate's own warning
        return fits;
      };
      // The clock stands still, so a duration measured with it comes out as zero.
      env.now = [] { return std::int64_t{1796120430}; };
      controller = std::make_unique<VRExportVideoController>(nullptr, std::move(env));
      controller->SetMainFrameWindow(kMainWindow);
      controller->SetViewObject(&view);
    }
    return *controller;
  }

  // The main frame's part: each posted message to its handler.
  void DeliverMainWindowMessages() {
    // Tasks run first, so a message they post is delivered in this same call. What the handlers
    // below post waits for the next call.
    poster->RunTasks();
    for (PostedMessage& m : poster->TakeMessages()) {
      delivered.push_back(m.message);
      if (m.message == 40798) Controller().HandleExportError(m.payload.Take<std::int32_t>());
      // The payload decides between two cases: with a stop record the export was cancelled,
      // without one the progress is to be cancelled.
      if (m.message == 40799) {
        if (auto info = m.payload.Take<VRExportStopInfo>()) Controller().HandleExportCanceled(std::move(info));
        else Controller().HandleCancelExportProgress();
      }
      // The -2 sets these entries apart from the indices handleFileSelect records in the same
      // list.
      if (m.message == 40800) fileSelects.emplace_back(-2, m.lParam != 0);
    }
  }

  std::string root, clips, out;
  std::unique_ptr<AppModel> app;
  VRProcessorCapability capability;
  FakeManager manager;
  FakeUsage usage;
  ProgressLog progress;
  bool progressCreates = true;
  bool fits = true;
  FakeView view;
  std::shared_ptr<QueuePoster> poster = std::make_shared<QueuePoster>();
  std::shared_ptr<std::vector<std::string>> keepAwakeLog;
  std::map<std::u16string, MediaFileInfo> fileRecords;
  std::vector<int> messages, texts;
  std::vector<std::pair<std::u16string, std::int32_t>> stabQuestions;
  std::vector<std::pair<std::int32_t, bool>> fileSelects;
  // Every message taken, in order, including those no branch above handles.
  std::vector<std::uint32_t> delivered;
  int openQueueCleared = 0, stabWaitingCleared = 0;
  // Declared last, so it would also be destroyed before the members it points to.
  std::unique_ptr<VRExportVideoController> controller;
};

}  // namespace exporttest
