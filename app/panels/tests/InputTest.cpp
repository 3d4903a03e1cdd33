// Value input of the settings content: typed texts committed by Enter and
// by the loss of the focus, arrow keys on sliders and combo boxes, slider
// drags, and the locale-free reading and writing of numbers.
#include "app/panels/tests/PanelsTestSupport.h"
#include "app/shell/common/VRMessageNumbers.h"
#include "app/ui/VRSlider.h"
#include "app/ui/VRSmallControls.h"

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// The controller's rules for what these tests type: noise reduction and
// white balance, stored and notified as the shell's controller does.
class ModelController final : public RecordingSettingController {
 public:
  // Not owned. InputContent sets it before the controller is bound, since SetNR and
  // SetWhiteBalanceMode dereference it unchecked.
  SettingModel* model = nullptr;
  // The call is recorded with the text as it came; the model gets the clamped number, so "7" is
  // stored as 3 and "abc" as 0. The notification goes out even for an unchanged number, so that
  // the edit can replace a rejected text.
  void SetNR(const std::u16string& text) override {
    RecordingSettingController::SetNR(text);
    model->NR = std::clamp(CDlgScrollable::ReadInteger(text), 0, 3);
    model->NotifyDataChanged(&model->NR);
  }
  // Index 1 and 2 have their own names, and every other index, -1 and 3 included, falls back to
  // Record. ComboBoxEnds relies on this at both ends of the list.
  void SetWhiteBalanceMode(std::int32_t index) override {
    RecordingSettingController::SetWhiteBalanceMode(index);
    const std::u16string text = index == 1 ? u"ClickWB" : index == 2 ? u"Custom" : u"Record";
    if (text == model->WhiteBalanceValue) return;
    model->WhiteBalanceValue = text;
    model->NotifyDataChanged(&model->WhiteBalanceValue);
  }
};

// A content whose controls are enabled and bound to the controller that writes the model, instead
// of one that merely records. The order matters: the controller needs its model before BindModels
// makes it reachable from the content.
struct InputContent : BoundContent {
  InputContent() : BoundContent(900) {
    modelController.model = app.settingModel.get();
    content().BindModels(&app, &modelController);
    content().UpdateUI_EnableControls(true);
    Deliver();
  }
  ModelController modelController;
};

// Types `text` into the edit and presses Enter.
void TypeAndEnter(VRBaseEditbox* edit, const char* text) {
  FocusOn(edit);
  edit->setText(QString::fromUtf8(text));
  QTest::keyClick(edit, Qt::Key_Return);
  BoundContent::Deliver();
}

// One typed angle and what becomes of it. The model holds tenths, so a typed 20 is stored as 200.
// The shown text is what the edit holds afterwards: the model's number written back with one
// decimal after a change, or the typed text left standing when the stored value stays the same.
struct AngleCase {
  std::int32_t edit;
  std::int32_t SettingModel::*member;
  std::int32_t stored;
  const char* typed;
  std::int32_t expected;
  const char* shown;
  // A use is counted when the typed number differs from the stored one before it is rounded: 12.34
  // reads as 123.4 against a stored 123 and counts once, although the stored value does not move.
  // 12.3 equals it and counts nothing.
  int uses;
  bool cut = false;  // beyond the range: the edit tells the range
};

