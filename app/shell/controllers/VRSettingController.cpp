// The settings controller's geometry, development, output format and
// trimming operations: model first, then the renderer of the working mode.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/clips/MediaFileInfo.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/common/ISOSpeeds.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRSettingController.h"
#include "platform/ui/Shell.h"

namespace {

// Lens kinds of the current clip (its clip category).
constexpr std::int32_t kLensSwitchable = 1;  // stereo, equirectangular conversion can be switched
// Kind 3 alone selects the 2D column of the trimming table and the 2D conversion call; the
// trimming and output format code treats every other kind as stereo.
constexpr std::int32_t kLens2D = 3;

// Ids of the settings pane's sliders and sharpness boxes.
constexpr std::int32_t kSliderWBShift = 9500;
constexpr std::int32_t kSliderColorTemp = 9501;
constexpr std::int32_t kSliderBrightness = 9505;
constexpr std::int32_t kSliderISOSpeed = 9602;
constexpr std::int32_t kSliderSharpnessStrength = 9607;
constexpr std::int32_t kSliderNR = 9611;
constexpr std::int32_t kSliderSharpnessFineness = 9706;
constexpr std::int32_t kSliderSharpnessThreshold = 9707;
// Each sharpness value can be reached from a slider and from a box whose ids follow no common
// offset, so SetSharpnessValue tests both ids of a value. HandleSliderEndDrag knows the slider ids
// only.
constexpr std::int32_t kEditSharpnessStrength = 9608;
constexpr std::int32_t kEditSharpnessFineness = 9704;
constexpr std::int32_t kEditSharpnessThreshold = 9705;

// Image types of the optical transform per trimming type: stereo lenses,
// then the 2D lens; the last row serves every other type.
struct TrimmingRow {
  std::int32_t stereo;
  std::int32_t twoD;
};
// The row number is the trimming type: type 2 gives 4 for a stereo lens and 103 for the 2D lens.
// Because the last row is the fallback, a row for a further type has to go in before it.
constexpr TrimmingRow kTrimmingImageTypes[] = {{6, 102}, {5, 104}, {4, 103}, {5, 105}, {5, 102}};
// The value occurs once in the table, in the stereo column of type 2, so a clip with the 2D lens
// never gets the lens adjustment in ApplyTrimmingType.
constexpr std::int32_t kImageTypeLensAdjust = 4;

// A leading decimal integer after white space, locale-free; 0 when there is
// none, the nearer end of the 32-bit range when it is too long.
std::int32_t ReadInteger(const std::u16string& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  // std::from_chars works on char, so the sign and the digits are first copied out of the UTF-16
  // text.
  std::string narrow;
  // std::from_chars takes a leading minus but rejects a plus, so the plus is skipped and only the
  // minus copied. "+12" reads as 12; a lone "-" has no digits and ends as 0.
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) narrow += text[i++] == u'-' ? "-" : "";
  // Copying stops at the first character that is no ASCII digit, so "5600K" reads as 5600 and
  // "12.7" as 12. Only ASCII gets through, so the cast to char loses nothing.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) narrow += static_cast<char>(text[i]);
  long long value = 0;
  const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
  // On overflow std::from_chars leaves the value untouched, here at 0, so this case must be caught
  // before the general error return. The copied sign decides which end of the range is meant.
  if (error == std::errc::result_out_of_range)
    return narrow.starts_with('-') ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
  if (error != std::errc()) return 0;
  // A text such as "3000000000" fits long long without an error but not 32 bits; the clamp makes
  // it 2147483647 where a bare cast would change the number.
  return static_cast<std::int32_t>(std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                                         std::numeric_limits<std::int32_t>::max()));
}

// A decimal number, locale-free; 0 when the text holds none (or names an
// infinity or not-a-number).
double ReadNumber(const std::u16string& text) {
  const double value = HalvistaCommon::ParseSideCarNumber(text);
  // The callers scale, clamp and cast the result to an integer. A not-a-number would pass through
  // std::clamp, and casting it to an integer is undefined, so it has to be stopped here.
  return std::isfinite(value) ? value : 0.0;
}

// The white-balance shift the player takes: steps of 0.5, the step of the
// shift's tenths truncated toward zero.
float ShiftOfTenths(std::int32_t tenths) { return static_cast<float>(tenths / 5 * 5 / 10.0); }

