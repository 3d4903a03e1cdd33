/*
 * Joins the player and the still-image service to the controllers and panes, and translates the
 * program's load requests and processor settings into the records the playback side takes. The
 * adapters for settings and stills mostly forward one call each, converting types where the two
 * sides differ. The wiring runs once the panes exist: it gives the player its windows, initialises
 * it, points the controllers at adapters that live as long as the process, and installs callbacks
 * between panes. Those callbacks hold guarded pointers, so they do nothing after their pane is
 * gone.
 */
#include "app/shell/program/VRProgramPlayback.h"

#include <QLabel>
#include <QPointer>

#include <cstring>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/panels/VRCategoryListPanel.h"
#include "app/panels/VRSettingContent.h"
#include "app/panels/VRSettingPanel.h"
#include "app/panels/VRViewControlPanel.h"
#include "app/panels/VRViewControlPlayer.h"
#include "app/playback/CMovieView.h"
#include "app/playback/VRImageService.h"
#include "app/playback/VRPlayer.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRHeaderController.h"
#include "app/shell/frame/VRMainFrame.h"
#include "app/shell/controllers/VRMenuController.h"
#include "app/shell/controllers/VRSettingController.h"
#include "libs/filters/CRawDevelop.h"

using hlx::playback::VRPlayer;
namespace devword = tvrflts::devword;

namespace {

// Stores the value's bit pattern in an unsigned word: 5 stays 5 and -1 becomes 0xFFFFFFFF. The
// index is not checked, so it must lie within the record's words.
template <typename Record>
void SetWord(Record& record, int index, std::int32_t value) {
  record.words[static_cast<std::size_t>(index)] = static_cast<std::uint32_t>(value);
}

}  // namespace

// Copies a load request field by field into a fresh record; whatever is not assigned here keeps
// the record's own default. A field added to the request has no effect on playback until it is
// copied here too.
VRDSLoadRequest VRMakeDSLoadRequest(const VRMovieLoadRequest& from) {
  VRDSLoadRequest to;
  to.clipPath = from.path;
  to.clipRecord = from.record;

  VROptraSetting& optra = to.optraSetting;
  optra.outputKind = from.optra.outputType;
  optra.stereoscopicImageType = from.optra.imageType;
  optra.manualCorrection = {from.optra.pan, from.optra.tilt, from.optra.roll};
  optra.adjustParams = from.optra.lensAdjustment;
  optra.calibrationCorrection = from.optra.parallaxCorrection;
  optra.lensMask = from.optra.lensMask;
  optra.autoTiltCorrection = from.optra.horizontalTilt;
  optra.autoRollCorrection = from.optra.horizontalRoll;
  optra.decodeLevel = static_cast<std::uint32_t>(from.optra.scale);
  // The clip's stabilisation as its side-car has it (strength, detection
  // mode); the transform filter uses it only when the clip's parameters of
  // that mode load, so a clip without them previews unstabilised.
  optra.stabilisationEnabled = from.optra.blurState;
  optra.stabilisationCorrection = from.optra.blurMode;
  // The detection mode is passed on only with stabilisation enabled: a saved mode of 2 with
  // stabilisation off gives 0. The strength above is copied in both cases.
  optra.stabilisationMode = from.optra.blurState ? from.optra.blurMode2 : 0;

  // For clips that are not raw the development records keep their defaults, and the request's raw
  // values are not read.
  if (from.raw) {
    const VRMovieRawValues& raw = from.rawValues;
    KrxDevelopRecord& d = to.developSetting.develop;
    SetWord(d, devword::kWhiteBalance, raw.whiteBalanceKind);
    SetWord(d, devword::kPointX, raw.whiteBalanceX);
    SetWord(d, devword::kPointY, raw.whiteBalanceY);
    // Shift and brightness are stored as floats; SetWord would cut a shift of 0.5 down to 0.
    d.SetFloat(devword::kShift, static_cast<float>(raw.whiteBalanceShift));
    d.SetFloat(devword::kBrightness, raw.brightness);
    SetWord(d, devword::kKelvin, raw.kelvin);
    SetWord(d, devword::kSharpness, raw.sharpnessStrength);
    SetWord(d, devword::kNoiseReduction, raw.noiseReduction);
    SetWord(d, devword::kGamma, raw.gamma);
    SetWord(d, devword::kColourSpace, raw.colorSpace);
    SetWord(d, devword::kIsoSetting, raw.customISO ? 2 : 1);  // 2: a chosen speed
    // The speed is written even when the setting word is 1, so the setting word has to be read
    // along with it.
    SetWord(d, devword::kIsoSpeed, raw.isoSpeed);
    SetWord(d, devword::kSharpness1, raw.sharpnessFineness);
    SetWord(d, devword::kSharpness2, raw.sharpnessThreshold);
    SetWord(d, devword::kAmbient, raw.ambientLight ? 1 : 0);
    SetWord(d, devword::kChromatic, raw.chromaticAberration ? 1 : 0);
    // A click frame of -1 means there is no click result. Otherwise the frame and the result go
    // over together, the result's bytes being copied unchanged onto the words from kGains on, so
    // they must fit in the record.
    if (raw.clickFrame != -1) {
      to.developSetting.developFrame = raw.clickFrame;
      std::memcpy(&d.words[devword::kGains], raw.clickResult.data(), raw.clickResult.size());
    }
    // This word belongs to the decode record, unlike the ones above, which go to the develop
    // record.
    SetWord(to.developSetting.decode, devword::kQuickDevelop, raw.developmentMode);
  }

  to.lutValue = from.lutState;
  to.ratioValue = from.resizeMode;
  to.viewValue = from.zoomMode;
  to.calibrate = from.calibrate ? 1 : 0;
  to.processor.kind = from.processor.mode;
  to.processor.deviceMask = from.processor.deviceMask;
  // The positions carry the meaning: 0 is raw development, 1 the transform, 2 upscaling.
  // VRFilterProcessorChoice below uses the same order, and the two must change together.
  to.processor.flags[0] = from.processor.rawGPU ? 1 : 0;
  to.processor.flags[1] = from.processor.transformGPU ? 1 : 0;
  to.processor.flags[2] = from.processor.upscaleGPU ? 1 : 0;
  to.processor.device = from.processor.device;
  to.sdk = from.sdk;
  to.resumeFrame = from.startPosition;
  return to;
}

