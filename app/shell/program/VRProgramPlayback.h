#pragma once
// The program's playback side as the shell's controllers and panes reach
// it: the process-wide player behind the application controller's movie
// playback, the settings controllers' player and the view controller's
// player; the process-wide still-image service behind the controllers'
// still seams. VRWireProgramPlayback hands the frame's movie view and
// view-control bar to them once the frame has made its panes, before any
// clip is opened. GUI thread only.
#include <cstdint>
#include <string>

#include "app/panels/VRSettingControllerBridge.h"
#include "app/playback/VRDSLoadRequest.h"
#include "app/shell/seams/VRMovieOpen.h"
#include "app/shell/seams/VRSettingControllerSeams.h"

namespace hlx::playback {
class VRPlayer;
}
class VRImageService;
class VRAppControl;
class VRMainFrame;

// The loader's request of a clip the application controller opens: the
// optical-transform and raw development values in the records the graph
// reads, the view's choices, the processor choice and the start frame.
VRDSLoadRequest VRMakeDSLoadRequest(const VRMovieLoadRequest& request);

// The filters' processor choice of a settings controller's choice.
OptraProcessorChoice VRFilterProcessorChoice(const VRProcessorSetting& setting);

class VRProgramMoviePlayback final : public VRMoviePlayback {
 public:
  explicit VRProgramMoviePlayback(hlx::playback::VRPlayer& player) : player_(player) {}
  void SetVideoAgent(VideoAgent* agent) override { agent_ = agent; }
  // The player gives up its graph itself when it is handed the next
  // request (after the previous load let go of it).
  void TearDownGraph() override {}
  // Hands the request to the player, whose loader wakes by itself; true.
  bool PushLoadRequest(const VRMovieLoadRequest& request) override;
  void WakeLoader() override {}

 private:
  hlx::playback::VRPlayer& player_;
  VideoAgent* agent_ = nullptr;
};

class VRProgramSettingPlayer final : public VRSettingPlayer, public VRSettingDevelopPlayer {
 public:
  explicit VRProgramSettingPlayer(hlx::playback::VRPlayer& player) : player_(player) {}
  void SetParallaxCorrection(bool on) override;
  void SetEquirectangularConversion(bool on) override;
  void SetEquirectangularConversion2D(bool on) override;
  void SetManualHorizontalCorrectionParams(const std::array<std::int32_t, 3>& panTiltRoll) override;
  void SetLensMaskState(bool on) override;
  void SetLensImageAdjust(bool on) override;
  void SetAutoHorizontalCorrectionTilt(bool on) override;
  void SetAutoHorizontalCorrectionRoll(bool on) override;
  void SetWhiteBalanceFilter(const std::u16string& mode) override;
  void SetColorTempFilter(std::uint32_t kelvin) override;
  void SetWBShiftFilter(float shift) override;
  void SetBrightnessFilter(float brightness) override;
  void SetColorSpaceFilter(std::int32_t colorSpace) override;
  void SetGammaFilter(std::int32_t gamma) override;
  void SetISOSettingFilter(const std::u16string& setting) override;
  void SetISOSpeedFilter(std::uint32_t speed) override;
  void SetNR(std::uint32_t level) override;
  void SetSharpness2Parameters(bool on, std::int32_t strength, std::int32_t fineness, std::int32_t threshold) override;
  void ApplyOptraStab(bool on, std::int32_t strengthMode, std::int32_t detectionMode) override;
  // Switches of the shown clip's built graph, at once.
  void SetFormatOutputChange(bool format, bool equirectangular, std::int32_t lensKind, bool lensAdjust) override;
  void SetTrimmingImageType(std::int32_t imageType, bool lensAdjust) override;
  void ApplyChangeProcessor(const VRProcessorSetting& setting) override;
  void CloseMovie(std::int32_t reserved) override;
  void ExecuteQuickDevFilter(std::int32_t quick, std::int32_t ratio) override;
  void SetChromaticState(bool on) override;
  void SetAmbientState(bool on) override;

 private:
  hlx::playback::VRPlayer& player_;
};

class VRProgramStillSettings final : public VRSettingImageService {
 public:
  explicit VRProgramStillSettings(VRImageService& service) : service_(service) {}
  void SetImgCalibrationCorrectionFlag(bool on) override;
  void SetImgEquirectangularConvertFlag(bool on) override;
  void SetImgManualHorizontalCorrectionParameters(const std::array<std::int32_t, 3>& panTiltRoll) override;
  void SetLensMaskState(bool on) override;
  void SetImgLensImageAdjust(bool on) override;
  void SetImgAutoHorizontalCorrectionTiltFlag(bool on) override;
  void SetImgAutoHorizontalCorrectionRollFlag(bool on) override;
  void SetImgTrimmingImageType(std::int32_t imageType) override;
  void SetImgFormatOutputChange(bool format) override;
  void ApplyChangeProcessor(const VRProcessorSetting& setting) override;
  void TerminateRenderImage() override;

 private:
  VRImageService& service_;
};

// After the frame made its panes: the movie view's surface and picture
// window and the bar's window to the player, which then starts its
// loader; the player and the still service to the controllers and the
// bar; the bar's mini map and window to the movie view. A pane that is a
// placeholder leaves its part out. False when the player's threads
// cannot be made.
bool VRWireProgramPlayback(VRAppControl& control, VRMainFrame& frame);
