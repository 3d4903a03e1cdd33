#pragma once
// The settings content with its command handlers: every button, check box,
// radio button and combo box of the video and development pages hands the
// user's choice to the application's settings controller (and, for the
// development values the controller does not carry, straight to the
// player), sets the change flag of its setting and counts the use. The
// controls then follow the model notifications, as the content's model
// synchronisation shows them. Main thread only.
#include "app/panels/CDlgScrollable.h"
#include "app/panels/VRSettingControllerBridge.h"

#include <cstdint>
#include <memory>
#include <string>

class AppModel;
class CollectionModel;
struct VRSettingController;

class VRSettingContent : public CDlgScrollable {
 public:
  explicit VRSettingContent(QWidget* parent = nullptr);
  ~VRSettingContent() override;

  // The control's application model and its settings controller.
  void AttachModels(VRAppControl* control) override;
  void DetachModels() override;
  // The binding itself; `controller` may be null (the handlers then change
  // only what they change in the model themselves).
  void BindModels(AppModel* appModel, VRSettingController* controller);
  VRSettingController* SettingController() const { return controller_; }

  // ---- video page
  void OnBnClickedBtnFormat3D180();
  void OnBnClickedBtnFormat3DTheater();
  void OnBnClickedBtnFormat2D180();
  void OnBnClickedBtnFormat2DTheater();
  void OnBnClickedChkLensMask();
  void OnBnClickedChkLensMask3DSBS();
  void OnBnClickedChkParallaxCorrection();
  void OnBnClickedChkHorizontalCorrectionTilt();
  void OnBnClickedChkHorizontalCorrectionRoll();
  void OnBnClickedBtnResetPan();
  void OnBnClickedBtnResetTilt();
  void OnBnClickedBtnResetRoll();
  void OnCbnSelendokCmbTrimming();
  void OnCbnSelendokCmbTrimming2D();
  void OnBnClickedChkBlur();
  void OnBnClickedRadBlurMode_1();
  void OnBnClickedRadBlurMode_2();
  void OnBnClickedRadBlurMode2_2();
  void OnBnClickedRadBlurMode2_3();
  void UpdateUI_BlurMode(std::int32_t value) override;
  void UpdateUI_BlurMode2(std::int32_t value) override;

  // ---- development page: colour
  void OnCbnSelendokCmbWhiteBalance();
  void OnBnClickedBtnSpuit();
  void OnBnClickedBtnResetWhiteBalance();
  void OnBnClickedBtnResetBrightness();
  void OnCbnSelendokCmbColorSpace();
  void OnCbnSelendokCmbGamma();
  void UpdateUI_ColorSpaceValue(const std::u16string& gamut) override;
  void UpdateUI_GammaValue(const std::u16string& gamma) override;

  // ---- development page: detail
  void OnBnClickedChkQuickDevelopment();
  void OnCbnSelendokCmbISOSetting();
  void OnBnClickedBtnResetISO();
  void OnBnClickedChkSharpness();
  void OnBnClickedBtnResetSharpnessStrength();
  void OnBnClickedBtnResetSharpnessFineness();
  void OnBnClickedBtnResetSharpnessThreshold();
  void OnBnClickedBtnResetNR();
  void OnBnClickedChkChromaticAberration();
  void OnBnClickedChkAmbientLight();

  // Defaults the reset buttons go back to.
  static constexpr std::int32_t kDefaultColorTempIndex = 32;  // 5200 K
  static constexpr std::int32_t kDefaultBrightness = 300;     // 0.00
  static constexpr std::int32_t kDefaultISOSpeed = 800;
  static constexpr std::int32_t kDefaultStrength = 0;
  static constexpr std::int32_t kDefaultFineness = 5;
  static constexpr std::int32_t kDefaultThreshold = 2;
  static constexpr std::int32_t kDefaultNR = 0;

 private:
  void ConnectHandlers();
  void Count(std::int32_t CollectionModel::*counter);
  std::int32_t WorkingMode() const;
  void ToggleAndFlag(bool& member, std::uint32_t flag, bool flagFirst);
  void ResetAngle(std::int32_t& member, std::int32_t CollectionModel::*counter);
  void ResetSharpness(std::int32_t& member, std::int32_t value);
  void ToggleLensCorrection(bool& member, std::uint32_t flag, bool chromatic);
  VRSettingPlayer* Player() const;
  VRSettingDevelopPlayer* DevelopPlayer() const;

  AppModel* app_ = nullptr;
  VRSettingController* controller_ = nullptr;
  std::unique_ptr<VRSettingControllerBridge> bridge_;
};
