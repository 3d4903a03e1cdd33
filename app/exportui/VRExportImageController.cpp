/*
 * Takes a still export from the button to its end: DoExportImages runs the checks, waits for the
 * previous run, opens the progress dialog, stores the chosen settings and hands a list of items to
 * the export thread. The thread answers through OnStillReport and OnStillSaved, which leave the
 * dialog alone and post work to the UI thread, where progress is forwarded or the export is ended.
 * progressExists_ tells the thread's side whether a dialog is open, while progress_ itself is
 * handled on the UI thread. The checks must run first, because their size estimates become the
 * weights of the items.
 */
#include "app/exportui/VRExportImageController.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/core/LensCalibrationBounds.h"
#include "platform/ui/MessagePoster.h"

namespace {

// The main window's message of a stopped still export.
constexpr std::uint32_t kMsgExportStop = 40799;
// The thread's phases: the last still saved, and stopped on a cleared run
// flag before the last still was done.
constexpr std::uint8_t kPhaseLastSaved = 9;
constexpr std::uint8_t kPhaseStopped = 10;
// Remembered folders are kept in buffers of this many characters.
constexpr std::size_t kRememberedFolderLength = 260;

// The texts of the thread's failure codes.
int FailureText(std::int32_t code) {
  // Code 10 also comes from ExportImage when the thread does not take the job, so that case shows
  // 9074. Codes not listed here get 9079.
  switch (code) {
    case 1: return 9077;
    case 2: case 3: case 4: case 5: case 6: case 7: case 10: return 9074;
    case 8: return 9076;
    case 11: return 9749;
    case 12: return 9078;
    default: return 9079;
  }
}

// A missing side-car is not read at all.
HalvistaCommon::SideCar ReadSideCar(const std::u16string& path) {
  if (!VRExportPathExists(path)) return {};
  return VRReadExportSideCar(path, "VRExportImageController");
}

std::u16string TextOf(const MediaFileInfo& record, std::uint32_t key) {
  const auto found = record.propertyMap.find(key);
  return found != record.propertyMap.end() ? found->second : std::u16string();
}

}  // namespace

// Each bound belongs to the class it closes: 5808 gives 5 and 5809 gives 6. There is no class 7,
// and a width of 0, as BuildItem passes without a side-car, gives 4.
std::int32_t VRStillSizeClassOfWidth(std::int32_t width) {
  if (width <= 4800) return 4;
  if (width <= 5808) return 5;
  if (width <= 6960) return 6;
  if (width <= 8192) return 8;
  if (width <= 12000) return 9;
  return 10;
}

VRExportImageController::VRExportImageController(VRAppControl* owner, VRExportImageEnvironment environment)
    : BaseControl(owner, nullptr), env_(std::move(environment)) {}

// The thread was handed this controller as its receiver in Start, so a run is cancelled and
// detached before the members are destroyed.
VRExportImageController::~VRExportImageController() {
  SetViewObject(nullptr);
  if (env_.thread != nullptr) {
    env_.thread->Cancel();
    env_.thread->Detach();
  }
}

// ---------------------------------------------------------------------------
// Small helpers.

std::u16string VRExportImageController::FolderPath() const { return VRExportFolderPath(env_); }

std::u16string VRExportImageController::StillFullPath(const MediaFileInfo& record) const {
  return VRJoinClipPath(FolderPath(), record.GetFullPath());
}

// An index outside the list, or no list at all, gives a default record instead of failing, so
// callers do not test the index.
MediaFileInfo VRExportImageController::StillAt(std::int32_t index) const {
  if (env_.clipList == nullptr || index < 0 || static_cast<std::size_t>(index) >= env_.clipList->listJPEG.size())
    return MediaFileInfo();
  return env_.clipList->listJPEG[static_cast<std::size_t>(index)];
}

bool VRExportImageController::Is2D() const { return VRExportIs2D(env_); }

void VRExportImageController::ShowMessage(int number) const {
  VRExportShow(env_.showMessage, number, "VRExportImageController::ShowMessage");
}

void VRExportImageController::ShowText(int id) const { VRExportShow(env_.showText, id, "VRExportImageController::ShowText"); }

std::shared_ptr<hlx::ui::MessagePoster> VRExportImageController::Poster() const { return VRExportPoster(env_); }

void VRExportImageController::PostToController(std::function<void(VRExportImageController&)> task) {
  VRPostToLiveController(Poster(), alive_, this, std::move(task));
}