// Turns the saved processor setting into the form the player takes when the processor is changed
// during playback; a load request carries the same values by way of VRMakeDSLoadRequest.
OptraProcessorChoice VRFilterProcessorChoice(const VRProcessorSetting& setting) {
  OptraProcessorChoice choice;
  choice.kind = setting.mode;
  choice.deviceMask = setting.deviceMask;
  choice.flags[0] = setting.useForRaw ? 1 : 0;
  choice.flags[1] = setting.useForTransform ? 1 : 0;
  choice.flags[2] = setting.useForUpscale ? 1 : 0;
  choice.device = setting.deviceNumber;
  return choice;
}

// The resume frame is set on the player before the clip is opened, and the request built for the
// open carries the same frame. The result is true whatever becomes of the open, so it says that
// the request was passed on, not that the clip plays.
bool VRProgramMoviePlayback::PushLoadRequest(const VRMovieLoadRequest& request) {
  player_.SetPendingResumeFrame(request.startPosition);
  player_.OpenVideo(VRMakeDSLoadRequest(request), agent_);
  return true;
}

// ---- the settings controllers' player ----

void VRProgramSettingPlayer::SetParallaxCorrection(bool on) { player_.SetParallaxCorrection(on); }
void VRProgramSettingPlayer::SetEquirectangularConversion(bool on) { player_.SetEquirectangularConversion(on); }
void VRProgramSettingPlayer::SetEquirectangularConversion2D(bool on) { player_.SetEquirectangularConversion2D(on); }
void VRProgramSettingPlayer::SetManualHorizontalCorrectionParams(const std::array<std::int32_t, 3>& values) {
  player_.SetManualHorizontalCorrectionParams(values);
}
void VRProgramSettingPlayer::SetLensMaskState(bool on) { player_.SetLensMaskState(on); }
void VRProgramSettingPlayer::SetLensImageAdjust(bool on) { player_.SetLensImageAdjust(on); }
void VRProgramSettingPlayer::SetAutoHorizontalCorrectionTilt(bool on) { player_.SetAutoHorizontalCorrectionTilt(on); }
void VRProgramSettingPlayer::SetAutoHorizontalCorrectionRoll(bool on) { player_.SetAutoHorizontalCorrectionRoll(on); }
void VRProgramSettingPlayer::SetWhiteBalanceFilter(const std::u16string& mode) { player_.SetWhiteBalanceFilter(mode); }
void VRProgramSettingPlayer::SetColorTempFilter(std::uint32_t kelvin) {
  // The player takes a signed number. Ordinary values such as 5500 pass unchanged; one above
  // 2147483647 would turn negative.
  player_.SetColorTempFilter(static_cast<std::int32_t>(kelvin));
}
void VRProgramSettingPlayer::SetWBShiftFilter(float shift) { player_.SetWBShiftFilter(shift); }
void VRProgramSettingPlayer::SetBrightnessFilter(float brightness) { player_.SetBrightnessFilter(brightness); }
void VRProgramSettingPlayer::SetColorSpaceFilter(std::int32_t colorSpace) { player_.SetColorSpaceFilter(colorSpace); }
void VRProgramSettingPlayer::SetGammaFilter(std::int32_t gamma) { player_.SetGammaFilter(gamma); }
void VRProgramSettingPlayer::SetISOSettingFilter(const std::u16string& setting) { player_.SetISOSettingFilter(setting); }
void VRProgramSettingPlayer::SetISOSpeedFilter(std::uint32_t speed) {
  player_.SetISOSpeedFilter(static_cast<std::int32_t>(speed));
}
void VRProgramSettingPlayer::SetNR(std::uint32_t level) { player_.SetNR(static_cast<std::int32_t>(level)); }
void VRProgramSettingPlayer::SetSharpness2Parameters(bool on, std::int32_t strength, std::int32_t fineness,
                                                     std::int32_t threshold) {
  // The player takes the switch as a number, 1 for on and 0 for off; strength, fineness and
  // threshold are passed on even when it is off.
  player_.SetSharpness2Parameters(on ? 1 : 0, strength, fineness, threshold);
}
void VRProgramSettingPlayer::ApplyOptraStab(bool on, std::int32_t strengthMode, std::int32_t detectionMode) {
  player_.ApplyOptraStab(on, strengthMode, detectionMode);
}
void VRProgramSettingPlayer::SetFormatOutputChange(bool format, bool equirectangular, std::int32_t lensKind,
                                                   bool lensAdjust) {
  player_.SetFormatOutputChange(format, equirectangular, lensKind, lensAdjust);
}
void VRProgramSettingPlayer::SetTrimmingImageType(std::int32_t imageType, bool lensAdjust) {
  player_.SetTrimmingImageType(imageType, lensAdjust);
}
void VRProgramSettingPlayer::ApplyChangeProcessor(const VRProcessorSetting& setting) {
  player_.ApplyChangeProcessor(VRFilterProcessorChoice(setting));
}
// The interface's argument is ignored: whatever its value, the movie is closed in the same way.
void VRProgramSettingPlayer::CloseMovie(std::int32_t) { player_.CloseMovie(); }
void VRProgramSettingPlayer::ExecuteQuickDevFilter(std::int32_t quick, std::int32_t ratio) {
  player_.ExecuteQuickDevFilter(quick, ratio);
}
void VRProgramSettingPlayer::SetChromaticState(bool on) { player_.SetChromaticState(on); }
void VRProgramSettingPlayer::SetAmbientState(bool on) { player_.SetAmbientState(on); }

