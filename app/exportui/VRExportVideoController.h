#pragma once
// The movie export controller: checks the choices of the movie export
// dialog and the selected clips, fills one export record per clip, opens
// the progress dialog, keeps the computer awake and hands the clips to the
// export manager; then turns the manager's reports into messages and ends
// the export in one of four ways (finished, failed, stopped by the
// manager, cancelled).
//
// Threads. Everything runs on the UI thread except VRVideoExportCallBack,
// which the manager calls on its own threads. The callback never touches a
// window or a model: progress, the end of the export and its figures go to
// the UI thread as immutable records (a task posted to the controller,
// which forwards them to its progress dialog while one exists), errors and
// stops to the main window as messages 40798 and 40799. Whether a progress
// dialog exists is an atomic flag; the export list is guarded by the
// controller's lock, which the callback holds while it drops the item in
// work and measures what is left.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/VRExportManagerServices.h"
#include "app/exportui/VRExportControllerShared.h"
#include "app/exportui/VR_ProgressDiaglog.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "app/export/VRExportQueueItem.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "platform/ui/KeepAwake.h"
#include "platform/ui/MessagePoster.h"

class AppModel;
class CategorizeListModel;
class CollectionModel;
class MenuModel;
class VRExportVideoController;
class VRExportVideoModel;
struct VRProcessorCapability;

// The movie export dialog as the controller sees it.
class VRExportVideoView : public VRExportViewLink<VRExportVideoController> {};

// The progress dialog of one export, as the controller drives it.
class VRVideoExportProgress {
 public:
  virtual ~VRVideoExportProgress() = default;
  // Creates the window (owner: the controller); false when it cannot.
  virtual bool Create(VRExportProgressOwner* owner) = 0;
  // Shown, centred over the main window.
  virtual void ShowCentred() = 0;
  // One progress record (message 40801).
  virtual void Update(std::unique_ptr<VRExportProgressInfo> info) = 0;
  // Hidden and its window destroyed; the object is deleted right after.
  virtual void Destroy() = 0;
};

// What the controller asks of the export manager.
class VRVideoExportManagerPort {
 public:
  virtual ~VRVideoExportManagerPort() = default;
  virtual void SetupExportVideo(VideoExportAgent* agent, const VRExportQueue& items,
                                const std::vector<std::u16string>& calibrationList,
                                const std::vector<std::u16string>& stabilisationList) = 0;
  virtual void CancelExport() = 0;
  // After a finished export: the exporter finished and released, the lists
  // and counters emptied, both figures -1.0.
  virtual void ResetForNextExport() = 0;
  // Milliseconds per pixel without and with upscaling; -1.0 when unknown.
  virtual void SetRates(double plain, double upscaled) = 0;
  virtual double GetRatePlain() = 0;
  virtual double GetRateUpscaled() = 0;
  // The output path of the file in work; empty without an exporter.
  virtual std::u16string CurrentOutputPath() = 0;
};

// What the controller tells the usage statistics. UI thread only.
class VRVideoExportUsage {
 public:
  virtual ~VRVideoExportUsage() = default;
  virtual bool IsCountingOff() = 0;
  // The items of the export that starts (with their parameters as far as
  // they were filled).
  virtual void SetMovieExportList(const VRExportQueue& items) = 0;
  // Seconds of one clip's exported range.
  virtual void PushExportDuration(std::int32_t seconds) = 0;
  virtual void CountExport(bool movie) = 0;
};

// The neighbours of the controller. The models and the capability are
// required; an empty function does nothing (a check function then passes).
struct VRExportVideoEnvironment : VRExportEnvironmentCommon {
  VRExportVideoModel* exportModel = nullptr;
  CollectionModel* collection = nullptr;
  VRVideoExportManagerPort* manager = nullptr;
  VRVideoExportUsage* usage = nullptr;  // null: nothing counted
  // The poster the manager continues the export through (message 40802);
  // the process-wide main-window poster when null.
  std::shared_ptr<VRMainWindowPoster> mainFramePoster;