// Index 300 is the neutral 0.0 and one step is 0.01: index 350 gives 0.5 and index 250 gives -0.5.
float BrightnessOfIndex(std::int32_t index) { return static_cast<float>((index - 300) / 100.0); }

// Index 32 gives 5200 K. The typed range of 2000 to 15000 K corresponds to indexes 0 to 130; an
// index below -20 would make the sum negative and the unsigned cast a huge number.
std::uint32_t KelvinOfIndex(std::int32_t index) { return static_cast<std::uint32_t>(index * 100 + 2000); }

// Writes the member and notifies even when the value stays the same, so a box whose text was
// clamped back to the stored value can be refreshed. The result tells the caller whether the
// renderer needs the value. The member's address tells the listeners which setting is meant, so
// pass the model's own field, never a copy.
template <typename T>
bool Store(SettingModel& model, T& member, const T& value) {
  // The comparison has to come before the assignment; afterwards the two would always be equal and
  // no renderer would be called.
  const bool changed = member != value;
  member = value;
  model.NotifyDataChanged(&member);
  return changed;
}

// The quiet counterpart of Store: an equal value causes no notification, and the caller does not
// learn whether anything changed.
template <typename T>
void StoreWhenDifferent(SettingModel& model, T& member, const T& value) {
  if (member == value) return;
  member = value;
  model.NotifyDataChanged(&member);
}

}  // namespace

// Type 1 with lens kind 3 gives 104, with any other kind 5. Every integer is accepted as a type,
// since unknown ones end in the last row.
std::int32_t VRSettingController::TrimmingImageType(std::int32_t type, std::int32_t lensKind) {
  constexpr auto kRows = static_cast<std::int32_t>(std::size(kTrimmingImageTypes));
  // Types 0 to 3 have rows of their own; 4, 9 or -1 all land in row 4, so the index cannot leave
  // the table.
  const TrimmingRow& row = kTrimmingImageTypes[type >= 0 && type < kRows - 1 ? type : kRows - 1];
  return lensKind == kLens2D ? row.twoD : row.stereo;
}

std::int32_t VRSettingController::ISOSpeedAt(std::int32_t position) {
  return VRISOSpeeds::At(position);
}

// Looked up afresh on each call, so a setting changed after a mode switch goes to the renderer of
// the new mode. Without an owner or an app model the result is -1.
std::int32_t VRSettingController::WorkingMode() const {
  return owner != nullptr && owner->appModel != nullptr ? owner->appModel->CurrentMode : -1;
}

// The app model keeps ownership; the pointer is meant for use within one call and is null when
// there is no owner, app model or list model, which callers have to test.
CategorizeListModel* VRSettingController::Lists() const {
  return owner != nullptr && owner->appModel != nullptr ? owner->appModel->categorizeListModel.get() : nullptr;
}

std::int32_t VRSettingController::CurrentLensKind() const {
  const CategorizeListModel* lists = Lists();
  // With nothing selected the category comes from a default-constructed record, so the value for
  // "no clip" is defined in one place, MediaFileInfo.
  if (lists == nullptr || lists->fileSelectedIndex == -1) return MediaFileInfo{}.clipCategory;
  return lists->getMediaFileInfo(WorkingMode(), lists->fileSelectedIndex).clipCategory;
}

// Takes no argument: the pane must have written ParallaxCorrection into the model before calling,
// since the flag sent is the one found there. The other geometry setters without a parameter work
// the same way. A renderer that is still null is skipped and the model keeps the value.
void VRSettingController::SetCalibrationCorrection() {
  if (settingModel == nullptr) return;
  // A named local lasts until the method returns, so it also covers the renderer call below; an
  // unnamed temporary would be gone at the end of this line.
  hlx::ui::WaitCursor wait;
  const bool on = settingModel->ParallaxCorrection;
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode && player != nullptr) player->SetParallaxCorrection(on);
  if (mode == kVRImageMode && imageService != nullptr) imageService->SetImgCalibrationCorrectionFlag(on);
}

void VRSettingController::SetEquirectangularConvert() {
  if (settingModel == nullptr) return;
  hlx::ui::WaitCursor wait;
  const bool on = settingModel->Equirectangle;
  const std::int32_t mode = WorkingMode();
  // The image service takes the flag whatever the lens kind. Only the player has separate calls
  // per kind, which is why the kind is looked up after this branch.
  if (mode == kVRImageMode) {
    if (imageService != nullptr) imageService->SetImgEquirectangularConvertFlag(on);
    return;
  }
  if (mode != kVRVideoMode || player == nullptr) return;
  // Lens kind 2 is always equirectangular; a clip without lens has nothing.
  const std::int32_t kind = CurrentLensKind();
  // The two tests exclude each other, and a kind other than 1 or 3 reaches neither call: the flag
  // then stays in the model alone.
  if (kind == kLensSwitchable) player->SetEquirectangularConversion(on);
  if (kind == kLens2D) player->SetEquirectangularConversion2D(on);
}

