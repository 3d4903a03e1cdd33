/*
 * Sets up a real still export controller over a private temporary folder, with scripted doubles
 * for its thread, usage counter, view, dialogs, message poster and clock. A test adds stills,
 * selects some, adjusts the public members and then calls Controller(), which wires everything up
 * on its first call. From there reports enter through the sink that the thread double keeps, and
 * posted work waits in the poster until DeliverMainWindowMessages() runs it. Members read through
 * a captured `this`, such as freeGigabytes and fileRecords, may change at any time, while port and
 * busyWaitMilliseconds count just as they are at that first call.
 */
#pragma once
// The still export controller on real models with scripted neighbours:
// the movie rig's poster, progress dialog and keep-awake recorder, a still
// export thread that records what it is given (or the real one through a
// port), stills of the still list with side-cars in a private folder and
// free space as the test says.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/exportui/VRExportImageController.h"
#include "app/exportui/tests/VideoExportRig.h"
#include "app/shell/models/VRExportImageModel.h"

namespace stilltest {

using exporttest::SideCarValues;
using exporttest::U16;
using exporttest::Utf8;

// A thread that keeps what it is given; the test sends its reports.
class FakeThread final : public VRStillExportPort {
 public:
  bool IsBusy() override { return busy; }
  bool Start(const std::vector<VRImageExportItem>& items_, const VRImageProcessorValues& processor_,
             VRStillExportSink* sink_) override {
    // Copies, so a test can look at them after the caller's own list is gone.
    items = items_;
    processor = processor_;
    sink = sink_;
    ++starts;
    // The scripted answer, not the counter `starts`: a refused start is still counted and still
    // leaves its arguments and sink here.
    return starts_;
  }
  void Cancel() override { ++cancels; }
  void Detach() override {
    // From here on Report() drops what it is given, as it does before the first Start().
    sink = nullptr;
    ++detaches;
  }
  // Calls the sink directly on the caller's thread. A report without a code carries 50 percent,
  // one with a code carries -1: Report(8) gives 50, Report(8, 3) gives -1.
  void Report(std::uint8_t kind, std::int32_t code = 0, std::u16string text = u"A.JPG") {
    VRStillExportReport r;
    r.text = std::move(text);
    r.kind = kind;
    r.code = code;
    r.percent = code != 0 ? -1 : 50;
    if (sink != nullptr) sink->OnStillReport(r);
  }

