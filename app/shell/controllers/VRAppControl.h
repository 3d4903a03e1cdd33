#pragma once
// The application controller: the hub between the main frame and panels and
// the models and services. The application object makes one after the
// service manager and the application model and keeps it for the life of
// the process. It owns every other controller, the processor probe's
// result, the usage-survey controller and the one side-car analyser through
// which the clips' side-cars are read and written. It observes no model and
// is not a window. GUI thread only, apart from its agent callbacks.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "app/shell/seams/VRAgents.h"
#include "app/shell/seams/VRAppControlSeams.h"
#include "app/shell/models/VRImageSetting.h"
#include "app/shell/seams/VRMovieOpen.h"
#include "app/playback/VRMovieViewOwner.h"
#include "app/shell/controllers/VRPaneControllers.h"
#include "app/usage/VRUsageSurveyOwner.h"
#include "platform/ui/MessagePoster.h"

class AppModel;
class VRServiceManager;

// The product version the program reports (the logs and the usage report
// carry it).
inline constexpr char16_t kVRProductVersion[] = u"1.0.0.0";

// The product version text.
std::u16string GetProductVersionText();

// The calibration version of a clip's lens parameters: 1 for the lens kinds
// 1 and 2, 0 for kind 3; 0 also when no transform can be made for the clip
// or it cannot tell.
int GetOptraCalibrationVersion(const std::u16string& clipPath);

// The usage survey is off in this country (ISO 3166 code, as stored).
inline constexpr char16_t kVRSurveyOffCountry[] = u"CN";