std::int32_t VRExportImageController::CurrentMode() {
  return env_.appModel != nullptr ? env_.appModel->CurrentMode : kVRImageMode;
}

void VRExportImageController::SetViewObject(VRExportImageView* view) {
  VRExportImageView::Attach(this, view_, view);
}

std::vector<std::u16string> VRExportImageController::GetSelectedNames() const {
  return env_.clipList != nullptr ? env_.clipList->selectedNames : std::vector<std::u16string>();
}

std::u16string VRExportImageController::GetDefaultFileName() {
  const std::vector<std::u16string> names = GetSelectedNames();
  if (names.size() == 1) SetFileNameFromPath(names.front());
  return env_.exportModel != nullptr ? env_.exportModel->ImgSelectFileNameImage : std::u16string();
}

// "sub/IMG_1.JPG" stores "IMG_1". A name without a dot stores an empty text, which
// CheckFileNameInvalid refuses with 13.
void VRExportImageController::SetFileNameFromPath(std::u16string_view name) {
  if (env_.exportModel == nullptr) return;
  // Relative names of the clip list join their sub-folder with "/".
  const std::size_t slash = name.find_last_of(u"\\/");
  const std::u16string_view last = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind(u'.');
  const std::u16string base = dot == std::u16string_view::npos ? std::u16string() : std::u16string(last.substr(0, dot));
  env_.exportModel->setImgSelectFileNameImage(base);
}

// ---------------------------------------------------------------------------
// Render reports that reach this agent carry nothing it uses.

void VRExportImageController::ImageDataCallBack(VRRenderedImage*, std::int32_t) {}

// Frees the step's data, so that buffer must come from new[]. Clearing the pointer and size lets
// the same step pass through again without a second delete.
void VRExportImageController::ImageProcStepCb(VRImageProcStep* step) {
  if (step == nullptr) return;
  step->text.clear();
  delete[] step->data;
  step->data = nullptr;
  step->size = 0;
}

void VRExportImageController::ImgExportProgressCallback(std::u16string* path, void*) {
  if (path != nullptr) path->clear();
}

// ---------------------------------------------------------------------------
// The export button.

bool VRExportImageController::WaitUntilIdle() {
  if (env_.thread == nullptr) return false;
  // A cancelled run ends at the thread's next step.
  // The window stays alive meanwhile (the poster's Wait): the run that
  // ends may be reporting through posted work.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(env_.busyWaitMilliseconds);
  bool idle = false;
  // Returning true means the wait is over, either because the run ended or because the deadline
  // passed; idle tells the two apart. False means that this slice of milliseconds is used up and
  // the wait may go on. A slice of 0 makes one poll without sleeping.
  const std::function<bool(int)> waitFor = [&](int milliseconds) {
    for (;;) {
      if (!env_.thread->IsBusy()) return idle = true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline) return true;
      if (milliseconds <= 0) return false;
      const auto step = std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(2), deadline - now);
      std::this_thread::sleep_for(step);
      milliseconds -= 2;
    }
  };
  if (env_.poster)
    env_.poster->Wait(waitFor);
  else
    hlx::ui::WaitForEnd(waitFor, std::chrono::milliseconds(env_.busyWaitMilliseconds) + std::chrono::seconds(1),
                        "VRExportImageController: the still export thread's run");
  return idle;
}

// False means that no export began. True means that the progress dialog was shown, even if the
// thread then refused the job, since ExportImage reports that failure itself. The thread is
// started last because its reports need the dialog and progressExists_ in place.
bool VRExportImageController::DoExportImages() {
  DebugPrint("VRExportImageController::DoExportImages[%d]\n", __LINE__);
  if (env_.appModel == nullptr || env_.clipList == nullptr || env_.exportModel == nullptr) return false;
  // 1.
  const std::vector<std::int32_t> selection = env_.clipList->selection;
  // The selection was copied, so the checks and the records below use the same indices even if the
  // list's own selection changes while WaitUntilIdle keeps the window alive.
  if (selection.empty()) return false;
  // 2.
  if (CheckBeforeExportImages(selection)) return false;
  // The previous run must have ended before the thread takes this one.
  if (!WaitUntilIdle()) {
    ShowText(9074);
    return false;
  }
  // 3, 4.
  std::unique_ptr<VRVideoExportProgress> progress = env_.makeProgressDialog ? env_.makeProgressDialog() : nullptr;
  if (!progress || !progress->Create(this)) return false;
  progress_ = std::move(progress);
  // Set before the thread starts, because OnStillReport drops progress and stop reports while it
  // is false.
  progressExists_.store(true);
  progress_->ShowCentred();
  // 5.
  KeepAwakeOn();
  // 6.
  std::vector<MediaFileInfo> records;
  records.reserve(selection.size());
  for (const std::int32_t index : selection) records.push_back(StillAt(index));
  // 7, 8.
  RememberChoices();
  ExportImage(records);
  return true;
}

