// Control availability and the pages of the settings content: which
// controls are enabled, dimmed and shown for a clip, its output format and
// the other settings; page switches, heights and the format rows.
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/ui/BaseButton.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One row of the table. A row names just what differs from the defaults: equirectangular on, white
// balance and ISO on Record, no lock, everything else off, and the enabling call made with true.
struct AvailabilityCase {
  const char* name;
  std::int32_t lensKind;  // 0: no clip selected
  bool stabilisation = false, secondMode = false;
  bool format = false, format2D = false, equirect = true, blur = false;
  bool quick = false, sharpness = false;
  const char16_t* whiteBalance = u"Record";
  const char16_t* iso = u"Record";
  std::int32_t lock = 0;
  // Written straight into m_bIsNoLens after the clip is selected, so it replaces whatever the
  // selection left there.
  bool noLens = true;  // the content's copy of IsNoLens
  // The argument handed to UpdateUI_EnableControls.
  bool e = true;
  // Control ids to check. An id left out of all four lists is not checked for that row, except
  // that a repeated call must not change its enabled state.
  std::vector<std::int32_t> enabled{}, disabled{}, shown{}, hidden{};
};

TEST(Availability, TableOfClipsFormatsAndSettings) {
  // Enabled and shown are independent: in the row "lens 1 with conversion", 1043 is expected to be
  // enabled and hidden at once, so a control may stand in a list of each pair.
  const AvailabilityCase cases[] = {
      {.name = "no clip: horizon rows on, lens mask off",
       .lensKind = 0,
       .enabled = {9927, 9929, 9306, 1202, 1206, 9103, 1236, 1043},
       .disabled = {9635, 9636, 9702}},
      {.name = "lens 1, format 0, no conversion: J false",
       .lensKind = 1,
       .equirect = false,
       .enabled = {9905, 1041, 1042},
       .disabled = {1236, 9305, 9927, 1202, 1206, 9103, 9702, 9635, 1044, 1043, 9981}},
      {.name = "lens 1 with conversion",
       .lensKind = 1,
       .stabilisation = true,
       .enabled = {1236, 9927, 1202, 9702, 9635, 9636, 1044, 1043},
       .disabled = {9729, 9754},
       .shown = {9635, 9636, 9305},
       .hidden = {1043, 9908, 1044, 9909, 9981}},
      {.name = "stabilisation locks the lens mask and 1044",
       .lensKind = 1,
       .stabilisation = true,
       .secondMode = true,
       .format = true,
       .blur = true,
       .enabled = {1236, 9702, 9729, 9728, 9754, 9755, 1043},
       .disabled = {9635, 9636, 1044, 9909},
       .shown = {1043, 9908, 1044, 9909},
       .hidden = {9635, 9636}},
      {.name = "lens 3 follows FormatOutput2D",
       .lensKind = 3,
       .equirect = false,
       .disabled = {1202, 9927, 9981}},
      {.name = "lens 3, 2D theater",
       .lensKind = 3,
       .format2D = true,
       .equirect = false,
       .enabled = {1202, 9927, 9981}},
      {.name = "lock 3", .lensKind = 2, .lock = 3, .enabled = {1202, 9927, 9981}, .disabled = {1236, 9305, 1043, 9908, 1044}},
      {.name = "lock 3 hides the trimming rows while enabled",
       .lensKind = 1,
       .format = true,
       .lock = 3,
       .disabled = {1043, 9908},
       .hidden = {1043, 9908}},
      {.name = "disabled, the trimming rows stay shown",
       .lensKind = 1,
       .format = true,
       .lock = 3,
       .e = false,
       .shown = {1043, 9908}},
      {.name = "e false: all off, format buttons too",
       .lensKind = 1,
       .whiteBalance = u"Custom",
       .iso = u"Custom",
       .e = false,
       .disabled = {1236, 1202, 9905, 1041, 1042, 9938, 9980, 1043, 9981, 9504, 9512, 9703, 9607, 9611, 9602, 9501,
                    9502, 9500, 1038, 1039, 9748}},
      {.name = "custom white balance and ISO",
       .lensKind = 1,
       .whiteBalance = u"Custom",
       .iso = u"Custom",
       .enabled = {9501, 9502, 9500, 9503, 9515, 9522, 9516, 9602, 9603}},
      {.name = "quick development off, sharpness on",
       .lensKind = 1,
       .sharpness = true,
       .enabled = {9703, 9605, 9607, 9608, 9706, 9704, 9707, 9705, 9714, 9611, 9612},
       .disabled = {9501, 9502}},
      {.name = "no-lens flag off dims the horizon rows",
       .lensKind = 2,
       .noLens = false,
       .enabled = {1202},
       .disabled = {9306, 9927, 9928, 9929, 9930}},
  };
  for (const AvailabilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh content for each row, so that no state is carried from one row to the next.
    BoundContent bound;
    CDlgScrollable& content = bound.content();
    SettingModel& s = bound.settings();
    // With lens kind 0 the selection is skipped, which is how the "no clip" row is made.
    if (c.lensKind != 0) bound.SelectClip(c.lensKind, c.stabilisation, c.secondMode);
    // The settings are assigned without notifications, so their change handlers are not triggered
    // here and the checks measure the single UpdateUI_EnableControls call below.
    s.FormatOutput = c.format;
    s.FormatOutput2D = c.format2D;
    s.Equirectangle = c.equirect;
    s.BlurState = c.blur;
    s.QuickDevelopment = c.quick;
    s.SharpnessState = c.sharpness;
    s.WhiteBalanceValue = c.whiteBalance;
    s.ISOSetting = c.iso;
    s.ChromaticAberrationAvailable = 1;
    s.AmbientLightAvailable = 1;
    content.m_nLockValue = c.lock;
    // Item 2 is the choice that brings up 1044 and 9909 when the side-by-side format is on, as the
    // stabilisation row expects. The format test below shows them going away with item 1.
    content.m_cmbTrimming->setCurrentIndex(2);
    content.m_bIsNoLens = c.noLens;
    content.UpdateUI_EnableControls(c.e);
    for (std::int32_t id : c.enabled) EXPECT_TRUE(content.Control(id)->isEnabled()) << id;
    for (std::int32_t id : c.disabled) EXPECT_FALSE(content.Control(id)->isEnabled()) << id;
    // isHidden reads the control's own flag. isVisible would also be false whenever a parent is
    // not on screen.
    for (std::int32_t id : c.shown) EXPECT_FALSE(content.Control(id)->isHidden()) << id;
    for (std::int32_t id : c.hidden) EXPECT_TRUE(content.Control(id)->isHidden()) << id;
    // Called twice, nothing changes.
    std::vector<bool> before;
    // Stored in Catalogue order without ids; the loop after the second call walks the same
    // catalogue, so the running index pairs each control with its earlier state.
    for (const auto& entry : CDlgScrollable::Catalogue()) before.push_back(content.Control(entry.id)->isEnabled());
    content.UpdateUI_EnableControls(c.e);
    std::size_t i = 0;
    for (const auto& entry : CDlgScrollable::Catalogue())
      EXPECT_EQ(content.Control(entry.id)->isEnabled(), before[i++]) << entry.id;
  }
}

