// The settings content's model synchronisation: the one handler of the
// model messages and the display routines that turn a stored value into
// slider positions and edit texts. Numbers are written locale-free, so the
// texts read the same under any process locale.
#include "app/panels/CDlgScrollable.h"

#include "app/shell/common/ISOSpeeds.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/CollectionModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"
#include "platform/debug/Debug.h"

#include <QComboBox>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

std::u16string Widen(const char* begin, const char* end) { return std::u16string(begin, end); }

int WhiteBalanceIndex(const std::u16string& text) {
  if (text == u"ClickWB") return 1;
  if (text == u"Custom") return 2;
  return 0;
}

}  // namespace

std::span<const std::int32_t> CDlgScrollable::ISOSpeedTable() { return VRISOSpeeds::Table(); }

int CDlgScrollable::ISOSpeedPosition(std::int32_t speed) { return VRISOSpeeds::PositionOf(speed); }

std::u16string CDlgScrollable::FormatFixed(double value, int decimals) {
  char buffer[128];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return u"0";
  return Widen(buffer, result.ptr);
}

std::u16string CDlgScrollable::FormatInteger(std::int64_t value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Widen(buffer, result.ptr);
}

// ---------------------------------------------------------------- display

void CDlgScrollable::ShowSliderValue(VRSlider* slider, std::int32_t position) {
  if (slider->GetPosition() != position) slider->SetPosition(position);
}

void CDlgScrollable::ShowEditValue(VRBaseEditbox* edit, const std::u16string& text) {
  edit->setText(QString::fromStdU16String(text));
  // The stored value's own text: committing it again would change nothing.
  committedTexts_[edit] = text;
  if (edit->hasFocus()) {
    edit->setFocus();
    edit->selectAll();
  }
}

namespace {
std::u16string AngleText(const VRSlider* slider) {
  const int maximum = slider->GetRange();
  return CDlgScrollable::FormatFixed((slider->GetPosition() - maximum / 2) / 10.0, 1);
}
}  // namespace

void CDlgScrollable::UpdateUI_PanValue(std::int32_t value) {
  ShowSliderValue(m_sldPan, value + 200);
  ShowEditValue(m_edtPan, AngleText(m_sldPan));
}
void CDlgScrollable::UpdateUI_TiltValue(std::int32_t value) {
  ShowSliderValue(m_sldTilt, value + 200);
  ShowEditValue(m_edtTilt, AngleText(m_sldTilt));
}
void CDlgScrollable::UpdateUI_RollValue(std::int32_t value) {
  ShowSliderValue(m_sldRoll, value + 200);
  ShowEditValue(m_edtRoll, AngleText(m_sldRoll));
}
void CDlgScrollable::UpdateUI_ColorTempValue(std::int32_t index) {
  ShowSliderValue(m_sldColorTemp, index);
  ShowEditValue(m_edtColorTemp, FormatInteger(static_cast<std::int64_t>(index) * 100 + 2000));
}
void CDlgScrollable::UpdateUI_WhiteBalanceShiftValue(std::int32_t value) {
  ShowSliderValue(m_sldWhiteBalanceShift, value);
  ShowEditValue(m_edtWhiteBalanceShift, FormatFixed(((value - 100) / 5 * 5) / 10.0, 1));
}
void CDlgScrollable::UpdateUI_BrightnessValue(std::int32_t value) {
  ShowSliderValue(m_sldBrightness, value);
  ShowEditValue(m_edtBrightness, FormatFixed((value - 300) / 100.0, 2));
}
void CDlgScrollable::UpdateUI_ISOSpeed(std::int32_t speed) {
  ShowSliderValue(m_sldISOSpeed, ISOSpeedPosition(speed));
  m_edtISOSpeed->setText(QString::fromStdU16String(FormatInteger(speed)));
}
void CDlgScrollable::UpdateUI_SharpnessValue(std::int32_t id, std::int32_t value) {
  VRSlider* slider = nullptr;
  VRBaseEditbox* edit = nullptr;
  switch (id) {
    case 9607:
    case 9608:
      slider = m_sldSharpnessStrength;
      edit = m_edtSharpnessStrength;
      break;
    case 9704:
    case 9706:
      slider = m_sldSharpnessFineness;
      edit = m_edtSharpnessFineness;
      break;
    case 9705:
    case 9707:
      slider = m_sldSharpnessThreshold;
      edit = m_edtSharpnessThreshold;
      break;
    default:
      return;
  }
  ShowSliderValue(slider, value);
  ShowEditValue(edit, FormatInteger(value));
}
void CDlgScrollable::UpdateUI_NR(std::int32_t value) {
  ShowSliderValue(m_sldNR, value);
  ShowEditValue(m_edtNR, FormatInteger(value));
}