void VRExportImageController::RememberChoices() {
  const VRExportImageModel& m = *env_.exportModel;
  VRRegistryData& r = env_.appModel->settings;
  r.ResolutionImage = m.ImgResolutionValue;
  r.QualityImage = m.ImgSliderValue;
  // At most 259 characters are kept, which leaves room for a terminator in a buffer of 260.
  r.ExportFolderPathImage = m.ImgSelectFolderPath.substr(0, kRememberedFolderLength - 1);
  r.ImageType_Image = m.ImgImageType;
  r.QualityImage_2D = m.ImgSlider2DValue;
  r.ImageTypeImage_2D = m.ImgImage2DType;
  r.ResolutionImage_2D = m.ImgResolution2DValue;
  // The model has one pair of side-by-side values for both modes; the settings keep a pair for
  // each mode, so the current mode picks where it goes.
  if (Is2D()) {
    r.ResolutionImage_2DTheater = m.ImgResolutionSBSValue;
    r.QualityImage_2DTheater = m.ImgSliderSBSValue;
  } else {
    r.ResolutionImage_SBS = m.ImgResolutionSBSValue;
    r.QualityImage_SBS = m.ImgSliderSBSValue;
  }
}

// Picks the settings one still is exported with; the size estimate and BuildItem both call it, so
// they follow the same rules. sizeType feeds the size computation and storedType becomes the
// item's trimming. A side-car with theater set replaces both with its crop.
VRExportImageController::StillChoice VRExportImageController::ChoiceFor(const VRExportSideCarValues& sideCar) const {
  const VRExportImageModel& m = *env_.exportModel;
  StillChoice c;
  c.sideBySide = sideCar.theater;
  const int crop = c.sideBySide ? sideCar.crop : 0;
  if (Is2D()) {
    c.resolution = c.sideBySide ? m.ImgResolutionSBSValue : m.ImgResolution2DValue;
    c.sizeType = c.sideBySide ? crop : m.ImgImage2DType == 0 ? 100 : m.ImgImage2DType == 1 ? 101 : 1;
    c.storedType = c.sizeType;
    c.quality = c.sideBySide ? m.ImgSliderSBSValue : m.ImgSlider2DValue;
    c.theaterOutput = c.sideBySide;
  } else {
    c.resolution = c.sideBySide ? m.ImgResolutionSBSValue : m.ImgResolutionValue;
    c.sizeType = c.sideBySide ? crop : 0;
    // For a VR still that is not side by side, the size computation gets 0 whatever the image
    // type, and the stored type alone varies: 0 becomes 1, 1 becomes 2, other values become 0.
    c.storedType = c.sideBySide ? crop : m.ImgImageType == 0 ? 1 : m.ImgImageType == 1 ? 2 : 0;
    c.quality = c.sideBySide ? m.ImgSliderSBSValue : m.ImgSliderValue;
    c.sideBySideOutput = c.sideBySide;
  }
  return c;
}