TEST(Availability, EquirectangleMessageAndLensKindThree) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  bound.SelectClip(1);
  s.Equirectangle = false;
  content.UpdateUI_EnableControls(true);
  // Makes sure 1202 starts out dimmed, since otherwise the later check that it comes on would
  // prove nothing.
  ASSERT_FALSE(content.Control(1202)->isEnabled());
  // Nothing happens until a clip was opened.
  bound.Notify(s, s.Equirectangle, true);
  // The setting is true by now, yet the control stays dimmed because clipOpened has not been set.
  EXPECT_FALSE(content.Control(1202)->isEnabled());
  s.clipOpened = true;
  // The value was already true, so the controls must come on because of the message and not
  // because of a change in value.
  bound.Notify(s, s.Equirectangle, true);
  for (std::int32_t id : {1202, 1236, 9927, 9635}) EXPECT_TRUE(content.Control(id)->isEnabled()) << id;

  // The setting is still on from above; the lens kind alone has to hide the parallax rows and dim
  // 9635, which was enabled a moment ago.
  bound.SelectClip(3);
  content.UpdateUI_Equirectangle();
  EXPECT_TRUE(content.Control(1236)->isHidden());  // no parallax for the 2D lens
  EXPECT_TRUE(content.Control(9305)->isHidden());
  EXPECT_FALSE(content.Control(9635)->isEnabled());
}

