// The development page's handlers: white balance with its eyedropper and
// reset, brightness, gamut and the gammas the gamut allows (colour), and
// quick development, ISO, sharpness, noise reduction and the two lens
// corrections (detail).
#include "app/panels/VRSettingContent.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/controllers/VRSettingController.h"
#include "app/shell/models/ViewModel.h"
#include "platform/ui/Shell.h"

#include <QComboBox>

#include <vector>

namespace {

// The slider of the white-balance shift and its centre position (0.0).
constexpr std::int32_t kSliderWBShift = 9500;
constexpr std::int32_t kWBShiftCentre = 100;
// The same temperature as kDefaultColorTempIndex (32), but in kelvin: the model keeps an index
// while the player takes the temperature itself. Change both together, or the model and the
// preview disagree after a reset.
constexpr std::uint32_t kDefaultKelvin = 5200;

}  // namespace

// ---------------------------------------------------------------- colour

void VRSettingContent::OnCbnSelendokCmbWhiteBalance() {
  if (controller_) controller_->SetWhiteBalanceMode(m_cmbWhiteBalance->currentIndex());
  m_cmbWhiteBalance->setFocus();
}

void VRSettingContent::OnBnClickedBtnSpuit() {
  if (!m_pSettingModel) return;
  m_pSettingModel->WBState = !m_pSettingModel->WBState;
  // The field's address tells listeners what changed, and the settings pane reads the new value
  // through such a pointer. So the value is stored first, and the address must be that of the
  // model's own member, not of a copy.
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->WBState);
  // The pick is a click white balance, on and off alike.
  if (controller_) controller_->SetWhiteBalanceMode(1);
}

// Resets in three steps: the controller's own reset, the colour temperature, then the shift. The
// temperature is written to the model here and sent straight to the player; the other two steps
// need the controller and are skipped without one.
void VRSettingContent::OnBnClickedBtnResetWhiteBalance() {
  if (!m_pSettingModel) return;
  if (controller_) controller_->ResetWhiteBalance();
  {
    hlx::ui::WaitCursor wait;
    // With the temperature already at its default there is no notice and no player call, but the
    // shift below is still reset.
    if (m_pSettingModel->ColorTempValue != kDefaultColorTempIndex) {
      m_pSettingModel->ColorTempValue = kDefaultColorTempIndex;
      m_pSettingModel->NotifyDataChanged(&m_pSettingModel->ColorTempValue);
      if (VRSettingPlayer* player = Player()) player->SetColorTempFilter(kDefaultKelvin);
    }
  }
  // The shift goes back to 0.0 the way a slider release takes it.
  if (controller_) controller_->HandleSliderEndDrag(kSliderWBShift, kWBShiftCentre);
}

void VRSettingContent::OnBnClickedBtnResetBrightness() {
  if (!m_pSettingModel) return;
  hlx::ui::WaitCursor wait;
  if (m_pSettingModel->BrightnessValue == kDefaultBrightness) return;
  m_pSettingModel->BrightnessValue = kDefaultBrightness;
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->BrightnessValue);
  if (VRSettingPlayer* player = Player()) player->SetBrightnessFilter(0.0f);
}

void VRSettingContent::OnCbnSelendokCmbColorSpace() {
  if (controller_) controller_->SetColorSpace(m_cmbColorSpace->currentIndex());
  m_cmbColorSpace->setFocus();
}

void VRSettingContent::OnCbnSelendokCmbGamma() {
  // Marks the gamma as the user's own pick. UpdateUI_ColorSpaceValue also calls SetGamma, as a
  // consequence of a new gamut, and does not raise the flag itself.
  if (m_pSettingModel) m_pSettingModel->UserChangedFlags |= kVRChangedGamma;
  if (controller_) controller_->SetGamma(m_cmbGamma->currentIndex());
  m_cmbGamma->setFocus();
}

// Refills the gamma box for the new gamut, then looks up the current gamma and hands its index to
// the controller. The rows come from the display list and the index from the stored list, so both
// lists need the same order.
void VRSettingContent::UpdateUI_ColorSpaceValue(const std::u16string& gamut) {
  m_cmbColorSpace->setCurrentIndex(HalvistaCommon::ConvertGamutTextToEnum(gamut));
  m_cmbGamma->clear();
  const std::vector<std::u16string> shown = HalvistaCommon::GetGammaDisplayListForGamut(gamut);
  for (std::size_t i = 0; i < shown.size(); ++i)
    m_cmbGamma->insertItem(static_cast<int>(i), QString::fromStdU16String(shown[i]));
  // The gamma stays where the new gamut offers it; BT.709 and BT.2020 stand
  // in for each other; otherwise the first gamma of the list.
  const std::u16string current = m_pSettingModel ? m_pSettingModel->GammaValue : std::u16string();
  const std::vector<std::u16string> stored = HalvistaCommon::GetGammaListForGamut(gamut);
  // Stays 0 when nothing matches. With BT.2020 current and a list that has BT.709 at index 1 but
  // no BT.2020, the loop stops at 1.
  std::int32_t chosen = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const std::u16string& text = stored[i];
    if (text == current || (text == u"BT.709" && current == u"BT.2020") ||
        (text == u"BT.2020" && current == u"BT.709")) {
      chosen = static_cast<std::int32_t>(i);
      break;
    }
  }
  // The row of the chosen gamma is not selected here; UpdateUI_GammaValue does that from the
  // gamma's text.
  if (controller_) controller_->SetGamma(chosen);
}