void VRSettingController::SetManualHorizontalCorrection() {
  if (settingModel == nullptr) return;
  // The order pan, tilt, roll is part of the contract with both renderers, which receive the same
  // array. The tilt is held in the model's TitlValue.
  const std::array<std::int32_t, 3> panTiltRoll{settingModel->PanValue, settingModel->TitlValue,
                                                settingModel->RollValue};
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode && player != nullptr) player->SetManualHorizontalCorrectionParams(panTiltRoll);
  if (mode == kVRImageMode && imageService != nullptr)
    imageService->SetImgManualHorizontalCorrectionParameters(panTiltRoll);
}

// The state comes from the caller and is not written into the model, so this method and
// SetLensImageAdjust can be used without touching the stored LensMask settings.
void VRSettingController::SetLensMaskState(bool state) {
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode && player != nullptr) player->SetLensMaskState(state);
  if (mode == kVRImageMode && imageService != nullptr) imageService->SetLensMaskState(state);
}

void VRSettingController::SetLensImageAdjust(bool state) {
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode && player != nullptr) player->SetLensImageAdjust(state);
  if (mode == kVRImageMode && imageService != nullptr) imageService->SetImgLensImageAdjust(state);
}

// Tilt and roll are independent flags with separate renderer calls; this method sends the tilt
// only and leaves the roll as the renderer has it.
void VRSettingController::SetAutoHorizontalCorrectionTilt() {
  if (settingModel == nullptr) return;
  hlx::ui::WaitCursor wait;
  const bool on = settingModel->HorizontalCorrectionTilt;
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode && player != nullptr) player->SetAutoHorizontalCorrectionTilt(on);
  if (mode == kVRImageMode && imageService != nullptr) imageService->SetImgAutoHorizontalCorrectionTiltFlag(on);
}

void VRSettingController::SetAutoHorizontalCorrectionRoll() {
  if (settingModel == nullptr) return;
  hlx::ui::WaitCursor wait;
  const bool on = settingModel->HorizontalCorrectionRoll;
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode && player != nullptr) player->SetAutoHorizontalCorrectionRoll(on);
  if (mode == kVRImageMode && imageService != nullptr) imageService->SetImgAutoHorizontalCorrectionRollFlag(on);
}

void VRSettingController::SetWhiteBalanceMode(std::int32_t index) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  const std::u16string text = HalvistaCommon::ConvertWBEnumToText(index);
  // Picking the mode already stored ends here, before WBState is touched, so a click white balance
  // chosen again keeps its pick.
  if (text == m.WhiteBalanceValue) return;
  // Only the click white balance keeps its pick.
  if (text != u"ClickWB") StoreWhenDifferent(m, m.WBState, false);
  // The early return above already proved a change, so the result of Store is not needed. WBState
  // is cleared before this, so a listener told of the new mode finds no stale pick.
  Store(m, m.WhiteBalanceValue, text);
  ApplyWhiteBalance(text);
}

// Returns to the mode of index 0. The player is called only if the mode really changes, but
// WBState is cleared and notified in either case.
void VRSettingController::ResetWhiteBalance() {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  const std::u16string text = HalvistaCommon::ConvertWBEnumToText(0);
  if (text != m.WhiteBalanceValue) {
    Store(m, m.WhiteBalanceValue, text);
    ApplyWhiteBalance(text);
  }
  Store(m, m.WBState, false);
}

// No working mode is tested here, unlike in the geometry setters: the development settings go to
// the player whenever there is one, and the image service gets none of them.
void VRSettingController::ApplyWhiteBalance(const std::u16string& text) {
  if (player != nullptr) player->SetWhiteBalanceFilter(text);
}

