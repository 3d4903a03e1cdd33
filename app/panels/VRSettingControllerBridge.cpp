// Forwarding of the settings content's requests to the settings controller.
#include "app/panels/VRSettingControllerBridge.h"

#include "app/shell/controllers/VRSettingController.h"

// The bridge holds the controller by reference, so the controller must outlive it. Apart from
// SetISOSpeedFilter, the requests go on with their arguments unchanged and unchecked.
void VRSettingControllerBridge::SetManualHorizontalCorrection() { controller_.SetManualHorizontalCorrection(); }
void VRSettingControllerBridge::HandleSliderEndDrag(std::int32_t controlId, std::int32_t position) {
  controller_.HandleSliderEndDrag(controlId, position);
}
void VRSettingControllerBridge::ResetDevelopSettings() { controller_.ResetDevelopSettings(); }
void VRSettingControllerBridge::SetWhiteBalanceMode(std::int32_t index) { controller_.SetWhiteBalanceMode(index); }
void VRSettingControllerBridge::SetISOSetting(std::int32_t index) { controller_.SetISOSetting(index); }
void VRSettingControllerBridge::SetColorSpace(std::int32_t index) { controller_.SetColorSpace(index); }
void VRSettingControllerBridge::SetGamma(std::int32_t index) { controller_.SetGamma(index); }
void VRSettingControllerBridge::SetTrimming(std::int32_t index) { controller_.SetTrimming(index); }
void VRSettingControllerBridge::SetTrimming2D(std::int32_t index) { controller_.SetTrimming2D(index); }
void VRSettingControllerBridge::SetColorTempValue(const std::u16string& text) { controller_.SetColorTempValue(text); }
void VRSettingControllerBridge::SetWhiteBalanceShiftValue(const std::u16string& text) {
  controller_.SetWhiteBalanceShiftValue(text);
}
void VRSettingControllerBridge::SetBrightnessValue(const std::u16string& text) {
  controller_.SetBrightnessValue(text);
}
void VRSettingControllerBridge::SetSharpnessValue(std::int32_t controlId, const std::u16string& text) {
  controller_.SetSharpnessValue(controlId, text);
}
void VRSettingControllerBridge::SetNR(const std::u16string& text) { controller_.SetNR(text); }
void VRSettingControllerBridge::ApplySharpness2() { controller_.ApplySharpness2(); }
// Goes past the controller's own methods to its player, and leaves the model's ISOSpeed as it is.
// The player pointer is read on each call, so a player set or removed after the bridge was made is
// taken into account.
void VRSettingControllerBridge::SetISOSpeedFilter(std::int32_t speed) {
  // The range test has to come before the cast to unsigned: a speed of -1 would otherwise reach
  // the player as 4294967295. Zero and negative speeds are dropped without a report; 800 arrives
  // as 800.
  if (controller_.player != nullptr && speed > 0) controller_.player->SetISOSpeedFilter(static_cast<std::uint32_t>(speed));
}