VRImageExportItem VRExportImageController::BuildItem(const MediaFileInfo& record, std::size_t count) const {
  const VRExportImageModel& m = *env_.exportModel;
  VRImageExportItem item;
  VRImageSetting& s = item.setting;
  // 1.
  const std::u16string source = StillFullPath(record);
  const std::u16string sideCarPath = SideCarPathOfClip(source);
  // 2. One still: the typed name; several: each still's own name less a
  // trailing ".JPG", else ".JPEG" (case-sensitive).
  if (count == 1) {
    item.outputName = m.ImgSelectFileNameImage;
  } else if (!HalvistaCommon::ReplaceSuffix(record.fileName, item.outputName, u".JPG", u"")) {
    HalvistaCommon::ReplaceSuffix(record.fileName, item.outputName, u".JPEG", u"");
  }
  item.outputFolder = m.ImgSelectFolderPath;
  s.path = source;
  s.flag = false;
  s.skipCalibration2 = Is2D();
  s.modelGroup = static_cast<std::uint32_t>(record.clipCategory);

  // 3.
  const HalvistaCommon::SideCar file = ReadSideCar(sideCarPath);
  const VRExportSideCarValues sideCar = VRReadExportSideCarValues(file, record);
  HLXOutputSize size{0, 0};
  // Without a side-car object, size stays 0 by 0, and the item goes out with zero width and height
  // and size class 4.
  if (file) {
    s.manualHorizon = {sideCar.pan, sideCar.tilt, sideCar.roll};
    s.lensMask = sideCar.lensMask;
    const StillChoice c = ChoiceFor(sideCar);
    GetProcessLevelBySize(c.resolution, c.sideBySide, c.sizeType, record.width, record.height, size, Is2D());
    s.trimming = static_cast<std::uint32_t>(c.storedType);
    s.formatOutput = c.sideBySideOutput;
    s.formatOutput2D = c.theaterOutput;
    item.quality = c.quality;
    s.lensMask3DSBS = c.sideBySide && !Is2D() && sideCar.lensMask3DSBS;
    s.autoTilt = sideCar.autoTilt;
    s.autoRoll = sideCar.autoRoll;
    s.skipCalibration1 = sideCar.paramsRead;
  } else {
    const StillChoice c = ChoiceFor(sideCar);
    s.trimming = static_cast<std::uint32_t>(c.storedType);
    item.quality = c.quality;
    s.lensMask = false;
    s.skipCalibration1 = true;
  }
  // 4.
  s.lensImageAdjust = false;
  // Only a Result that names a calibration counts here.
  if (sideCar.calibrationOn && sideCar.result && sideCar.paramsRead && !Is2D() &&
      hlx::optra::LensCalibrationInBounds(sideCar.params)) {
    for (int i = 0; i < 8; ++i) s.lensAdjustment[static_cast<std::size_t>(i)] = sideCar.params[i];
    s.lensImageAdjust = true;
  }
  // 5.
  item.outputWidth = size.width;
  item.outputHeight = size.height;
  item.sizeClass = VRStillSizeClassOfWidth(size.width);
  item.usageText = TextOf(record, 4) + u" @ " + TextOf(record, 7);
  return item;
}

void VRExportImageController::ExportImage(const std::vector<MediaFileInfo>& records) {
  std::vector<VRImageExportItem> items;
  items.reserve(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    VRImageExportItem item = BuildItem(records[i], records.size());
    // estimates_ runs parallel to the records because both follow the selection order; a record
    // beyond its end gets weight 0.
    item.weight = i < estimates_.size() ? estimates_[i] : 0.0f;
    items.push_back(std::move(item));
  }
  // 6.
  if (env_.usage != nullptr && !env_.usage->IsCountingOff()) env_.usage->SetStillExportList(items);
  // 7. The capability's use flags in its own order (raw, transform,
  // upscaler), which is the order the thread reads them in.
  VRImageProcessorValues processor;
  if (env_.menuModel != nullptr && env_.menuModel->processor != 0 && env_.capability != nullptr) {
    const VRProcessorCapability& cap = *env_.capability;
    processor.kind = static_cast<std::uint32_t>(cap.mode);
    // Device 2 gives the mask 1 << 2 = 4. A negative number gives 0, since shifting by it would be
    // undefined.
    processor.deviceMask = cap.deviceNumber >= 0 ? 1u << cap.deviceNumber : 0u;
    processor.rawGPU = cap.rawGPU;
    processor.transformGPU = cap.transformGPU;
    processor.upscaleGPU = cap.upscaleGPU;
    processor.device = cap.deviceNumber;
  }
  items_ = items;
  // 8.
  if (env_.thread == nullptr || !env_.thread->Start(items, processor, this)) {
    DebugPrint("VRExportImageController::ExportImage[%d] not started\n", __LINE__);
    // Called directly, since this already runs on the UI thread; it also closes the dialog that
    // DoExportImages has just opened.
    FailOnUiThread(10);
  }
}

// ---------------------------------------------------------------------------
// The thread's reports.