void CDlgScrollable::UpdateUI_ColorSpaceValue(const std::u16string&) {}
void CDlgScrollable::UpdateUI_GammaValue(const std::u16string&) {}
void CDlgScrollable::UpdateUI_BlurMode(std::int32_t) {}
void CDlgScrollable::UpdateUI_BlurMode2(std::int32_t) {}

// ---------------------------------------------------------------- handler

void CDlgScrollable::ClearEyedropper() {
  if (!m_pSettingModel || !m_pSettingModel->WBState) return;
  m_pSettingModel->WBState = false;
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->WBState);
}

void CDlgScrollable::CountUse(std::int32_t CollectionModel::*counter) {
  if (appModel_ && appModel_->collectionModel) ++(appModel_->collectionModel.get()->*counter);
}

void CDlgScrollable::OnDataModelChanged(const ModelDataRecord* record) {
  if (!record || !record->member) return;
  const std::uint32_t message = record->message;
  if (hlx::debug::Enabled()) {
    char text[64];
    std::snprintf(text, sizeof text, "CDlgScrollable::OnDataModelChanged[%u]\n", message);
    hlx::debug::Output(text);
  }
  const auto flag = [record] { return *static_cast<const bool*>(record->member); };
  const auto number = [record] { return *static_cast<const std::int32_t*>(record->member); };
  const auto text = [record] { return *static_cast<const std::u16string*>(record->member); };
  SettingModel* s = m_pSettingModel;
  const auto resetDevelop = [this] {
    if (m_pSettingController) m_pSettingController->ResetDevelopSettings();
  };
  const auto formatRows = [this] {
    if (m_bIs2DFormat)
      UpdateUI_FormatOutput2D(false);
    else
      UpdateUI_FormatOutput(false);
  };
  switch (message) {
    case 33769:
      resetDevelop();
      UpdateUI_EnableControls(false);
      formatRows();
      ClearEyedropper();
      break;
    case 33770:
      resetDevelop();
      UpdateUI_EnableControls(false);
      ClearEyedropper();
      break;
    case 33772:
    case 33773: {
      const bool value = flag();
      if (HasSelectedClip()) {
        UpdateUI_EnableControls(!value);
        const ClipFacts clip = CurrentClip();
        if (clip.lensKind == 1 && s && !s->Equirectangle && !s->FormatOutput) UpdateUI_Equirectangle();
        if (!value) CountUse(message == 33772 ? &CollectionModel::PreviewStillNum : &CollectionModel::PreviewMovieNum);
      }
      if (message == 33773) ClearEyedropper();
      break;
    }
    case 36771: {
      const std::int32_t index = number();
      if (index == -1) {
        if (!s || !s->ExportDialogOpen) resetDevelop();
        m_cmbTrimming->setCurrentIndex(0);
        m_cmbTrimming2D->setCurrentIndex(0);
        UpdateUI_EnableControls(false);
        formatRows();
        m_bShowBlurMode2 = false;
      } else {
        const ClipFacts clip = CurrentClip();
        m_bShowBlurMode2 = clip.stabilisation && clip.secondMode;
      }
      const bool video = !s || s->SettingMode == 0;
      ShowControls({9746, 9754, 9755, 9741, 9742}, m_bShowBlurMode2 && video ? kVRShowNormal : kVRShowHide);
      UpdateScrollInfo();
      Layout();
      break;
    }
    case 38769:
      UpdateUI_EnableControls(number() != 2);
      ClearEyedropper();
      break;
    case 39769:
      SetButtonState(1236, flag());
      break;
    case 39771:
      SetButtonState(9927, flag());
      break;
    case 39772:
      SetButtonState(9929, flag());
      break;
    case 39773:
      UpdateUI_Equirectangle();
      break;
    case 39774:
      UpdateUI_PanValue(number());
      break;
    case 39775:
      UpdateUI_TiltValue(number());
      break;
    case 39776:
      UpdateUI_RollValue(number());
      break;
    case 39777:
      UpdateUI_SettingMode(number(), s ? s->FormatOutput : 0);
      ClearEyedropper();
      break;
    case 39778:
      SetButtonState(9510, flag());
      break;
    case 39779: {
      const std::u16string value = text();
      m_cmbWhiteBalance->setCurrentIndex(WhiteBalanceIndex(value));
      EnableCustomWhiteBalance(value == u"Custom");
      break;
    }
    case 39782:
      UpdateUI_ColorTempValue(number());
      break;
    case 39783:
      UpdateUI_WhiteBalanceShiftValue(number());
      break;
    case 39784:
      UpdateUI_BrightnessValue(number());
      break;
    case 39785:
      UpdateUI_ColorSpaceValue(text());
      break;
    case 39786:
      UpdateUI_GammaValue(text());
      break;
    case 39787:
      SetButtonState(9506, flag());
      UpdateUI_QuickDevelopment(!flag());
      break;
    case 39788: {
      const bool record = text() == u"Record";
      m_cmbISOSetting->setCurrentIndex(record ? 0 : 1);
      Enable({9602, 9603}, !record);
      break;
    }
    case 39789:
      UpdateUI_ISOSpeed(number());
      break;
    case 39790:
      UpdateUI_NR(number());
      break;
    case 39791:
      SetButtonState(9635, flag());
      break;
    case 39792:
      m_bIsNoLens = flag();
      break;
    case 39793:
      if (HasSelectedClip()) UpdateUI_BlurState(flag());
      break;
    case 39794:
      UpdateUI_BlurMode(number());
      break;
    case 39795:
      UpdateUI_BlurMode2(number());
      break;
    case 39796:
      UpdateUI_SharpnessState(flag());
      break;
    case 39797:
      UpdateUI_SharpnessValue(9608, number());
      break;
    case 39798:
      UpdateUI_SharpnessValue(9704, number());
      break;
    case 39799:
      UpdateUI_SharpnessValue(9705, number());
      break;
    case 39800:
      SetButtonState(1038, flag());
      break;
    case 39801:
      SetButtonState(1039, flag());
      break;
    case 39802:
    case 39803: {
      const bool available = number() != 0;
      const std::int32_t box = message == 39802 ? 1038 : 1039;
      const bool quick = s && s->QuickDevelopment;
      Enable({box}, message == 39802 ? available && !quick : available);
      Enable({message == 39802 ? 9743 : 9744}, Control(box)->isEnabled());
      Enable({9748}, Control(9743)->isEnabled() || Control(9744)->isEnabled());
      auto* button = ControlAs<BaseButton>(box);
      if (!available && button && button->ImageState() != 0) button->SetImageState(0);
      break;
    }
    case 40784:
      UpdateUI_FormatOutput(flag());
      break;
    case 40785:
      m_cmbTrimming->setCurrentIndex(number());
      break;
    case 40786:
      SetButtonState(1044, flag());
      break;
    case 40793:
      m_cmbTrimming2D->setCurrentIndex(number());
      break;
    case 40794:
      UpdateUI_FormatOutput2D(flag());
      break;
    default:
      break;
  }
}