  std::function<bool(const std::u16string& path)> isStabCompatible;
  std::function<bool(const std::u16string& path, std::int32_t mode)> hasStabParams;
  // The player's pending seek frame; false when there is no player.
  std::function<bool(std::int64_t& frame)> pendingSeekFrame;
  std::function<void()> clearOpenQueueExportFlag;
  std::function<void()> clearStabExportWaiting;
  // The clip list controller's handleFileSelect.
  std::function<void(std::int32_t index, bool keep)> handleFileSelect;
  std::function<std::unique_ptr<VRVideoExportProgress>()> makeProgressDialog;
  // The still export controller, for the progress dialog in image mode.
  std::function<VRExportProgressHandler*()> imageExportHandler;

  // HalvistaCommon::CalculateExportSizeTotal when empty.
  std::function<bool(const VRExportQueue& items, bool showWarning)> sizeFits;
};

// The output size of an export: GetOutputResolutionSize with the pixel
// count table of the working style (2D clips are picked from the table
// that knows the smaller picture sizes).
bool GetProcessLevelBySize(int resolution, bool sideBySide, int imageType, std::uint32_t width,
                           std::uint32_t height, HLXOutputSize& output, bool twoD);

// The name of a format code in the shared table; "FileFormat_None" for a
// code it does not list.
std::u16string VRFormatNameOf(std::int32_t code);