TEST(Input, TypedAnglesTableIncludingNonFiniteTexts) {
  // Halves go down on both sides of zero: -34.5 tenths become -35 and 72.5 become 72. Texts are
  // read up to the first character that does not fit, infinities are cut to the end of the range,
  // and "nan" is taken as 0.
  const AngleCase cases[] = {
      {1206, &SettingModel::PanValue, 0, "25", 200, "20.0", 1, true},
      {1207, &SettingModel::RollValue, 0, "-30", -200, "-20.0", 1, true},
      {1206, &SettingModel::PanValue, 0, "20", 200, "20.0", 1},  // the end itself is no cut
      {1205, &SettingModel::TitlValue, 0, "-3.45", -35, "-3.5", 1},
      {1206, &SettingModel::PanValue, 123, "12.34", 123, "12.34", 1},  // unchanged: no notification
      {1206, &SettingModel::PanValue, 123, "12.3", 123, "12.3", 0},
      {1207, &SettingModel::RollValue, 0, "  +7.25xyz", 72, "7.2", 1},
      {1206, &SettingModel::PanValue, 0, "abc", 0, "abc", 0},
      {1206, &SettingModel::PanValue, 0, "", 0, "", 0},
      {1206, &SettingModel::PanValue, 0, "1e400", 200, "20.0", 1, true},
      {1206, &SettingModel::PanValue, 0, "-1e400", -200, "-20.0", 1, true},
      {1206, &SettingModel::PanValue, 0, "inf", 200, "20.0", 1, true},
      {1205, &SettingModel::TitlValue, 0, "-infinity", -200, "-20.0", 1, true},
      {1206, &SettingModel::PanValue, 50, "nan", 0, "0.0", 1},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(c.typed);
    InputContent bound;
    CDlgScrollable& content = bound.content();
    SettingModel& s = bound.settings();
    bound.Notify(s, s.*c.member, c.stored);
    auto* edit = content.ControlAs<VRBaseEditbox>(c.edit);
    QToolTip::hideText();
    TypeAndEnter(edit, c.typed);
    EXPECT_EQ(s.*c.member, c.expected);
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(edit->toolTip(), QString::fromStdU16String(LoadResString(9996)));
    EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == edit->toolTip(), c.cut) << "the range is not told";
    const CollectionModel& uses = *bound.app.collectionModel;
    EXPECT_EQ(uses.UI_PanNum + uses.UI_TiltNum + uses.UI_RollNum, c.uses);
    // Leaving the edit commits the same text again: nothing more happens.
    const auto calls = bound.modelController.calls.size();
    // Moving the focus commits the text a second time. For "12.34" the text still differs from the
    // stored 123, and even so no second use may be counted.
    FocusOn(content.m_sldPan);
    BoundContent::Deliver();
    EXPECT_EQ(s.*c.member, c.expected);
    EXPECT_EQ(uses.UI_PanNum + uses.UI_TiltNum + uses.UI_RollNum, c.uses);
    EXPECT_EQ(bound.modelController.calls.size(), calls);
  }
}

TEST(Input, FocusLossCommitsAndArrowsStayOutOfTheEdit) {
  InputContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  FocusOn(content.m_edtPan);
  content.m_edtPan->setText("1.5");
  content.m_edtPan->setCursorPosition(1);
  for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) QTest::keyClick(content.m_edtPan, key);
  EXPECT_EQ(content.m_edtPan->cursorPosition(), 1);
  EXPECT_EQ(content.m_edtPan->text(), "1.5");
  EXPECT_EQ(s.PanValue, 0);
  FocusOn(content.m_edtTilt);  // the pan edit loses the focus
  BoundContent::Deliver();
  EXPECT_EQ(s.PanValue, 15);
  EXPECT_EQ(content.m_edtPan->text(), "1.5");
}

TEST(Input, NoiseReductionTextsAreReadAndClamped) {
  struct Case {
    const char* typed;
    std::int32_t stored;
    const char* shown;
  };
  // The last text does not fit 32 bits: ReadInteger stops at the largest value and the clamp
  // brings that to 3.
  for (const Case& c : {Case{"abc", 0, "0"}, Case{"7", 3, "3"}, Case{"2", 2, "2"}, Case{"-1", 0, "0"},
                        Case{"", 0, "0"}, Case{"99999999999999", 3, "3"}}) {
    SCOPED_TRACE(c.typed);
    InputContent bound;
    CDlgScrollable& content = bound.content();
    bound.settings().SettingMode = 1;
    content.UpdateUI_SettingMode(1, 0);
    bound.settings().NR = 1;
    TypeAndEnter(content.m_edtNR, c.typed);
    EXPECT_EQ(bound.settings().NR, c.stored);
    EXPECT_EQ(content.m_edtNR->text(), QString::fromUtf8(c.shown));
  }
}

