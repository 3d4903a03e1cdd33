/*
 * Runs a movie export from the button to its end. HanderExportVideo checks names, side-cars and
 * folder, turns each selected clip into a parameter object, opens the progress dialog and hands
 * the queue to the manager. The manager reports back through VRVideoExportCallBack, which leaves
 * the dialog and the models alone and instead posts messages to the main window or tasks to the
 * controller. The handlers near the end then show the outcome and close the dialog. The queue and
 * the clip sizes are shared with the manager's callbacks and guarded by listLock_; progressExists_
 * tells those callbacks whether a dialog is open.
 */
#include "app/exportui/VRExportVideoController.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <utility>

#include "app/clips/OutputResolution.h"
#include "app/clips/SideCarFile.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/moviekit/VRRAWMovieParameter.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SideCarDevelopParams.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/models/VRSideCarPaths.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/core/LensCalibrationBounds.h"
#include "platform/fs/FileDescriptor.h"

namespace {

// Main-window messages of the movie export.
constexpr std::uint32_t kMsgExportError = 40798;
// Carries a VRExportStopInfo when HandleWriteFailure found the reason, and an empty payload when
// the manager merely reports that it has stopped.
constexpr std::uint32_t kMsgExportStop = 40799;
constexpr std::uint32_t kMsgExportReselect = 40800;

// Stop reasons of message 40799.
constexpr std::int32_t kStopFolderGone = 25;
constexpr std::int32_t kStopNoSpace = 26;
constexpr std::int32_t kStopNotWritable = 28;

// The manager's report kinds and the stage of a stop.
constexpr std::int32_t kKindProgress = 0;
constexpr std::int32_t kKindError = 1;
constexpr std::int32_t kKindFinished = 2;
constexpr std::int32_t kKindStopped = 3;
// Looked at only for reports of kind 3; a stopped report with another stage posts nothing.
constexpr std::int32_t kStageStopped = 10;
// The manager's error code of an output that cannot be written.
constexpr std::int32_t kErrorOutputNotWritable = 6;

// Paths of this many characters or more are refused.
constexpr std::size_t kPathLimit = 260;
// A typed or derived base name of more characters is refused.
constexpr std::size_t kNameLimit = 50;

// The development record's creator word the export passes.
constexpr std::uint32_t kDevelopCreator = 0x10002;

CUSharedPtr<CUStringWin> Wide(std::u16string_view text) { return VRExportWide(text); }
bool Exists(std::u16string_view path) { return VRExportPathExists(path); }

// A side-car on the disk, or one held in memory because it could not be
// written (a write-protected card): its settings are the clip's.
bool SideCarThere(std::u16string_view path) {
  return !path.empty() && (Exists(path) || HeldSideCar(HalvistaCommon::ConvertToUtf8(path)));
}

// The side-car of a clip, read; empty when the file is missing or does not
// read.
HalvistaCommon::SideCar ReadSideCar(const std::u16string& path) {
  return VRReadExportSideCar(path, "VRExportVideoController");
}

// The last part of a path after a backslash or slash.
std::u16string LastPart(const std::u16string& path) {
  const std::size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The side-car's development values in the layout of the development
// record (the words the record's update takes over).
KrxDevelopRecord DevelopRecordOf(const SideCarDevelopParams& p) {
  KrxDevelopRecord r;
  // The indexes are fixed positions in the record, so a value put at another index would be taken
  // for a different setting. The first word is the record's own size in bytes.
  r.words[0] = sizeof(KrxDevelopRecord);
  r.words[1] = VRRAWMovieParameter::kDevelopVersion;
  r.words[2] = kDevelopCreator;
  r.words[3] = static_cast<std::uint32_t>(p.whiteBalanceState);
  r.words[4] = static_cast<std::uint32_t>(p.clickX);
  r.words[5] = static_cast<std::uint32_t>(p.clickY);
  r.SetFloat(6, static_cast<float>(p.whiteBalanceShift));
  r.SetFloat(7, static_cast<float>(p.exposure));
  r.words[8] = static_cast<std::uint32_t>(p.colorTemperature);
  r.words[9] = static_cast<std::uint32_t>(p.strength);
  r.words[10] = static_cast<std::uint32_t>(p.noise);
  r.words[11] = static_cast<std::uint32_t>(p.gamma);
  r.words[17] = static_cast<std::uint32_t>(p.colorSpace);
  r.words[18] = p.customISO ? 2u : 1u;  // 2: a chosen speed
  r.words[19] = static_cast<std::uint32_t>(p.isoSpeed);
  r.words[22] = static_cast<std::uint32_t>(p.fineness);
  r.words[23] = static_cast<std::uint32_t>(p.threshold);
  r.words[26] = p.chromaticAberration ? 1u : 0u;
  r.words[27] = p.peripheralIllumination ? 1u : 0u;
  return r;
}

// The raw development the side-car asks for, over the developer's defaults;
// empty when memory runs out.
std::shared_ptr<VRRAWMovieParameter> RawDevelopmentOf(const VRExportSideCarValues& sideCar) {
  std::shared_ptr<VRRAWMovieParameter> raw = VRRAWMovieParameter::CreateWithDefaults(kDevelopCreator);
  if (!raw) return raw;
  const KrxDevelopRecord record = DevelopRecordOf(sideCar.develop);
  // The record overlays the defaults, so it has to come after CreateWithDefaults. The frame and
  // the second sharpness are not among the words filled above and are set on the object directly.
  raw->UpdateFrom(&record);
  raw->frame = sideCar.developFrame;
  raw->sharpness2 = sideCar.sharpness2 ? 1 : 0;
  return raw;
}

// The side-car's lens calibration, horizon, mask and stabilisation for the
// transform. A Result entry of any value counts for the calibration, as
// long as it is on and its eight values are there and within bounds.
void CopyTransformValues(const VRExportSideCarValues& sideCar, VRExportParam& p) {
  // All four conditions are needed. The bounds test comes last, so it runs only on values that
  // were really read; when any condition fails, the eight parameters stay as the new object had
  // them.
  const bool calibrationValid = sideCar.calibrationOn && sideCar.resultRead && sideCar.paramsRead &&
                                hlx::optra::LensCalibrationInBounds(sideCar.params);
  p.calibrationValid = calibrationValid ? 1 : 0;
  if (calibrationValid)
    for (int i = 0; i < 8; ++i) p.calibrationParams[static_cast<std::size_t>(i)] = sideCar.params[i];
  p.pan = sideCar.pan;
  p.tilt = sideCar.tilt;
  p.roll = sideCar.roll;
  p.autoTilt = sideCar.autoTilt ? 1 : 0;
  p.autoRoll = sideCar.autoRoll ? 1 : 0;
  p.lensMask = sideCar.lensMask ? 1 : 0;
  p.stabilisation = sideCar.stabilisation ? 1 : 0;
  p.stabilisationMode = sideCar.stabilisationMode;
  p.stabilisationMode2 = sideCar.stabilisationMode2;
}

}  // namespace

bool GetProcessLevelBySize(int resolution, bool sideBySide, int imageType, std::uint32_t width,
                           std::uint32_t height, HLXOutputSize& output, bool twoD) {
  // The callee's last argument has the opposite sense of twoD, hence the negation.
  return GetOutputResolutionSize(resolution, sideBySide, imageType, width, height, output, !twoD);
}

std::u16string VRFormatNameOf(std::int32_t code) {
  // A code that is not in the table gets the name stored under -1. That entry must exist, as at()
  // throws without it.
  const auto found = FileFormatNames.find(code);
  return found != FileFormatNames.end() ? found->second : FileFormatNames.at(-1);
}

VRExportVideoController::VRExportVideoController(VRAppControl* owner, VRExportVideoEnvironment environment)
    : BaseControl(owner, nullptr), env_(std::move(environment)) {}

VRExportVideoController::~VRExportVideoController() {
  SetViewObject(nullptr);
  // The manager's callbacks reach the list through the same lock, so it is taken even here.
  std::lock_guard<std::mutex> hold(listLock_);
  exportList_.clear();
}

// ---------------------------------------------------------------------------
// Small helpers.

std::u16string VRExportVideoController::FolderPath() const { return VRExportFolderPath(env_); }

std::u16string VRExportVideoController::ClipFullPath(const MediaFileInfo& record) const {
  return VRJoinClipPath(FolderPath(), record.GetFullPath());
}

HalvistaCommon::SideCar VRExportVideoController::SideCarOf(const std::u16string& path) {
  // sideCars_ is set only while HanderExportVideo runs; at other times each call reads the file
  // afresh. The map has no lock, and the manager's callbacks below do not come through here. An
  // empty result is kept as well, so an unreadable file is not tried again in the same run.
  if (sideCars_ == nullptr) return ReadSideCar(path);
  const auto found = sideCars_->find(path);
  if (found != sideCars_->end()) return found->second;
  HalvistaCommon::SideCar sideCar = ReadSideCar(path);
  sideCars_->emplace(path, sideCar);
  return sideCar;
}

std::vector<std::int32_t> VRExportVideoController::Selection() const {
  return env_.clipList != nullptr ? env_.clipList->selection : std::vector<std::int32_t>();
}

MediaFileInfo VRExportVideoController::MovieAt(std::int32_t index) const {
  // A missing list or an index out of range yields a default record instead of an error, so
  // callers see an empty clip.
  if (env_.clipList == nullptr || index < 0 || static_cast<std::size_t>(index) >= env_.clipList->listMP4.size())
    return MediaFileInfo();
  return env_.clipList->listMP4[static_cast<std::size_t>(index)];
}

bool VRExportVideoController::Is2D() const { return VRExportIs2D(env_); }

bool VRExportVideoController::FolderOk(std::u16string_view path, std::uint32_t checks) const {
  // A check supplied by the environment replaces the default one entirely; Fits below works the
  // same way.
  return env_.checkFolder ? env_.checkFolder(path, checks) : HalvistaCommon::CheckExportFolderPath(path, checks);
}

bool VRExportVideoController::Fits(const VRExportQueue& items, bool showWarning) const {
  // An empty queue needs no room. HandleWriteFailure depends on this: once the last item has been
  // taken off, the answer is yes without asking for sizes.
  if (items.empty()) return true;
  return env_.sizeFits ? env_.sizeFits(items, showWarning) : HalvistaCommon::CalculateExportSizeTotal(items, showWarning);
}

void VRExportVideoController::ShowMessage(int number) const {
  VRExportShow(env_.showMessage, number, "VRExportVideoController::ShowMessage");
}

void VRExportVideoController::ShowText(int id) const { VRExportShow(env_.showText, id, "VRExportVideoController::ShowText"); }

std::int32_t VRExportVideoController::LastSelectedIndex() const {
  return env_.clipList != nullptr ? env_.clipList->getFileSelectedIndex(false) : -1;
}

std::shared_ptr<hlx::ui::MessagePoster> VRExportVideoController::Poster() const { return VRExportPoster(env_); }

bool VRExportVideoController::PostToMainWindow(std::uint32_t message, std::uintptr_t lParam,
                                               hlx::ui::Payload payload) {
  // Loaded once, so that the test and the post use the same window even if another thread changes
  // it in between. Without a window or poster the message is dropped, and the payload is freed
  // with the parameter that owns it.
  const hlx::ui::WindowId window = mainWindow_.load();
  const std::shared_ptr<hlx::ui::MessagePoster> poster = Poster();
  if (window == hlx::ui::kNoWindow || !poster) {
    DebugPrint("VRExportVideoController::PostToMainWindow[%d] %u\n", __LINE__, message);
    return false;
  }
  return poster->Post(window, message, 0, lParam, std::move(payload));
}

void VRExportVideoController::PostToController(std::function<void(VRExportVideoController&)> task) {
  // The task receives the controller as an argument and should use that instead of capturing this.
  // The manager's callbacks use this route for work on progress_, the models and the usage counts,
  // none of which has a lock here.
  VRPostToLiveController(Poster(), alive_, this, std::move(task));
}

VRMainWindowPoster* VRExportVideoController::GetMainFrameWindow() {
  // The process-wide poster keeps the object alive while it is installed.
  return env_.mainFramePoster ? env_.mainFramePoster.get() : VRGetMainWindowPoster().get();
}

VRExportQueue VRExportVideoController::ExportList() const {
  // Returns a copy, so the caller can go through the items, or run a slow size check on them,
  // without holding the lock.
  std::lock_guard<std::mutex> hold(listLock_);
  return exportList_;
}

std::int32_t VRExportVideoController::CurrentMode() {
  return env_.appModel != nullptr ? env_.appModel->CurrentMode : kVRVideoMode;
}

VRExportProgressHandler* VRExportVideoController::ImageExportController() {
  return env_.imageExportHandler ? env_.imageExportHandler() : nullptr;
}

void VRExportVideoController::SetViewObject(VRExportVideoView* view) {
  VRExportVideoView::Attach(this, view_, view);
}

// ---------------------------------------------------------------------------
// The export button.

bool VRExportVideoController::HanderExportVideo() {
  // Returns false when a check refuses or the dialog cannot be made; nothing has been handed to
  // the manager then. The order matters: the folder check needs the output names that the
  // collection puts into the items, and the manager must come last because its reports rely on the
  // dialog flag, the clip sizes and the space mark.
  DebugPrint("VRExportVideoController::HanderExportVideo[%d]\n", __LINE__);
  if (env_.appModel == nullptr || env_.clipList == nullptr || env_.exportModel == nullptr) return false;
  // Each side-car is read once for all the steps below.
  std::map<std::u16string, HalvistaCommon::SideCar> sideCars;
  sideCars_ = &sideCars;
  // Declared after the map and therefore destroyed before it, so sideCars_ is null again on every
  // return path before the map it points to is gone.
  struct Forget {
    VRExportVideoController* self;
    ~Forget() { self->sideCars_ = nullptr; }
  } forget{this};
  // 1. The player comes back to the frame it was about to show.
  std::int64_t frame = 0;
  if (env_.pendingSeekFrame && env_.pendingSeekFrame(frame)) env_.appModel->position = static_cast<std::int32_t>(frame);

  // 2. One item per selected clip, in selection order.
  const std::vector<std::int32_t> selection = Selection();
  VRExportQueue items;
  for (const std::int32_t index : selection) {
    VRExportQueueItem item;
    item.clip = MovieAt(index);
    item.state = 1;
    items.push_back(std::move(item));
  }

  // 3, 4. Names and side-cars.
  if (CheckFileNameInvalid(selection)) return false;
  // Asked for the whole selection before any parameters are collected. CollectOne asks again for
  // its own clip, since the file may have gone in the meantime.
  if (!CheckSideCarExist()) {
    ShowMessage(27);
    return false;
  }

  // 5. Parameters; the lists take the items whatever the result.
  const std::int32_t result = CollectAndValidateExportSetting(items);
  {
    // After a failed collection the refused item and those behind it have no parameters yet. With
    // three clips and a refusal at the second, only the first has them.
    std::lock_guard<std::mutex> hold(listLock_);
    exportList_ = items;
  }
  if (env_.usage != nullptr && !env_.usage->IsCountingOff()) env_.usage->SetMovieExportList(items);

  // 6.
  switch (result) {
    // The texts and messages belong here, while the collection only returns a code. Switching
    // keep-awake off for an unsupported clip covers the case where CollectOne could not create the
    // parameter object, which returns the same code without doing so.
    case kCollectOk: break;
    case kCollectNoSize: ShowMessage(10); return false;
    case kCollectNoSideCar: ShowMessage(27); return false;
    case kCollectUnsupported: KeepAwakeOff(); ShowText(9077); return false;
    default: return false;
  }

  // 7.
  if (!CheckFolderPathBeforeExport(env_.exportModel->VideoSelecFolder, items)) return false;

  // 8. The progress dialog.
  std::unique_ptr<VRVideoExportProgress> progress = env_.makeProgressDialog ? env_.makeProgressDialog() : nullptr;
  // Made only after all checks have passed, so their messages appear without a progress dialog
  // behind them. A dialog that fails to be created is freed here and never reaches progress_.
  if (!progress || !progress->Create(this)) {
    DebugPrint("VRExportVideoController::HanderExportVideo[%d] no progress dialog\n", __LINE__);
    return false;
  }
  progress->ShowCentred();
  progress_ = std::move(progress);
  // The manager's callbacks test this atomic flag instead of the pointer, which is used in the
  // posted tasks and handlers. It must be true before SetupExportVideo, or the first progress
  // reports would be dropped.
  progressExists_.store(true);

  // 9 to 11.
  KeepAwakeOn();
  RememberChoices();
  if (env_.manager != nullptr) {
    const VRRegistryData& settings = env_.appModel->settings;
    // The plain rate goes first and the upscaled one second. FinishOnUiThread later writes the
    // manager's new rates back to the same two settings.
    env_.manager->SetRates(settings.ExportPerformanceNotDL, settings.ExportPerformanceDL);
  }

  // 12, 13.
  std::vector<std::u16string> calibrationList;
  std::vector<std::u16string> stabilisationList;
  CollectCalibAndStabList(calibrationList, stabilisationList);
  {
    std::lock_guard<std::mutex> hold(listLock_);
    // Filled before the manager starts, because ManagerSurvey::FindClip looks clips up here during
    // the export. The key is the full path exactly as ClipFullPath builds it.
    clipSizes_.clear();
    for (const VRExportQueueItem& item : items)
      clipSizes_[ClipFullPath(item.clip)] = VRExportClipEntry{item.clip.width, item.clip.height, item.clip.frameCount};
  }
  // Taken just before the manager starts writing, so that ReportExportWriteError counts only the
  // space failures of this export and not earlier ones.
  spaceMark_ = hlx::fs::SpaceFailureMark();
  if (env_.manager != nullptr) env_.manager->SetupExportVideo(this, items, calibrationList, stabilisationList);
  return true;
}

void VRExportVideoController::RememberChoices() {
  // Uses both models without a null check; HanderExportVideo has tested them before it gets here.
  VRRegistryData& s = env_.appModel->settings;
  const VRExportVideoModel& m = *env_.exportModel;
  // The registry field holds at most 259 characters and its terminator.
  s.ExportFolderPathVideo = m.VideoSelecFolder.substr(0, kPathLimit - 1);
  s.ResolutionVideo = m.ExportVideoResolutionType;
  s.ImageType_Video = m.ExportVideoImageType;
  s.ExportFormatVideoStr = VRFormatNameOf(m.ExportVideoTypeFormat);
  s.ExportMode_SBS = m.ExportVideoMode3DTheater;
  s.ExportFormatVideo2DStr = VRFormatNameOf(m.ExportVideoTypeFormat2D);
  s.ImageType_Video_2D = m.ExportVideoImageType2D;
  s.ResolutionVideo_2D = m.ExportVideoResolution2D;
  // The dialog's model has one pair of theater fields for both modes, but the settings keep two
  // pairs. The current mode picks which pair is written, and the other keeps its earlier choice.
  if (Is2D()) {
    s.ExportFormatVideo2DTheaterStr = VRFormatNameOf(m.ExportVideoTypeTheater);
    s.ResolutionVideo_2DTheater = m.ExportVideoResolutionSBS;
  } else {
    s.ExportFormatVideoSBSStr = VRFormatNameOf(m.ExportVideoTypeTheater);
    s.ResolutionVideo_SBS = m.ExportVideoResolutionSBS;
  }
}

// ---------------------------------------------------------------------------
// Settings collection.

std::int32_t VRExportVideoController::GetCurrentFileTypeExport(MediaFileInfo record, bool& sideBySideTheater,
                                                               bool& twoDTheater) {
  // At most one of the two flags comes back true, and both are false for a clip that is not a
  // theater clip. A missing side-car counts as no theater here; CollectOne and CheckSideCarExist
  // are the ones that refuse it.
  sideBySideTheater = false;
  twoDTheater = false;
  const std::u16string sideCarPath = SideCarPathOfClip(ClipFullPath(record));
  bool theater = false;
  if (SideCarThere(sideCarPath)) theater = VRReadExportSideCarValues(SideCarOf(sideCarPath), record).theater;
  const VRExportVideoModel& m = *env_.exportModel;
  // The theater setting goes before the mode: a theater clip takes the theater format in 2D as
  // well as in 3D, and the mode only decides which flag is raised.
  if (theater) {
    (Is2D() ? twoDTheater : sideBySideTheater) = true;
    return m.ExportVideoTypeTheater;
  }
  return Is2D() ? m.ExportVideoTypeFormat2D : m.ExportVideoTypeFormat;
}

std::int32_t VRExportVideoController::CollectAndValidateExportSetting(VRExportQueue& items) {
  // Shared by all clips of the run, so that the notice about the reduced projection appears once
  // however many clips need it. The loop ends at the first clip that is refused.
  bool noticeShown = false;
  for (VRExportQueueItem& item : items) {
    const std::int32_t result = CollectOne(item, items.size(), noticeShown);
    if (result != kCollectOk) return result;
  }
  return kCollectOk;
}

std::int32_t VRExportVideoController::CollectOne(VRExportQueueItem& item, std::size_t count, bool& noticeShown) {
  const std::u16string fullPath = ClipFullPath(item.clip);
  const std::u16string sideCarPath = SideCarPathOfClip(fullPath);
  bool sideBySideTheater = false;
  bool twoDTheater = false;
  const std::int32_t format = GetCurrentFileTypeExport(item.clip, sideBySideTheater, twoDTheater);
  // Refreshes the queue item's own record in place. The reference below is to that record, so
  // everything after this line, and the manager later, sees the refreshed values.
  if (env_.readMainProperty) env_.readMainProperty(fullPath, item.clip);
  const MediaFileInfo& clip = item.clip;

  // A clip without frames or without a time base cannot be exported: its
  // range and its length would be meaningless.
  if (!clip.isSupported || clip.frameCount == 0 || clip.frameRateNumerator == 0) {
    // A frame count of 0 would make the last frame -1, and the numerator is a divisor in
    // FrameRangeOf, so both must be refused before that call.
    KeepAwakeOff();
    return kCollectUnsupported;
  }
  const std::u16string outputName = OutputNameOf(clip, count);
  if (!SideCarThere(sideCarPath)) return kCollectNoSideCar;
  const VRExportSideCarValues sideCar = VRReadExportSideCarValues(SideCarOf(sideCarPath), clip);

  const int sizeType = SizeTypeOf(sideCar);
  const HLXOutputSize size = OutputSizeOf(clip, sideCar.theater, sizeType);
  // OutputSizeOf starts from 0 x 0 and does not pass on the lookup's result, so a zero side is how
  // a failed lookup shows.
  if (size.width == 0 || size.height == 0) return kCollectNoSize;
  // Must run once per clip, since it also pushes the clip's duration to the usage survey.
  const FrameRange range = FrameRangeOf(clip, sideCar);
  const int projection = ProjectionOf(sizeType, sideCar.theater, format, size, noticeShown);
  const std::shared_ptr<VRRAWMovieParameter> raw = RawDevelopmentOf(sideCar);
  const VRProcessorSetting processor = ProcessorFor(clip);

  CUSharedPtr<VRExportParam> p = VRExportParam::Create();
  if (!p) return kCollectUnsupported;
  const VRExportVideoModel& m = *env_.exportModel;
  p->sourcePath = Wide(fullPath);
  p->outputFolder = Wide(m.VideoSelecFolder);
  p->outputName = Wide(outputName);
  p->formatCode = format;
  // The table is requested only when both hold: the clip is not BT.709 and the chosen format asks
  // for one in that case.
  p->lutRequested = clip.isNotBT709 && GetExportFormatTraits(format).lutForNonBT709 ? 1 : 0;
  p->startFrame = range.first;
  p->endFrame = range.last;
  p->outputWidth = size.width;
  p->outputHeight = size.height;
  CopyTransformValues(sideCar, *p);
  p->projectionMode = projection;
  p->lensMask3DSBS = !Is2D() && sideCar.theater && sideCar.lensMask3DSBS ? 1 : 0;
  p->stereoArrangement = m.ExportVideoMode3DTheater;
  // These two flags come from the side-car's theater setting and the current mode, by way of
  // GetCurrentFileTypeExport, and are never both 1.
  p->sideCarExport = sideBySideTheater ? 1 : 0;
  p->sideCarExport2D = twoDTheater ? 1 : 0;
  // The user's choice alone is not enough. In a mixed selection, clips that cannot be upscaled are
  // exported without it and not refused.
  p->upscale = m.ExportVideoDLUpscale && clip.canDLUpscale ? 1 : 0;
  p->rawParameter = raw;
  p->processorSetting = processor;
  if (env_.appModel != nullptr) p->sdk = env_.appModel->krxSdkFunc;
  // Attached last, so an item either has a complete parameter object or none.
  item.param = p;
  return kCollectOk;
}

std::u16string VRExportVideoController::OutputNameOf(const MediaFileInfo& clip, std::size_t count) const {
  // One clip: the typed name; several: each clip's own name less a
  // trailing ".MP4", else ".KRX".
  if (count == 1) return env_.exportModel->VideoFileNameClip;
  std::u16string name;
  if (!HalvistaCommon::ReplaceSuffix(clip.fileName, name, u".MP4", u""))
    HalvistaCommon::ReplaceSuffix(clip.fileName, name, u".KRX", u"");
  return name;
}

int VRExportVideoController::SizeTypeOf(const VRExportSideCarValues& sideCar) const {
  const VRExportVideoModel& m = *env_.exportModel;
  // A theater clip is sized by its crop; a missing Crop entry counts as 1.
  if (sideCar.theater) return sideCar.cropRead ? sideCar.crop : 1;
  if (!Is2D()) return 0;
  return m.ExportVideoImageType2D == 0 ? 100 : m.ExportVideoImageType2D == 1 ? 101 : 1;
}

HLXOutputSize VRExportVideoController::OutputSizeOf(const MediaFileInfo& clip, bool theater, int sizeType) const {
  const VRExportVideoModel& m = *env_.exportModel;
  const bool twoD = Is2D();
  // Theater is asked first, so a theater clip in 2D mode uses the theater resolution and not the
  // 2D one.
  const int resolution =
      theater ? m.ExportVideoResolutionSBS : twoD ? m.ExportVideoResolution2D : m.ExportVideoResolutionType;
  HLXOutputSize size{0, 0};
  GetProcessLevelBySize(resolution, theater, sizeType, clip.width, clip.height, size, twoD);
  return size;
}

VRExportVideoController::FrameRange VRExportVideoController::FrameRangeOf(const MediaFileInfo& clip,
                                                                          const VRExportSideCarValues& sideCar) {
  // Both ends of the range are inclusive and count from the clip's first frame, so a clip of 100
  // frames without marks gives 0 to 99. The caller has already refused a frame count of 0.
  const std::int64_t frames = clip.frameCount;
  FrameRange range{0, frames - 1};
  // Both marks are needed; with only one of them the whole clip is exported.
  if (sideCar.inOutRead && !sideCar.inPoint.empty() && !sideCar.outPoint.empty()) {
    const auto toFrame = [&](const std::u16string& text) {
      // The marks are timecodes on the clip's own clock, so the start timecode is subtracted. If
      // the clip starts at frame 1000, marks that convert to 1010 and 1059 give the range 10 to
      // 59. The subtraction is signed, so a mark before the start comes out negative and is caught
      // below.
      return static_cast<std::int64_t>(HalvistaCommon::ConvertTimecodeTextToFrame(
                 text, clip.isDropFrame, clip.frameRateNumerator, clip.frameRateDenominator)) -
             static_cast<std::int64_t>(clip.startTimecode);
    };
    range.first = toFrame(sideCar.inPoint);
    range.last = toFrame(sideCar.outPoint);
  }
  // The survey counts the length the marks give, before it is fitted to
  // the clip.
  if (env_.usage != nullptr && !env_.usage->IsCountingOff()) {
    // The cast comes first so that the whole expression is worked out in floating point. The range
    // 10 to 59 is 50 frames, which at 25/1 is 2 seconds; 100 frames at 30000/1001 are about 3.34
    // seconds and count as 3.
    const double seconds =
        static_cast<double>(range.last - range.first + 1) * clip.frameRateDenominator / clip.frameRateNumerator;
    env_.usage->PushExportDuration(static_cast<std::int32_t>(std::llround(seconds)));
  }
  // The end is fitted first, because the start is then compared with the fitted end. In a clip of
  // 100 frames an out mark of 150 becomes 99. With in at 80 and out at 40 the end stays 40 and the
  // start becomes 39, giving two frames; only an end of 0 leaves a single frame.
  if (range.last < 0 || range.last >= frames) range.last = frames - 1;
  if (range.first < 0 || range.first > range.last) range.first = range.last == 0 ? 0 : range.last - 1;
  return range;
}

int VRExportVideoController::ProjectionOf(int sizeType, bool theater, std::int32_t format, const HLXOutputSize& size,
                                          bool& noticeShown) const {
  // Only 3D clips without theater get past this line; for the others the size type already names
  // the projection.
  if (Is2D() || theater) return sizeType;
  const VRExportVideoModel& m = *env_.exportModel;
  if (m.ExportVideoImageType == 0) return 1;
  if (m.ExportVideoImageType != 1) return sizeType;
  // Wider than the H.265 limit of 5968 pixels (the lowest bit aside): the
  // movie formats get the reduced projection, and the user one notice per
  // export.
  if (GetExportFormatTraits(format).IsMP4() && (static_cast<std::uint32_t>(size.width) & ~1u) > 5968u) {
    if (!noticeShown) {
      // The flag belongs to the caller and outlives this clip, which is what keeps later wide
      // clips from showing the message again.
      noticeShown = true;
      ShowMessage(50);
    }
    return 3;
  }
  return 2;
}

VRProcessorSetting VRExportVideoController::ProcessorFor(const MediaFileInfo& clip) const {
  VRProcessorSetting processor;
  if (env_.capability != nullptr) {
    VRProcessorCapability& capability = *env_.capability;
    // The use flags in the shared capability object depend on whether the clip is raw, so they
    // must be worked out again for each clip before they are copied below. Flags left from the
    // previous clip could be wrong for this one.
    VRProcessorCapability::UpdateUseFlags(capability, clip.kind == kClipKindRawMovie);
    if (env_.menuModel != nullptr && env_.menuModel->processor == 1) {
      processor.mode = capability.mode;
      // One bit per device: device number 2 gives 1 << 2, which is 4. A negative number means no
      // bit is set, and it must be caught because shifting by it is undefined.
      processor.deviceMask = capability.deviceNumber >= 0 ? (1u << capability.deviceNumber) : 0u;
      processor.memory = {0, 0};
      processor.useForRaw = capability.rawGPU;
      processor.useForTransform = capability.transformGPU;
      processor.useForUpscale = capability.upscaleGPU;
      processor.deviceNumber = capability.deviceNumber;
    }
  }
  // The name is passed whatever processor the menu has chosen, unlike the settings above, which
  // keep their defaults unless the choice is 1.
  if (env_.menuModel != nullptr) processor.deviceName = env_.menuModel->gpuName;
  return processor;
}

// ---------------------------------------------------------------------------
// Checks.

namespace {

// The first refusal of a name: its message, or 0.
int NameRefusal(const std::u16string& whole, std::u16string_view base) {
  // The first test that fails decides the message, so the order is part of the behaviour. Only the
  // length is measured on the base; the other tests see the whole name. A clip name of 50
  // characters plus ".MP4" passes, and one of 51 plus ".MP4" is refused with 14.
  if (base.size() > kNameLimit) return 14;
  if (whole.empty()) return 13;
  if (HalvistaCommon::CheckCtypeName(whole, RefusedFileNameCharacters)) return 11;
  if (HalvistaCommon::IsNameInList(whole, ReservedDeviceNames)) return 12;
  if (HalvistaCommon::StartsWithDot(Wide(whole)) || HalvistaCommon::StartsWithSpace(Wide(whole))) return 11;
  return 0;
}

}  // namespace

bool VRExportVideoController::CheckFileNameInvalid(const std::vector<std::int32_t>& selection) {
  // True means refused, with the message already shown. A single clip is exported under the typed
  // name, so that is tested; for several clips their own file names are. An empty selection passes
  // here and is stopped later by the folder check.
  if (selection.size() == 1) {
    const std::u16string& typed = env_.exportModel->VideoFileNameClip;
    if (const int message = NameRefusal(typed, typed)) {
      ShowMessage(message);
      return true;
    }
    return false;
  }
  for (const std::int32_t index : selection) {
    const std::u16string name = MovieAt(index).fileName;
    const std::size_t dot = name.rfind(u'.');
    // Only the last dot separates the extension: "A.B.MP4" has the base "A.B", and a name without
    // a dot is its own base. The view points into the local copy above, which must live as long as
    // the view is used.
    const std::u16string_view base = std::u16string_view(name).substr(0, dot == std::u16string::npos ? name.size() : dot);
    if (const int message = NameRefusal(name, base)) {
      ShowMessage(message);
      return true;
    }
  }
  return false;
}

bool VRExportVideoController::CheckSideCarExist() {
  // An empty path or one missing side-car is enough to refuse the whole selection. An empty
  // selection passes.
  for (const std::int32_t index : Selection())
    if (!SideCarThere(SideCarPathOfClip(ClipFullPath(MovieAt(index))))) return false;
  return true;
}

// True means the export may go on; nearly every refusal shows its own message. The cheap length
// tests come before anything that depends on the folder being there, and the size check is last.
bool VRExportVideoController::CheckFolderPathBeforeExport(const std::u16string& folder, const VRExportQueue& items) {
  // 1.
  if (folder.size() >= kPathLimit) {
    ShowMessage(20);
    return false;
  }
  // 2. The first output path of every item.
  for (const VRExportQueueItem& item : items) {
    bool sideBySide = false;
    bool twoDTheater = false;
    const std::int32_t format = GetCurrentFileTypeExport(item.clip, sideBySide, twoDTheater);
    // Items from a successful collection have a name here. The guard gives an empty name to an
    // item without parameters instead of following a null pointer.
    std::u16string name = item.param && item.param->outputName ? std::u16string(item.param->outputName->View()) : std::u16string();
    std::u16string path;
    if (GetExportFormatTraits(format).IsDPX()) {
      // The folder name is made from the name as given, before trailing dots and spaces are
      // trimmed off for the frame file inside it; swapping the two steps would change the folder's
      // name.
      const std::u16string dpxName = HalvistaCommon::MakeUniqueFileName(name, folder, 1);
      const std::u16string dpxFolder = folder + u"/" + dpxName;
      TrimTrailingDotsAndSpaces(name);
      path = dpxFolder + u"/" + HalvistaCommon::MakeDPXFileName(name);
      // Kept for ReportExportWriteError, which checks this folder after a failed write. With
      // several DPX clips it ends up as the folder of the last one.
      dpxFolder_ = dpxFolder;
    } else {
      const std::u16string_view extension = sideBySide ? u".sbs.MP4" : twoDTheater ? u".pi.MP4" : u".vr.MP4";
      path = HalvistaCommon::MakeUniqueFilePath(folder, name, 1, extension);
    }
    // The limit applies to the complete path, with sub-folder, unique name and extension, so a
    // folder that passed the first test can still be refused here: 259 characters is the longest
    // path accepted.
    if (path.size() >= kPathLimit) {
      ShowMessage(20);
      return false;
    }
  }
  // 3, 4.
  if (!Exists(folder) || !FolderOk(folder, kExportFolderWritable)) {
    ShowMessage(15);
    return false;
  }
  // 5. A probe file proves that a new file can be made and written. The
  // name is the local time, seconds first, in ASCII digits whatever the
  // locale.
  const std::time_t now = env_.now ? static_cast<std::time_t>(env_.now()) : std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  // At 14:30:05 the name starts with "053014"; day, month and a four-digit year follow, 14 digits
  // in all.
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%02d%02d%04d", local.tm_sec, local.tm_min, local.tm_hour,
                local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  std::u16string probe = folder + u"/" + std::u16string(stamp, stamp + std::char_traits<char>::length(stamp));
  // Keeps the probe within the path limit. A folder of 245 characters plus "/" and 14 digits makes
  // 260, so the last digit is cut off.
  probe.resize(std::min(probe.size(), kPathLimit - 1));
  const std::string probePath = HalvistaCommon::ConvertToUtf8(probe);
  // O_EXCL makes the call fail when the name already exists, so the probe never opens a file of
  // the user's, and the unlink below removes the file that was just made. O_NOFOLLOW refuses a
  // symbolic link at that name.
  const int fd = ::open(probePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    ShowMessage(15);
    return false;
  }
  ::close(fd);
  ::unlink(probePath.c_str());
  // 6.
  if (items.empty()) return false;
  // An empty queue has to be turned away before this call, since Fits answers yes for it. The
  // second argument asks for the warning to be shown, unlike in the checks made after a failed
  // write.
  return Fits(items, true);
}

void VRExportVideoController::CollectCalibAndStabList(std::vector<std::u16string>& calibrationList,
                                                      std::vector<std::u16string>& stabilisationList) {
  calibrationList.clear();
  stabilisationList.clear();
  for (const std::int32_t index : Selection()) {
    const MediaFileInfo record = MovieAt(index);
    // Stills have neither list entry; the side-car is not even read for them.
    if (record.kind == kClipKindJPEGStill) continue;
    const std::u16string fullPath = ClipFullPath(record);
    const HalvistaCommon::SideCar sideCar = SideCarOf(SideCarPathOfClip(fullPath));
    // Only the result 1 puts a clip on the list; any other answer leaves it off.
    if (HalvistaCommon::HasSideCarCalibResult(sideCar) == 1) calibrationList.push_back(fullPath);
    bool on = false;
    std::int32_t mode = 1;
    std::int32_t mode2 = 0;
    if (HalvistaCommon::GetSideCarStabSettings(sideCar, on, mode, mode2) && on) {
      const bool compatible = env_.isStabCompatible && env_.isStabCompatible(fullPath);
      // A clip that is not compatible is looked up under mode 1, whatever its side-car says. If
      // the environment has no compatibility check, every clip is treated that way.
      const std::int32_t tested = compatible ? mode2 : 1;
      const bool present = env_.hasStabParams && env_.hasStabParams(fullPath, tested);
      // Listed only when stabilisation is on and its parameters are not there yet. Without a
      // lookup in the environment they count as absent, so the clip is listed.
      if (!present) stabilisationList.push_back(fullPath);
    }
  }
}

// ---------------------------------------------------------------------------
// The manager's reports.

std::int32_t VRExportVideoController::HandleWriteFailure() {
  // 1. The output folder of the file in work, asked before the list lock.
  const std::u16string output = env_.manager != nullptr ? env_.manager->CurrentOutputPath() : std::u16string();
  // The result is the answer to the manager: 0 lets the write go ahead, 1 refuses it after a stop
  // message has been posted.
  bool fits = true;
  {
    // 2, 3. The item in work leaves the list; the rest must still fit. The
    // lock is the one the UI thread takes when it replaces the list.
    std::lock_guard<std::mutex> hold(listLock_);
    // Each call takes one more item off. With three clips queued, the first call measures the
    // remaining two, the second call the last one, and the third an empty list, which always fits.
    if (!exportList_.empty()) exportList_.erase(exportList_.begin());
    // Runs with the list lock held, so a size check supplied by the environment must not call
    // ExportList or anything else that takes this lock. No warning is asked for; the stop message
    // carries the reason instead.
    fits = Fits(exportList_, false);
  }
  // 4.
  std::int32_t reason = 0;
  // The order decides which reason is given: a missing folder outranks one that cannot be written,
  // and lack of space is named only when both folder tests pass. If the folder is in order and the
  // rest fits, there is nothing to stop for.
  if (!Exists(output)) reason = kStopFolderGone;
  else if (!FolderOk(output, kExportFolderWritable)) reason = kStopNotWritable;
  else if (fits) {
    // The multiplexer asks this before each final write: the answer 0 lets
    // it write the file.
    return 0;
  } else {
    reason = kStopNoSpace;
  }
  // 5.
  auto info = std::make_unique<VRExportStopInfo>();
  // The payload owns the reason from here on, so it is freed even if the message cannot be posted.
  info->reason = reason;
  PostToMainWindow(kMsgExportStop, 0, hlx::ui::Payload(std::move(info)));
  return 1;
}

std::int32_t VRExportVideoController::VRVideoExportCallBack(CUSharedPtr<VRExportParam> parameters,
                                                            const std::u16string& path, std::uint32_t percent,
                                                            std::int64_t remaining, std::int32_t stage,
                                                            std::int32_t kind, double code) {
  // Errors and stops return early; progress and finished reports go on to the dialog update at the
  // end. The dialog itself is not touched here, only the atomic flag that stands for it.
  if (kind == kKindError) {
    const auto number = static_cast<std::int32_t>(code);
    // Error 6 never reaches HandleExportError from here: it is a question about the output, and
    // HandleWriteFailure's answer goes straight back to the manager.
    if (number == kErrorOutputNotWritable) return HandleWriteFailure();
    if (mainWindow_.load() != hlx::ui::kNoWindow)
      PostToMainWindow(kMsgExportError, 0, hlx::ui::Payload(std::make_unique<std::int32_t>(number)));
    return 1;
  }
  if (kind == kKindStopped) {
    // Once CloseDialogs has cleared the flag, a late stopped report posts nothing, so a cancelled
    // export is not ended twice.
    if (stage == kStageStopped && progressExists_.load()) PostToMainWindow(kMsgExportStop, 0, hlx::ui::Payload());
    return 0;
  }
  // Does not return: the finished report also updates the dialog below. Its task is posted first,
  // ahead of that last progress task.
  if (kind == kKindFinished) PostToController([](VRExportVideoController& c) { c.FinishOnUiThread(); });
  if (progressExists_.load()) {
    ProgressRecord record;
    // "A001.vr.MP4" is shown as "A001.vr".
    record.name = LastPart(HalvistaCommon::ReplaceLastOccurrence(path, u".MP4", u""));
    record.percent = static_cast<std::int32_t>(percent);
    // A negative remaining time would turn into a huge number in the unsigned field, so it becomes
    // 0.
    record.remaining = remaining > 0 ? static_cast<std::uint64_t>(remaining) : 0;
    record.stage = static_cast<std::uint32_t>(stage);
    record.upscale = parameters && parameters->upscale != 0;
    // Captured by value, because path and parameters may be gone by the time the task runs.
    PostToController([record](VRExportVideoController& c) { c.ForwardProgress(record); });
  }
  return 0;
}

void VRExportVideoController::FinishOnUiThread() {
  // The export is counted here, in the posted task, and the main window is told last, when the new
  // rates are already in the settings.
  if (env_.usage != nullptr && !env_.usage->IsCountingOff()) env_.usage->CountExport(true);
  if (env_.menuModel != nullptr && env_.menuModel->processor == 1 && env_.manager != nullptr &&
      env_.appModel != nullptr) {
    // Rates are taken over only when the menu's processor is 1, the case in which ProcessorFor
    // passes on the device settings. A rate of -1 is skipped, so the stored value from an earlier
    // export survives; each rate is judged on its own.
    const double upscaled = env_.manager->GetRateUpscaled();
    const double plain = env_.manager->GetRatePlain();
    if (std::fabs(upscaled - -1.0) >= 1e-15) env_.appModel->settings.ExportPerformanceDL = upscaled;
    if (std::fabs(plain - -1.0) >= 1e-15) env_.appModel->settings.ExportPerformanceNotDL = plain;
  }
  PostToMainWindow(kMsgExportReselect, 1, hlx::ui::Payload());
}

void VRExportVideoController::ForwardProgress(const ProgressRecord& record) {
  // The dialog may have been closed between the posting of this task and its turn; the report is
  // then dropped.
  if (!progress_) return;
  auto info = std::make_unique<VRExportProgressInfo>();
  info->name = record.name;
  info->percent = record.percent;
  info->remainingTime = record.remaining;
  info->phase = record.stage;
  info->flag = record.upscale;
  progress_->Update(std::move(info));
}

void VRExportVideoController::ManagerSurvey::CountExport(bool movie) {
  // Posted instead of counted directly, and the usage object is tested inside the task, so it is
  // touched only where the controller's tasks run.
  owner_.PostToController([movie](VRExportVideoController& c) {
    if (c.env_.usage != nullptr && !c.env_.usage->IsCountingOff()) c.env_.usage->CountExport(movie);
  });
}

bool VRExportVideoController::ManagerSurvey::FindClip(const std::u16string& path, VRExportClipEntry& entry) {
  // The entry is copied out under the lock, so the caller keeps no reference into a map that the
  // next export refills. When the path is unknown, entry is left unchanged.
  std::lock_guard<std::mutex> hold(owner_.listLock_);
  const auto found = owner_.clipSizes_.find(path);
  if (found == owner_.clipSizes_.end()) return false;
  entry = found->second;
  return true;
}

// ---------------------------------------------------------------------------
// The ends of an export.

void VRExportVideoController::CloseDialogs() {
  // Can be called again at no cost: without a dialog it does nothing, so the view's OnCancel is
  // not repeated either.
  if (!progress_) return;
  // Cleared first, so that the manager's callbacks stop posting progress while the dialog is being
  // taken down.
  progressExists_.store(false);
  if (view_ != nullptr) view_->OnCancel();
  // Moved out before Destroy, so a progress task or a second call that arrives during the teardown
  // finds no dialog.
  std::unique_ptr<VRVideoExportProgress> progress = std::move(progress_);
  progress->Destroy();
}

void VRExportVideoController::HandleExportFinished() {
  DebugPrint("VRExportVideoController::HandleExportFinished[%d]\n", __LINE__);
  // The manager is reset and the waiting flags are cleared before the message appears, and the
  // dialog closes after it.
  if (env_.manager != nullptr) env_.manager->ResetForNextExport();
  if (env_.clearOpenQueueExportFlag) env_.clearOpenQueueExportFlag();
  if (env_.clearStabExportWaiting) env_.clearStabExportWaiting();
  KeepAwakeOff();
  ShowMessage(21);
  CloseDialogs();
}

void VRExportVideoController::HandleExportError(std::unique_ptr<std::int32_t> code) {
  DebugPrint("VRExportVideoController::HandleExportError[%d]\n", __LINE__);
  KeepAwakeOff();
  // The manager is stopped before any text is shown, so it does not go on with the queue while the
  // user reads. A missing or unlisted code shows no text, but the export is still cancelled and
  // the dialog closed.
  if (env_.manager != nullptr) env_.manager->CancelExport();
  if (code) {
    switch (*code) {
      case 2: ShowText(9077); break;
      // The code only says that a write failed; ReportExportWriteError looks at the drive and the
      // folders to choose the text.
      case 3: ReportExportWriteError(); break;
      case 4: ShowText(9074); break;
      default: break;
    }
  }
  code.reset();
  if (env_.collection != nullptr) env_.collection->ERR_ExportProcess = u"yes";
  CloseDialogs();
}

void VRExportVideoController::HandleExportCanceled(std::unique_ptr<VRExportStopInfo> info) {
  DebugPrint("VRExportVideoController::HandleExportCanceled[%d]\n", __LINE__);
  KeepAwakeOff();
  if (env_.manager != nullptr) env_.manager->CancelExport();
  // No info means a plain stop, for which the user gets no text. With info the reason is one of
  // those HandleWriteFailure sets.
  if (info) {
    switch (info->reason) {
      case kStopFolderGone: ShowText(9749); break;
      case kStopNoSpace: ShowText(9076); break;
      case kStopNotWritable: ShowText(9078); break;
      default: break;
    }
  }
  info.reset();
  CloseDialogs();
}

void VRExportVideoController::HandleCancelExportProgress() {
  DebugPrint("VRExportVideoController::HandleCancelExportProgress[%d]\n", __LINE__);
  KeepAwakeOff();
  // Without a dialog there is no export view to leave, so the file selection is left alone. The
  // manager is not cancelled here; HandleCancelExportNotify does that.
  if (!progress_) return;
  CloseDialogs();
  if (env_.handleFileSelect) env_.handleFileSelect(LastSelectedIndex(), true);
}

void VRExportVideoController::HandleCancelExportNotify() {
  DebugPrint("VRExportVideoController::HandleCancelExportNotify[%d]\n", __LINE__);
  KeepAwakeOff();
  // The dialog stays open at this point. The manager's stopped report therefore still finds
  // progressExists_ set and posts the stop message.
  if (env_.manager != nullptr) env_.manager->CancelExport();
}

void VRExportVideoController::ReportExportWriteError() {
  KeepAwakeOff();
  const VRExportVideoModel& m = *env_.exportModel;
  // The checks run from the most specific cause to the least, and the first that applies gives the
  // only text. A missing folder has to come first, since the later checks ask about that same
  // folder.
  if (!Exists(m.VideoSelecFolder)) {
    ShowText(9749);
    return;
  }
  // A write refused for lack of space is a full export drive, even when
  // the removal of the unfinished output has freed the space again.
  if (hlx::fs::RanOutOfSpaceSince(spaceMark_, HalvistaCommon::ConvertToUtf8(m.VideoSelecFolder))) {
    ShowMessage(16);
    return;
  }
  // Works on a copy of the list, so the lock is not held during the size check. Items already
  // taken off by HandleWriteFailure no longer count.
  if (!Fits(ExportList(), false)) {
    ShowText(9076);
    return;
  }
  // Format codes above 1 are judged by the chosen folder itself. The others go on to the DPX
  // folder recorded by the folder check, which may be missing even though its parent is there.
  if (m.ExportVideoTypeFormat > 1) {
    ShowText(FolderOk(m.VideoSelecFolder, kExportFolderWritable) ? 9079 : 9078);
    return;
  }
  if (!Exists(dpxFolder_)) {
    ShowText(9080);
    return;
  }
  // If the folder can be written, the cause remains open and the general text 9079 is shown; 9078
  // names the folder as the cause.
  ShowText(FolderOk(dpxFolder_, kExportFolderWritable) ? 9079 : 9078);
}

// ---------------------------------------------------------------------------
// For the dialog.

void VRExportVideoController::GetFileNameSelect() {
  if (env_.appModel == nullptr || env_.clipList == nullptr) return;
  const std::int32_t mode = env_.appModel->CurrentMode;
  // In other modes, or when the selected clip has no name, the name already in the model stays as
  // it is.
  if (mode != 0 && mode != 1) return;
  const std::u16string name = env_.clipList->getFileName(mode, env_.clipList->fileSelectedIndex);
  if (name.empty()) return;
  // Relative names join their sub-folder with "/".
  const std::size_t cut = name.find_last_of(u"\\/");
  // "DAY1/A001" becomes "A001", since only the last part can serve as a file name in the chosen
  // folder.
  env_.exportModel->setVideoFileNameClip(cut == std::u16string::npos ? name : name.substr(cut + 1));
}

bool VRExportVideoController::CanDLUpscaleSelection() {
  // Bit 2 of the support word, value 4, must be set before any clip is looked at.
  if (env_.capability == nullptr || (env_.capability->supportBits & 4u) == 0) return false;
  for (const std::int32_t index : Selection()) {
    const MediaFileInfo record = MovieAt(index);
    // Has to run for each clip before upscaleGPU is read, because the flag differs between raw and
    // other movies. It changes the shared capability object, which is why ProcessorFor works the
    // flags out again for itself.
    VRProcessorCapability::UpdateUseFlags(*env_.capability, record.kind == kClipKindRawMovie);
    if (env_.menuModel != nullptr && env_.menuModel->processor == 1 && env_.capability->upscaleGPU &&
        record.canDLUpscale)
      return true;
  }
  // One suitable clip is enough for a yes, so the others may still be unable; CollectOne decides
  // for each clip separately. An empty selection gives false.
  return false;
}
