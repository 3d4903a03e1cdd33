#pragma once
// The renderers and queues the settings, menu and header controllers drive,
// each as one small interface holding only the operations they call: the
// process-wide player, the still-image service and the clip-open queue's
// requests (the stabilisation-parameter queue is VRStabParamQueue of the
// application controller's seams). The services implement them (or
// adapters do) and the GUI hands them to the controllers; a controller
// without one calls nothing there, as the renderer that is not ready would
// ignore the value while the model keeps it.
#include <array>
#include <cstdint>
#include <string>

#include "app/moviekit/VRProcessorSetting.h"
#include "app/shell/seams/VRAppControlSeams.h"

// The player's operations on the current playback graph; each one does
// nothing without a graph.
class VRSettingPlayer {
 public:
  virtual ~VRSettingPlayer() = default;
  // Geometry: handed to the optical-transform filter, then re-seek.
  virtual void SetParallaxCorrection(bool on) = 0;
  virtual void SetEquirectangularConversion(bool on) = 0;
  virtual void SetEquirectangularConversion2D(bool on) = 0;
  virtual void SetManualHorizontalCorrectionParams(const std::array<std::int32_t, 3>& panTiltRoll) = 0;
  virtual void SetLensMaskState(bool on) = 0;
  virtual void SetLensImageAdjust(bool on) = 0;
  virtual void SetAutoHorizontalCorrectionTilt(bool on) = 0;
  virtual void SetAutoHorizontalCorrectionRoll(bool on) = 0;
  // Development: handed to the raw developer filter, then re-seek.
  virtual void SetWhiteBalanceFilter(const std::u16string& mode) = 0;
  virtual void SetColorTempFilter(std::uint32_t kelvin) = 0;
  virtual void SetWBShiftFilter(float shift) = 0;
  virtual void SetBrightnessFilter(float brightness) = 0;
  virtual void SetColorSpaceFilter(std::int32_t colorSpace) = 0;
  virtual void SetGammaFilter(std::int32_t gamma) = 0;
  virtual void SetISOSettingFilter(const std::u16string& setting) = 0;
  virtual void SetISOSpeedFilter(std::uint32_t speed) = 0;
  virtual void SetNR(std::uint32_t level) = 0;
  virtual void SetSharpness2Parameters(bool on, std::int32_t strength, std::int32_t fineness,
                                       std::int32_t threshold) = 0;
  // The preview stabilisation of the current movie.
  virtual void ApplyOptraStab(bool on, std::int32_t strengthMode, std::int32_t detectionMode) = 0;
  // Output layout changes: stop, set, reconnect the transform filter, pause.
  virtual void SetFormatOutputChange(bool format, bool equirectangular, std::int32_t lensKind, bool lensAdjust) = 0;
  virtual void SetTrimmingImageType(std::int32_t imageType, bool lensAdjust) = 0;
  virtual void ApplyChangeProcessor(const VRProcessorSetting& setting) = 0;
  // Stops loading and unloads the current graph.
  virtual void CloseMovie(std::int32_t reserved) = 0;
};

// The still-image service; the geometry setters reach the shown still only
// (see VRStillSettingWriter), the others its rendering as a whole.
class VRSettingImageService {
 public:
  virtual ~VRSettingImageService() = default;
  virtual void SetImgCalibrationCorrectionFlag(bool on) = 0;
  virtual void SetImgEquirectangularConvertFlag(bool on) = 0;
  virtual void SetImgManualHorizontalCorrectionParameters(const std::array<std::int32_t, 3>& panTiltRoll) = 0;
  virtual void SetLensMaskState(bool on) = 0;
  virtual void SetImgLensImageAdjust(bool on) = 0;
  virtual void SetImgAutoHorizontalCorrectionTiltFlag(bool on) = 0;
  virtual void SetImgAutoHorizontalCorrectionRollFlag(bool on) = 0;
  virtual void SetImgTrimmingImageType(std::int32_t imageType) = 0;
  virtual void SetImgFormatOutputChange(bool format) = 0;
  virtual void ApplyChangeProcessor(const VRProcessorSetting& setting) = 0;
  // Ends the rendering of the shown still.
  virtual void TerminateRenderImage() = 0;
};

// The clip-open queue's requests (usage flag 1: the clip list).
class VRClipOpenRequests {
 public:
  virtual ~VRClipOpenRequests() = default;
  virtual bool AddRequest(const std::u16string& path, std::uint32_t flags) = 0;
  // False when the path was neither pending nor current.
  virtual bool CancelRequest(const std::u16string& path) = 0;
};
