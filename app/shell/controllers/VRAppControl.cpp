/*
 * Builds the shell's controllers over one application model and service manager, and moves values
 * between the settings record and the models. Construction order matters, because later
 * controllers receive pointers to earlier ones, and the destructor sets its own order for the same
 * reason. UpdateInforExport copies from appModel->settings into an export model, while
 * SaveLayoutToSettings fills the same record from the frame and the models. Neither reads or
 * writes the settings store itself, so the record must be loaded before the first and saved after
 * the second. Missing models and controllers are tolerated throughout, mostly by skipping their
 * step.
 */
#include "app/shell/controllers/VRAppControl.h"

#include <cstring>
#include <new>
#include <utility>

#include "app/foundation/HLXSharedConstants.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/VRExportImageModel.h"
#include "app/shell/models/VRExportVideoModel.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/models/ViewModel.h"
#include "app/usage/VRUsageSurveyController.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "platform/text/Text.h"

namespace {

constexpr std::uint64_t kBytesPerGigabyte = 1'000'000'000;
// A saved format text the table does not hold.
constexpr std::int32_t kDefaultVideoFormat = 3;  // FileFormat_MP4_LUT
// Side-by-side resolutions the export models take; any other becomes 5.
constexpr std::int32_t kSBSResolutionFirst = 5;
constexpr std::int32_t kSBSResolutionSecond = 6;

// The observers are told which value changed by its address, so member must be the model's own
// field and not a copy. An equal value returns early and notifies nobody.
template <typename Model, typename T>
void SetAndNotify(Model& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

// Compared with the saved value itself: a saved value the model cannot take
// still writes (and notifies) the default.
template <typename Model>
void SetSBSResolution(Model& model, std::int32_t& member, std::int32_t saved) {
  if (member == saved) return;
  // A saved 6 stays 6 and a saved 0 becomes 5. With the member already 5 and 0 saved, the test
  // above sees a difference, so 5 is written again and the observers are notified on each call.
  member = saved == kSBSResolutionFirst || saved == kSBSResolutionSecond ? saved : kSBSResolutionFirst;
  model.NotifyDataChanged(&member);
}

// The format number of a saved format name, walking the table in ascending
// number order with an exact comparison.
std::int32_t FormatNumberOf(const std::u16string& name) {
  for (const auto& [number, text] : FileFormatNames)
    if (text == name) return number;
  return kDefaultVideoFormat;
}

std::u16string ExportFolderOrDefault(const std::u16string& saved) {
  if (saved.empty()) return HalvistaCommon::GetDefaultExportFolder();
  // Cuts at 259 UTF-16 units, the limit of the settings field; a shorter path comes back whole.
  return saved.substr(0, kVRRegistryTextUnits);
}

// Gives an empty pointer when memory runs out, instead of throwing, so callers must test the
// result. Only the allocation is covered: an exception from T's constructor still passes through.
template <typename T>
std::unique_ptr<T> MakeInline(auto&&... arguments) {
  return std::unique_ptr<T>(new (std::nothrow) T(std::forward<decltype(arguments)>(arguments)...));
}

// Yields the length to remember for a pane, or -1 when there is no frame or no such pane. A
// current length of 0 gives way to the stored one: current 0 with stored 320 is remembered as 320.
std::int32_t PaneSize(VRLayoutSource* frame, VRPane pane) {
  if (frame == nullptr) return -1;
  const VRPaneExtent extent = frame->GetPaneExtent(pane);
  if (!extent.exists) return -1;
  return extent.current != 0 ? extent.current : extent.stored;
}

}  // namespace

// A controller made without a manager borrows its owner's, so the owner must have its own set by
// then. When VRAppControl itself is built without one, the owner is the same object, the fallback
// reads back null, and only the trace line tells of it.
BaseControl::BaseControl(VRAppControl* owner_, VRServiceManager* manager) : owner(owner_), serviceManager(manager) {
  if (serviceManager == nullptr && owner != nullptr) serviceManager = owner->serviceManager;
  if (serviceManager == nullptr) DebugPrint("BaseControl::BaseControl[%d]\n", __LINE__);
}

std::u16string GetProductVersionText() { return kVRProductVersion; }

int GetOptraCalibrationVersion(const std::u16string& clipPath) {
  HLXOptraIF* transform = HLXOptraDLL::CreateCPU(clipPath.c_str(), 1, 1);
  if (transform == nullptr) return 0;
  std::uint32_t version = 0;
  // The return value decides whether version means anything; on false the number is dropped and 0
  // is returned. The transform belongs to this function and is deleted on both outcomes.
  const bool known = transform->GetLensKindFlag(version);
  delete transform;
  return known ? static_cast<int>(version) : 0;
}

VRAppControlNeighbours VRProgramNeighbours() {
  VRAppControlNeighbours neighbours;
  // A failed allocation returns null without probing, which the constructor turns into an empty
  // GPU name and 0 GB in the menu model.
  neighbours.makeProcessorCapability = [] {
    auto capability = std::unique_ptr<VRProcessorCapability>(new (std::nothrow) VRProcessorCapability);
    if (capability) VRProcessorCapability::Probe(*capability);
    return capability;
  };
  neighbours.makeUsageSurvey = VRMakeUsageSurveyController;
  neighbours.productVersion = GetProductVersionText;
  return neighbours;
}

VRAppControl::VRAppControl(AppModel* model, VRServiceManager* manager)
    : VRAppControl(model, manager, VRProgramNeighbours()) {}

VRAppControl::VRAppControl(AppModel* model, VRServiceManager* manager, VRAppControlNeighbours neighbours)
    : BaseControl(this, manager), appModel(model), serviceManagerPointer(manager), neighbours_(std::move(neighbours)) {
  owner = this;
  // The factories receive this object while it is still being built and can rely only on what is
  // already made. The probe result comes first so that the survey controller can already get it
  // through SurveyProcessorCapability.
  if (neighbours_.makeProcessorCapability) processorCapability = neighbours_.makeProcessorCapability();
  if (neighbours_.makeUsageSurvey) usageSurveyController = neighbours_.makeUsageSurvey(*this);
  if (neighbours_.makeClipList) categorizeListController = neighbours_.makeClipList(*this);

  // Without an application model the controllers are still made, with null models. The models are
  // passed as bare pointers and stay owned by the application model.
  AppModel* app = appModel;
  VRServiceManager* services = serviceManager;
  menuController = MakeInline<VRMenuController>(this, services, app ? app->menuModel.get() : nullptr,
                                                app ? app->categorizeListModel.get() : nullptr,
                                                app ? app->collectionModel.get() : nullptr);
  // Takes a bare pointer to the survey controller, which therefore has to exist before this line
  // and outlive the header controller.
  headerController = MakeInline<VRHeaderController>(this, services, app ? app->headerModel.get() : nullptr,
                                                    usageSurveyController.get());
  metaDataController = MakeInline<VRMetaDataController>(this, services, app ? app->metaDataModel.get() : nullptr);
  settingController = MakeInline<VRSettingController>(this, services, app ? app->settingModel.get() : nullptr,
                                                      app ? app->viewModel.get() : nullptr,
                                                      app ? app->collectionModel.get() : nullptr);
  viewController = MakeInline<VRViewController>(this, services, app ? app->viewModel.get() : nullptr,
                                                services ? &services->viewService : nullptr);

  if (neighbours_.makeExportImage) exportImageController = neighbours_.makeExportImage(*this);
  if (neighbours_.makeExportVideo) exportVideoController = neighbours_.makeExportVideo(*this);
  analyzer = VRAnalyzeClipMetaData::Create();

  if (app == nullptr) return;
  // Written directly: nothing observes these members yet.
  if (MenuModel* menu = app->menuModel.get()) {
    if (processorCapability) {
      // The device name is a fixed array that may be filled to its last byte, so the length search
      // stops at the array's size instead of relying on a terminator.
      menu->gpuName = hlx::text::Utf8ToUtf16(std::string_view(
          processorCapability->deviceName, strnlen(processorCapability->deviceName, sizeof processorCapability->deviceName)));
      // Whole decimal gigabytes, rounded down: 8,589,934,592 bytes give 8, and 999,999,999 give 0.
      menu->gpuMemoryGB = static_cast<std::int64_t>(processorCapability->deviceMemory / kBytesPerGigabyte);
    } else {
      menu->gpuName.clear();
      menu->gpuMemoryGB = 0;
    }
  }
  if (neighbours_.productVersion) app->versionText = neighbours_.productVersion();
  if (VRMovieOpenQueueSettings* queue = neighbours_.movieOpenQueue ? neighbours_.movieOpenQueue() : nullptr) {
    queue->SetKrxSdkFunc(app->krxSdkFunc);
    // The queue gets a bare pointer, null when there was no probe; ownership stays with this
    // controller.
    queue->SetProcessorCapability(processorCapability.get());
    queue->SetProcessor(app->menuModel ? app->menuModel->processor : 0);
  }
}

// The explicit order replaces the implicit one, which runs backwards through the declarations and
// would destroy the survey controller before the header controller that was given a pointer to it.
VRAppControl::~VRAppControl() {
  menuController.reset();
  headerController.reset();
  metaDataController.reset();
  settingController.reset();
  viewController.reset();
  exportVideoController.reset();
  exportImageController.reset();
  if (usageSurveyController) {
    // Sent while the probe result and the analyser still exist, because the survey reads its owner
    // through SurveyProcessorCapability and SurveyAppModel. The application model must therefore
    // outlive this object.
    usageSurveyController->SendSurveyData();
    usageSurveyController.reset();
  }
  processorCapability.reset();
  analyzer = CUSharedPtr<VRAnalyzeClipMetaData>();
  categorizeListController.reset();
}

int VRAppControl::HandleFolderSelected(std::u16string folder) {
  if (!categorizeListController) return 0;
  return categorizeListController->handleFolderSelected(std::move(folder));
}

void VRAppControl::UpdateInforExport() {
  if (appModel == nullptr) return;
  const VRRegistryData& saved = appModel->settings;
  // In 2D the side-by-side fields of the export models are filled from the saved 2DTheater values,
  // otherwise from the SBS ones. The two sets are remembered separately but share the same model
  // fields.
  const bool twoD = appModel->categorizeListModel && appModel->categorizeListModel->Is2DFormat;
  if (appModel->CurrentMode == kVRImageMode) {
    VRExportImageModel* model = appModel->exportImageModel.get();
    if (model == nullptr) return;
    SetAndNotify(*model, model->ImgResolutionValue, saved.ResolutionImage);
    SetAndNotify(*model, model->ImgSliderValue, saved.QualityImage);
    SetAndNotify(*model, model->ImgImageType, saved.ImageType_Image);
    SetAndNotify(*model, model->ImgSlider2DValue, saved.QualityImage_2D);
    SetAndNotify(*model, model->ImgImage2DType, saved.ImageTypeImage_2D);
    SetAndNotify(*model, model->ImgResolution2DValue, saved.ResolutionImage_2D);
    SetSBSResolution(*model, model->ImgResolutionSBSValue,
                     twoD ? saved.ResolutionImage_2DTheater : saved.ResolutionImage_SBS);
    SetAndNotify(*model, model->ImgSliderSBSValue, twoD ? saved.QualityImage_2DTheater : saved.QualityImage_SBS);
    model->setImgSelectFolderPath(ExportFolderOrDefault(saved.ExportFolderPathImage));
    return;
  }
  if (appModel->CurrentMode == kVRVideoMode) {
    VRExportVideoModel* model = appModel->exportVideoModel.get();
    if (model == nullptr) return;
    SetAndNotify(*model, model->ExportVideoResolutionType, saved.ResolutionVideo);
    // The settings remember formats by name while the model holds numbers. A name the table lacks
    // selects format 3.
    SetAndNotify(*model, model->ExportVideoTypeFormat, FormatNumberOf(saved.ExportFormatVideoStr));
    SetAndNotify(*model, model->ExportVideoImageType, saved.ImageType_Video);
    SetAndNotify(*model, model->ExportVideoMode3DTheater, saved.ExportMode_SBS);
    SetAndNotify(*model, model->ExportVideoTypeFormat2D, FormatNumberOf(saved.ExportFormatVideo2DStr));
    SetAndNotify(*model, model->ExportVideoImageType2D, saved.ImageType_Video_2D);
    SetAndNotify(*model, model->ExportVideoResolution2D, saved.ResolutionVideo_2D);
    SetAndNotify(*model, model->ExportVideoTypeTheater,
                 FormatNumberOf(twoD ? saved.ExportFormatVideo2DTheaterStr : saved.ExportFormatVideoSBSStr));
    SetSBSResolution(*model, model->ExportVideoResolutionSBS,
                     twoD ? saved.ResolutionVideo_2DTheater : saved.ResolutionVideo_SBS);
    model->setVideoSelecFolder(ExportFolderOrDefault(saved.ExportFolderPathVideo));
    return;
  }
  // Any other mode leaves both export models as they were.
  DebugPrint("VRAppControl::UpdateInforExport: unknown working mode %d\n", appModel->CurrentMode);
}

void VRAppControl::StartUsageSurvey() {
  if (appModel == nullptr) return;
  const VRRegistryData& settings = appModel->settings;
  if (appModel->menuModel) appModel->menuModel->surveyCountry = settings.SurveyCountry;
  if (!usageSurveyController) return;
  // Tells the controller whether the survey is off, by an exact comparison: "CN" gives true, "cn"
  // gives false. This comes before the program path and the report, so both calls find the
  // controller initialised.
  usageSurveyController->Initialize(settings.SurveyCountry == kVRSurveyOffCountry);
  usageSurveyController->SetSurveyProgramPath(settings.SurveyProgramPath);
  usageSurveyController->WriteReportIfMissing();
}

void VRAppControl::SaveLayoutToSettings() {
  if (appModel == nullptr) return;
  VRRegistryData& settings = appModel->settings;
  if (mainFrame != nullptr) {
    VRWindowPlacement placement;
    // Read into a local first, so a frame that cannot give its placement leaves the remembered one
    // in the record.
    if (mainFrame->GetMainWindowPlacement(placement)) settings.MainWindowPos = placement;
    settings.Leftsplitterisshut = mainFrame->IsSplitterShut(VRSplitter::Left) ? 1 : 0;
    settings.Rightsplitterisshut = mainFrame->IsSplitterShut(VRSplitter::Right) ? 1 : 0;
    settings.Metadatasplitterisshut = mainFrame->IsSplitterShut(VRSplitter::MetaData) ? 1 : 0;
  }
  // Done even without a main frame, in which case all three lengths become -1, whereas the
  // placement and splitter switches above keep their earlier values.
  settings.SettingPaneWidth = PaneSize(mainFrame, VRPane::Setting);
  settings.CategorizeListPaneWidth = PaneSize(mainFrame, VRPane::CategorizeList);
  settings.MetaDataPaneHeight = PaneSize(mainFrame, VRPane::MetaData);
  settings.WorkingFolderPath = appModel->FolderSelectPath.substr(0, kVRRegistryTextUnits);
  settings.WorkingMode = appModel->CurrentMode;
  // From here on a missing model leaves its fields in the record unchanged, so values loaded
  // earlier survive to the next save.
  if (const SettingModel* setting = appModel->settingModel.get()) {
    settings.EquirectangularConversion = setting->Equirectangle ? 1 : 0;
    settings.QuickDevelopment = setting->QuickDevelopment ? 1 : 0;
  }
  if (appModel->menuModel) settings.Processor = appModel->menuModel->processor;
  if (const ViewModel* view = appModel->viewModel.get()) {
    settings.LUTState = view->LUTState;
    settings.RATIO = view->ResizeMode;
  }
  if (const CategorizeListModel* list = appModel->categorizeListModel.get()) {
    settings.ListViewMode = list->CategoryViewMode;
    settings.Mode2D = list->Is2DFormat ? 1 : 0;
  }
}
