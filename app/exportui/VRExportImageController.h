#pragma once
// The still export controller: checks the still export dialog's choices
// and the selected stills (names, folder, write access, path lengths,
// sizes, readability, side-cars, free space), estimates the output size of
// every still, opens the progress dialog, keeps the computer awake,
// remembers the choices, builds one export item per still and starts the
// still export thread; then turns the thread's reports into progress, the
// end message or a failure text, and ends the export (finished, cancelled
// or failed) by closing both dialogs.
//
// Threads. Everything runs on the UI thread except the thread's reports
// (OnStillReport, OnStillSaved), which only post: progress, failures and
// counts go to the UI thread as tasks to the controller, the stop of a
// cancelled export goes to the main window as message 40799. No dialog is
// shown from the export thread and it never waits for the UI thread.
//
// The thread is reached through VRStillExportPort (VRStillExportPort.h).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/export/VRStillImageExporter.h"
#include "app/exportui/VRExportControllerShared.h"
#include "app/exportui/VRStillExportPort.h"
#include "app/exportui/VRExportVideoController.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "platform/ui/KeepAwake.h"
#include "platform/ui/MessagePoster.h"

class AppModel;
class CategorizeListModel;
class MenuModel;
class VRExportImageController;
class VRExportImageModel;
struct VRProcessorCapability;

// The still export dialog as the controller sees it.
class VRExportImageView : public VRExportViewLink<VRExportImageController> {};

// What the controller tells the usage statistics (UI thread).
class VRStillExportUsage {
 public:
  virtual ~VRStillExportUsage() = default;
  virtual bool IsCountingOff() = 0;
  virtual void SetStillExportList(const std::vector<VRImageExportItem>& items) = 0;
  virtual void CountExport(bool movie) = 0;
};

// The neighbours of the controller. The models are required; an empty
// function does nothing or takes the system's answer. readMainProperty
// reads a still into a fresh record.
struct VRExportImageEnvironment : VRExportEnvironmentCommon {
  VRExportImageModel* exportModel = nullptr;
  VRStillExportPort* thread = nullptr;
  VRStillExportUsage* usage = nullptr;  // null: nothing counted

  // The disk-space message: folder, free and needed gigabytes.
  std::function<int(const std::u16string&, double, double)> showDiskSpace;
  // Free gigabytes of the folder's drive (HalvistaCommon::GetDriveFreeSpaceSize when empty).
  std::function<double(std::u16string_view folder)> freeSpace;
  std::function<std::unique_ptr<VRVideoExportProgress>()> makeProgressDialog;
  // How long a start waits for the previous run of the thread to end.
  std::int64_t busyWaitMilliseconds = 10000;
};

// The size class of an output width (the thread's resolution index).
std::int32_t VRStillSizeClassOfWidth(std::int32_t width);
// "%Y%B%d%H%M%S" of the local time with English month names whatever the
// locale: the probe file's name without its extension.
std::u16string VRStillProbeStamp(std::int64_t secondsSince1970);