// The steps build on each other: each one starts from the enabled states and settings that the
// previous one left, so their order matters.
TEST(Availability, QuickDevelopmentSharpnessAndISO) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  bound.SelectClip(1);
  s.SharpnessState = true;
  s.ChromaticAberrationAvailable = 1;
  content.UpdateUI_EnableControls(true);
  // Sharpness is still on, but quick development dims its rows all the same.
  bound.Notify(s, s.QuickDevelopment, true);
  EXPECT_FALSE(content.Control(9703)->isEnabled());
  EXPECT_FALSE(content.Control(9607)->isEnabled());
  EXPECT_FALSE(content.Control(1038)->isEnabled());
  // Quick development is not consulted by the sharpness switch.
  bound.Notify(s, s.SharpnessState, true);
  EXPECT_TRUE(content.Control(9607)->isEnabled());
  EXPECT_TRUE(content.Control(9705)->isEnabled());
  // The sharpness message must restore its own rows without bringing back 9703, which quick
  // development dimmed.
  EXPECT_FALSE(content.Control(9703)->isEnabled());
  // Enabling with quick development on leaves those rows alone.
  content.UpdateUI_EnableControls(true);
  EXPECT_FALSE(content.Control(9703)->isEnabled());

  // "Record" ISO: the slider and edit stay disabled when all is enabled.
  s.ISOSetting = u"Custom";
  // The setting is moved to Custom beforehand, so that Record arrives as a real change. Item 0 of
  // the combo box is Record.
  bound.Notify(s, s.ISOSetting, std::u16string(u"Record"));
  EXPECT_EQ(content.m_cmbISOSetting->currentIndex(), 0);
  content.UpdateUI_EnableControls(true);
  EXPECT_FALSE(content.Control(9602)->isEnabled());
  EXPECT_FALSE(content.Control(9603)->isEnabled());
  // This message alone must enable the slider; no further UpdateUI_EnableControls call follows.
  bound.Notify(s, s.ISOSetting, std::u16string(u"Custom"));
  EXPECT_TRUE(content.Control(9602)->isEnabled());
}

// ---------------------------------------------------------------- pages

TEST(Availability, TheDimmedStabilisationSwitchSaysWhyAsTheClipsStatusIconDoes) {
  // The tooltip names the reason of the clip's status icon while the
  // switch is dimmed for it; a switch in use, or one with no clip behind
  // it, shows none.
  struct Case {
    const char* name;
    bool selected;
    bool stabilisation;
    std::int32_t status;
    bool explains;
  };
  // The first and last rows share status -2 and a dimmed switch and differ in the selection, so
  // the text must depend on the selected clip and not on the status alone.
  const Case cases[] = {
      {"cannot be stabilised", true, false, -2, true},
      {"can be stabilised", true, true, -1, false},
      {"data present", true, true, 13, false},
      {"nothing selected", false, false, -2, false},
  };
  for (const Case& c : cases) {
    BoundContent bound;
    const std::u16string tooltip = c.explains ? LoadResString(9761) : u"";
    bound.SelectClip(1, c.stabilisation);
    // Needs the list entry that SelectClip put there. Neither this change nor the cleared index
    // below is notified, so the tooltip has to be worked out when it is asked for.
    bound.app.categorizeListModel->listMP4[0].stabStatus = c.status;
    if (!c.selected) bound.app.categorizeListModel->fileSelectedIndex = -1;
    // Guards the comparison: with a missing resource text the expected tooltip would be empty too,
    // and the first row would pass without showing anything.
    EXPECT_FALSE(LoadResString(9761).empty());
    EXPECT_EQ(bound.content().ToolTipTextFor(9702), tooltip) << c.name;
    auto* box = bound.content().ControlAs<BaseButton>(9702);
    ASSERT_NE(box->tooltipOwner, nullptr);
    // Asks again by way of the owner stored in the button, which must give the same text as the
    // direct call.
    EXPECT_EQ(box->tooltipOwner->TooltipTextFor(box), tooltip) << c.name;
  }
}

