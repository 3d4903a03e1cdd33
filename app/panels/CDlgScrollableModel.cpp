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

// Turns each byte into one UTF-16 unit. This is right for the ASCII digits, signs and points that
// std::to_chars writes, but not for UTF-8 text in general.
std::u16string Widen(const char* begin, const char* end) { return std::u16string(begin, end); }

// Maps the stored text to the entry number of the white balance box. Any text other than the two
// named ones selects entry 0.
int WhiteBalanceIndex(const std::u16string& text) {
  if (text == u"ClickWB") return 1;
  if (text == u"Custom") return 2;
  return 0;
}

}  // namespace

std::span<const std::int32_t> CDlgScrollable::ISOSpeedTable() { return VRISOSpeeds::Table(); }

int CDlgScrollable::ISOSpeedPosition(std::int32_t speed) { return VRISOSpeeds::PositionOf(speed); }

// Fixed notation can be very long for large values. One that does not fit the buffer, such as
// 1e200 with its 201 digits, comes back as "0" and not as a cut-off number.
std::u16string CDlgScrollable::FormatFixed(double value, int decimals) {
  char buffer[128];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return u"0";
  return Widen(buffer, result.ptr);
}

// No error check is needed: a 64-bit integer takes at most 20 characters with its sign, and the
// buffer holds 32.
std::u16string CDlgScrollable::FormatInteger(std::int64_t value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return Widen(buffer, result.ptr);
}

// ---------------------------------------------------------------- display

void CDlgScrollable::ShowSliderValue(VRSlider* slider, std::int32_t position) {
  // The position is written only when it differs, so showing the same value again does not touch
  // the slider.
  if (slider->GetPosition() != position) slider->SetPosition(position);
}

void CDlgScrollable::ShowEditValue(VRBaseEditbox* edit, const std::u16string& text) {
  edit->setText(QString::fromStdU16String(text));
  // The stored value's own text: committing it again would change nothing.
  committedTexts_[edit] = text;
  // A focused edit gets its whole text selected again, so that the next key typed replaces the new
  // value instead of being added to it.
  if (edit->hasFocus()) {
    edit->setFocus();
    edit->selectAll();
  }
}

namespace {
// Reads the angle back from the slider, with zero at the middle of its range and one step worth a
// tenth. With a range of 400, position 215 gives (215 - 200) / 10 = 1.5.
std::u16string AngleText(const VRSlider* slider) {
  const int maximum = slider->GetRange();
  return CDlgScrollable::FormatFixed((slider->GetPosition() - maximum / 2) / 10.0, 1);
}
}  // namespace

// The slider must be set first because the text is computed from its position. The stored value is
// in tenths around zero and is shifted by 200: -35 becomes position 165, which reads -3.5 when the
// range is 400. Tilt and roll work the same way.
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
// The stored value is a step index, and the text is worked out from it: index 32 reads 32 * 100 +
// 2000 = 5200. The product is taken in 64 bits so a large index cannot overflow it.
void CDlgScrollable::UpdateUI_ColorTempValue(std::int32_t index) {
  ShowSliderValue(m_sldColorTemp, index);
  ShowEditValue(m_edtColorTemp, FormatInteger(static_cast<std::int64_t>(index) * 100 + 2000));
}
// The slider takes the raw value, but the text moves in steps of 0.5 around 100. Integer division
// drops the remainder towards zero: 113 gives 10 and reads 1.0, while 93 gives -5 and reads -0.5.
void CDlgScrollable::UpdateUI_WhiteBalanceShiftValue(std::int32_t value) {
  ShowSliderValue(m_sldWhiteBalanceShift, value);
  ShowEditValue(m_edtWhiteBalanceShift, FormatFixed(((value - 100) / 5 * 5) / 10.0, 1));
}
// Position 300 is zero and a step is a hundredth, so 345 reads 0.45 and 250 reads -0.50.
void CDlgScrollable::UpdateUI_BrightnessValue(std::int32_t value) {
  ShowSliderValue(m_sldBrightness, value);
  ShowEditValue(m_edtBrightness, FormatFixed((value - 300) / 100.0, 2));
}
// The model holds the speed itself, so its place in the speed table has to be looked up for the
// slider. The text is set directly and not through ShowEditValue, so no committed text is recorded
// and the selection is not renewed.
void CDlgScrollable::UpdateUI_ISOSpeed(std::int32_t speed) {
  ShowSliderValue(m_sldISOSpeed, ISOSpeedPosition(speed));
  m_edtISOSpeed->setText(QString::fromStdU16String(FormatInteger(speed)));
}
// Accepts the id of either the slider or the edit of a pair, so a caller can pass whichever
// control it has at hand. Any other id changes nothing.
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