// ---- the controllers' still service ----

void VRProgramStillSettings::SetImgCalibrationCorrectionFlag(bool on) { service_.SetImgCalibrationCorrectionFlag(on); }
void VRProgramStillSettings::SetImgEquirectangularConvertFlag(bool on) {
  service_.SetImgEquirectangularConvertFlag(on);
}
void VRProgramStillSettings::SetImgManualHorizontalCorrectionParameters(const std::array<std::int32_t, 3>& values) {
  service_.SetImgManualHorizontalCorrectionParameters(values);
}
void VRProgramStillSettings::SetLensMaskState(bool on) { service_.SetLensMaskState(on); }
void VRProgramStillSettings::SetImgLensImageAdjust(bool on) { service_.SetImgLensImageAdjust(on); }
void VRProgramStillSettings::SetImgAutoHorizontalCorrectionTiltFlag(bool on) {
  service_.SetImgAutoHorizontalCorrectionTiltFlag(on);
}
void VRProgramStillSettings::SetImgAutoHorizontalCorrectionRollFlag(bool on) {
  service_.SetImgAutoHorizontalCorrectionRollFlag(on);
}
void VRProgramStillSettings::SetImgTrimmingImageType(std::int32_t imageType) {
  // The still service takes the type unsigned, so a negative type would arrive as a very large
  // number.
  service_.SetImgTrimmingImageType(static_cast<std::uint32_t>(imageType));
}
void VRProgramStillSettings::SetImgFormatOutputChange(bool format) { service_.SetImgFormatOutputChange(format); }
// The still service has its own record with named switches in place of the player's numbered
// flags, so a new processor option must be added here as well as in VRFilterProcessorChoice.
void VRProgramStillSettings::ApplyChangeProcessor(const VRProcessorSetting& setting) {
  VRImageProcessorValues values;
  values.kind = static_cast<std::uint32_t>(setting.mode);
  values.deviceMask = setting.deviceMask;
  values.rawGPU = setting.useForRaw;
  values.transformGPU = setting.useForTransform;
  values.upscaleGPU = setting.useForUpscale;
  values.device = setting.deviceNumber;
  service_.ApplyChangeProcessor(values);
}
void VRProgramStillSettings::TerminateRenderImage() { service_.TerminateRenderImage(); }

// ---- wiring ----