TEST(Input, SharpnessCommitsClampAndApplyOnlyOnAChange) {
  InputContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  s.SharpnessState = true;
  s.SettingMode = 1;
  content.UpdateUI_SettingMode(1, 0);
  content.UpdateUI_EnableControls(true);
  TypeAndEnter(content.m_edtSharpnessStrength, "12");
  EXPECT_EQ(s.SharpnessValueStrength, 10);
  EXPECT_EQ(content.m_edtSharpnessStrength->text(), "10");
  TypeAndEnter(content.m_edtSharpnessFineness, "");  // empty: the fineness default 5
  EXPECT_EQ(s.SharpnessValueFineness, 5);
  const auto applies = std::count_if(bound.modelController.calls.begin(), bound.modelController.calls.end(),
                                     [](const auto& call) { return call.name == "ApplySharpness2"; });
  EXPECT_EQ(applies, 2);
  TypeAndEnter(content.m_edtSharpnessStrength, "10");  // equal: stored, notified, not applied
  EXPECT_EQ(std::count_if(bound.modelController.calls.begin(), bound.modelController.calls.end(),
                          [](const auto& call) { return call.name == "ApplySharpness2"; }),
            2);
}

TEST(Input, ArrowKeysOnSliders) {
  InputContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  auto& calls = bound.modelController.calls;
  // Pan at the limit: only a use is counted.
  bound.Notify(s, s.PanValue, 200);
  FocusOn(content.m_sldPan);
  QTest::keyClick(content.m_sldPan, Qt::Key_Right);
  BoundContent::Deliver();
  EXPECT_EQ(s.PanValue, 200);
  EXPECT_EQ(bound.app.collectionModel->UI_PanNum, 1);
  EXPECT_TRUE(calls.empty());
  // One key step is one tenth: 200 becomes 199 and the edit shows 19.9. This time the value moves,
  // so the controller is called as well.
  QTest::keyClick(content.m_sldPan, Qt::Key_Left);
  BoundContent::Deliver();
  EXPECT_EQ(s.PanValue, 199);
  EXPECT_EQ(content.m_edtPan->text(), "19.9");
  EXPECT_EQ(bound.app.collectionModel->UI_PanNum, 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].name, "SetManualHorizontalCorrection");

  // The development steps hand a text to the controller, computed from the
  // edit, whatever the locale.
  s.SettingMode = 1;
  s.WhiteBalanceValue = u"Custom";
  s.ISOSetting = u"Custom";
  content.UpdateUI_SettingMode(1, 0);
  content.UpdateUI_EnableControls(true);
  // Slider positions, not values: 32 stands for 2000 + 32 * 100 = 5200, hence 5300 after one step
  // right, and the brightness position 301 stands for 0.01, since that slider has its zero at 300.
  content.UpdateUI_ColorTempValue(32);
  content.UpdateUI_WhiteBalanceShiftValue(103);
  content.UpdateUI_BrightnessValue(301);
  content.UpdateUI_ISOSpeed(110);
  calls.clear();
  struct Step {
    VRSlider* slider;
    Qt::Key key;
    RecordingSettingController::Call call;
  };
  // The noise reduction step hands on -1 without clamping it; the range is the controller's
  // business, and ModelController stores 0. The ISO step goes from 110 to 125.
  const Step steps[] = {
      {content.m_sldColorTemp, Qt::Key_Right, {"SetColorTempValue", 0, 0, u"5300"}},
      {content.m_sldWhiteBalanceShift, Qt::Key_Left, {"SetWhiteBalanceShiftValue", 0, 0, u"-0.5"}},
      {content.m_sldBrightness, Qt::Key_Right, {"SetBrightnessValue", 0, 0, u"0.02"}},
      {content.m_sldISOSpeed, Qt::Key_Right, {"SetISOSpeedFilter", 0, 125}},
      {content.m_sldNR, Qt::Key_Left, {"SetNR", 0, 0, u"-1"}},
  };
  for (const Step& step : steps) {
    FocusOn(step.slider);
    QTest::keyClick(step.slider, step.key);
    BoundContent::Deliver();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), step.call);
  }
  EXPECT_EQ(s.ISOSpeed, 125);
  EXPECT_EQ(content.m_edtISOSpeed->text(), "125");
}