// A change of any of these four values is accepted by the dispatch below but alters nothing on the
// content.
void CDlgScrollable::UpdateUI_ColorSpaceValue(const std::u16string&) {}
void CDlgScrollable::UpdateUI_GammaValue(const std::u16string&) {}
void CDlgScrollable::UpdateUI_BlurMode(std::int32_t) {}
void CDlgScrollable::UpdateUI_BlurMode2(std::int32_t) {}

// ---------------------------------------------------------------- handler

void CDlgScrollable::ClearEyedropper() {
  // Returns early when the eyedropper is already off, so the many callers that clear it as a
  // precaution cause no needless notification. When it was on, the notification leads back to
  // kFlagButtons, which updates button 9510.
  if (!m_pSettingModel || !m_pSettingModel->WBState) return;
  m_pSettingModel->WBState = false;
  m_pSettingModel->NotifyDataChanged(&m_pSettingModel->WBState);
}

// The counter is chosen by a pointer to member, so one routine serves all of the usage numbers.
// Without a collection model the use is simply not counted.
void CDlgScrollable::CountUse(std::int32_t CollectionModel::*counter) {
  if (appModel_ && appModel_->collectionModel) ++(appModel_->collectionModel.get()->*counter);
}

// The check boxes that show one flag of the settings model, and the rows
// whose slider and edit show one of its numbers.
struct CDlgScrollable::FlagButton {
  bool SettingModel::*member;
  std::int32_t button;
};
struct CDlgScrollable::NumberRow {
  std::int32_t SettingModel::*member;
  void (CDlgScrollable::*show)(std::int32_t);
};

namespace {

// OnSettingChanged finds the row by comparing member addresses, so a flag that only drives one
// button needs nothing more than an entry here. QuickDevelopment is kept out because its change
// must also update other controls.
constexpr CDlgScrollable::FlagButton kFlagButtons[] = {
    {&SettingModel::ParallaxCorrection, 1236}, {&SettingModel::HorizontalCorrectionTilt, 9927},
    {&SettingModel::HorizontalCorrectionRoll, 9929}, {&SettingModel::WBState, 9510},
    {&SettingModel::LensMask, 9635}, {&SettingModel::ChromaticAberratio, 1038},
    {&SettingModel::AmbientLight, 1039}, {&SettingModel::LensMask3DSBS, 1044},
};

// Works like the flag table, with a display routine in place of a button. The sharpness values are
// handled separately because their shared routine also needs a control id.
constexpr CDlgScrollable::NumberRow kNumberRows[] = {
    {&SettingModel::PanValue, &CDlgScrollable::UpdateUI_PanValue},
    {&SettingModel::TitlValue, &CDlgScrollable::UpdateUI_TiltValue},
    {&SettingModel::RollValue, &CDlgScrollable::UpdateUI_RollValue},
    {&SettingModel::ColorTempValue, &CDlgScrollable::UpdateUI_ColorTempValue},
    {&SettingModel::WhiteBalanceShiftValue, &CDlgScrollable::UpdateUI_WhiteBalanceShiftValue},
    {&SettingModel::BrightnessValue, &CDlgScrollable::UpdateUI_BrightnessValue},
    {&SettingModel::ISOSpeed, &CDlgScrollable::UpdateUI_ISOSpeed},
    {&SettingModel::NR, &CDlgScrollable::UpdateUI_NR},
    {&SettingModel::BlurMode, &CDlgScrollable::UpdateUI_BlurMode},
    {&SettingModel::BlurMode2, &CDlgScrollable::UpdateUI_BlurMode2},
};

}  // namespace