void VRSettingContent::UpdateUI_GammaValue(const std::u16string& gamma) {
  // The gamut comes from the model, so ColorSpaceValue must be up to date, and the box filled for
  // it, before this runs.
  const std::u16string gamut = m_pSettingModel ? m_pSettingModel->ColorSpaceValue : std::u16string();
  const std::vector<std::u16string> stored = HalvistaCommon::GetGammaListForGamut(gamut);
  int position = 0;
  for (std::size_t i = 0; i < stored.size(); ++i)
    if (stored[i] == gamma) {
      position = static_cast<int>(i);
      break;
    }
  // A position beyond the rows falls back to row 0 (position 3 with 2 rows gives 0), as does a
  // gamma the list lacks. An empty box gets -1, Qt's index for no selection.
  m_cmbGamma->setCurrentIndex(m_cmbGamma->count() > position ? position : (m_cmbGamma->count() > 0 ? 0 : -1));
}

// ---------------------------------------------------------------- detail

void VRSettingContent::OnBnClickedChkQuickDevelopment() {
  if (!m_pSettingModel) return;
  m_pSettingModel->QuickDevelopment = !m_pSettingModel->QuickDevelopment;
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->QuickDevelopment);
  // Without a view model the ratio is 0. The toggle and its notice are already done, so they hold
  // even when there is no development player.
  const std::int32_t resize = app_ && app_->viewModel ? app_->viewModel->ResizeMode : 0;
  if (VRSettingDevelopPlayer* player = DevelopPlayer())
    player->ExecuteQuickDevFilter(m_pSettingModel->QuickDevelopment ? 2 : 1, resize);
}

void VRSettingContent::OnCbnSelendokCmbISOSetting() {
  if (controller_) controller_->SetISOSetting(m_cmbISOSetting->currentIndex());
  m_cmbISOSetting->setFocus();
}

void VRSettingContent::OnBnClickedBtnResetISO() {
  // Comes before the early return, so the ISO setting goes back to index 0 even when the speed is
  // already 800.
  if (controller_) controller_->SetISOSetting(0);
  if (!m_pSettingModel || m_pSettingModel->ISOSpeed == kDefaultISOSpeed) return;
  m_pSettingModel->ISOSpeed = kDefaultISOSpeed;
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->ISOSpeed);
  if (VRSettingPlayer* player = Player()) player->SetISOSpeedFilter(kDefaultISOSpeed);
}

void VRSettingContent::OnBnClickedChkSharpness() {
  if (!m_pSettingModel) return;
  m_pSettingModel->SharpnessState = !m_pSettingModel->SharpnessState;
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->SharpnessState);
  // Needed for switching off as well as on. The call carries no argument, so the new state must
  // already be in the model.
  if (controller_) controller_->ApplySharpness2();
}

// The member must be a field of the setting model, since its address goes into the notice, and the
// caller must have checked the model for null.
void VRSettingContent::ResetSharpness(std::int32_t& member, std::int32_t value) {
  if (member == value) return;
  member = value;
  m_pSettingModel->NotifyDataChanged(&member);
  if (controller_) controller_->ApplySharpness2();
}

void VRSettingContent::OnBnClickedBtnResetSharpnessStrength() {
  if (m_pSettingModel) ResetSharpness(m_pSettingModel->SharpnessValueStrength, kDefaultStrength);
}
void VRSettingContent::OnBnClickedBtnResetSharpnessFineness() {
  if (m_pSettingModel) ResetSharpness(m_pSettingModel->SharpnessValueFineness, kDefaultFineness);
}
void VRSettingContent::OnBnClickedBtnResetSharpnessThreshold() {
  if (m_pSettingModel) ResetSharpness(m_pSettingModel->SharpnessValueThreshold, kDefaultThreshold);
}

void VRSettingContent::OnBnClickedBtnResetNR() {
  if (!m_pSettingModel || m_pSettingModel->NR == kDefaultNR) return;
  m_pSettingModel->NR = kDefaultNR;
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->NR);
  if (VRSettingPlayer* player = Player()) player->SetNR(kDefaultNR);
}

// Callers pass a matching set: the field, its change flag and the choice of player setter. A mixed
// set would mark or preview the other correction. They also check the model for null first.
void VRSettingContent::ToggleLensCorrection(bool& member, std::uint32_t flag, bool chromatic) {
  hlx::ui::WaitCursor wait;
  member = !member;
  m_pSettingModel->UserChangedFlags |= flag;
  m_pSettingModel->NotifyDataChanged(&member);
  // Only a previewed movie takes the correction at once; in image mode the
  // model alone keeps it.
  if (WorkingMode() != kVRVideoMode) return;
  VRSettingDevelopPlayer* player = DevelopPlayer();
  if (player == nullptr) return;
  if (chromatic)
    player->SetChromaticState(member);
  else
    player->SetAmbientState(member);
}

void VRSettingContent::OnBnClickedChkChromaticAberration() {
  if (m_pSettingModel) ToggleLensCorrection(m_pSettingModel->ChromaticAberratio, kVRChangedChromaticAberration, true);
}

void VRSettingContent::OnBnClickedChkAmbientLight() {
  if (m_pSettingModel) ToggleLensCorrection(m_pSettingModel->AmbientLight, kVRChangedAmbientLight, false);
}