TEST(Input, ComboBoxEnds) {
  InputContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  s.SettingMode = 1;
  content.UpdateUI_SettingMode(1, 0);
  bound.Notify(s, s.WhiteBalanceValue, std::u16string(u"Record"));
  FocusOn(content.m_cmbWhiteBalance);
  QTest::keyClick(content.m_cmbWhiteBalance, Qt::Key_Up);  // -1 means "Record": nothing changes
  BoundContent::Deliver();
  EXPECT_EQ(s.WhiteBalanceValue, u"Record");
  EXPECT_EQ(content.m_cmbWhiteBalance->currentIndex(), 0);
  // Both keys start from index 0, because the box does not move until the model's notification
  // arrives. Each asks for index 1, and the second is dropped in SetWhiteBalanceMode as an
  // unchanged value.
  QTest::keyClick(content.m_cmbWhiteBalance, Qt::Key_Down);
  QTest::keyClick(content.m_cmbWhiteBalance, Qt::Key_Down);
  BoundContent::Deliver();
  EXPECT_EQ(content.m_cmbWhiteBalance->currentIndex(), 1);  // each step waits for the model
  bound.Notify(s, s.WhiteBalanceValue, std::u16string(u"Custom"));
  // Down from index 2 asks for 3, which SetWhiteBalanceMode maps to Record, so the box ends at
  // index 0.
  QTest::keyClick(content.m_cmbWhiteBalance, Qt::Key_Down);  // past the end: the first item
  BoundContent::Deliver();
  EXPECT_EQ(s.WhiteBalanceValue, u"Record");
  EXPECT_EQ(content.m_cmbWhiteBalance->currentIndex(), 0);

  // Gamma never leaves its list, and marks the user's change.
  content.m_cmbGamma->addItems({"a", "b", "c"});
  content.m_cmbGamma->setCurrentIndex(0);
  FocusOn(content.m_cmbGamma);
  // Up at index 0 and Down at index 2 still call SetGamma, with the index held at the end of the
  // list instead of -1 or 3.
  QTest::keyClick(content.m_cmbGamma, Qt::Key_Up);
  content.m_cmbGamma->setCurrentIndex(2);
  QTest::keyClick(content.m_cmbGamma, Qt::Key_Down);
  auto& calls = bound.modelController.calls;
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], (RecordingSettingController::Call{"SetGamma", 0, 0}));
  EXPECT_EQ(calls.back(), (RecordingSettingController::Call{"SetGamma", 0, 2}));
  EXPECT_NE(s.UserChangedFlags & 0x20u, 0u);
  // Trimming 2D stays within its four items; the ISO setting is handed on unbounded.
  FocusOn(content.m_cmbISOSetting);
  QTest::keyClick(content.m_cmbISOSetting, Qt::Key_Up);
  EXPECT_EQ(calls.back(), (RecordingSettingController::Call{"SetISOSetting", 0, -1}));
}

TEST(Input, AColourTemperatureDragUpdatesTheEditAndCommitsAtRelease) {
  InputContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  s.SettingMode = 1;
  // Imitates a slider's message: the event code above the lower 16 bits of the first parameter,
  // the control id 9501 in those bits, and the position in the second. sendEvent handles it at
  // once, so no Deliver is needed.
  auto slide = [&](int code, int position) {
    hlx::ui::PostedMessageEvent event(hlx::ui::kNoWindow, kVRMsgSliderPosition,
                                      (static_cast<std::uintptr_t>(code) << 16) | 9501,
                                      static_cast<std::uintptr_t>(position), hlx::ui::Payload());
    QCoreApplication::sendEvent(&content, &event);
  };
  // The edit shows 2000 + 100 * position: 10 gives 3000 and 25 gives 4500.
  slide(kVRSliderEventTracking, 10);
  EXPECT_EQ(content.m_edtColorTemp->text(), "3000");
  slide(kVRSliderEventTracking, 25);
  EXPECT_EQ(content.m_edtColorTemp->text(), "4500");
  // While the slider is dragged the controller hears nothing; the release makes the one call, with
  // the id and the last position.
  EXPECT_TRUE(bound.modelController.calls.empty());
  slide(kVRSliderEventChanged, 25);
  EXPECT_EQ(bound.modelController.calls,
            (std::vector<RecordingSettingController::Call>{{"HandleSliderEndDrag", 9501, 25}}));
  EXPECT_EQ(content.m_sldColorTemp->GetPosition(), 25);
}