// Sends a change to the application-side handler first and to the settings handler only if the
// first did not take it. The record identifies the value by its address inside a model; both
// handlers compare that address and read the current value from the model, not from the record.
void CDlgScrollable::OnDataModelChanged(const ModelDataRecord* record) {
  if (!record || !record->member) return;
  if (hlx::debug::Enabled()) {
    char text[64];
    std::snprintf(text, sizeof text, "CDlgScrollable::OnDataModelChanged[%u]\n", record->message);
    hlx::debug::Output(text);
  }
  const void* member = record->member;
  if (appModel_ && OnApplicationChanged(member)) return;
  if (m_pSettingModel) OnSettingChanged(member);
}

void CDlgScrollable::ShowFormatRows() {
  if (m_bIs2DFormat)
    UpdateUI_FormatOutput2D(false);
  else
    UpdateUI_FormatOutput(false);
}

void CDlgScrollable::ResetDevelopSettings() {
  if (m_pSettingController) m_pSettingController->ResetDevelopSettings();
}

// Returns true when the member was recognised, even if nothing had to be done for it, which stops
// the settings comparison in OnDataModelChanged.
bool CDlgScrollable::OnApplicationChanged(const void* m) {
  AppModel& app = *appModel_;
  SettingModel* s = m_pSettingModel;
  if (m == &app.CurrentMode) {
    ResetDevelopSettings();
    UpdateUI_EnableControls(false);
    ShowFormatRows();
    ClearEyedropper();
    return true;
  }
  if (m == &app.FolderSelectPath) {
    ResetDevelopSettings();
    UpdateUI_EnableControls(false);
    ClearEyedropper();
    return true;
  }
  // Still and movie previews share this branch. The controls are disabled while the request flag
  // is set; when it falls back to false they are enabled again and one use is counted. All of this
  // applies only with a clip selected.
  if (m == &app.RequireImage || m == &app.RequireVideo) {
    const bool video = m == &app.RequireVideo;
    const bool value = video ? app.RequireVideo : app.RequireImage;
    if (HasSelectedClip()) {
      UpdateUI_EnableControls(!value);
      const ClipFacts clip = CurrentClip();
      if (clip.lensKind == 1 && s && !s->Equirectangle && !s->FormatOutput) UpdateUI_Equirectangle();
      if (!value) CountUse(video ? &CollectionModel::PreviewMovieNum : &CollectionModel::PreviewStillNum);
    }
    // Stands outside the test for a selected clip, so a movie request ends the eyedropper in
    // either case.
    if (video) ClearEyedropper();
    return true;
  }
  // The submodel is tested before the address of its member is formed, because it may be absent.
  if (app.categorizeListModel && m == &app.categorizeListModel->fileSelectedIndex) {
    OnSelectionChanged(app.categorizeListModel->fileSelectedIndex);
    return true;
  }
  if (app.viewModel && m == &app.viewModel->VideoState) {
    UpdateUI_EnableControls(app.viewModel->VideoState != 2);
    ClearEyedropper();
    return true;
  }
  return false;
}

// An index of -1 means that nothing is selected. Both branches must settle m_bShowBlurMode2 before
// the code below them runs, since that flag decides which rows Layout places.
void CDlgScrollable::OnSelectionChanged(std::int32_t index) {
  SettingModel* s = m_pSettingModel;
  if (index == -1) {
    // While the export dialog is open, losing the selection leaves the development settings as
    // they are.
    if (!s || !s->ExportDialogOpen) ResetDevelopSettings();
    m_cmbTrimming->setCurrentIndex(0);
    m_cmbTrimming2D->setCurrentIndex(0);
    UpdateUI_EnableControls(false);
    ShowFormatRows();
    m_bShowBlurMode2 = false;
  } else {
    const ClipFacts clip = CurrentClip();
    m_bShowBlurMode2 = clip.stabilisation && clip.secondMode;
  }
  const bool video = !s || s->SettingMode == 0;
  // These ids are the rows marked BlurMode2Only in the video layout table, and the two lists must
  // stay in step. They are shown only on the video page, which is also assumed when there is no
  // settings model.
  ShowControls({9746, 9754, 9755, 9741, 9742}, m_bShowBlurMode2 && video ? kVRShowNormal : kVRShowHide);
  UpdateScrollInfo();
  Layout();
}

