// Model synchronisation of the settings content through the real models and
// the GUI's poster: each value message shows its slider position and edit
// text; focus handling; the eyedropper, playback and clip selection.
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/ui/VRRadioButton.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

namespace {

// One row of the display table: the setting to send, its new value, then the slider id with the
// position it must take and the edit id with the text it must show. Slider and text are checked
// apart because the two scales often differ.
struct DisplayCase {
  // A pointer to member lets one loop write whichever integer setting the row names, through
  // s.*c.member.
  std::int32_t SettingModel::*member;
  std::int32_t value;
  std::int32_t slider;
  std::int32_t position;
  std::int32_t edit;
  const char* text;
};

TEST(Sync, EachValueMessageShowsSliderAndText) {
  // The rows sample each setting's scale. Pan is kept in tenths and the slider starts at 0 for
  // -200, so 123 gives position 123 + 200 = 323 and text "12.3". Brightness 415 reads (415 - 300)
  // / 100 = "1.15". ISO uses the slider as an index into a list of speeds: 110 is entry 0 and
  // 204800 is entry 30. White balance shift is not linear around its middle: 97 shows "0.0" while
  // 93 already shows "-0.5".
  const DisplayCase cases[] = {
      {&SettingModel::PanValue, 123, 1202, 323, 1206, "12.3"},
      {&SettingModel::PanValue, -200, 1202, 0, 1206, "-20.0"},
      {&SettingModel::TitlValue, 5, 1200, 205, 1205, "0.5"},
      {&SettingModel::RollValue, 200, 1204, 400, 1207, "20.0"},
      {&SettingModel::ColorTempValue, 32, 9501, 32, 9502, "5200"},
      {&SettingModel::WhiteBalanceShiftValue, 97, 9500, 97, 9503, "0.0"},
      {&SettingModel::WhiteBalanceShiftValue, 93, 9500, 93, 9503, "-0.5"},
      {&SettingModel::WhiteBalanceShiftValue, 200, 9500, 200, 9503, "10.0"},
      {&SettingModel::BrightnessValue, 0, 9505, 0, 9504, "-3.00"},
      {&SettingModel::BrightnessValue, 415, 9505, 415, 9504, "1.15"},
      {&SettingModel::ISOSpeed, 110, 9602, 0, 9603, "110"},
      {&SettingModel::ISOSpeed, 125, 9602, 1, 9603, "125"},
      {&SettingModel::ISOSpeed, 3000, 9602, 14, 9603, "3000"},
      {&SettingModel::ISOSpeed, 204800, 9602, 30, 9603, "204800"},
      {&SettingModel::SharpnessValueStrength, 7, 9607, 7, 9608, "7"},
      {&SettingModel::SharpnessValueFineness, 4, 9706, 4, 9704, "4"},
      {&SettingModel::SharpnessValueThreshold, 9, 9707, 9, 9705, "9"},
      {&SettingModel::NR, 3, 9611, 3, 9612, "3"},
  };
  // One content serves all the rows, so a row starts from what the rows before it left in the
  // models and controls.
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  for (const DisplayCase& c : cases) {
    // All rows share the two expectations below; the trace names the edit id and the value of the
    // row that failed.
    SCOPED_TRACE(testing::Message() << c.edit << " " << c.value);
    // The expectations follow with no delivery step between, so this test relies on the message
    // having been handled by the time Notify returns.
    bound.Notify(s, s.*c.member, c.value);
    EXPECT_EQ(content.ControlAs<VRSlider>(c.slider)->GetPosition(), c.position);
    EXPECT_EQ(content.ControlAs<VRBaseEditbox>(c.edit)->text(), QString::fromLatin1(c.text));
  }
}

TEST(Sync, ButtonStatesAndCombos) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  struct Flag {
    bool SettingModel::*member;
    std::int32_t id;
  };
  // Each switch goes on and then off again, so a button that ignores its message fails one of the
  // two checks whatever state it started in.
  for (Flag f : {Flag{&SettingModel::ParallaxCorrection, 1236}, Flag{&SettingModel::HorizontalCorrectionTilt, 9927},
                 Flag{&SettingModel::HorizontalCorrectionRoll, 9929}, Flag{&SettingModel::LensMask, 9635},
                 Flag{&SettingModel::ChromaticAberratio, 1038}, Flag{&SettingModel::AmbientLight, 1039},
                 Flag{&SettingModel::LensMask3DSBS, 1044}, Flag{&SettingModel::WBState, 9510}}) {
    bound.Notify(s, s.*f.member, true);
    EXPECT_EQ(content.ControlAs<BaseButton>(f.id)->ImageState(), 1u) << f.id;
    bound.Notify(s, s.*f.member, false);
    EXPECT_EQ(content.ControlAs<BaseButton>(f.id)->ImageState(), 0u) << f.id;
  }
  // The white balance mode decides more than the combo entry: "Custom" opens the colour
  // temperature slider 9501, "ClickWB" closes it.
  bound.Notify(s, s.WhiteBalanceValue, std::u16string(u"Custom"));
  EXPECT_EQ(content.m_cmbWhiteBalance->currentIndex(), 2);
  EXPECT_TRUE(content.Control(9501)->isEnabled());
  bound.Notify(s, s.WhiteBalanceValue, std::u16string(u"ClickWB"));
  EXPECT_EQ(content.m_cmbWhiteBalance->currentIndex(), 1);
  EXPECT_FALSE(content.Control(9501)->isEnabled());
  // For both trimming combos the model value is the entry index itself. The two tests use
  // different values, 2 and 3, so a message that reached the wrong combo would show.
  bound.Notify(s, s.Trimming, 2);
  EXPECT_EQ(content.m_cmbTrimming->currentIndex(), 2);
  bound.Notify(s, s.Trimming2D, 3);
  EXPECT_EQ(content.m_cmbTrimming2D->currentIndex(), 3);
  bound.Notify(s, s.IsNoLens, false);
  EXPECT_FALSE(content.m_bIsNoLens);
  // Not available: the box shows off, the model keeps its value.
  s.ChromaticAberratio = true;
  // The box is lit by hand because the model member was assigned without a message. Without this
  // the check for state 0 below would hold even if the availability message did nothing.
  content.ControlAs<BaseButton>(1038)->SetImageState(1);
  bound.Notify(s, s.ChromaticAberrationAvailable, 0);
  EXPECT_EQ(content.ControlAs<BaseButton>(1038)->ImageState(), 0u);
  EXPECT_FALSE(content.Control(1038)->isEnabled());
  EXPECT_TRUE(s.ChromaticAberratio);
}

