/*
 * Binds each declared setting to its text key and supplies the few operations that need more than
 * a plain write. The members are public, so other code may write them directly; a notification
 * goes out by the member's address, as the setter and the posted task here do. The stabilisation
 * path list, the change mask and the calibration result get no key in the constructor.
 * PostWhiteBalancePick is the one entry meant for another thread, and it touches members only
 * inside the task it posts.
 */
#include "app/shell/models/SettingModel.h"

#include <algorithm>
#include <memory>

#include "platform/ui/MessagePoster.h"

SettingModel::SettingModel(AppModel* owner) : BaseModel(owner, "SettingModel") {
  DeclareData(&ParallaxCorrection, "ParallaxCorrection");
  DeclareData(&HorizontalCorrectionTilt, "HorizontalCorrectionTilt");
  DeclareData(&HorizontalCorrectionRoll, "HorizontalCorrectionRoll");
  DeclareData(&Equirectangle, "Equirectangle");
  DeclareData(&PanValue, "PanValue");
  DeclareData(&TitlValue, "TitlValue");
  DeclareData(&RollValue, "RollValue");
  DeclareData(&SettingMode, "SettingMode");
  DeclareData(&WBState, "WBState");
  DeclareData(&WhiteBalanceValue, "WhiteBalanceValue");
  DeclareData(&WBXValue, "WBXValue");
  DeclareData(&WBYValue, "WBYValue");
  DeclareData(&ColorTempValue, "ColorTempValue");
  DeclareData(&WhiteBalanceShiftValue, "WhiteBalanceShiftValue");
  DeclareData(&BrightnessValue, "BrightnessValue");
  DeclareData(&ColorSpaceValue, "ColorSpaceValue");
  DeclareData(&GammaValue, "GammaValue");
  DeclareData(&QuickDevelopment, "QuickDevelopment");
  DeclareData(&ISOSetting, "ISOSetting");
  DeclareData(&ISOSpeed, "ISOSpeed");
  DeclareData(&NR, "NR");
  DeclareData(&LensMask, "LensMask");
  DeclareData(&IsNoLens, "IsNoLens");
  DeclareData(&BlurState, "BlurState");
  DeclareData(&BlurMode, "BlurMode");
  DeclareData(&BlurMode2, "BlurMode2");
  DeclareData(&SharpnessState, "SharpnessState");
  DeclareData(&SharpnessValueStrength, "SharpnessValueStrength");
  DeclareData(&SharpnessValueFineness, "SharpnessValueFineness");
  DeclareData(&SharpnessValueThreshold, "SharpnessValueThreshold");
  DeclareData(&ChromaticAberratio, "ChromaticAberratio");
  DeclareData(&AmbientLight, "AmbientLight");
  DeclareData(&ChromaticAberrationAvailable, "ChromaticAberrationAvailable");
  DeclareData(&AmbientLightAvailable, "AmbientLightAvailable");
  DeclareData(&FormatOutput, "FormatOutput");
  DeclareData(&Trimming, "Trimming");
  DeclareData(&LensMask3DSBS, "LensMask3DSBS");
  DeclareData(&FormatOutput2D, "FormatOutput2D");  // declared before Trimming2D
  DeclareData(&Trimming2D, "Trimming2D");
}

// An equal text returns before the write, so setting the same value again stays silent. The new
// string is built before the assignment, so a view into ISOSetting itself is still read intact.
void SettingModel::setISOSetting(std::u16string_view text) {
  if (text == ISOSetting) return;
  ISOSetting = std::u16string(text);
  NotifyDataChanged(&ISOSetting);
}

bool SettingModel::isStabQueued(std::u16string_view path) const {
  return std::find(StabGeneratingPaths.begin(), StabGeneratingPaths.end(), path) != StabGeneratingPaths.end();
}

// Erases one entry, not all equal ones: with a, b, a listed, removing a leaves b, a, and
// isStabQueued still answers true for a.
bool SettingModel::removeStabQueued(std::u16string_view path) {
  const auto found = std::find(StabGeneratingPaths.begin(), StabGeneratingPaths.end(), path);
  if (found == StabGeneratingPaths.end()) return false;
  StabGeneratingPaths.erase(found);
  return true;
}

bool SettingModel::PostWhiteBalancePick(std::int32_t x, std::int32_t y, std::int64_t pick) {
  const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
  if (!poster) return false;
  // The values are captured by copy, but the model by pointer, so it must still exist when the
  // task runs. A true result means the task was taken, not that the members already hold the pick.
  return poster->PostTask([this, x, y, pick] {
    WBXValue = x;
    WBYValue = y;
    whiteBalancePick = pick;
    // All three values are stored before the first notification, so an observer of WBXValue
    // already finds the matching y and pick. Nothing is compared, so picking the same point twice
    // notifies twice.
    NotifyDataChanged(&WBXValue);
    NotifyDataChanged(&WBYValue);
  });
}