TEST(Input, EnterOnACheckBoxDoesNothing) {
  InputContent bound;
  CDlgScrollable& content = bound.content();
  SettingModel& s = bound.settings();
  s.SettingMode = 1;
  content.UpdateUI_SettingMode(1, 0);
  content.UpdateUI_EnableControls(true);
  auto* box = content.m_chkQuickDevelopment;
  box->setFocusPolicy(Qt::StrongFocus);
  FocusOn(box);
  const std::uint32_t state = box->ImageState();
  QTest::keyClick(box, Qt::Key_Return);
  BoundContent::Deliver();
  EXPECT_TRUE(content.isVisible());
  EXPECT_EQ(box->ImageState(), state);
  EXPECT_FALSE(s.QuickDevelopment);
  EXPECT_TRUE(bound.modelController.calls.empty());
}

TEST(Input, NumbersAreReadAndWrittenWhateverTheLocale) {
  // Qt takes the locale from the environment; a decimal comma locale must
  // neither write "12,3" nor misread "12.3".
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // setlocale gives null when the locale is not installed. The direct calls below then run in the
  // unchanged locale, and the round trip through an edit is left out.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(CDlgScrollable::FormatFixed(12.3, 1), u"12.3");
  EXPECT_EQ(CDlgScrollable::FormatFixed(-0.05, 2), u"-0.05");
  EXPECT_EQ(CDlgScrollable::FormatInteger(-2000), u"-2000");
  EXPECT_EQ(CDlgScrollable::ReadDecimal(u"12.3"), 12.3);
  // Leading blanks are skipped, the exponent is applied (-3.45 times 10 is -34.5) and reading
  // stops at the x.
  EXPECT_EQ(CDlgScrollable::ReadDecimal(u" -3.45e1x"), -34.5);
  EXPECT_EQ(CDlgScrollable::ReadDecimal(u"12,3"), 12.0);
  EXPECT_EQ(CDlgScrollable::ReadDecimal(u"nan"), 0.0);
  EXPECT_EQ(CDlgScrollable::ReadDecimal(u"1e400"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(CDlgScrollable::ReadInteger(u" \t-42abc"), -42);
  EXPECT_EQ(CDlgScrollable::ReadInteger(u"x1"), 0);
  EXPECT_EQ(CDlgScrollable::ReadInteger(u"99999999999"), std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(CDlgScrollable::ReadInteger(u"-99999999999"), std::numeric_limits<std::int32_t>::min());
  if (german) {
    InputContent bound;
    TypeAndEnter(bound.content().m_edtPan, "12.3");
    EXPECT_EQ(bound.settings().PanValue, 123);
    EXPECT_EQ(bound.content().m_edtPan->text(), "12.3");
  }
  // The locale belongs to the whole process, so it is restored for the tests that follow. The
  // saved name is a copy, as the string setlocale returns may be overwritten by a later call.
  std::setlocale(LC_ALL, previous.c_str());
  // GTEST_SKIP returns from the test, so it has to come after the locale is restored.
  if (!german) GTEST_SKIP() << "no de_DE.UTF-8 locale here";
}

TEST(Input, TheWheelOverAControlScrollsTheContent) {
  BoundContent bound(400);
  CDlgScrollable& content = bound.content();
  content.UpdateUI_EnableControls(true);
  const int before = content.m_sldPan->GetPosition();
  // One notch towards the user, sent to the slider itself. The content must scroll and the slider
  // keep its position, or scrolling past a control would change a setting.
  QWheelEvent wheel(QPointF(5, 5), content.m_sldPan->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(content.m_sldPan, &wheel);
  EXPECT_GT(content.m_nScrollPos, 0);
  EXPECT_EQ(content.m_sldPan->GetPosition(), before);
}

}  // namespace