// Tries the two tables first and then the members that need handling of their own. Each match
// returns, so one change updates one thing; an address that matches nothing is ignored.
void CDlgScrollable::OnSettingChanged(const void* m) {
  SettingModel& s = *m_pSettingModel;
  for (const FlagButton& row : kFlagButtons) {
    if (m == &(s.*row.member)) return SetButtonState(row.button, s.*row.member);
  }
  for (const NumberRow& row : kNumberRows) {
    if (m == &(s.*row.member)) return (this->*row.show)(s.*row.member);
  }
  if (m == &s.Equirectangle) return UpdateUI_Equirectangle();
  if (m == &s.SettingMode) {
    UpdateUI_SettingMode(s.SettingMode, s.FormatOutput);
    ClearEyedropper();
    return;
  }
  if (m == &s.WhiteBalanceValue) {
    m_cmbWhiteBalance->setCurrentIndex(WhiteBalanceIndex(s.WhiteBalanceValue));
    EnableCustomWhiteBalance(s.WhiteBalanceValue == u"Custom");
    return;
  }
  if (m == &s.ColorSpaceValue) return UpdateUI_ColorSpaceValue(s.ColorSpaceValue);
  if (m == &s.GammaValue) return UpdateUI_GammaValue(s.GammaValue);
  if (m == &s.QuickDevelopment) {
    SetButtonState(9506, s.QuickDevelopment);
    // The routine takes the opposite of the stored flag, whereas the button above shows the flag
    // itself.
    UpdateUI_QuickDevelopment(!s.QuickDevelopment);
    return;
  }
  if (m == &s.ISOSetting) {
    // Any text other than "Record" selects the second entry and enables the ISO slider and its
    // edit.
    const bool record = s.ISOSetting == u"Record";
    m_cmbISOSetting->setCurrentIndex(record ? 0 : 1);
    Enable({9602, 9603}, !record);
    return;
  }
  if (m == &s.IsNoLens) {
    m_bIsNoLens = s.IsNoLens;
    return;
  }
  if (m == &s.BlurState) {
    if (HasSelectedClip()) UpdateUI_BlurState(s.BlurState);
    return;
  }
  if (m == &s.SharpnessState) return UpdateUI_SharpnessState(s.SharpnessState);
  if (m == &s.SharpnessValueStrength) return UpdateUI_SharpnessValue(9608, s.SharpnessValueStrength);
  if (m == &s.SharpnessValueFineness) return UpdateUI_SharpnessValue(9704, s.SharpnessValueFineness);
  if (m == &s.SharpnessValueThreshold) return UpdateUI_SharpnessValue(9705, s.SharpnessValueThreshold);
  if (m == &s.ChromaticAberrationAvailable)
    return ShowLensCorrectionAvailable(1038, s.ChromaticAberrationAvailable != 0);
  if (m == &s.AmbientLightAvailable) return ShowLensCorrectionAvailable(1039, s.AmbientLightAvailable != 0);
  if (m == &s.FormatOutput) return UpdateUI_FormatOutput(s.FormatOutput);
  if (m == &s.FormatOutput2D) return UpdateUI_FormatOutput2D(s.FormatOutput2D);
  if (m == &s.Trimming) {
    m_cmbTrimming->setCurrentIndex(s.Trimming);
    return;
  }
  if (m == &s.Trimming2D) m_cmbTrimming2D->setCurrentIndex(s.Trimming2D);
}

// Chromatic aberration (box 1038) is offered only outside quick
// development; ambient light (box 1039) whenever the clip has it.
void CDlgScrollable::ShowLensCorrectionAvailable(std::int32_t box, bool available) {
  // The same routine serves both boxes. Quick development holds back the chromatic box alone, so
  // its availability must be applied again when that mode changes.
  const bool chromatic = box == 1038;
  const bool quick = m_pSettingModel && m_pSettingModel->QuickDevelopment;
  Enable({box}, chromatic ? available && !quick : available);
  // The label copies the box's effective state, which in Qt is also false when a parent widget is
  // disabled. The heading 9748 is then enabled as long as either label is.
  Enable({chromatic ? 9743 : 9744}, Control(box)->isEnabled());
  Enable({9748}, Control(9743)->isEnabled() || Control(9744)->isEnabled());
  auto* button = ControlAs<BaseButton>(box);
  // A box that becomes unavailable loses its tick on screen; the flag in the settings model is not
  // written here.
  if (!available && button && button->ImageState() != 0) button->SetImageState(0);
}