void VRSettingController::SetColorTempValue(const std::u16string& text) {
  if (settingModel == nullptr) return;
  // Unreadable text comes back as 0 and is therefore raised to 2000 K, index 0.
  const std::int32_t kelvin = std::clamp(ReadInteger(text), 2000, 15000);
  // Integer division drops everything below a full hundred: "5678" becomes 5600 and index 36, and
  // the player then gets 5600 K.
  const std::int32_t index = (kelvin / 100 * 100 - 2000) / 100;
  // Store stands first in the condition so that the model is written and notified even without a
  // player. The same order is kept wherever Store is joined with a player test.
  if (Store(*settingModel, settingModel->ColorTempValue, index) && player != nullptr)
    player->SetColorTempFilter(KelvinOfIndex(index));
}

void VRSettingController::SetWhiteBalanceShiftValue(const std::u16string& text) {
  if (settingModel == nullptr) return;
  // The cast cuts off what lies below a tenth: "1.26" gives 12 tenths and is stored as 112. The
  // player takes coarser steps, so ShiftOfTenths turns the 12 into 1.0. A text of "-0.7" is stored
  // as 93 and sent as -0.5.
  const auto tenths = static_cast<std::int32_t>(std::clamp(ReadNumber(text) * 10.0, -100.0, 100.0));
  // The model holds the shift as a slider position from 0 to 200 with 100 for no shift. An
  // unchanged value must leave before the flag is cleared: the slider does not move then, and the
  // next real drag would be swallowed.
  if (!Store(*settingModel, settingModel->WhiteBalanceShiftValue, tenths + 100)) return;
  if (player != nullptr) player->SetWBShiftFilter(ShiftOfTenths(tenths));
  // The slider follows the model and reports an end of drag of its own.
  flag = false;
}

void VRSettingController::SetBrightnessValue(const std::u16string& text) {
  if (settingModel == nullptr) return;
  // The index must use the same scale as BrightnessOfIndex, which turns it back for the player,
  // with 300 for 0.0.
  const std::int32_t index = HalvistaCommon::ConvertBrightnessToIndex(ReadNumber(text));
  if (Store(*settingModel, settingModel->BrightnessValue, index) && player != nullptr)
    player->SetBrightnessFilter(BrightnessOfIndex(index));
}

void VRSettingController::SetNR(const std::u16string& text) {
  if (settingModel == nullptr) return;
  // Clamping comes before the unsigned cast, so "-1" becomes level 0 and "9" level 3.
  const std::int32_t level = std::clamp(ReadInteger(text), 0, 3);
  if (Store(*settingModel, settingModel->NR, level) && player != nullptr)
    player->SetNR(static_cast<std::uint32_t>(level));
}

void VRSettingController::SetSharpnessValue(std::int32_t controlId, const std::u16string& text) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  // Stays null for an id that belongs to no sharpness control, and then nothing is written.
  // Otherwise the pointer serves as both the target and the key of the notification.
  std::int32_t* member = nullptr;
  if (controlId == kSliderSharpnessStrength || controlId == kEditSharpnessStrength) member = &m.SharpnessValueStrength;
  if (controlId == kSliderSharpnessFineness || controlId == kEditSharpnessFineness) member = &m.SharpnessValueFineness;
  if (controlId == kSliderSharpnessThreshold || controlId == kEditSharpnessThreshold)
    member = &m.SharpnessValueThreshold;
  if (member == nullptr) return;
  if (Store(m, *member, std::clamp(ReadInteger(text), 0, 10))) ApplySharpness2();
}

// The player takes the state and all three values in one call, so they are read back from the
// model. The changed value must have been stored before this is called.
void VRSettingController::ApplySharpness2() {
  if (settingModel == nullptr || player == nullptr) return;
  hlx::ui::WaitCursor wait;
  const SettingModel& m = *settingModel;
  player->SetSharpness2Parameters(m.SharpnessState, m.SharpnessValueStrength, m.SharpnessValueFineness,
                                  m.SharpnessValueThreshold);
}