namespace {

// One of each for the life of the process, like the player and the
// service they stand for.
VRProgramMoviePlayback& MoviePlayback() {
  // Made on the first call and kept until the process ends, so the controllers can hold its plain
  // address without owning it.
  static VRProgramMoviePlayback playback(VRPlayer::GetInstance());
  return playback;
}
VRProgramSettingPlayer& SettingPlayer() {
  static VRProgramSettingPlayer player(VRPlayer::GetInstance());
  return player;
}
VRProgramStillSettings& StillSettings() {
  static VRProgramStillSettings settings(VRImageService::GetInstance());
  return settings;
}

}  // namespace

// Must run after the frame has made its panes. A pane or controller that is absent just has its
// part of the wiring left out. The result tells whether the player could be initialised.
bool VRWireProgramPlayback(VRAppControl& control, VRMainFrame& frame) {
  VRPlayer& player = VRPlayer::GetInstance();
  // The casts give null for a missing pane and for one of another class, so both cases are handled
  // by the null checks below.
  auto* view = dynamic_cast<CMovieView*>(frame.Pane(VRFramePane::MovieView));
  auto* bar = dynamic_cast<VRViewControlPanel*>(frame.Pane(VRFramePane::ViewControl));

  const hlx::ui::WindowId timecodeWindow = bar ? bar->WindowId() : hlx::ui::kNoWindow;
  if (view != nullptr) {
    // The player gets its windows before Initialize. Without a movie view it gets none, not even
    // the bar's timecode window; with a view but no bar, the timecode window is kNoWindow.
    player.SetWindows({view->VideoSurface(), view->PictureWindow()}, timecodeWindow);
    if (bar != nullptr) {
      view->SetMiniMap(bar->MiniMap());
      view->SetViewControlWindow(bar->WindowId());
    }
  }
  // The result is kept and not acted on here, so that controllers and panes are wired even when
  // the player failed to start.
  const bool started = player.Initialize();

  control.moviePlayback = &MoviePlayback();
  control.stillService = &VRImageService::GetInstance();
  // The settings, menu and header controllers share one player adapter and one still adapter, so a
  // change made through any of them reaches the same player and service.
  if (control.settingController) {
    control.settingController->player = &SettingPlayer();
    control.settingController->imageService = &StillSettings();
  }
  if (control.menuController) {
    control.menuController->player = &SettingPlayer();
    control.menuController->imageService = &StillSettings();
  }
  if (control.headerController) {
    control.headerController->player = &SettingPlayer();
    control.headerController->imageService = &StillSettings();
  }
  // The view controller and the view-control panel use the player directly, not through the
  // settings adapter.
  if (control.viewController) control.viewController->player = &player;
  VRSetViewControlPlayer(&player);

  if (bar != nullptr) {
    VRViewControlSides sides;
    sides.closeMovie = [](int) { VRPlayer::GetInstance().CloseMovie(); };
    sides.repaintImage = [](bool fit) { VRImageService::GetInstance().RepaintImage(fit); };
    sides.terminateRenderImage = [] { VRImageService::GetInstance().TerminateRenderImage(); };
    // The view may be null here or be destroyed later; the guarded pointer covers both, and
    // clearing the picture then does nothing.
    const QPointer<CMovieView> guarded(view);
    sides.clearPicture = [guarded](int exclude) {
      // The bar passes a number and the view takes a switch: 0 becomes false, any other value
      // true.
      if (guarded) guarded->ClearPicture(exclude != 0);
    };
    bar->SetSides(std::move(sides));
  }

  auto* list = dynamic_cast<VRCategoryListPanel*>(frame.Pane(VRFramePane::CategoryList));
  // The clip list reaches the settings content through the settings pane
  // itself (a search of the window by class finds any widget: the content
  // class has no meta-object of its own).
  if (auto* settings = dynamic_cast<VRSettingPanel*>(frame.Pane(VRFramePane::Setting)); list && settings) {
    const QPointer<VRSettingPanel> guarded(settings);
    // The content is asked for at each call and not stored, so the list gets what the pane holds
    // at that moment, or null once the pane is gone.
    list->Sides().settingsContent = [guarded]() -> CDlgScrollable* { return guarded ? guarded->Content() : nullptr; };
  }
  // The clip list's neighbours in the movie view.
  if (list != nullptr && view != nullptr) {
    const QPointer<CMovieView> guarded(view);
    // Clears the picture, then asks for a repaint; update() only schedules it, so the painting
    // happens later in the event loop.
    list->Sides().showEmptyMovieView = [guarded] {
      if (!guarded) return;
      guarded->ClearPicture(false);
      guarded->update();
    };
    list->Sides().showMovieCaptions = [guarded](bool shown) {
      if (!guarded) return;
      // Both captions follow the same switch, so they appear and disappear together.
      guarded->LeftLabel()->setVisible(shown);
      guarded->RightLabel()->setVisible(shown);
    };
  }
  return started;
}