TEST(Pages, RoundTripKeepsEverySetting) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  bound.SelectClip(1);
  content.UpdateUI_EnableControls(true);
  // The UpdateUI calls set the controls, and the assignments further down set the model; the
  // snapshot covers both sides.
  content.UpdateUI_PanValue(57);
  content.UpdateUI_BrightnessValue(412);
  content.UpdateUI_NR(2);
  content.m_cmbWhiteBalance->setCurrentIndex(2);
  content.m_cmbTrimming->setCurrentIndex(1);
  s.PanValue = 57;
  s.NR = 2;
  // Builds one text per control: the enabled flag, then whatever value its type has. An enabled
  // slider at position 57 gives "157". Whether a control is hidden is left out, because that does
  // change with the page and is checked separately.
  auto snapshot = [&] {
    std::vector<std::u16string> values;
    for (const auto& entry : CDlgScrollable::Catalogue()) {
      QWidget* w = content.Control(entry.id);
      std::u16string v = QString::number(w->isEnabled()).toStdU16String();
      if (auto* slider = dynamic_cast<VRSlider*>(w)) v += QString::number(slider->GetPosition()).toStdU16String();
      if (auto* edit = dynamic_cast<VRBaseEditbox*>(w)) v += edit->text().toStdU16String();
      if (auto* combo = dynamic_cast<QComboBox*>(w)) v += QString::number(combo->currentIndex()).toStdU16String();
      if (auto* button = dynamic_cast<BaseButton*>(w)) v += QString::number(button->ImageState()).toStdU16String();
      values.push_back(v);
    }
    // The model's values form the last entry: pan 57, NR 2 and FormatOutput off give "5720".
    values.push_back(QString::number(s.PanValue).toStdU16String() + QString::number(s.NR).toStdU16String() +
                     QString::number(s.FormatOutput).toStdU16String());
    return values;
  };
  const auto before = snapshot();
  bound.Notify(s, s.SettingMode, 1);
  EXPECT_FALSE(content.Control(9504)->isHidden());
  EXPECT_TRUE(content.Control(1202)->isHidden());
  bound.Notify(s, s.SettingMode, 0);
  EXPECT_TRUE(content.Control(9504)->isHidden());
  EXPECT_FALSE(content.Control(1202)->isHidden());
  EXPECT_EQ(snapshot(), before);
}

TEST(Pages, HeightsFollowThePageAndTheBlurMode2Rows) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  // The video page's table gives 770 units (890 with the second blur rows);
  // its extent reaches 2 units past its last separator at 790 (899), so
  // that line can be scrolled into view.
  EXPECT_EQ(content.ContentHeightPixels(), 792);
  bound.SelectClip(1, true, true);
  // SelectClip is followed by an explicit message for the index, and it is after this message that
  // the second blur rows are expected to count in the height.
  bound.Notify(*bound.app.categorizeListModel, bound.app.categorizeListModel->fileSelectedIndex, 0);
  EXPECT_TRUE(content.m_bShowBlurMode2);
  EXPECT_FALSE(content.Control(9754)->isHidden());
  EXPECT_EQ(content.ContentHeightPixels(), 901);
  bound.Notify(s, s.SettingMode, 1);
  EXPECT_EQ(content.ContentHeightPixels(), 1050);
  // The clip still calls for the second blur rows, but they belong to the video page and must go
  // with it.
  EXPECT_TRUE(content.Control(9754)->isHidden());
  bound.Notify(s, s.SettingMode, 0);
  bound.Notify(*bound.app.categorizeListModel, bound.app.categorizeListModel->fileSelectedIndex, -1);
  EXPECT_FALSE(content.m_bShowBlurMode2);
  EXPECT_EQ(content.ContentHeightPixels(), 792);
  // The scroll range is the content height less the 400 of the view, here 392, so it must shrink
  // again along with the rows.
  EXPECT_EQ(content.ScrollBar()->maximum(), 792 - 400);
}