void VRSettingController::HandleSliderEndDrag(std::int32_t controlId, std::int32_t position) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  // The member of the slider and what its new value is applied as.
  auto update = [&m](std::int32_t& member, std::int32_t value) {
    // Unlike Store, an unchanged position causes no notification: the slider already stands where
    // the model says.
    if (member == value) return false;
    member = value;
    m.NotifyDataChanged(&member);
    return true;
  };
  switch (controlId) {
    case kSliderWBShift:
      // One report is swallowed after a typed shift, and the flag is set again at once so that the
      // following drag counts. Applying the echo would only repeat what SetWhiteBalanceShiftValue
      // has done.
      if (!flag) {
        flag = true;
        return;
      }
      // Position 130 is stored as it is and sent as 30 tenths, that is 3.0; position 100 is no
      // shift.
      if (update(m.WhiteBalanceShiftValue, position) && player != nullptr)
        player->SetWBShiftFilter(ShiftOfTenths(position - 100));
      return;
    case kSliderColorTemp:
      if (update(m.ColorTempValue, position) && player != nullptr) player->SetColorTempFilter(KelvinOfIndex(position));
      return;
    case kSliderBrightness:
      if (update(m.BrightnessValue, position) && player != nullptr)
        player->SetBrightnessFilter(BrightnessOfIndex(position));
      return;
    case kSliderISOSpeed: {
      // The model stores the speed, not the slider position, so the conversion has to precede the
      // comparison in update.
      const std::int32_t speed = ISOSpeedAt(position);
      if (update(m.ISOSpeed, speed) && player != nullptr) player->SetISOSpeedFilter(static_cast<std::uint32_t>(speed));
      return;
    }
    case kSliderSharpnessStrength:
      if (update(m.SharpnessValueStrength, position)) ApplySharpness2();
      return;
    case kSliderNR:
      if (update(m.NR, position) && player != nullptr) player->SetNR(static_cast<std::uint32_t>(position));
      return;
    case kSliderSharpnessFineness:
      if (update(m.SharpnessValueFineness, position)) ApplySharpness2();
      return;
    case kSliderSharpnessThreshold:
      if (update(m.SharpnessValueThreshold, position)) ApplySharpness2();
      return;
    default:
      return;
  }
}

void VRSettingController::SetColorSpace(std::int32_t index) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  // Set before the comparison, so choosing the gamut that is already stored still counts as the
  // user's choice.
  m.UserChangedFlags |= kVRChangedColorSpace;
  const std::u16string text = HalvistaCommon::ConvertGamutEnumToText(index);
  if (text == m.ColorSpaceValue) return;
  // The pane follows with the gamma of the new gamut.
  Store(m, m.ColorSpaceValue, text);
  if (player != nullptr) player->SetColorSpaceFilter(HalvistaCommon::ConvertGamutTextToColorSpaceCode(text));
}

void VRSettingController::SetGamma(std::int32_t index) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  // The index counts within the list of the stored gamut, so the same index can name another gamma
  // after SetColorSpace; a new gamut has to be stored before its gamma is set.
  const std::vector<std::u16string> gammas = HalvistaCommon::GetGammaListForGamut(m.ColorSpaceValue);
  // An index the gamut does not offer names no gamma: the stored one stays.
  if (index < 0 || static_cast<std::size_t>(index) >= gammas.size()) return;
  const std::u16string& text = gammas[static_cast<std::size_t>(index)];
  if (Store(m, m.GammaValue, text) && player != nullptr)
    player->SetGammaFilter(HalvistaCommon::ConvertGammaTextToGammaCode(text));
}

void VRSettingController::SetISOSetting(std::int32_t index) {
  if (settingModel == nullptr) return;
  const std::u16string text = HalvistaCommon::ConvertISOSettingEnumToText(index);
  if (text == settingModel->ISOSetting) return;
  // The model's own setter is used here in place of Store, after the comparison has ruled out an
  // unchanged text.
  settingModel->setISOSetting(text);
  if (player != nullptr) player->SetISOSettingFilter(text);
}

void VRSettingController::SetFormatOutput(bool format) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  // The user chose the format even when it stays.
  const bool changed = m.FormatOutput != format;
  if (changed) Store(m, m.FormatOutput, format);
  m.UserChangedFlags |= kVRChangedFormatOutput;
  if (changed) ApplyFormatOutput(format);
}

void VRSettingController::SetFormatOutput2D(bool format) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  const bool changed = m.FormatOutput2D != format;
  if (changed) Store(m, m.FormatOutput2D, format);
  // Shares the change bit with SetFormatOutput. Which lens the output is made for is decided in
  // ApplyFormatOutput from the current clip, not by which of the two setters was called.
  m.UserChangedFlags |= kVRChangedFormatOutput;
  if (changed) ApplyFormatOutput(format);
}