  std::vector<VRImageExportItem> items;
  VRImageProcessorValues processor;
  VRStillExportSink* sink = nullptr;
  bool busy = false;
  bool starts_ = true;
  int starts = 0, cancels = 0, detaches = 0;
};

class FakeStillUsage final : public VRStillExportUsage {
 public:
  bool IsCountingOff() override { return off; }
  // Keeps just the length of each list, one entry per call.
  void SetStillExportList(const std::vector<VRImageExportItem>& items) override { lists.push_back(items.size()); }
  // One entry per exported file, true for a movie and false for a still.
  void CountExport(bool movie) override { counts.push_back(movie); }
  bool off = false;
  std::vector<std::size_t> lists;
  std::vector<bool> counts;
};

class FakeImageView final : public VRExportImageView {
 public:
  void OnCancel() override { ++cancels; }
  int cancels = 0;
};

// A still of the still list: 8192 x 4096 unless told, camera lens kind 1.
inline MediaFileInfo StillRecord(const std::u16string& name, std::uint32_t width = 8192, std::uint32_t height = 4096,
                                 std::int32_t category = 1) {
  MediaFileInfo r;
  r.fileName = name;
  r.kind = kClipKindJPEGStill;
  r.isSupported = true;
  r.width = width;
  r.height = height;
  r.clipCategory = category;
  return r;
}

class Rig {
 public:
  Rig() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-still-export-XXXXXX").string();
    // mkdtemp writes the final name over the six X, so it needs a writable buffer. It creates the
    // folder with mode 0700, which the chmod below opens to other users.
    root = mkdtemp(pattern.data());
    ::chmod(root.c_str(), 0755);
    stills = root + "/stills";
    out = root + "/out";
    std::filesystem::create_directories(stills);
    std::filesystem::create_directories(out);
    app = std::make_unique<AppModel>();
    app->CurrentMode = kVRImageMode;
    // AddStill puts side-cars and keys fileRecords below this same folder, so a test that moves
    // one must move the other.
    app->FolderSelectPath = U16(stills);
    VRExportImageModel& m = Model();
    m.ImgSelectFolderPath = U16(out);
    m.ImgResolutionValue = 1;  // 8192 x 4096 whatever the still's size
    m.ImgSelectFileNameImage = u"typed";
    // Shared with the recorder, whose ownership passes to the backend slot, so the test can go on
    // reading the log.
    keepAwakeLog = std::make_shared<std::vector<std::string>>();
    hlx::ui::SetKeepAwakeBackend(std::make_unique<exporttest::RecordingKeepAwake>(keepAwakeLog));
  }
  ~Rig() {
    // The controller goes first, because its environment points into this rig and the keep-awake
    // recorder should still be there while it ends.
    controller.reset();
    hlx::ui::SetKeepAwakeBackend(nullptr);
    // The overload with an error code does not throw, which would end the program from inside a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  VRExportImageModel& Model() { return *app->exportImageModel; }
  CategorizeListModel& List() { return *app->categorizeListModel; }

  // A still of the list, with a side-car unless `sideCar` is empty.
  void AddStill(MediaFileInfo record, std::optional<SideCarValues> sideCar = SideCarValues{}) {
    const std::string path = stills + "/" + Utf8(record.fileName);
    // Empty means std::nullopt. The default argument holds a SideCarValues without entries and
    // still writes a side-car.
    if (sideCar) WriteSideCar(path + ".XML", *sideCar);
    // The list and fileRecords get separate copies, so a test can let the file's properties differ
    // from what the list says.
    List().listJPEG.push_back(record);
    fileRecords[U16(path)] = record;
  }
  static void WriteSideCar(const std::string& path, const SideCarValues& values) {
    CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
    // SetValue takes the value first and the key second.
    for (const auto& [key, value] : values) sideCar->SetValue(value, CUStringWin::CreateWithText(key));
    sideCar->WriteFile(U16(path), kSideCarImageMode);
  }
  void Select(std::vector<std::int32_t> indices) {
    List().selection.clear();
    List().selectedNames.clear();
    for (const std::int32_t i : indices) {
      List().addFileSelectedIndex(i);
    }
    // Cleared again so that the names come from listJPEG alone. With three stills, Select({0, 9})
    // hands both indices to the list but names just the first still.
    List().selectedNames.clear();
    for (const std::int32_t i : indices)
      if (i >= 0 && static_cast<std::size_t>(i) < List().listJPEG.size())
        List().selectedNames.push_back(List().listJPEG[static_cast<std::size_t>(i)].fileName);
  }
  void SelectAll() {
    std::vector<std::int32_t> all;
    for (std::size_t i = 0; i < List().listJPEG.size(); ++i) all.push_back(static_cast<std::int32_t>(i));
    Select(all);
  }

  VRExportImageController& Controller() {
    if (!controller) {
      VRExportImageEnvironment env;
      env.appModel = app.get();
      env.clipList = app->categorizeListModel.get();
      env.exportModel = app->exportImageModel.get();
      env.menuModel = app->menuModel.get();
      env.capability = &capability;
      env.thread = port != nullptr ? port : &thread;
      env.usage = &usage;
      env.poster = poster;
      // Messages and texts share one list in the order shown, told apart by prefix: message 21
      // becomes "m21", text 9749 becomes "t9749".
      env.showMessage = [this](int n) {
        shown.push_back("m" + std::to_string(n));
        return 0;
      };
      env.showText = [this](int n) {
        shown.push_back("t" + std::to_string(n));
        return 0;
      };
      env.showDiskSpace = [this](const std::u16string& folder, double free, double needed) {
        shown.push_back("disk");
        diskSpace = {Utf8(folder), free, needed};
        return 0;
      };
      env.readMainProperty = [this](const std::u16string& path, MediaFileInfo& record) {
        const auto found = fileRecords.find(path);
        // A path without a record reads as an unsupported file.
        if (found != fileRecords.end()) record = found->second;
        else record.isSupported = false;
      };
      env.freeSpace = [this](std::u16string_view) { return freeGigabytes; };
      env.makeProgressDialog = [this] {
        return std::make_unique<exporttest::FakeProgress>(progress, progressCreates);
      };
      // A fixed time, so that whatever is derived from the clock is the same in each run.
      env.now = [] { return std::int64_t{1796120430}; };
      env.busyWaitMilliseconds = busyWaitMilliseconds;
      controller = std::make_unique<VRExportImageController>(nullptr, std::move(env));
      controller->SetMainFrameWindow(exporttest::kMainWindow);
      controller->SetViewObject(&view);
    }
    return *controller;
  }

  // The main frame's part: 40799 in image mode to the controller.
  void DeliverMainWindowMessages() {
    // Tasks posted earlier run before the messages, and the second RunTasks() below picks up tasks
    // that handling a message has posted.
    poster->RunTasks();
    for (exporttest::PostedMessage& m : poster->TakeMessages()) {
      delivered.push_back(m.message);
      if (m.message == 40799) Controller().HandleCancelExportProgress();
    }
    poster->RunTasks();
  }

  struct DiskSpace {
    std::string folder;
    double free = 0, needed = 0;
  };

  std::string root, stills, out;
  std::unique_ptr<AppModel> app;
  VRProcessorCapability capability;
  FakeThread thread;
  VRStillExportPort* port = nullptr;  // the real thread when set
  FakeStillUsage usage;
  exporttest::ProgressLog progress;
  bool progressCreates = true;
  double freeGigabytes = 1000.0;
  FakeImageView view;
  std::shared_ptr<exporttest::QueuePoster> poster = std::make_shared<exporttest::QueuePoster>();
  std::shared_ptr<std::vector<std::string>> keepAwakeLog;
  std::map<std::u16string, MediaFileInfo> fileRecords;
  std::vector<std::string> shown;
  DiskSpace diskSpace;
  std::vector<std::uint32_t> delivered;
  std::int64_t busyWaitMilliseconds = 50;
  // Declared last and so destroyed first, before the members its environment points to.
  std::unique_ptr<VRExportImageController> controller;
};

}  // namespace stilltest