class VRAppControl : public BaseControl, public virtual ImageAgent, public virtual VideoAgent, public VRUsageSurveyOwner,
                     public VRMovieViewOwner {
 public:
  // What the usage survey reads of its owner.
  AppModel* SurveyAppModel() const override { return appModel; }
  const VRProcessorCapability* SurveyProcessorCapability() const override { return processorCapability.get(); }
  // What the movie view reads of its owner.
  AppModel* MovieViewAppModel() const override { return appModel; }
  bool MovieViewHasSettings() const override { return settingController != nullptr; }
  void ShowMovieIn(void* view) override {
    if (viewController) viewController->movieView = view;
  }
  void RepaintMovie() override {
    if (viewController) viewController->RepainMovie();
  }

  VRAppControl(AppModel* appModel, VRServiceManager* serviceManager);
  VRAppControl(AppModel* appModel, VRServiceManager* serviceManager, VRAppControlNeighbours neighbours);
  ~VRAppControl() override;
  VRAppControl(const VRAppControl&) = delete;
  VRAppControl& operator=(const VRAppControl&) = delete;

  // The clip list controller's result for the folder; 0 without one.
  int HandleFolderSelected(std::u16string folder);
  // Copies the remembered export choices into the working mode's export
  // model before the export dialog opens.
  void UpdateInforExport();
  // The survey country into the menu model, then the usage survey set up
  // (off for China) with the survey program's path.
  void StartUsageSurvey();
  // The layout, folders, mode and switches into the application model's
  // settings record when the program closes.
  void SaveLayoutToSettings();

  // Side-cars (VRAppControlSideCar.cpp). Result words are those of
  // VRAnalyzeClipMetaData::WriteFile.
  // A new side-car with the defaults of the clip; list kind 0 movies, 1 stills.
  CUResult CreateDefaultSideCar(const std::u16string& sideCarPath, std::int32_t listKind, const MediaFileInfo& info);
  // A side-car that reads afterwards: a missing one (and only one that is
  // missing, not one that cannot be asked about) gets the defaults; one that
  // is there but empty, over 1 MiB or not a side-car is renamed aside to
  // NAME.XML.broken (never deleted) and the defaults take its place, and
  // `setAside` is set. The result word of the creation, else success.
  CUResult PrepareSideCar(const std::u16string& sideCarPath, std::int32_t listKind, const MediaFileInfo& info,
                          bool* setAside = nullptr);
  // Over the clip lists of the working folder: missing side-cars created,
  // changed frame counts and unreadable side-cars repaired (message 2 once
  // per pass), stale
  // calibrations reset; a side-car that cannot be created shows message 3
  // and stops the check.
  void CheckSideCarsOfFolder();
  bool SideCarTotalFramesMatch(const std::u16string& sideCarPath, const std::u16string& totalFrames);
  CUResult RewriteSideCarTotalFrames(const std::u16string& sideCarPath, const std::u16string& totalFrames);
  // The side-car's "Version" (fraction dropped, 0 when missing) differs from
  // the optical transform's calibration version of the clip.
  bool IsCalibrationVersionStale(const std::u16string& clipPath);

  // The selected clip's side-car into the setting model (and the in and
  // out frames into the view model), every value brought into the range
  // the settings pane offers; a missing value takes its default. Sets no
  // change bit.
  void LoadSideCarIntoModels(const std::u16string& sideCarPath);
  // The selected clip's settings into its side-car, written whole.
  CUResult SaveSettingsToSideCar(const std::u16string& sideCarPath);
  // The settings of the change mask into the side-cars of the clips at the
  // indices (list of the working mode), then the mask cleared. The result
  // of the last write; success for an empty list.
  CUResult ApplySettingChangesToClips(const std::vector<std::int32_t>& indices);
  // A calibration result into the side-car and written.
  CUResult StoreCalibrationResult(const std::u16string& sideCarPath, const double parameters[8], std::int32_t kind);
  // The result into the analyser without writing: nothing for kind 0;
  // "Result" and the eight parameters in their shortest exact form.
  void WriteCalibrationResult(const double parameters[8], std::int32_t kind);
  // Switches stabilisation off in the clips' side-cars.
  CUResult SwitchOffStabilisation(const std::vector<std::u16string>& clipPaths);
  // Shows a numbered message and gives its answer; the GUI sets it to
  // ShowMessageByNumber. Unset, the message is only traced.
  std::function<int(int)> showMessage;
  // "A clip's settings file could not be written" (message 3), told once
  // per clip selection: on a write-protected card the clip left, the clip
  // opened, its frame count, the other selected clips and its calibration
  // result all fail alike, and one click would show it four or five times.
  // A later failure of the same selection only goes to the trace; 0 then.
  int TellSideCarNotWritten();
  // A new clip selection begins: its first failed write is told again.
  void BeginClipSelection() { sideCarNotWrittenTold_ = false; }
  // The optical transform's calibration version of a clip;
  // GetOptraCalibrationVersion when unset.
  std::function<int(const std::u16string&)> calibrationVersionOf;

  // Whether stabilisation parameters exist for a clip in a detection mode,
  // and whether the clip passes the stabilisation test for mode 2 or 3;
  // the optical transform library's answers when unset.
  std::function<bool(const std::u16string&, std::int32_t)> hasStabParams;
  std::function<bool(const std::u16string&)> isStabCompatible;

  VRSettingController* getVRSettingController() const { return settingController.get(); }
  VRMetaDataController* getVRMetaDataController() const { return metaDataController.get(); }
  // The stabilisation parameter queue of the neighbours; null without one.
  VRStabParamQueue* getStabParamQueue() const {
    return neighbours_.stabParamQueue ? neighbours_.stabParamQueue() : nullptr;
  }

  // The callbacks of the player and the still service (VRAppControlOpen.cpp)
  // return at once: their work is posted to the GUI thread, where the models
  // change and message 6 is shown.
  // The movie view's window, reached through the main frame; no window when
  // there is no movie view. The GUI sets it.
  std::function<hlx::ui::WindowId()> movieViewWindowOf;

  // Opens the clip record for preview: the movie with the settings of the
  // models, at the application model's position when `keep` is set (else
  // at 0).
  void handleSelectNewVideoFile(MediaFileInfo record, bool keep);
  // Opens the still record for preview through the still-image service.
  void handleSelectNewPhotoFile(MediaFileInfo record);
  VRStillService* stillService = nullptr;
  // The player and its loader; nothing is loaded without them.
  VRMoviePlayback* moviePlayback = nullptr;
  // The click white balance of a raw clip's frame at a point: the raw
  // chain's 16-byte result; all zero when unset.
  std::function<std::array<std::uint8_t, 16>(const std::u16string& path, const KrxSdkFunc& sdk, std::int64_t frame,
                                             std::int32_t x, std::int32_t y)>
      clickWhiteBalance;
  void VideoCallBackStatus(const std::u16string& path, std::int32_t type, std::int32_t value,
                           const double calibration[8], std::int32_t calibrationStatus) override;
  void RecordPlaybackError(const std::u16string& path, std::int32_t code, std::int64_t first,
                           std::int64_t second) override;
  void ImageDataCallBack(VRRenderedImage* image, std::int32_t code) override;
  void ImageProcStepCb(VRImageProcStep* step) override;
  void ImgExportProgressCallback(std::u16string* path, void* list) override;

  // Members, in the order they are made (an allocation that fails leaves
  // its member empty; a neighbour without a factory stays empty).
  std::shared_ptr<VRClipListControl> categorizeListController;
  std::unique_ptr<VRMenuController> menuController;
  std::unique_ptr<VRHeaderController> headerController;
  std::unique_ptr<VRMetaDataController> metaDataController;
  std::unique_ptr<VRSettingController> settingController;
  std::unique_ptr<VRViewController> viewController;
  std::unique_ptr<VRExportVideoControl> exportVideoController;
  std::unique_ptr<VRExportImageControl> exportImageController;
  AppModel* appModel;
  VRServiceManager* serviceManagerPointer;
  // The main frame's layout; set when the main frame hands itself over.
  VRLayoutSource* mainFrame = nullptr;
  CUSharedPtr<VRAnalyzeClipMetaData> analyzer;
  std::unique_ptr<VRProcessorCapability> processorCapability;
  std::unique_ptr<VRUsageSurveyControl> usageSurveyController;

 private:
  // The selected entry of the working mode's list; empty when none is.
  MediaFileInfo SelectedEntry() const;
  bool StabParamsExist(const std::u16string& clipPath, std::int32_t mode) const;
  bool ClipStabCompatible(const std::u16string& clipPath) const;

  VRAppControlNeighbours neighbours_;
  bool sideCarNotWrittenTold_ = false;
};