class VRExportImageController final : public BaseControl,
                                      public VRExportImageControl,
                                      public VRStillExportSink,
                                      public VRExportProgressHandler,
                                      public VRExportProgressOwner {
 public:
  VRExportImageController(VRAppControl* owner, VRExportImageEnvironment environment);
  ~VRExportImageController() override;
  VRExportImageController(const VRExportImageController&) = delete;
  VRExportImageController& operator=(const VRExportImageController&) = delete;

  // The export button of the still export dialog; true when the export
  // started.
  bool DoExportImages() override;
  void ExportImage(const std::vector<MediaFileInfo>& records);
  void SetViewObject(VRExportImageView* view);
  std::vector<std::u16string> GetSelectedNames() const;
  std::u16string GetDefaultFileName();
  void SetFileNameFromPath(std::u16string_view name);

  // The ends of an export (UI thread).
  void HandleExportFinished() override;
  void HandleCancelExporNotify();
  void HandleCancelExportNotify() override { HandleCancelExporNotify(); }
  void HandleCancelExportProgress() override;
  void OnCancelExport();
  void SetMainFrameWindow(std::uint64_t window) override { mainWindow_.store(window); }

  // ImageAgent: nothing of the render reaches this controller but what must
  // be released.
  void ImageDataCallBack(VRRenderedImage* image, std::int32_t code) override;
  void ImageProcStepCb(VRImageProcStep* step) override;
  void ImgExportProgressCallback(std::u16string* path, void* list) override;

  // The thread's reports (its thread).
  void OnStillReport(const VRStillExportReport& report) override;
  void OnStillSaved() override;

  // The checks (UI thread); true when the export must not start.
  bool CheckBeforeExportImages(const std::vector<std::int32_t>& selection);
  bool CheckFileNameInvalid(const std::u16string& name);
  static bool CheckFolderWritable(const std::u16string& folder, std::int64_t now);
  bool CheckPathFolderInvalid(const std::vector<std::int32_t>& selection);
  std::vector<std::u16string> GetFullPathImage(const std::vector<std::int32_t>& selection);
  bool CalculateExportSizeImage(const std::vector<std::int32_t>& selection);
  std::vector<std::uint32_t> CheckSizeImageOrigin(const std::vector<std::int32_t>& selection) const;
  bool CheckImageFileReadable(const std::vector<std::int32_t>& selection);
  bool CheckSideCarExist(const std::vector<std::int32_t>& selection);

  // How one still is exported: resolution, type code for the size, the
  // type code stored in the item, quality, side-by-side and theater output,
  // as ExportImage and the estimate use them.
  struct StillChoice {
    int resolution = 0;
    int sizeType = 0;
    int storedType = 0;
    int quality = 10;
    bool sideBySide = false;  // the side-car selects "3DSBS" or "2DTheater"
    bool sideBySideOutput = false;
    bool theaterOutput = false;
  };
  StillChoice ChoiceFor(const VRExportSideCarValues& sideCar) const;
  // The item of one still, as ExportImage builds it (weight 0).
  VRImageExportItem BuildItem(const MediaFileInfo& record, std::size_t count) const;

  // The progress dialog's owner.
  std::int32_t CurrentMode() override;
  VRExportProgressHandler* VideoExportController() override { return this; }
  VRExportProgressHandler* ImageExportController() override { return this; }

  // State, for the dialog and tests.
  double EstimatedTotal() const { return total_; }
  const std::vector<float>& Estimates() const { return estimates_; }
  const std::vector<VRImageExportItem>& LastItems() const { return items_; }
  bool HasProgressDialog() const { return progressExists_.load(); }
  bool KeepAwakeHeld() const { return keepAwake_.Held(); }

 private:
  std::u16string FolderPath() const;
  std::u16string StillFullPath(const MediaFileInfo& record) const;
  MediaFileInfo StillAt(std::int32_t index) const;
  bool Is2D() const;
  void ShowMessage(int number) const;
  void ShowText(int id) const;
  void KeepAwakeOn() { keepAwake_.Take(); }
  void KeepAwakeOff() { keepAwake_.Give(); }
  void CloseDialogs();
  void RememberChoices();
  bool WaitUntilIdle();
  std::shared_ptr<hlx::ui::MessagePoster> Poster() const;
  void PostToController(std::function<void(VRExportImageController&)> task);
  void ForwardProgress(const VRStillExportReport& report);
  void FailOnUiThread(std::int32_t code);

  VRExportImageEnvironment env_;
  std::unique_ptr<VRVideoExportProgress> progress_;
  // A dialog closed from inside its own update lives until the update
  // returns.
  std::unique_ptr<VRVideoExportProgress> retired_;
  bool inUpdate_ = false;
  std::atomic<bool> progressExists_{false};
  VRExportImageView* view_ = nullptr;
  double total_ = 0;
  std::vector<float> estimates_;
  std::vector<VRImageExportItem> items_;
  std::atomic<std::uint64_t> mainWindow_{hlx::ui::kNoWindow};
  hlx::ui::KeepAwakeHold keepAwake_;
  // Tasks posted to the UI thread run only while the controller lives.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