TEST(Sync, AFocusedEditIsRewrittenAndSelected) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  // A disabled Qt widget cannot take the keyboard focus, so the controls are enabled before the
  // pan edit is focused.
  content.UpdateUI_EnableControls(true);
  FocusOn(content.m_edtPan);
  // Both edits get text that differs from what the messages will bring, so the checks can tell a
  // rewritten edit from one left alone.
  content.m_edtPan->setText("7");
  content.m_edtTilt->setText("8");
  bound.Notify(s, s.PanValue, 45);
  bound.Notify(s, s.TitlValue, -45);
  EXPECT_EQ(content.m_edtPan->text(), "4.5");
  EXPECT_EQ(content.m_edtPan->selectedText(), "4.5");
  EXPECT_EQ(QApplication::focusWidget(), content.m_edtPan);
  EXPECT_EQ(content.m_edtTilt->text(), "-4.5");
  // Selecting belongs to the focused edit; the tilt edit gets its new text "-4.5" but no
  // selection.
  EXPECT_FALSE(content.m_edtTilt->hasSelectedText());
}

TEST(Sync, AnUnchangedValueLeavesTheSliderStill) {
  BoundContent bound(900);  // the whole page in view, so a move paints
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  // Counts the paint events on their way to the watched widget. Returning false passes each event
  // on, so the slider still paints as usual.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  // The first 50 is sent before the counter is installed; it sets the position that the repeated
  // 50 is then compared with.
  bound.Notify(s, s.PanValue, 50);
  content.m_sldPan->installEventFilter(&counter);
  bound.Notify(s, s.PanValue, 50);
  EXPECT_EQ(counter.paints, 0);
  // The counter-check: a move by a single step must paint. Without it the zero above could also
  // come from a slider that is not painting at all.
  bound.Notify(s, s.PanValue, 51);
  EXPECT_GT(counter.paints, 0);
  // The counter is declared after the content and is destroyed before it, so it is taken off while
  // both still exist.
  content.m_sldPan->removeEventFilter(&counter);
}

TEST(Sync, ModeSwitchClearsTheEyedropperAndDisablesEverything) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  bound.SelectClip(1);
  s.clipOpened = true;
  // RequireVideo going to false with the clip opened is the end of loading: it enables the
  // controls and counts one movie preview. The mode switch needs this enabled state, or the
  // disabled checks below would prove nothing.
  bound.Notify(bound.app, bound.app.RequireVideo, false);
  ASSERT_TRUE(content.Control(1202)->isEnabled());
  EXPECT_EQ(bound.app.collectionModel->PreviewMovieNum, 1);
  // The eyedropper is switched on first so that the mode switch has something to clear, in the
  // model as well as on button 9510.
  bound.Notify(s, s.WBState, true);
  bound.Notify(bound.app, bound.app.CurrentMode, 1);
  EXPECT_FALSE(s.WBState);
  EXPECT_EQ(content.ControlAs<BaseButton>(9510)->ImageState(), 0u);  // the notification came back
  // Only the first recorded call is compared; the test makes no statement about calls that may
  // follow it.
  EXPECT_EQ(bound.controller.calls.front().name, "ResetDevelopSettings");
  for (const auto& entry : CDlgScrollable::Catalogue()) {
    // Labels and read-only edits take no input and are left out of the check; every other
    // catalogue entry has to be disabled.
    if (entry.kind == VRSettingControlKind::kLabel || entry.kind == VRSettingControlKind::kReadOnlyEdit) continue;
    EXPECT_FALSE(content.Control(entry.id)->isEnabled()) << entry.id;
  }
  // A still that is ready enables them again and counts one preview.
  bound.Notify(bound.app, bound.app.RequireImage, false);
  EXPECT_TRUE(content.Control(1202)->isEnabled());
  EXPECT_EQ(bound.app.collectionModel->PreviewStillNum, 1);
}