void VRSettingController::ApplyFormatOutput(bool format) {
  if (settingModel == nullptr) return;
  const SettingModel& m = *settingModel;
  const std::int32_t mode = WorkingMode();
  const std::int32_t kind = CurrentLensKind();
  // Marked whatever the working mode is and even when no renderer exists yet.
  if (owner != nullptr && owner->appModel != nullptr) owner->appModel->outputLayoutChanged = true;
  if (mode == kVRVideoMode) {
    // Side-by-side stereo output adjusts the lens image only with trimming 2.
    const bool lensAdjust = kind != kLens2D && format && m.Trimming == 2 && m.LensMask3DSBS;
    // Lens adjustment is true, for example, for a stereo clip with format on, trimming 2 and
    // LensMask3DSBS set; with lens kind 3 the same settings give false.
    if (player != nullptr) player->SetFormatOutputChange(format, m.Equirectangle, kind, lensAdjust);
  } else if (mode == kVRImageMode) {
    if (imageService != nullptr) imageService->SetImgFormatOutputChange(format);
  }
}

void VRSettingController::SetTrimming(std::int32_t type) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  m.UserChangedFlags |= kVRChangedTrimming;
  // Trimming and Trimming2D are stored apart but share the change bit and the apply step. Choosing
  // the stored type again sets the bit and notifies, but leaves the renderer alone.
  if (Store(m, m.Trimming, type)) ApplyTrimmingType(type);
}

void VRSettingController::SetTrimming2D(std::int32_t type) {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  hlx::ui::WaitCursor wait;
  m.UserChangedFlags |= kVRChangedTrimming;
  if (Store(m, m.Trimming2D, type)) ApplyTrimmingType(type);
}

void VRSettingController::ApplyTrimmingType(std::int32_t type) {
  if (settingModel == nullptr) return;
  // The column follows the clip's lens kind, so one type can give different image types: type 0 is
  // 6 on a stereo lens and 102 on the 2D lens.
  const std::int32_t imageType = TrimmingImageType(type, CurrentLensKind());
  if (owner != nullptr && owner->appModel != nullptr) owner->appModel->outputLayoutChanged = true;
  const std::int32_t mode = WorkingMode();
  if (mode == kVRVideoMode) {
    // True only for type 2 on a stereo lens, and then only with LensMask3DSBS set.
    const bool lensAdjust = imageType == kImageTypeLensAdjust && settingModel->LensMask3DSBS;
    if (player != nullptr) player->SetTrimmingImageType(imageType, lensAdjust);
  } else if (mode == kVRImageMode) {
    if (imageService != nullptr) imageService->SetImgTrimmingImageType(imageType);
  }
}

// No renderer is called, so the picture follows only when the caller applies the settings
// afterwards. Values written with Store are announced even if they already had their start value.
void VRSettingController::ResetDevelopSettings() {
  if (settingModel == nullptr) return;
  SettingModel& m = *settingModel;
  StoreWhenDifferent(m, m.PanValue, 0);
  StoreWhenDifferent(m, m.TitlValue, 0);
  StoreWhenDifferent(m, m.RollValue, 0);
  StoreWhenDifferent(m, m.ParallaxCorrection, true);
  StoreWhenDifferent(m, m.HorizontalCorrectionTilt, false);
  StoreWhenDifferent(m, m.HorizontalCorrectionRoll, false);

  // Store deduces its type from both arguments, so the literal has to be wrapped; a bare one would
  // not match the member's string type and would not compile.
  Store(m, m.WhiteBalanceValue, std::u16string(u"Record"));
  Store(m, m.ColorTempValue, 32);  // 5200 K
  // Both this and the brightness below are offsets, not zeros: position 100 means a shift of 0.0
  // and index 300 a brightness of 0.0.
  Store(m, m.WhiteBalanceShiftValue, 100);
  Store(m, m.BrightnessValue, 300);
  Store(m, m.ColorSpaceValue, std::u16string(u"KinoraGamut"));
  Store(m, m.GammaValue, std::u16string(u"TovinLog2"));
  Store(m, m.SharpnessState, false);
  Store(m, m.SharpnessValueStrength, 0);
  Store(m, m.SharpnessValueFineness, 5);
  Store(m, m.SharpnessValueThreshold, 2);
  Store(m, m.BlurState, false);
  Store(m, m.BlurMode, 2);

  StoreWhenDifferent(m, m.LensMask, false);
  // A reset is no choice of the user's: like loading, it marks nothing to be
  // copied into the other selected clips.
  Store(m, m.ChromaticAberratio, true);
  Store(m, m.AmbientLight, true);
  StoreWhenDifferent(m, m.LensMask3DSBS, true);
  StoreWhenDifferent(m, m.FormatOutput, false);
}
