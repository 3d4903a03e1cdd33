// The settings content's control availability: which controls the user can
// touch, which labels are dimmed, and the few rows that are shown or hidden
// by the clip and the output format. Everything is recomputed from the
// models and the current clip at each call. A dimmed label is a disabled
// one.
#include "app/panels/CDlgScrollable.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/ui/VRRadioButton.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"
#include "platform/debug/Debug.h"

#include <QComboBox>
#include <QScrollBar>

#include <cstdio>

// Turns the settings model, the lock value and the facts of the selected clip into enabled states,
// button images and row visibility. CurrentClip gathers the clip's facts, ConversionActive decides
// from them whether the conversion rows apply, and the UpdateUI_ routines pass id lists to Enable,
// which skips an id without a control, and to ShowControls. UpdateUI_EnableControls is the broad
// pass over both pages; the narrower routines redo the part one setting affects. Several of them
// read flags from the model besides their argument, so the model must hold the new value before
// they run.
void CDlgScrollable::Enable(std::initializer_list<std::int32_t> ids, bool enabled) {
  for (std::int32_t id : ids)
    if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

void CDlgScrollable::SetButtonState(std::int32_t id, std::uint32_t key) {
  if (auto* button = ControlAs<BaseButton>(id)) button->SetImageState(key);
}

// With no list model or with index -1 the default facts come back: selected false, lensKind 0, no
// stabilisation. Callers use them without testing selected, so these defaults decide what is
// available when no clip is selected.
CDlgScrollable::ClipFacts CDlgScrollable::CurrentClip() const {
  ClipFacts facts;
  if (!appModel_ || !appModel_->categorizeListModel) return facts;
  const CategorizeListModel& list = *appModel_->categorizeListModel;
  if (list.fileSelectedIndex == -1) {
    if (hlx::debug::Enabled()) {
      char text[64];
      std::snprintf(text, sizeof text, "CategorizeListModel::GetCurrentMediaInfo[%d]\n", list.fileSelectedIndex);
      hlx::debug::Output(text);
    }
    return facts;
  }
  const MediaFileInfo info = list.getMediaFileInfo(appModel_->CurrentMode, list.fileSelectedIndex);
  facts.selected = true;
  facts.stabStatus = info.stabStatus;
  facts.lensKind = info.clipCategory;
  facts.stabilisation = info.hasStabData;
  facts.secondMode = info.isStabCompatible;
  return facts;
}

// Kinds 1 and 3 each need their own output flag or Equirectangle; other kinds pass
// unconditionally. That includes kind 0, so the conversion rows stay available with no clip
// selected, as they do with no settings model.
bool CDlgScrollable::ConversionActive(const ClipFacts& clip) const {
  if (!m_pSettingModel) return true;
  const SettingModel& s = *m_pSettingModel;
  if (clip.lensKind == 1) return s.FormatOutput || s.Equirectangle;
  if (clip.lensKind == 3) return s.FormatOutput2D || s.Equirectangle;
  return true;
}

void CDlgScrollable::UpdateUI_EnableControls(bool e) {
  const SettingModel* s = m_pSettingModel;
  const bool quick = s && s->QuickDevelopment;
  const bool sharpness = s && s->SharpnessState;
  const bool chromaticAvailable = s && s->ChromaticAberrationAvailable != 0;
  const bool ambientAvailable = s && s->AmbientLightAvailable != 0;

  // Development page.
  Enable({9509, 9510, 9511, 9506, 9505, 9504, 9512, 9513, 9514, 9622, 9604, 9613, 9521, 9517, 9518, 9519, 9520, 9600},
         e);
  Enable({1039, 9744}, ambientAvailable && e);
  // With quick development on, e being true leaves these groups as they were; it does not disable
  // them. UpdateUI_QuickDevelopment is the routine that switches them both ways.
  if (e && !quick) {
    Enable({9609, 9610, 9611, 9612, 9703, 9605}, true);
    Enable({1038, 9743}, chromaticAvailable);
    Enable({9714, 9715, 9716, 9607, 9708, 9608, 9706, 9709, 9704, 9707, 9710, 9705}, sharpness);
  }
  if (e && s && s->ISOSetting == u"Custom") Enable({9602, 9603}, true);
  // Disabling ignores quick development and the ISO setting, so it also reaches the controls that
  // the conditional branches above may have enabled earlier.
  if (!e) {
    Enable({9609, 9610, 9611, 9612, 9602, 9603, 9703, 9605, 1038, 9743, 9714, 9715, 9716, 9607, 9608, 9706, 9704, 9707,
            9705, 9708, 9709, 9710},
           false);
  }
  // Label 9748 stays lit while either 9743 or 9744 is enabled. It reads the widgets themselves, so
  // it must follow the calls that set them, and both ids must exist in the catalogue because the
  // pointers are used untested.
  Enable({9748}, Control(9743)->isEnabled() || Control(9744)->isEnabled());

  // Video page.
  const ClipFacts clip = CurrentClip();
  const bool j = ConversionActive(clip);
  // Lock value 3 takes away only the rows that depend on l. For a kind 1 clip with Equirectangle
  // on and lock 3, j is true and l false: 1236 and 9305 go dim while 9307 to 9310 stay usable.
  const bool l = j && m_nLockValue != 3;
  const bool blur = s && s->BlurState;
  if (e) {
    Enable({1236, 9305}, l);
    Enable({9306, 9927, 9928, 9929, 9930}, j && m_bIsNoLens);
    Enable({9307, 9308, 9309, 9310, 1202, 1204, 1200, 1206, 1207, 1205, 9103, 9104, 9105}, j);
    Enable({9702, 9700}, j && clip.stabilisation);
    Enable({9747, 9729, 9728, 9701, 9711}, blur && j && clip.stabilisation);
    Enable({9746, 9754, 9755, 9741, 9742}, blur && j && clip.stabilisation && clip.secondMode);
    Enable({9905, 1041, 1042, 9938, 9980}, true);
    Enable({9635, 9636}, clip.lensKind == 1 && j && !blur);
    Enable({1044, 9909}, l && !blur);
    Enable({1043, 9908}, l);
    Enable({9981}, j);
  } else {
    Enable({1236, 9305, 9306, 9927, 9928, 9929, 9930, 9307, 9308, 9309, 9310, 1202, 1204, 1200, 1206, 1207, 1205,
            9103, 9104, 9105, 9702, 9700, 9747, 9729, 9728, 9701, 9711, 9746, 9754, 9755, 9741, 9742, 9905, 9635,
            9636, 1041, 1042, 9938, 9980, 1044, 9909, 1043, 9908, 9981},
           false);
  }

  const bool format = s && s->FormatOutput;
  const bool format2D = s && s->FormatOutput2D;
  // The box shows checked only for a kind 1 clip, even if LensMask is still set in the model.
  SetButtonState(9635, clip.lensKind == 1 && s && s->LensMask ? 1 : 0);
  SetButtonState(1041, format ? 1 : 0);
  SetButtonState(1042, format ? 0 : 1);
  SetButtonState(9938, format2D ? 1 : 0);
  SetButtonState(9980, format2D ? 0 : 1);

  // Visibility.
  const bool video = !s || s->SettingMode == 0;
  const bool current = m_bIs2DFormat ? format2D : format;
  ShowControls({9635, 9636}, video && !current ? kVRShowNormal : kVRShowHide);
  // While e is false the lock and conversion tests are bypassed, so the row stays visible but
  // dimmed. With e true, current on and lock 3, l is false and the row is hidden instead.
  ShowControls({9908}, video && current && (!e || l) ? kVRShowNormal : kVRShowHide);
  ShowControls({1043}, video && format && (!e || l) ? kVRShowNormal : kVRShowHide);
  ShowControls({9981}, video && m_bIs2DFormat && format2D && (!e || j) ? kVRShowNormal : kVRShowHide);
  ShowControls({9305}, video && !m_bIs2DFormat ? kVRShowNormal : kVRShowHide);
  // Skipped while e is false, so a general disable leaves the visibility of these two as it was.
  if (e)
    ShowControls({1044, 9909}, video && format && m_cmbTrimming->currentIndex() == 2 ? kVRShowNormal : kVRShowHide);

  if (s) EnableCustomWhiteBalance(e && s->WhiteBalanceValue == u"Custom");
}

void CDlgScrollable::EnableCustomWhiteBalance(bool c) { Enable({9501, 9502, 9500, 9503, 9515, 9522, 9516}, c); }

// Does nothing until a clip is opened. Availability here follows Equirectangle alone, without the
// output flags, so the format routines call it when their format is switched off: with
// Equirectangle off, c is false and the conversion rows go dim.
void CDlgScrollable::UpdateUI_Equirectangle() {
  if (!m_pSettingModel || !m_pSettingModel->clipOpened) return;
  const SettingModel& s = *m_pSettingModel;
  const bool c = s.Equirectangle;
  const bool blur = s.BlurState;
  const ClipFacts clip = CurrentClip();
  if (clip.lensKind == 3) {
    ShowControls({1236, 9305}, kVRShowHide);
    Enable({1236, 9635, 9636}, false);
  } else {
    Enable({1236, 9305}, c && m_nLockValue != 3);
    Enable({9635, 9636}, c && !blur);
  }
  Enable({9306, 9927, 9928, 9929, 9930}, c && m_bIsNoLens);
  Enable({9307, 9308, 9309, 9310, 1202, 1204, 1200, 1206, 1207, 1205, 9103, 9104, 9105}, c);
  Enable({9702, 9700}, c && clip.stabilisation);
  Enable({9747, 9729, 9728, 9701, 9711}, blur && c && clip.stabilisation);
  Enable({9746, 9754, 9755, 9741, 9742}, blur && c && clip.stabilisation && clip.secondMode);
}

// Sharpness and chromatic rows need their own model flag as well as a. Label 9748 is worked out
// last because it depends on 9743.
void CDlgScrollable::UpdateUI_QuickDevelopment(bool a) {
  const bool sharpness = m_pSettingModel && m_pSettingModel->SharpnessState;
  const bool chromatic = m_pSettingModel && m_pSettingModel->ChromaticAberrationAvailable != 0;
  Enable({9703, 9605}, a);
  Enable({9714, 9715, 9716, 9607, 9708, 9608, 9706, 9709, 9704, 9707, 9710, 9705}, a && sharpness);
  Enable({9609, 9610, 9611, 9612}, a);
  Enable({1038, 9743}, a && chromatic);
  Enable({9748}, Control(9743)->isEnabled() || Control(9744)->isEnabled());
}

// The box image follows a, but the dependent rows also need the model's flag; a true with the
// model still false checks the box and leaves the rows dim.
void CDlgScrollable::UpdateUI_SharpnessState(bool a) {
  SetButtonState(9703, a ? 1 : 0);
  const bool on = a && m_pSettingModel && m_pSettingModel->SharpnessState;
  Enable({9714, 9715, 9716, 9607, 9708, 9706, 9709, 9707, 9710, 9608, 9704, 9705}, on);
}

void CDlgScrollable::UpdateUI_BlurState(bool a) {
  SetButtonState(9702, a ? 1 : 0);
  const ClipFacts clip = CurrentClip();
  Enable({9747, 9728, 9729, 9711, 9701}, a);
  Enable({9746, 9754, 9755, 9741, 9742}, a && clip.secondMode);
  // Blur and the lens mask exclude each other: turning blur on for a kind 1 clip disables 9635,
  // 9636, 1044 and 9909, and turning it off enables them again. Kind 2 has only the last two
  // switched; other kinds are left alone.
  if (clip.lensKind == 1) Enable({9635, 9636, 1044, 9909}, !a);
  if (clip.lensKind == 2) Enable({1044, 9909}, !a);
  // Without secondMode the user cannot choose here, so the radio pair is set from the clip: the _3
  // button with stabilisation data, the _2 button without, which also covers no selection.
  if (!clip.secondMode) {
    m_radBlurMode2_3->setChecked(clip.stabilisation);
    m_radBlurMode2_2->setChecked(!clip.stabilisation);
  }
}

// ---------------------------------------------------------------- pages

void CDlgScrollable::UpdateUI_SettingMode(std::int32_t mode, std::int32_t format) {
  if (mode != 0) {
    ShowVideoPage(kVRShowHide, 0);
    ShowDevelopmentPage(kVRShowShow);
  } else {
    ShowVideoPage(kVRShowShow, format);
    ShowDevelopmentPage(kVRShowHide);
  }
  scrollBar_->setVisible(m_bScrollBarShown);
  ResetScroll(false);
  UpdateScrollInfo();
  repaint();
}

void CDlgScrollable::ShowLensMask3DSBS(bool show) {
  const bool format = m_pSettingModel && m_pSettingModel->FormatOutput;
  ShowControls({1044, 9909}, show && format ? kVRShowShow : kVRShowHide);
}

void CDlgScrollable::UpdateUI_FormatOutput(bool v) {
  const bool video = !m_pSettingModel || m_pSettingModel->SettingMode == 0;
  const bool equirect = m_pSettingModel && m_pSettingModel->Equirectangle;
  const ClipFacts clip = CurrentClip();
  SetButtonState(1041, v ? 1 : 0);
  SetButtonState(1042, v ? 0 : 1);
  // With Equirectangle on, ConversionActive is true whatever the format, so availability needs
  // recomputing only when it is off. The kind 1 test is there because only that kind depends on
  // FormatOutput.
  if (!equirect && clip.lensKind == 1) {
    if (v)
      UpdateUI_EnableControls(true);
    else
      UpdateUI_Equirectangle();
  }
  // Runs after the branch above, since UpdateUI_EnableControls also sets the visibility of these
  // rows; here v and the page have the last word.
  ShowControls({9635, 9636}, !v && video ? kVRShowNormal : kVRShowHide);
  ShowControls({9908}, v && video ? kVRShowNormal : kVRShowHide);
  Enable({9908}, v && video);
  ShowControls({1043}, v && video ? kVRShowNormal : kVRShowHide);
  Enable({1043}, v && video);
  ShowControls({9981}, kVRShowHide);
  const bool format = m_pSettingModel && m_pSettingModel->FormatOutput;
  ShowControls({1044, 9909}, v && video && m_cmbTrimming->currentIndex() == 2 && format ? kVRShowShow : kVRShowHide);
}

// Counterpart of UpdateUI_FormatOutput for kind 3 clips and the 9938/9980 pair; row 9981 appears
// here, where the other routine hides it and shows 1043.
void CDlgScrollable::UpdateUI_FormatOutput2D(bool v) {
  const bool video = !m_pSettingModel || m_pSettingModel->SettingMode == 0;
  const bool equirect = m_pSettingModel && m_pSettingModel->Equirectangle;
  const ClipFacts clip = CurrentClip();
  SetButtonState(9938, v ? 1 : 0);
  SetButtonState(9980, v ? 0 : 1);
  if (!equirect && clip.lensKind == 3) {
    if (v)
      UpdateUI_EnableControls(true);
    else
      UpdateUI_Equirectangle();
  }
  ShowControls({9635, 9636}, !v && video ? kVRShowNormal : kVRShowHide);
  ShowControls({9908}, v && video ? kVRShowNormal : kVRShowHide);
  Enable({9908}, v && video);
  ShowControls({9981}, v && video ? kVRShowNormal : kVRShowHide);
  Enable({9981}, v && video);
}