TEST(Sync, PlayingLocksEverySettingAndPausingUnlocks) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  bound.SelectClip(2);
  ViewModel& view = *bound.app.viewModel;
  // VideoState 2 is playing and 1 is paused. The ids are a sample across the page, sliders, edits
  // and buttons alike, and the same list is checked in both directions.
  bound.Notify(view, view.VideoState, 2);
  for (std::int32_t id : {1202, 1206, 1236, 1041, 9504, 9512}) EXPECT_FALSE(content.Control(id)->isEnabled()) << id;
  bound.Notify(view, view.VideoState, 1);
  for (std::int32_t id : {1202, 1206, 1236, 1041, 9504, 9512}) EXPECT_TRUE(content.Control(id)->isEnabled()) << id;
}

TEST(Sync, DeselectingResetsUnlessTheExportDialogRuns) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  CategorizeListModel& list = *bound.app.categorizeListModel;
  content.m_cmbTrimming->setCurrentIndex(2);
  // An open export dialog holds back only the controller's reset. The trimming combo goes back to
  // its first entry all the same, which is why it was moved to 2 beforehand.
  s.ExportDialogOpen = true;
  bound.Notify(list, list.fileSelectedIndex, -1);
  EXPECT_TRUE(bound.controller.calls.empty());
  EXPECT_EQ(content.m_cmbTrimming->currentIndex(), 0);
  s.ExportDialogOpen = false;
  // The index is already -1 here, yet the message is acted on again; this time the dialog flag is
  // down and exactly one reset is recorded.
  bound.Notify(list, list.fileSelectedIndex, -1);
  ASSERT_EQ(bound.controller.calls.size(), 1u);
  EXPECT_EQ(bound.controller.calls[0].name, "ResetDevelopSettings");
}

TEST(Sync, StabilisationAndTwoDimensionalFormatMessages) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  // Without a selected clip the stabilisation switch is not shown.
  bound.Notify(s, s.BlurState, true);
  EXPECT_EQ(content.m_chkBlur->ImageState(), 0u);
  // With a clip selected that allows stabilisation but has no second mode, the same message as
  // before now lights the switch.
  bound.SelectClip(1, true, false);
  content.UpdateUI_EnableControls(true);
  bound.Notify(s, s.BlurState, true);
  EXPECT_EQ(content.m_chkBlur->ImageState(), 1u);
  EXPECT_TRUE(content.Control(9729)->isEnabled());
  EXPECT_FALSE(content.Control(9754)->isEnabled());  // the clip has no second mode
  // Stabilisation and the two lens masks exclude each other: switching it on disables 9635 and
  // 1044, and switching it off below gives 9635 back and disables 9729.
  EXPECT_FALSE(content.Control(9635)->isEnabled());
  EXPECT_FALSE(content.Control(1044)->isEnabled());
  EXPECT_TRUE(content.m_radBlurMode2_3->isChecked());  // shown for display only
  bound.Notify(s, s.BlurState, false);
  EXPECT_TRUE(content.Control(9635)->isEnabled());
  EXPECT_FALSE(content.Control(9729)->isEnabled());

  // The content's flag is set directly, so the format messages that follow meet a content already
  // in the two-dimensional format.
  content.m_bIs2DFormat = true;
  bound.Notify(s, s.FormatOutput2D, true);
  // The two format buttons are exclusive, and 9981 and 9635 take turns on the page: true shows
  // 9981 and hides 9635, false reverses it.
  EXPECT_EQ(content.m_btnFormat2DTheater->ImageState(), 0u);
  EXPECT_EQ(content.m_btnFormat2D180->ImageState(), 1u);
  EXPECT_FALSE(content.Control(9981)->isHidden());
  EXPECT_TRUE(content.Control(9635)->isHidden());
  bound.Notify(s, s.FormatOutput2D, false);
  EXPECT_TRUE(content.Control(9981)->isHidden());
  EXPECT_FALSE(content.Control(9635)->isHidden());
}

TEST(Sync, OnlyRecordsOfTheObservedModelsAreRead) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  // A message number of the table with a record of no observed model.
  ModelDataRecord stray{&bound.settings().PanValue, 39789, nullptr, "ISOSpeed"};
  // The event is built by hand with an empty payload and the record's address as its last number,
  // in order to go past the GUI's poster.
  hlx::ui::PostedMessageEvent event(content.WindowId(), 39789, 0, reinterpret_cast<std::uintptr_t>(&stray),
                                    hlx::ui::Payload());
  // 3200 goes into the pan value, to which the stray record points. If the content followed that
  // pointer, the ISO edit would show this number.
  bound.settings().PanValue = 3200;
  // sendEvent handles the event before it returns, so the record on the stack is still alive while
  // it is examined.
  QCoreApplication::sendEvent(&content, &event);
  EXPECT_NE(content.m_edtISOSpeed->text(), "3200");
}

}  // namespace
