#pragma once
// The settings controller: the settings and header panes call it whenever
// the user changes an output, geometry, development or stabilisation
// setting. Each change is written into the setting model (which notifies
// the windows), converted from the pane's unit into the renderer's, and
// handed to the renderer of the working mode: the player in video mode, the
// still-image service in image mode. The model is the only store; the
// side-cars are written by the clip-loading code when a clip is left.
// GUI thread only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shell/controllers/VRPaneControllers.h"
#include "app/shell/seams/VRSettingControllerSeams.h"
#include "app/shell/seams/VRStabParamRecords.h"

struct VRSettingController : BaseControl {
  VRSettingController(VRAppControl* owner, VRServiceManager* manager, SettingModel* setting, ViewModel* viewModel_,
                      CollectionModel* collection)
      : BaseControl(owner, manager), settingModel(setting), viewModel(viewModel_), collectionModel(collection) {}

  // Geometry (VRSettingController.cpp).
  void SetCalibrationCorrection();
  void SetEquirectangularConvert();
  void SetManualHorizontalCorrection();
  void SetLensMaskState(bool state);
  void SetLensImageAdjust(bool state);
  void SetAutoHorizontalCorrectionTilt();
  void SetAutoHorizontalCorrectionRoll();
  // Development.
  void SetWhiteBalanceMode(std::int32_t index);
  void ResetWhiteBalance();
  // Typed texts: integers (colour temperature, sharpness, noise) or
  // decimal numbers (shift, brightness), read locale-free; a text that
  // does not read gives 0.
  void SetColorTempValue(const std::u16string& text);
  void SetWhiteBalanceShiftValue(const std::u16string& text);
  void SetBrightnessValue(const std::u16string& text);
  void HandleSliderEndDrag(std::int32_t controlId, std::int32_t position);
  void SetColorSpace(std::int32_t index);
  void SetGamma(std::int32_t index);
  void SetISOSetting(std::int32_t index);
  void SetSharpnessValue(std::int32_t controlId, const std::u16string& text);
  void SetNR(const std::u16string& text);
  void ApplySharpness2();
  // Output format and trimming.
  void SetFormatOutput(bool format);
  void SetFormatOutput2D(bool format);
  void SetTrimming(std::int32_t type);
  void SetTrimming2D(std::int32_t type);
  // Back to the start values; writes the model only and sets no change bit.
  void ResetDevelopSettings();
  void ApplyWhiteBalance(const std::u16string& text);
  void ApplyFormatOutput(bool format);
  void ApplyTrimmingType(std::int32_t type);

  // Stabilisation and export preparation (VRSettingControllerStab.cpp).
  void EnableBlur();
  void SetBlurMode(std::int32_t strength);
  void SetBlurMode2(std::int32_t mode);
  void StartStabParamGeneration();
  // True when stabilisation may be switched off.
  bool CancelStabParamGeneration();
  void QueueStabParamGeneration(std::uint32_t index);
  // True when the mode was taken.
  bool SwitchStabParamMode(std::int32_t mode);
  void ReloadSelectedClipSettings();
  // The shown clip's stabilisation data was just made: the preview takes
  // it up with the model's stabilisation settings.
  void ApplyMadeStabParams();
  void CountLongClipExports();
  // The main frame's side of the stabilisation queue: the queue, whether a
  // clip's data of a mode exists and the clip-open queue's cancel.
  struct StabQueueAccess {
    VRStabParamQueue* queue = nullptr;
    std::function<bool(const std::u16string&, std::int32_t)> hasStabParams;
    std::function<bool(const std::u16string&)> cancelOpenRequest;
  };
  // The user agreed to stop the generation: the other selected clips keep
  // their settings, the shown clip keeps its stabilisation only when its
  // data exists, and every other clip's request is cancelled and its
  // stabilisation switched off.
  void StopStabParamGeneration(const std::u16string& shownClip, const StabQueueAccess& access);
  // A report of the queue's worker taken into the queue and the models;
  // the clip whose job ended (empty when none did).
  std::u16string TakeStabParamReport(const StabParamProgressInfo& record, VRStabParamQueue& queue,
                                     const std::u16string& shownClip);

  // The trimming type's image type of the optical transform, by lens kind.
  static std::int32_t TrimmingImageType(std::int32_t type, std::int32_t lensKind);
  // The ISO speed of slider position 0 to 30 (outside: the nearer end).
  static std::int32_t ISOSpeedAt(std::int32_t position);

  SettingModel* settingModel;
  BaseViewModel* view = nullptr;
  ViewModel* viewModel;
  CollectionModel* collectionModel;
  // Accept the white-balance-shift slider's next end of drag; cleared when a
  // typed shift moved the slider, so that its echo is swallowed.
  bool flag = true;

  // The renderers and queues; the GUI sets them, null until they exist.
  VRSettingPlayer* player = nullptr;
  VRSettingImageService* imageService = nullptr;
  VRStabParamQueue* stabQueue = nullptr;
  VRClipOpenRequests* openQueue = nullptr;

 private:
  std::int32_t WorkingMode() const;
  CategorizeListModel* Lists() const;
  // The lens kind of the current clip; 0 without one.
  std::int32_t CurrentLensKind() const;
  int ShowMessage(int number) const;
  bool StabParamsExist(const std::u16string& clipPath, std::int32_t mode) const;
  bool ClipStabCompatible(const std::u16string& clipPath) const;
  std::u16string MovieClipPath(std::int32_t index) const;
  void SetStabStatus(const std::u16string& clipPath, std::int32_t status) const;
};
