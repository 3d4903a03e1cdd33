#pragma once
// The settings content's view of the application's settings controller:
// the bridge forwards each request of VRSettingControllerIF to the real
// controller, so the content's value input and model synchronisation reach
// it without knowing its class. Main thread only.
#include "app/panels/VRSettingControllerIF.h"
#include "app/shell/seams/VRSettingControllerSeams.h"

#include <cstdint>
#include <string>

struct VRSettingController;

// What the development page hands the player beyond the controller's own
// player seam: quick development and the two lens corrections. The
// process's player adapter implements it beside VRSettingPlayer; a player
// without it is not asked.
class VRSettingDevelopPlayer {
 public:
  virtual ~VRSettingDevelopPlayer() = default;
  // quick: 2 on, 1 off; ratio: the view model's resize mode.
  virtual void ExecuteQuickDevFilter(std::int32_t quick, std::int32_t ratio) = 0;
  virtual void SetChromaticState(bool on) = 0;
  virtual void SetAmbientState(bool on) = 0;
};

class VRSettingControllerBridge final : public VRSettingControllerIF {
 public:
  explicit VRSettingControllerBridge(VRSettingController& controller) : controller_(controller) {}
  VRSettingController& Controller() const { return controller_; }

  void SetManualHorizontalCorrection() override;
  void HandleSliderEndDrag(std::int32_t controlId, std::int32_t position) override;
  void ResetDevelopSettings() override;
  void SetWhiteBalanceMode(std::int32_t index) override;
  void SetISOSetting(std::int32_t index) override;
  void SetColorSpace(std::int32_t index) override;
  void SetGamma(std::int32_t index) override;
  void SetTrimming(std::int32_t index) override;
  void SetTrimming2D(std::int32_t index) override;
  void SetColorTempValue(const std::u16string& text) override;
  void SetWhiteBalanceShiftValue(const std::u16string& text) override;
  void SetBrightnessValue(const std::u16string& text) override;
  void SetSharpnessValue(std::int32_t controlId, const std::u16string& text) override;
  void SetNR(const std::u16string& text) override;
  void ApplySharpness2() override;
  // To the controller's player; nothing without one.
  void SetISOSpeedFilter(std::int32_t speed) override;

 private:
  VRSettingController& controller_;
};
