// Opening the selected movie for preview: the settings of the models
// turned into the load request the player's loader takes.
#include <cstdint>
#include <memory>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/MenuModel.h"
#include "app/shell/models/MetaDataModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/models/ViewModel.h"

namespace {

// The member's address tells the model which field changed, so the argument must be the model's
// own field, not a copy. An equal value returns early and sends no notification.
template <typename Model, typename T>
void SetAndNotify(Model& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

}  // namespace

namespace {

constexpr std::int32_t kCategory2DLens = 3;
constexpr std::int32_t kImageTypeNoOutput = 100;
constexpr std::uint32_t kFullHDWidth = 1920;
// An index into kScales below, not a factor: 2 selects the scale 4.
constexpr std::int32_t kResizeQuarter = 2;

// Folds ASCII letters on a copy of the last four units, so the locale plays no part: "a001.krx"
// gives ".KRX" and true. Shorter names are refused first, because size() - 4 is unsigned and would
// wrap around.
bool IsRawName(const std::u16string& path) {
  if (path.size() < 4) return false;
  std::u16string tail = path.substr(path.size() - 4);
  for (char16_t& unit : tail)
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  return tail == u".KRX";
}

// The optical-transform values of the settings for a clip category.
VRMovieOptraValues OptraValuesOf(const SettingModel& s, std::int32_t category) {
  // A field that no branch sets keeps its default from VRMovieOptraValues, for example imageType
  // when Trimming lies outside 0 to 2.
  VRMovieOptraValues v;
  if (category == kCategory2DLens) {
    v.outputType = s.FormatOutput2D ? 4 : (s.Equirectangle ? 2 : 1);
    // Indexed by Trimming2D in the order of the side-car's crops 16_9, 4_3, 9_16, 3_4, so 1 (4_3)
    // gives 104 and 2 (9_16) gives 103. A new order here needs the same order in the crop tables
    // of VRAppControlSideCar.cpp.
    static constexpr std::int32_t kTypes2D[] = {102, 104, 103, 105};
    if (s.Trimming2D >= 0 && s.Trimming2D <= 3) {
      v.imageType = kTypes2D[s.Trimming2D];
    } else if (!s.FormatOutput2D) {
      v.imageType = kImageTypeNoOutput;
    }
  } else {
    // FormatOutput wins over the rest. Without it, category 1 gives 3 or 1 by the Equirectangle
    // switch, and the other categories in this branch give 3 whatever the switch says.
    v.outputType = s.FormatOutput ? 5 : (category == 1 ? (s.Equirectangle ? 3 : 1) : 3);
    static constexpr std::int32_t kTypes[] = {6, 5, 4};
    if (s.Trimming >= 0 && s.Trimming <= 2) v.imageType = kTypes[s.Trimming];
  }
  v.pan = s.PanValue;
  v.tilt = s.TitlValue;
  v.roll = s.RollValue;
  // The stored lens adjustment only when the model holds a result.
  if (!s.calibrationNone && category != kCategory2DLens) v.lensAdjustment = s.calibrationParameters;
  v.parallaxCorrection = s.ParallaxCorrection;
  v.lensMask = s.LensMask;
  v.lensMask3DSBS = s.LensMask3DSBS;
  v.blurState = s.BlurState;
  v.blurMode = s.BlurMode;
  v.blurMode2 = s.BlurMode2;
  v.horizontalTilt = s.HorizontalCorrectionTilt;
  v.horizontalRoll = s.HorizontalCorrectionRoll;
  v.lens2D = category == kCategory2DLens;
  return v;
}

VRMovieRawValues RawValuesOf(const SettingModel& s) {
  VRMovieRawValues r;
  r.whiteBalanceKind = HalvistaCommon::ConvertWBStateTextToEnum(s.WhiteBalanceValue);
  r.clickFrame = s.whiteBalancePick;
  r.whiteBalanceX = s.WBXValue;
  r.whiteBalanceY = s.WBYValue;
  // Position 32 is 5200 K, in steps of 100 from 2000.
  r.kelvin = s.ColorTempValue * 100 + 2000;
  // Position 300 is neutral: 425 gives 1.25 and 200 gives -1.0.
  r.brightness = static_cast<float>(s.BrightnessValue - 300) / 100.0F;
  // The integer division snaps the position to fives, towards zero, before the scaling: 107 gives
  // 7, then 5, then 0.5, and 93 gives -0.5. SaveSettingsToSideCar snaps the same way, so the
  // preview and the stored value agree.
  r.whiteBalanceShift = static_cast<double>((s.WhiteBalanceShiftValue - 100) / 5 * 5) / 10.0;
  r.gamma = HalvistaCommon::ConvertGammaTextToGammaCode(s.GammaValue);
  r.colorSpace = HalvistaCommon::ConvertGamutTextToColorSpaceCode(s.ColorSpaceValue);
  r.developmentMode = s.QuickDevelopment ? 2 : 1;
  r.customISO = HalvistaCommon::ConvertISOSettingTextToCode(s.ISOSetting) == 2;
  r.isoSpeed = s.ISOSpeed;
  r.sharpnessStrength = s.SharpnessState ? s.SharpnessValueStrength : 0;
  r.sharpnessFineness = s.SharpnessValueFineness;
  r.sharpnessThreshold = s.SharpnessValueThreshold;
  r.noiseReduction = s.NR;
  r.chromaticAberration = s.ChromaticAberratio;
  r.ambientLight = s.AmbientLight;
  return r;
}

// The processor choice of the menu with the probe's capability; the CPU
// without either.
VRMovieProcessorValues ProcessorValuesOf(const AppModel& app, const VRProcessorCapability* capability) {
  VRMovieProcessorValues values;
  if (!app.menuModel || app.menuModel->processor == 0 || capability == nullptr) return values;
  values.mode = capability->mode;
  // The range check keeps the shift defined, since shifting a 32-bit value by 32 or more is not.
  // Device 3 gives the mask 8, and a negative device number gives 0.
  values.deviceMask =
      capability->deviceNumber >= 0 && capability->deviceNumber < 32 ? 1U << capability->deviceNumber : 0U;
  values.rawGPU = capability->rawGPU;
  values.transformGPU = capability->transformGPU;
  values.upscaleGPU = capability->upscaleGPU;
  values.device = capability->deviceNumber;
  return values;
}

}  // namespace

// Builds one load request from the models, queues it for the player and wakes the loader. The
// models are corrected for the new clip along the way, so the order of steps matters: a value
// copied into the request before its switch is corrected has to be copied again.
void VRAppControl::handleSelectNewVideoFile(MediaFileInfo record, bool keep) {
  AppModel* app = appModel;
  if (app == nullptr || !app->settingModel || !app->viewModel) return;
  SettingModel& setting = *app->settingModel;
  ViewModel& view = *app->viewModel;

  VRMovieLoadRequest request;
  request.path = VRJoinClipPath(app->FolderSelectPath, record.GetFullPath());
  if (app->metaDataModel) app->metaDataModel->setMetaData(record.propertyMap);

  request.optra = OptraValuesOf(setting, record.clipCategory);
  if (processorCapability) request.optra.useGPU = processorCapability->transformGPU;
  // A calibration is asked for when the model holds no result, or one the
  // side-car's version makes stale.
  request.calibrate = setting.calibrationNone || IsCalibrationVersionStale(request.path);
  // With the no-output image type the flag goes down although the calibration is still asked for.
  // TakeCalibration clears it once the player reports the result.
  if (request.calibrate) SetAndNotify(*app, app->IsCalibCalculating, request.optra.imageType != kImageTypeNoOutput);

  // Index 0 (scale 1) replaces the quarter size before the mode is copied into the request, so the
  // view and the request agree.
  if (record.width <= kFullHDWidth && view.ResizeMode == kResizeQuarter) SetAndNotify(view, view.ResizeMode, 0);
  request.lutState = view.LUTState;
  request.zoomMode = view.ZoomMode;
  // A mode the map does not hold counts as 0 (the settings refuse such
  // values when they are loaded).
  static constexpr std::int32_t kScales[] = {1, 2, 4};
  request.resizeMode = view.ResizeMode >= 0 && view.ResizeMode <= 2 ? view.ResizeMode : 0;
  request.optra.scale = kScales[request.resizeMode];

  request.raw = IsRawName(request.path);
  if (request.raw) {
    request.rawValues = RawValuesOf(setting);
    view.movieExtension = u".KRX";
    SetAndNotify(setting, setting.WBState, false);
  } else {
    view.movieExtension = u".MP4";
  }
  if (processorCapability) VRProcessorCapability::UpdateUseFlags(*processorCapability, request.raw);

  SetAndNotify(setting, setting.IsNoLens, record.isNoLens);
  // A clip without a correction clears its switch; not a user change.
  SetAndNotify(setting, setting.ChromaticAberrationAvailable,
               static_cast<std::int32_t>(record.chromaticAberrationAvailable));
  if (record.chromaticAberrationAvailable == 0) SetAndNotify(setting, setting.ChromaticAberratio, false);
  SetAndNotify(setting, setting.AmbientLightAvailable, static_cast<std::int32_t>(record.ambientLightAvailable));
  if (record.ambientLightAvailable == 0) SetAndNotify(setting, setting.AmbientLight, false);
  // RawValuesOf ran before the two switches could be cleared above, so both are copied again.
  // Otherwise a clip without these corrections would be loaded with them asked for.
  if (request.raw) {
    request.rawValues.chromaticAberration = setting.ChromaticAberratio;
    request.rawValues.ambientLight = setting.AmbientLight;
  }

  request.processor = ProcessorValuesOf(*app, processorCapability.get());
  request.sdk = app->krxSdkFunc;

  // -1 is what LoadSideCarIntoModels stores when the side-car names no frame. The result is worked
  // out before the request is queued, so it travels with the request.
  if (request.raw && request.rawValues.clickFrame != -1 && clickWhiteBalance)
    request.rawValues.clickResult = clickWhiteBalance(request.path, request.sdk, request.rawValues.clickFrame,
                                                      setting.WBXValue, setting.WBYValue);

  // A reopened clip stays where it was; a newly selected one opens at its
  // in-mark, so that a restored trim does not start before its range.
  const bool inMarkInClip = view.inFrame > 0 && (record.frameCount == 0 ||
                                                 view.inFrame < static_cast<std::int64_t>(record.frameCount));
  request.startPosition = keep ? app->position : inMarkInClip ? static_cast<std::int32_t>(view.inFrame) : 0;
  request.record = record;

  if (usageSurveyController) usageSurveyController->CountClipPreview(request.path, 1);
  // Set before the request is pushed: VideoCallBackStatus hands currentClip to the view controller
  // when the load is reported, and StoreCalibrationResult takes the clip category from it.
  app->currentClip = record;

  if (moviePlayback != nullptr) {
    moviePlayback->SetVideoAgent(this);
    // At most one movie is loaded: the previous graph goes first.
    moviePlayback->TearDownGraph();
    if (moviePlayback->PushLoadRequest(request)) moviePlayback->WakeLoader();
  } else {
    DebugPrint("VRAppControl::handleSelectNewVideoFile: no player\n");
  }

  // VideoCallBackStatus lowers this again when the movie is reported as loaded, or when a state
  // other than previewing is reported.
  SetAndNotify(*app, app->RequireVideo, true);
  setting.clipOpened = true;
}

void VRAppControl::handleSelectNewPhotoFile(MediaFileInfo record) {
  AppModel* app = appModel;
  if (app == nullptr || !app->settingModel) return;
  SettingModel& setting = *app->settingModel;
  const std::u16string path = VRJoinClipPath(app->FolderSelectPath, record.GetFullPath());
  if (app->metaDataModel) app->metaDataModel->setMetaData(record.propertyMap);

  // The movie's values, with the still's own output type and image type.
  const std::int32_t category = record.clipCategory;
  const VRMovieOptraValues optra = OptraValuesOf(setting, category);
  VRImageSetting image;
  if (category == kCategory2DLens) {
    image.outputType = setting.FormatOutput2D ? 4 : (setting.Equirectangle ? 3 : 1);
    static constexpr std::uint32_t kTypes2D[] = {102, 104, 103, 105};
    // A position outside the table gives 0 here, where the movie path keeps its default or takes
    // the no-output type.
    image.trimming = setting.Trimming2D >= 0 && setting.Trimming2D <= 3 ? kTypes2D[setting.Trimming2D] : 0;
    image.formatOutput2D = setting.FormatOutput2D;
  } else {
    image.outputType = static_cast<std::uint32_t>(optra.outputType);
    image.trimming = static_cast<std::uint32_t>(optra.imageType);
    image.formatOutput = setting.FormatOutput;
    image.lensMask3DSBS = setting.LensMask3DSBS;
  }
  // The switch counts for category 1 and 2D lens clips; the other categories are treated as
  // equirectangular regardless of it.
  image.equirectangular = category == 1 || category == kCategory2DLens ? setting.Equirectangle : true;
  image.manualHorizon = {optra.pan, optra.tilt, optra.roll};
  image.lensAdjustment = optra.lensAdjustment;
  image.calibrationCorrection = optra.parallaxCorrection;
  image.lensMask = optra.lensMask;
  image.autoTilt = optra.horizontalTilt;
  image.autoRoll = optra.horizontalRoll;
  image.modelGroup = static_cast<std::uint32_t>(category);

  const bool calibrate = setting.calibrationNone || IsCalibrationVersionStale(path);
  image.skipCalibration1 = !calibrate;
  if (calibrate) SetAndNotify(*app, app->IsCalibCalculating, image.trimming != kImageTypeNoOutput);

  image.path = path;
  // Stills pass false for raw. The call comes before ProcessorValuesOf, which copies the GPU
  // switches from the same object.
  if (processorCapability) VRProcessorCapability::UpdateUseFlags(*processorCapability, false);
  const VRMovieProcessorValues processor = ProcessorValuesOf(*app, processorCapability.get());
  image.processor.kind = static_cast<std::uint32_t>(processor.mode);
  image.processor.deviceMask = processor.deviceMask;
  image.processor.rawGPU = processor.rawGPU;
  image.processor.transformGPU = processor.transformGPU;
  image.processor.upscaleGPU = processor.upscaleGPU;
  image.processor.device = processor.device;
  SetAndNotify(setting, setting.IsNoLens, record.isNoLens);

  if (stillService != nullptr) {
    std::int32_t width = 0;
    if (stillService->GetWindowWidth(width)) image.requestedWidth = width;
    stillService->AddRenderTask(image, this);
  } else {
    DebugPrint("VRAppControl::handleSelectNewPhotoFile: no still service\n");
  }

  // ImageDataCallBack lowers this once it has posted the rendered image to the movie view.
  SetAndNotify(*app, app->RequireImage, true);
  setting.clipOpened = true;
  if (usageSurveyController) usageSurveyController->CountClipPreview(path, 0);
}