void VRExportImageController::OnStillReport(const VRStillExportReport& report) {
  // 1. Stopped on a cleared run flag: the main window ends the export.
  if (report.kind == kPhaseStopped) {
    const hlx::ui::WindowId window = mainWindow_.load();
    const std::shared_ptr<hlx::ui::MessagePoster> poster = Poster();
    if (progressExists_.load() && poster && window != hlx::ui::kNoWindow) {
      poster->Post(window, kMsgExportStop, 0, 0);
    } else if (progressExists_.load()) {
      // Without a main window the controller ends it itself.
      PostToController([](VRExportImageController& c) { c.HandleCancelExportProgress(); });
    }
    // Returning here keeps a stopped report from being treated as a failure, whatever its code.
    // With the dialog already gone, the report is dropped.
    return;
  }
  // 2. A failure ends the export on the UI thread, with its text.
  if (report.code != 0) {
    const std::int32_t code = report.code;
    PostToController([code](VRExportImageController& c) { c.FailOnUiThread(code); });
    return;
  }
  // 3.
  if (progressExists_.load())
    PostToController([report](VRExportImageController& c) { c.ForwardProgress(report); });
}

void VRExportImageController::OnStillSaved() {
  // Counted in a posted task, so that usage is touched on the UI thread and not on the export
  // thread.
  PostToController([](VRExportImageController& c) {
    if (c.env_.usage != nullptr && !c.env_.usage->IsCountingOff()) c.env_.usage->CountExport(false);
  });
}

void VRExportImageController::ForwardProgress(const VRStillExportReport& report) {
  if (!progress_) return;
  auto info = std::make_unique<VRExportProgressInfo>();
  info->name = report.text;
  info->percent = report.percent;
  // A negative time becomes 0 before the cast; -1 would otherwise turn into a huge unsigned value.
  info->remainingTime = report.remaining > 0 ? static_cast<std::uint64_t>(report.remaining) : 0;
  info->phase = report.kind;
  info->flag = false;
  // At phase 9 the dialog ends the export from inside this update.
  inUpdate_ = true;
  progress_->Update(std::move(info));
  inUpdate_ = false;
  // Update has returned, so a dialog that CloseDialogs set aside meanwhile can now be deleted.
  retired_.reset();
}

// Shows the text first and closes the dialog after it. KeepAwakeOff runs a second time inside
// HandleCancelExportProgress, so it has to accept repeated calls.
void VRExportImageController::FailOnUiThread(std::int32_t code) {
  DebugPrint("VRExportImageController::FailOnUiThread[%d] %d\n", __LINE__, code);
  KeepAwakeOff();
  ShowText(FailureText(code));
  HandleCancelExportProgress();
}

// ---------------------------------------------------------------------------
// The ends of an export.

void VRExportImageController::CloseDialogs() {
  if (!progress_) return;
  // Cleared before anything closes, so that the thread's side stops posting progress.
  progressExists_.store(false);
  if (view_ != nullptr) view_->OnCancel();
  // Moving the dialog out first leaves progress_ empty, so a nested call during Destroy returns at
  // the top.
  std::unique_ptr<VRVideoExportProgress> progress = std::move(progress_);
  progress->Destroy();
  // Deleting the dialog while its own Update is running would destroy the object under that call;
  // ForwardProgress frees it afterwards.
  if (inUpdate_) retired_ = std::move(progress);
}

void VRExportImageController::HandleExportFinished() {
  DebugPrint("VRExportImageController::HandleExportFinished[%d]\n", __LINE__);
  KeepAwakeOff();
  ShowMessage(21);
  CloseDialogs();
}

void VRExportImageController::HandleCancelExporNotify() {
  DebugPrint("VRExportImageController::HandleCancelExporNotify[%d]\n", __LINE__);
  KeepAwakeOff();
  // This only asks the run to stop. The dialog stays open until the thread's stopped report
  // arrives and leads to the end of the export.
  if (env_.thread != nullptr) env_.thread->Cancel();
}

// Ends the export at once rather than waiting for a stopped report: the thread is cancelled and
// detached before the dialog goes.
void VRExportImageController::HandleCancelExportProgress() {
  DebugPrint("VRExportImageController::HandleCancelExportProgress[%d]\n", __LINE__);
  KeepAwakeOff();
  if (env_.thread != nullptr) {
    env_.thread->Cancel();
    env_.thread->Detach();
  }
  CloseDialogs();
}

void VRExportImageController::OnCancelExport() {
  if (view_ != nullptr) view_->OnCancel();
}