TEST(Pages, TwoDimensionalDevelopmentPageHasNoLensAberrationRows) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  bound.SelectClip(3);
  // Both availability flags are on, so the hidden and disabled rows below can only be due to the
  // 2D format.
  s.ChromaticAberrationAvailable = 1;
  s.AmbientLightAvailable = 1;
  content.m_bIs2DFormat = true;
  content.UpdateUI_EnableControls(true);
  bound.Notify(s, s.SettingMode, 1);
  for (std::int32_t id : {1038, 1039, 9743, 9744, 9748, 9938, 9980, 9981, 9908})
    EXPECT_TRUE(content.Control(id)->isHidden()) << id;
  EXPECT_FALSE(content.Control(1038)->isEnabled());
  EXPECT_FALSE(content.Control(1039)->isEnabled());
  // Shows that the development page itself did open, so the rows above are not hidden merely
  // because another page is up.
  EXPECT_FALSE(content.Control(9504)->isHidden());
}

TEST(Pages, FormatAndTrimmingRowsOfTheSideBySideOutput) {
  BoundContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  bound.SelectClip(1);
  content.UpdateUI_EnableControls(true);
  // Item 2 is chosen before the format changes, because 1044 and 9909 appear only when both
  // conditions hold.
  content.m_cmbTrimming->setCurrentIndex(2);
  bound.Notify(s, s.FormatOutput, true);
  EXPECT_FALSE(content.Control(1044)->isHidden());
  EXPECT_FALSE(content.Control(9909)->isHidden());
  EXPECT_FALSE(content.Control(1043)->isHidden());
  EXPECT_TRUE(content.Control(9635)->isHidden());
  EXPECT_EQ(content.m_btnFormat3DTheater->ImageState(), 0u);  // set 0: selected
  EXPECT_EQ(content.m_btnFormat3D180->ImageState(), 1u);
  // Another trimming item, by the arrow key on the combo box.
  FocusOn(content.m_cmbTrimming);
  // The combo box needs the focus first. Up moves from item 2 to item 1, and that 1 is the last
  // value in the recorded call.
  QTest::keyClick(content.m_cmbTrimming, Qt::Key_Up);
  EXPECT_EQ(bound.controller.calls.back(), (RecordingSettingController::Call{"SetTrimming", 0, 1}));
  EXPECT_TRUE(content.Control(1044)->isHidden());
  EXPECT_EQ(content.m_cmbTrimming->currentIndex(), 2);  // the combo shows what the model says
  // Turning the format off swaps the rows back: the trimming rows go and 9635, hidden by the
  // side-by-side output, returns.
  bound.Notify(s, s.FormatOutput, false);
  EXPECT_TRUE(content.Control(1044)->isHidden());
  EXPECT_TRUE(content.Control(1043)->isHidden());
  EXPECT_FALSE(content.Control(9635)->isHidden());
}

TEST(Pages, ASwitchWhileScrolledPutsTheControlsBackFirst) {
  BoundContent bound(300);
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  content.OnVScroll(kVRScrollThumbPosition, 300);
  ASSERT_EQ(content.m_nScrollPos, 300);
  // Scrolling moves the controls themselves: a top of 20 becomes -280 at position 300.
  ASSERT_EQ(content.Control(9905)->y(), 20 - 300);
  // Measured while scrolled, so it lies 300 above the control's resting place; the last check adds
  // the 300 back.
  const int developmentTop = content.Control(9504)->y();
  bound.Notify(s, s.SettingMode, 1);
  // If the position were reset without moving the controls back, they would keep the offset of 300
  // for good, so position, scroll bar and both pages' controls are checked.
  EXPECT_EQ(content.m_nScrollPos, 0);
  EXPECT_EQ(content.ScrollBar()->value(), 0);
  EXPECT_EQ(content.Control(9905)->y(), 20);
  EXPECT_EQ(content.Control(9504)->y(), developmentTop + 300);
}

}  // namespace
