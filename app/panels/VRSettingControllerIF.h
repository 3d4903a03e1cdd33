#pragma once
// What the settings content asks of the application's settings controller.
// The controller lives in the application shell; the content only borrows
// it, and tests hand in a recording fake.
#include <cstdint>
#include <string>

class VRSettingControllerIF {
 public:
  virtual ~VRSettingControllerIF() = default;
  // Applies the model's pan, tilt and roll to the preview.
  virtual void SetManualHorizontalCorrection() = 0;
  // The end of a drag of a development-page slider: its id and position.
  virtual void HandleSliderEndDrag(std::int32_t controlId, std::int32_t position) = 0;
  // Back to the start values of a clip's development settings.
  virtual void ResetDevelopSettings() = 0;
  // Combo box selections, by index (an index the controller does not know
  // means the first value).
  virtual void SetWhiteBalanceMode(std::int32_t index) = 0;
  virtual void SetISOSetting(std::int32_t index) = 0;
  virtual void SetColorSpace(std::int32_t index) = 0;
  virtual void SetGamma(std::int32_t index) = 0;
  virtual void SetTrimming(std::int32_t index) = 0;
  virtual void SetTrimming2D(std::int32_t index) = 0;
  // Typed values, as text; the controller reads, clamps, stores and
  // notifies them.
  virtual void SetColorTempValue(const std::u16string& text) = 0;
  virtual void SetWhiteBalanceShiftValue(const std::u16string& text) = 0;
  virtual void SetBrightnessValue(const std::u16string& text) = 0;
  virtual void SetSharpnessValue(std::int32_t controlId, const std::u16string& text) = 0;
  virtual void SetNR(const std::u16string& text) = 0;
  // Hands the model's sharpness to the player.
  virtual void ApplySharpness2() = 0;
  // Hands an ISO speed to the player.
  virtual void SetISOSpeedFilter(std::int32_t speed) = 0;
};
