#pragma once
// The per-clip settings the settings pane edits (projection, horizon and
// parallax correction, white balance and development, lens mask, blur and
// stabilisation, output format and trimming), the clip's lens calibration
// result, and the mask of the setting groups the user changed. GUI thread
// only: the movie view's pointer tracking hands its white-balance pick to
// the GUI thread (PostWhiteBalancePick).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/models/BaseModel.h"

// Bits of SettingModel::UserChangedFlags: the setting groups the user
// changed since the side-car was last written.
enum VRUserChangedFlag : std::uint32_t {
  kVRChangedParallax = 0x1,
  kVRChangedLensMask = 0x4,
  kVRChangedBlur = 0x8,
  kVRChangedColorSpace = 0x10,
  kVRChangedGamma = 0x20,
  kVRChangedTrimming = 0x40,
  kVRChangedLensMask3DSBS = 0x80,
  kVRChangedFormatOutput = 0x100,
  kVRChangedChromaticAberration = 0x200,  // also set when settings are loaded or reset
  kVRChangedAmbientLight = 0x400,         // also set when settings are loaded or reset
  kVRChangedHorizontalTilt = 0x800,
  kVRChangedHorizontalRoll = 0x1000,
  kVRChangedBlurMode = 0x2000,
  kVRChangedStabilisationMode = 0x4000,
};

class SettingModel : public BaseModel {
 public:
  explicit SettingModel(AppModel* owner);

  // Stores and notifies 39788 when the text differs (exact comparison).
  void setISOSetting(std::u16string_view text);
  // The stabilisation clip list (exact comparison of full paths).
  bool isStabQueued(std::u16string_view path) const;
  // Removes the first equal path; false when it was not listed.
  bool removeStabQueued(std::u16string_view path);

  // From the pointer-tracking thread: the pick coordinates and the value
  // the player's point transform gave, stored on the GUI thread, which then
  // notifies "WBXValue" and "WBYValue". False when no GUI thread takes it.
  bool PostWhiteBalancePick(std::int32_t x, std::int32_t y, std::int64_t pick);

  // Declared members, under their keys.
  bool ParallaxCorrection = true;
  bool HorizontalCorrectionTilt = false;
  bool HorizontalCorrectionRoll = false;
  bool Equirectangle = true;  // projection conversion
  std::int32_t PanValue = 0;
  std::int32_t TitlValue = 0;
  std::int32_t RollValue = 0;
  std::int32_t SettingMode = 0;
  bool WBState = false;
  std::u16string WhiteBalanceValue;
  std::int32_t WBXValue = 0;
  std::int32_t WBYValue = 0;
  std::int32_t ColorTempValue = 0;
  std::int32_t WhiteBalanceShiftValue = 0;
  std::int32_t BrightnessValue = 0;
  std::u16string ColorSpaceValue;
  std::u16string GammaValue;
  bool QuickDevelopment = false;
  std::u16string ISOSetting;
  std::int32_t ISOSpeed = 0;
  std::int32_t NR = 0;
  bool LensMask = true;
  bool IsNoLens = false;
  bool BlurState = false;
  std::int32_t BlurMode = 1;
  std::int32_t BlurMode2 = 2;  // the stabilisation mode
  bool SharpnessState = false;
  std::int32_t SharpnessValueStrength = 0;
  std::int32_t SharpnessValueFineness = 0;
  std::int32_t SharpnessValueThreshold = 0;
  bool ChromaticAberratio = false;
  bool AmbientLight = false;
  std::int32_t ChromaticAberrationAvailable = 0;
  std::int32_t AmbientLightAvailable = 0;
  bool FormatOutput = false;  // side-by-side 3D output
  std::int32_t Trimming = 1;
  bool LensMask3DSBS = false;
  std::int32_t Trimming2D = 0;
  bool FormatOutput2D = false;

  // The clip's lens calibration result.
  std::array<double, 8> calibrationParameters{};
  bool calibrationNone = true;  // no result
  std::int32_t calibrationKind = 0;  // 1 or 2 for a result of that kind, 3 unreadable
  std::int32_t calibrationVersion = 0;
  // What the point transform gave for the white-balance pick; -1 none.
  std::int64_t whiteBalancePick = -1;
  // The view model's "ResizeMode" as start-up found it.
  std::int32_t resizeModeCopy = 0;
  std::uint32_t UserChangedFlags = 0;
  // A movie or still was opened for preview (never cleared).
  bool clipOpened = false;
  // The settings pane's export dialog runs, or the movie export checks its
  // settings; the processor menu entries are disabled meanwhile.
  bool ExportDialogOpen = false;
  // Full paths of the clips whose stabilisation parameters are queued or
  // being made.
  std::vector<std::u16string> StabGeneratingPaths;
};