class VRExportVideoController final : public VideoExportAgent,
                                      public BaseControl,
                                      public VRExportVideoControl,
                                      public VRExportProgressHandler,
                                      public VRExportProgressOwner {
 public:
  // Collection results.
  static constexpr std::int32_t kCollectOk = 0;
  static constexpr std::int32_t kCollectNoSize = 1;
  static constexpr std::int32_t kCollectNoSideCar = 6;
  static constexpr std::int32_t kCollectUnsupported = 7;

  VRExportVideoController(VRAppControl* owner, VRExportVideoEnvironment environment);
  ~VRExportVideoController() override;
  VRExportVideoController(const VRExportVideoController&) = delete;
  VRExportVideoController& operator=(const VRExportVideoController&) = delete;

  // The export button of the movie export dialog; true when the export
  // has started.
  bool HanderExportVideo() override;

  // The manager's reports (its threads). True (1) when an error was
  // reported: the manager then stops.
  std::int32_t VRVideoExportCallBack(CUSharedPtr<VRExportParam> parameters, const std::u16string& path,
                                     std::uint32_t percent, std::int64_t remaining, std::int32_t stage,
                                     std::int32_t kind, double code) override;
  VRExportUsageSurvey* GetUsageSurveyController() override { return &survey_; }
  VRMainWindowPoster* GetMainFrameWindow() override;

  // The ends of an export (UI thread).
  void HandleExportFinished() override;
  void HandleExportError(std::unique_ptr<std::int32_t> code) override;
  void HandleExportCanceled(std::unique_ptr<VRExportStopInfo> info) override;
  void HandleCancelExportProgress() override;
  void HandleCancelExportNotify() override;
  void ReportExportWriteError();
  void SetMainFrameWindow(std::uint64_t window) override { mainWindow_.store(window); }

  // For the movie export dialog.
  void GetFileNameSelect();
  bool CanDLUpscaleSelection();
  void SetViewObject(VRExportVideoView* view);

  // Settings and checks (UI thread).
  std::int32_t CollectAndValidateExportSetting(VRExportQueue& items);
  std::int32_t GetCurrentFileTypeExport(MediaFileInfo record, bool& sideBySideTheater, bool& twoDTheater);
  bool CheckFileNameInvalid(const std::vector<std::int32_t>& selection);
  bool CheckSideCarExist();
  bool CheckFolderPathBeforeExport(const std::u16string& folder, const VRExportQueue& items);
  void CollectCalibAndStabList(std::vector<std::u16string>& calibrationList,
                               std::vector<std::u16string>& stabilisationList);

  // The progress dialog's owner.
  std::int32_t CurrentMode() override;
  VRExportProgressHandler* VideoExportController() override { return this; }
  VRExportProgressHandler* ImageExportController() override;

  // The neighbours; the program's start-up completes them before the first
  // export.
  VRExportVideoEnvironment& Environment() { return env_; }
  // State, for the dialogs and tests.
  bool HasProgressDialog() const { return progressExists_.load(); }
  VRExportQueue ExportList() const;
  bool KeepAwakeHeld() const { return keepAwake_.Held(); }
  // The text DPX folder of the last DPX clip the path check saw.
  const std::u16string& ExportVideoDPXFolder() const { return dpxFolder_; }

 private:
  // The manager's view of the usage statistics: counts go to the UI
  // thread, the clip sizes come from the export's own list.
  class ManagerSurvey final : public VRExportUsageSurvey {
   public:
    explicit ManagerSurvey(VRExportVideoController& owner) : owner_(owner) {}
    void CountExport(bool movie) override;
    bool FindClip(const std::u16string& path, VRExportClipEntry& entry) override;

   private:
    VRExportVideoController& owner_;
  };

  // One immutable progress report for the UI thread.
  struct ProgressRecord {
    std::u16string name;
    std::int32_t percent = 0;
    std::uint64_t remaining = 0;
    std::uint32_t stage = 0;
    bool upscale = false;
  };

  // The clip's side-car, read (once per export start while one runs).
  HalvistaCommon::SideCar SideCarOf(const std::u16string& path);
  std::u16string FolderPath() const;
  std::u16string ClipFullPath(const MediaFileInfo& record) const;
  std::vector<std::int32_t> Selection() const;
  MediaFileInfo MovieAt(std::int32_t index) const;
  bool Is2D() const;
  bool FolderOk(std::u16string_view path, std::uint32_t checks) const;
  bool Fits(const VRExportQueue& items, bool showWarning) const;
  void ShowMessage(int number) const;
  void ShowText(int id) const;
  void KeepAwakeOn() { keepAwake_.Take(); }
  void KeepAwakeOff() { keepAwake_.Give(); }
  void CloseDialogs();
  void RememberChoices();
  std::int32_t LastSelectedIndex() const;
  std::shared_ptr<hlx::ui::MessagePoster> Poster() const;
  bool PostToMainWindow(std::uint32_t message, std::uintptr_t lParam, hlx::ui::Payload payload);
  void PostToController(std::function<void(VRExportVideoController&)> task);
  void ForwardProgress(const ProgressRecord& record);
  void FinishOnUiThread();
  std::int32_t HandleWriteFailure();
  // The steps of collecting one clip's job.
  struct FrameRange {
    std::int64_t first;
    std::int64_t last;  // inclusive
  };
  std::int32_t CollectOne(VRExportQueueItem& item, std::size_t count, bool& noticeShown);
  std::u16string OutputNameOf(const MediaFileInfo& clip, std::size_t count) const;
  int SizeTypeOf(const VRExportSideCarValues& sideCar) const;
  HLXOutputSize OutputSizeOf(const MediaFileInfo& clip, bool theater, int sizeType) const;
  FrameRange FrameRangeOf(const MediaFileInfo& clip, const VRExportSideCarValues& sideCar);
  int ProjectionOf(int sizeType, bool theater, std::int32_t format, const HLXOutputSize& size, bool& noticeShown) const;
  VRProcessorSetting ProcessorFor(const MediaFileInfo& clip) const;

  VRExportVideoEnvironment env_;
  std::unique_ptr<VRVideoExportProgress> progress_;
  std::atomic<bool> progressExists_{false};
  VRExportVideoView* view_ = nullptr;
  mutable std::mutex listLock_;
  VRExportQueue exportList_;
  // The clip sizes of the export, by full path, for the manager's survey.
  std::map<std::u16string, VRExportClipEntry> clipSizes_;
  std::atomic<std::uint64_t> mainWindow_{hlx::ui::kNoWindow};
  std::u16string dpxFolder_;
  // The count of failed writes for lack of space when the export started:
  // a write error after it on the export drive is a full drive.
  std::uint64_t spaceMark_ = 0;
  hlx::ui::KeepAwakeHold keepAwake_;
  // The side-cars read during the export start in progress; null outside.
  std::map<std::u16string, HalvistaCommon::SideCar>* sideCars_ = nullptr;
  ManagerSurvey survey_{*this};
  // Tasks posted to the UI thread run only while the controller lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
