// The settings content's handlers through the real settings controller and
// a recording player: what each changes in the model, what reaches the
// player, which change bit it sets and which use it counts.
#include "app/panels/tests/SettingTestSupport.h"

#include "app/ui/VRRadioButton.h"
#include "app/ui/VRSmallControls.h"

#include <QAbstractButton>
#include <QComboBox>

#include <gtest/gtest.h>

#include <functional>

using namespace settings_test;

namespace {

// The content bound to the rig, shown in a 300 x 600 window at factor 1.0,
// with one selected movie of lens kind 1 in video mode.
struct ContentRig : ControlRig {
  // The base rig with its models is complete before this body runs, and the factor of 1.0 is in
  // force before the content is made. The movie has to be in the list and selected before
  // BindModels, so the content starts out with a clip.
  ContentRig() : dpi(1.0) {
    MediaFileInfo movie = MediaFileInfo::MediaFileInfoFromPath(u"A001.MP4", 0, 1000, u"");
    movie.kind = kClipKindMP4Movie;
    movie.clipCategory = 1;
    // 300 frames at 30000/1001 frames a second give a clip of about 10.01 seconds.
    movie.frameRateNumerator = 30000;
    movie.frameRateDenominator = 1001;
    movie.frameCount = 300;
    SetMovies({movie});
    // Both ways of naming the selected clip are set, and both point at row 0, the one movie in the
    // list. They are written straight to the fields, with no notification sent here.
    lists().selection = {0};
    lists().fileSelectedIndex = 0;
    content = std::make_unique<VRSettingContent>();
    content->resize(300, 600);
    content->show();
    content->BindModels(app.get(), &controller());
    Deliver();
  }
  // The content was bound to plain pointers into the base rig, so it goes first, while the models,
  // the controller and the screen factor still exist. Members and bases are destroyed after this
  // body.
  ~ContentRig() { content.reset(); }
  // Declared before the content so that the factor outlives it: members are destroyed in reverse
  // order.
  hlx::ui::ScopedDpi dpi;
  std::unique_ptr<VRSettingContent> content;
};

using Counter = std::int32_t CollectionModel::*;
// Every counter a video page handler may advance.
const Counter kCounters[] = {
    &CollectionModel::UI_ChgExpSetting,     &CollectionModel::UI_LensMaskNum,       &CollectionModel::UI_ParallaxNum,
    &CollectionModel::UI_HorizontalTiltNum, &CollectionModel::UI_HorizontalRollNum, &CollectionModel::UI_PanNum,
    &CollectionModel::UI_TiltNum,           &CollectionModel::UI_RollNum,           &CollectionModel::UI_3DTrmChgNum,
    &CollectionModel::UI_2DTrmChgNum,       &CollectionModel::UI_2DStillTrmChgNum};

}  // namespace

// The content reaches the models and the settings controller through the
// control it is attached to; the bare content binds the models only.
TEST(SettingBinding, AttachingTakesTheControlsModelsAndSettingsController) {
  ControlRig rig;
  hlx::ui::ScopedDpi dpi(1.0);
  VRSettingContent content;
  // Attaching no control at all is allowed and leaves the model pointer null. The same content can
  // still be attached to a real control afterwards.
  content.AttachModels(nullptr);
  EXPECT_EQ(content.m_pSettingModel, nullptr);
  content.AttachModels(rig.control.get());
  EXPECT_EQ(content.m_pSettingModel, rig.app->settingModel.get());
  const auto* bridge = dynamic_cast<const VRSettingControllerBridge*>(content.m_pSettingController);
  ASSERT_NE(bridge, nullptr) << "the content has no way to the settings controller";
  // The addresses are compared, so the bridge has to lead to the rig's own controller and not to
  // another one with equal state.
  EXPECT_EQ(&bridge->Controller(), &rig.controller());
  // The content lets go of the rig's models while both are still alive.
  content.DetachModels();

  CDlgScrollable bare;
  bare.AttachModels(rig.control.get());
  EXPECT_EQ(bare.m_pSettingModel, rig.app->settingModel.get());
  EXPECT_EQ(bare.m_pSettingController, nullptr);
  bare.DetachModels();
}

TEST(SettingVideoHandlers, OneTableOverTheControls) {
  // One row is one direct call of a handler. The player's calls and the change flags are compared
  // whole, so an extra call or an extra bit fails the row just as a missing one does.
  struct Case {
    const char* name;
    // Runs before the flags, the player's record and the counter baseline are set up, so what it
    // does directly is not charged to the handler.
    std::function<void(ContentRig&)> before;
    void (VRSettingContent::*handler)();
    std::vector<std::string> player;
    std::uint32_t flags;
    Counter counter;  // null: no use counted at all
    // Asked last, after the notifications are delivered, so it may look at the controls as well as
    // at the model.
    std::function<bool(ContentRig&)> model;
  };
  const auto none = [](ContentRig&) {};
  // For rows whose model value is not checked; the player's calls, the flags and the counters
  // still are.
  const auto any = [](ContentRig&) { return true; };
  const std::vector<Case> cases = {
      {"3D 180 at format 0", none, &VRSettingContent::OnBnClickedBtnFormat3D180, {}, kVRChangedFormatOutput,
       &CollectionModel::UI_ChgExpSetting, [](ContentRig& r) { return !r.settings().FormatOutput; }},
      {"3D theater", none, &VRSettingContent::OnBnClickedBtnFormat3DTheater, {"format(1,1,1,0)"},
       kVRChangedFormatOutput, &CollectionModel::UI_ChgExpSetting,
       [](ContentRig& r) { return r.settings().FormatOutput; }},
      {"2D 180 at format 0", none, &VRSettingContent::OnBnClickedBtnFormat2D180, {}, kVRChangedFormatOutput, nullptr,
       any},
      {"2D theater", none, &VRSettingContent::OnBnClickedBtnFormat2DTheater, {"format(1,1,1,0)"},
       kVRChangedFormatOutput, nullptr, [](ContentRig& r) { return r.settings().FormatOutput2D; }},
      {"lens mask", none, &VRSettingContent::OnBnClickedChkLensMask, {"lensMask(0)"}, kVRChangedLensMask,
       &CollectionModel::UI_LensMaskNum, [](ContentRig& r) { return !r.settings().LensMask; }},
      {"lens image adjustment", none, &VRSettingContent::OnBnClickedChkLensMask3DSBS, {"lensAdjust(1)"},
       kVRChangedLensMask3DSBS, nullptr, [](ContentRig& r) { return r.settings().LensMask3DSBS; }},
      {"parallax", none, &VRSettingContent::OnBnClickedChkParallaxCorrection, {"parallax(0)"}, kVRChangedParallax,
       &CollectionModel::UI_ParallaxNum, [](ContentRig& r) { return !r.settings().ParallaxCorrection; }},
      {"automatic tilt", none, &VRSettingContent::OnBnClickedChkHorizontalCorrectionTilt, {"tilt(1)"},
       kVRChangedHorizontalTilt, &CollectionModel::UI_HorizontalTiltNum,
       [](ContentRig& r) { return r.settings().HorizontalCorrectionTilt; }},
      {"automatic roll", none, &VRSettingContent::OnBnClickedChkHorizontalCorrectionRoll, {"roll(1)"},
       kVRChangedHorizontalRoll, &CollectionModel::UI_HorizontalRollNum,
       [](ContentRig& r) { return r.settings().HorizontalCorrectionRoll; }},
      {"reset pan at 0", none, &VRSettingContent::OnBnClickedBtnResetPan, {"horizon(0,0,0)"}, 0, nullptr, any},
      {"reset pan at 35",
       [](ContentRig& r) {
         // The roll of 5 shows that resetting the pan leaves the other angles alone: it comes back
         // as the third number of horizon(0,0,5).
         r.settings().PanValue = 35;
         r.settings().RollValue = 5;
       },
       &VRSettingContent::OnBnClickedBtnResetPan, {"horizon(0,0,5)"}, 0, &CollectionModel::UI_PanNum,
       [](ContentRig& r) { return r.settings().PanValue == 0 && r.settings().RollValue == 5; }},
      {"reset tilt at -12", [](ContentRig& r) { r.settings().TitlValue = -12; },
       &VRSettingContent::OnBnClickedBtnResetTilt, {"horizon(0,0,0)"}, 0, &CollectionModel::UI_TiltNum,
       [](ContentRig& r) { return r.settings().TitlValue == 0; }},
      {"reset roll at 7", [](ContentRig& r) { r.settings().RollValue = 7; }, &VRSettingContent::OnBnClickedBtnResetRoll,
       {"horizon(0,0,0)"}, 0, &CollectionModel::UI_RollNum, [](ContentRig& r) { return r.settings().RollValue == 0; }},
      {"trimming item 2 with format 1",
       [](ContentRig& r) {
         // The format decides whether control 1044 appears. Item 2 sends trimming(4,0) with either
         // format, but the control is shown with format 1 and stays hidden with format 0, as a
         // later row checks.
         r.settings().FormatOutput = true;
         // Setting the index does not emit activated, so the handler has not run yet when the
         // table calls it.
         r.content->m_cmbTrimming->setCurrentIndex(2);
       },
       &VRSettingContent::OnCbnSelendokCmbTrimming, {"trimming(4,0)"}, kVRChangedTrimming,
       &CollectionModel::UI_3DTrmChgNum,
       [](ContentRig& r) { return r.settings().Trimming == 2 && !r.content->Control(1044)->isHidden(); }},
      {"trimming item 1 with format 1",
       [](ContentRig& r) {
         // The row starts from the state item 2 leaves, with trimming 2 and the lens mask controls
         // shown. The handler therefore has to hide them; on a fresh content they might have been
         // hidden already.
         r.settings().FormatOutput = true;
         r.settings().Trimming = 2;
         r.content->ShowLensMask3DSBS(true);
         r.content->m_cmbTrimming->setCurrentIndex(1);
       },
       &VRSettingContent::OnCbnSelendokCmbTrimming, {"trimming(5,0)"}, kVRChangedTrimming,
       &CollectionModel::UI_3DTrmChgNum,
       [](ContentRig& r) {
         // isHidden() reads the widget's own flag, whereas isVisible() would also depend on
         // whether its parents are shown.
         return r.settings().Trimming == 1 && r.content->Control(1044)->isHidden() &&
                r.content->Control(9909)->isHidden();
       }},
      {"trimming item 2 with format 0", [](ContentRig& r) { r.content->m_cmbTrimming->setCurrentIndex(2); },
       &VRSettingContent::OnCbnSelendokCmbTrimming, {"trimming(4,0)"}, kVRChangedTrimming,
       &CollectionModel::UI_3DTrmChgNum, [](ContentRig& r) { return r.content->Control(1044)->isHidden(); }},
      {"2D trimming in video mode", [](ContentRig& r) { r.content->m_cmbTrimming2D->setCurrentIndex(1); },
       &VRSettingContent::OnCbnSelendokCmbTrimming2D, {"trimming(5,0)"}, kVRChangedTrimming,
       &CollectionModel::UI_2DTrmChgNum, [](ContentRig& r) { return r.settings().Trimming2D == 1; }},
      {"2D trimming in image mode",
       [](ContentRig& r) {
         // Written without a notification, so the mode takes effect just where it is read during
         // the handler call. The use is then counted as a still trimming and not as a video one.
         r.app->CurrentMode = kVRImageMode;
         r.content->m_cmbTrimming2D->setCurrentIndex(1);
       },
       // The still service is not there: the player hears nothing.
       &VRSettingContent::OnCbnSelendokCmbTrimming2D, {}, kVRChangedTrimming, &CollectionModel::UI_2DStillTrmChgNum,
       [](ContentRig& r) { return r.settings().Trimming2D == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each row, because the handlers toggle and store model values that would
    // otherwise carry over into the next row.
    ContentRig rig;
    c.before(rig);
    std::vector<std::int32_t> before;
    // A baseline is taken because the counters need not be 0 here; the check below compares
    // differences.
    for (Counter counter : kCounters) before.push_back(rig.counts().*counter);
    rig.settings().UserChangedFlags = 0;
    rig.player.calls.clear();
    (rig.content.get()->*c.handler)();
    // Changes to the model reach the controls through posted notifications, so the checks on
    // controls need the event loop to run first.
    ContentRig::Deliver();
    EXPECT_EQ(rig.player.calls, c.player);
    EXPECT_EQ(rig.settings().UserChangedFlags, c.flags);
    // Exactly the named counter must grow by 1 and the others must stay put. A null counter equals
    // none of the table's members, so such a row demands that nothing is counted. The index in the
    // message tells which counter failed.
    for (std::size_t i = 0; i < std::size(kCounters); ++i)
      EXPECT_EQ(rig.counts().*kCounters[i] - before[i], kCounters[i] == c.counter ? 1 : 0) << i;
    EXPECT_TRUE(c.model(rig));
  }
}

TEST(SettingVideoHandlers, ClicksAndSelectionsReachTheirHandlers) {
  ContentRig rig;
  // Enabled by hand: the wiring, not the availability rules, is tested.
  for (std::int32_t id : {9635, 1236, 9103}) rig.content->Control(id)->setEnabled(true);
  rig.settings().PanValue = 12;
  // click() does nothing on a disabled button, which is why the three controls had to be enabled
  // first.
  rig.content->ControlAs<QAbstractButton>(9635)->click();
  rig.content->ControlAs<QAbstractButton>(1236)->click();
  rig.content->ControlAs<QAbstractButton>(9103)->click();
  // A selection made by the model is not the user's: only activated counts.
  rig.content->m_cmbTrimming->setCurrentIndex(2);
  EXPECT_EQ(rig.counts().UI_3DTrmChgNum, 0);
  // Emitting the signal by hand does not move the selection, so the index was set to the same item
  // beforehand. Item 2 reaches the player as trimming(4,0).
  emit rig.content->m_cmbTrimming->activated(2);
  // The record is not cleared beforehand, so it also shows that building and binding the content
  // sent the player nothing.
  EXPECT_EQ(rig.player.calls,
            (std::vector<std::string>{"lensMask(0)", "parallax(0)", "horizon(0,0,0)", "trimming(4,0)"}));
  EXPECT_EQ(rig.counts().UI_3DTrmChgNum, 1);
}

TEST(SettingVideoHandlers, StabilisationModesFollowTheModel) {
  // The two flags stand for the pair of radio buttons under test: modes 1 and 2 in the first
  // table, modes 3 and 2 in the second.
  struct Case {
    std::int32_t value;
    bool mode1;  // 9728 ticked afterwards
    bool mode2;
  };
  // The content starts with mode 2 ticked.
  const Case blurMode[] = {{1, true, false}, {2, false, true}, {0, false, true}, {7, false, true}};
  for (const Case& c : blurMode) {
    SCOPED_TRACE(c.value);
    ContentRig rig;
    // The usual route of a model change: store the value, notify with the address of the member
    // that changed, then deliver the posted message. Without the last step the buttons would still
    // show the old mode.
    rig.settings().BlurMode = c.value;
    rig.settings().NotifyDataChanged(&rig.settings().BlurMode);
    ContentRig::Deliver();
    EXPECT_EQ(rig.content->m_radBlurMode_1->isChecked(), c.mode1);
    EXPECT_EQ(rig.content->m_radBlurMode_2->isChecked(), c.mode2);
  }
  // The second mode starts at 2.
  const Case blurMode2[] = {{3, true, false}, {2, false, true}, {0, false, true}};
  for (const Case& c : blurMode2) {
    SCOPED_TRACE(c.value);
    ContentRig rig;
    // The update is called directly, so there is nothing to deliver before the buttons are read.
    rig.content->UpdateUI_BlurMode2(c.value);
    EXPECT_EQ(rig.content->m_radBlurMode2_3->isChecked(), c.mode1);
    EXPECT_EQ(rig.content->m_radBlurMode2_2->isChecked(), c.mode2);
  }
  // A mode of 0 after mode 1 leaves mode 1 as it was.
  ContentRig rig;
  rig.content->UpdateUI_BlurMode(1);
  // The table above cannot tell whether 0 keeps the buttons or picks mode 2, since mode 2 is
  // ticked at the start. Going through mode 1 first settles it: 0 keeps what is there.
  rig.content->UpdateUI_BlurMode(0);
  EXPECT_TRUE(rig.content->m_radBlurMode_1->isChecked());
  EXPECT_FALSE(rig.content->m_radBlurMode_2->isChecked());
  // The radio buttons hand their mode to the controller, which stores it.
  rig.content->OnBnClickedRadBlurMode_2();
  // Read without delivering anything: the value is stored during the handler call itself.
  EXPECT_EQ(rig.settings().BlurMode, 2);
  rig.content->OnBnClickedRadBlurMode_1();
  EXPECT_EQ(rig.settings().BlurMode, 1);
}

// ---------------------------------------------------------------- colour

namespace {

// Returns the entries in row order, so a comparison checks the order of the list as well as its
// contents.
std::vector<std::string> ComboTexts(const QComboBox* box) {
  std::vector<std::string> texts;
  for (int i = 0; i < box->count(); ++i) texts.push_back(box->itemText(i).toStdString());
  return texts;
}

}  // namespace

TEST(SettingColourHandlers, GamutChangesChooseTheGamma) {
  // The steps of a case run one after another on the same content, so each begins with the gamut
  // and gamma the one before it left.
  struct Step {
    int gamutItem;
    const char* gamma;  // stored afterwards
    // The row within the list of the new gamut, not of the old one, because the gamma list is
    // filled anew for each gamut.
    int position;       // selected in the gamma combo box
    std::vector<std::string> shown;
  };
  struct Case {
    const char* name;
    const char16_t* gamut;
    const char16_t* gamma;
    std::vector<Step> steps;
  };
  // The gamma lists by gamut item: 0 for this one, 1 for BT.2020, 2 for DCI-P3 and 3 for BT.709.
  // All four begin with the two log curves, so a fallback to Tovin Log 2 lands on row 0 whatever
  // the gamut.
  const std::vector<std::string> kinora = {"Tovin Log 2", "Tovin Log 3", "BT.709", "Wide DR", "DCI"};
  const std::vector<std::string> bt2020 = {"Tovin Log 2", "Tovin Log 3", "BT.2020", "Wide DR", "PQ", "HLG"};
  const std::vector<std::string> dci = {"Tovin Log 2", "Tovin Log 3", "DCI"};
  const std::vector<std::string> bt709 = {"Tovin Log 2", "Tovin Log 3", "BT.709", "Wide DR", "QMT 709", "Tovin 709"};
  const std::vector<Case> cases = {
      {"DCI-P3 offers no Wide DR", u"KinoraGamut", u"WideDR", {{2, "TovinLog2", 0, dci}}},
      {"BT.709 and BT.2020 stand in for each other",
       u"BT.709",
       u"BT.709",
       {{1, "BT.2020", 2, bt2020}, {3, "BT.709", 2, bt709}}},
      {"QMT 709 only under BT.709", u"BT.709", u"QMT 709", {{0, "TovinLog2", 0, kinora}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentRig rig;
    rig.settings().ColorSpaceValue = c.gamut;
    rig.settings().GammaValue = c.gamma;
    // The gamma is stored before this notification goes out, so the list is filled for the gamut
    // with the wanted gamma already in the model.
    rig.settings().NotifyDataChanged(&rig.settings().ColorSpaceValue);
    ContentRig::Deliver();
    // The starting gamma must survive the setup, or the steps would test a change from some other
    // value; hence the test stops here if it did not.
    ASSERT_EQ(U(rig.settings().GammaValue), U(c.gamma));
    for (const Step& step : c.steps) {
      rig.settings().UserChangedFlags = 0;
      // For example, BT.709 with gamma BT.709 goes to item 1 and becomes BT.2020 on row 2; item 3
      // then brings back BT.709, again on row 2. Wide DR is missing from the DCI-P3 list, so there
      // the gamma falls back to Tovin Log 2.
      rig.content->m_cmbColorSpace->setCurrentIndex(step.gamutItem);
      rig.content->OnCbnSelendokCmbColorSpace();
      ContentRig::Deliver();
      EXPECT_EQ(U(rig.settings().GammaValue), step.gamma);
      EXPECT_EQ(rig.content->m_cmbGamma->currentIndex(), step.position);
      EXPECT_EQ(ComboTexts(rig.content->m_cmbGamma), step.shown);
      EXPECT_EQ(rig.content->m_cmbColorSpace->currentIndex(), step.gamutItem);
      // Equality, not a bit test: a gamma that changes as a consequence of the gamut must not set
      // the gamma's own bit.
      EXPECT_EQ(rig.settings().UserChangedFlags, static_cast<std::uint32_t>(kVRChangedColorSpace));
    }
  }
  // A gamma chosen by the user sets its own bit.
  ContentRig rig;
  rig.settings().ColorSpaceValue = u"BT.2020";
  rig.content->UpdateUI_ColorSpaceValue(u"BT.2020");
  // Whatever the setup posted is handled before the flags are cleared, so it cannot add to what
  // the selection below sets.
  ContentRig::Deliver();
  rig.settings().UserChangedFlags = 0;
  // Row 4 of the BT.2020 list is PQ, after the two log curves, BT.2020 and Wide DR.
  rig.content->m_cmbGamma->setCurrentIndex(4);
  rig.content->OnCbnSelendokCmbGamma();
  ContentRig::Deliver();
  EXPECT_EQ(U(rig.settings().GammaValue), "PQ");
  EXPECT_EQ(rig.settings().UserChangedFlags, static_cast<std::uint32_t>(kVRChangedGamma));
}

TEST(SettingColourHandlers, WhiteBalanceModeEyedropperAndResets) {
  {
    SCOPED_TRACE("the mode already set changes nothing");
    ContentRig rig;
    rig.settings().WhiteBalanceValue = u"ClickWB";
    rig.settings().WBState = true;
    // Item 1 is ClickWB, the mode already stored. Choosing it again must neither reach the player
    // nor switch off the eyedropper state.
    rig.content->m_cmbWhiteBalance->setCurrentIndex(1);
    rig.content->OnCbnSelendokCmbWhiteBalance();
    ContentRig::Deliver();
    EXPECT_TRUE(rig.player.calls.empty());
    EXPECT_TRUE(rig.settings().WBState);
  }
  {
    SCOPED_TRACE("the eyedropper's two clicks");
    ContentRig rig;
    rig.settings().WhiteBalanceValue = u"Custom";
    rig.settings().NotifyDataChanged(&rig.settings().WhiteBalanceValue);
    ContentRig::Deliver();
    // The first click turns the state on and moves the mode from Custom to ClickWB, which also
    // disables controls 9500 and 9501.
    rig.content->OnBnClickedBtnSpuit();
    ContentRig::Deliver();
    EXPECT_TRUE(rig.settings().WBState);
    EXPECT_EQ(U(rig.settings().WhiteBalanceValue), "ClickWB");
    EXPECT_EQ(rig.content->m_cmbWhiteBalance->currentIndex(), 1);
    EXPECT_FALSE(rig.content->Control(9501)->isEnabled());
    EXPECT_FALSE(rig.content->Control(9500)->isEnabled());
    // The second click ends the state but keeps the mode, so the player hears of ClickWB once for
    // the two clicks.
    rig.content->OnBnClickedBtnSpuit();
    ContentRig::Deliver();
    EXPECT_FALSE(rig.settings().WBState);
    EXPECT_EQ(U(rig.settings().WhiteBalanceValue), "ClickWB");
    EXPECT_EQ(rig.player.calls, (std::vector<std::string>{"wb(ClickWB)"}));
  }
  // Temperature and shift are stored as positions. 32 stands for 5200 K and 45 for 6500 K, that is
  // 100 K a step, and a shift of 100 is sent as 0.0.
  struct Reset {
    const char* name;
    std::int32_t colorTemp;
    std::int32_t shift;
    std::vector<std::string> player;
  };
  // Each row has one of the two values at its standard already, and that one is not sent again. At
  // position 32 just the shift follows the mode; with the shift at 100 just the temperature does.
  const Reset resets[] = {
      {"white balance at 5200 K", 32, 150, {"wb(Record)", "shift(0.0)"}},
      {"white balance at 6500 K", 45, 100, {"wb(Record)", "kelvin(5200)"}},
  };
  for (const Reset& r : resets) {
    SCOPED_TRACE(r.name);
    ContentRig rig;
    rig.settings().WhiteBalanceValue = u"Custom";
    // The reset must also end a running eyedropper state, so it starts switched on.
    rig.settings().WBState = true;
    rig.settings().ColorTempValue = r.colorTemp;
    rig.settings().WhiteBalanceShiftValue = r.shift;
    rig.content->OnBnClickedBtnResetWhiteBalance();
    EXPECT_EQ(rig.player.calls, r.player);
    EXPECT_EQ(U(rig.settings().WhiteBalanceValue), "Record");
    EXPECT_FALSE(rig.settings().WBState);
    EXPECT_EQ(rig.settings().ColorTempValue, 32);
    EXPECT_EQ(rig.settings().WhiteBalanceShiftValue, 100);
  }
  {
    SCOPED_TRACE("brightness at 0.00 does nothing");
    ContentRig rig;
    // 300 is the stored form of 0.00, the standard. A reset from there sends nothing, so the
    // single call expected further down belongs to the reset from 450.
    rig.settings().BrightnessValue = 300;
    rig.content->OnBnClickedBtnResetBrightness();
    ContentRig::Deliver();
    EXPECT_TRUE(rig.player.calls.empty());
    rig.settings().BrightnessValue = 450;
    rig.content->OnBnClickedBtnResetBrightness();
    ContentRig::Deliver();
    EXPECT_EQ(rig.settings().BrightnessValue, 300);
    EXPECT_EQ(rig.player.calls, (std::vector<std::string>{"brightness(0.0)"}));
    // The edit box is refreshed by the notification, so it is read after the delivery.
    EXPECT_EQ(rig.content->ControlAs<VRBaseEditbox>(9504)->text().toStdString(), "0.00");
  }
}

// ---------------------------------------------------------------- detail

TEST(SettingDetailHandlers, QuickDevelopmentAndIso) {
  {
    SCOPED_TRACE("quick development with the resize mode");
    ContentRig rig;
    // The resize mode travels as the second number of both calls. The first number follows the
    // switch: 2 when the first click turns it on, 1 when the second turns it off.
    rig.app->viewModel->ResizeMode = 2;
    rig.content->OnBnClickedChkQuickDevelopment();
    rig.content->OnBnClickedChkQuickDevelopment();
    EXPECT_EQ(rig.player.calls, (std::vector<std::string>{"quick(2,2)", "quick(1,2)"}));
    EXPECT_FALSE(rig.settings().QuickDevelopment);
  }
  struct IsoReset {
    const char16_t* setting;
    std::int32_t speed;
    std::vector<std::string> player;
  };
  // Setting and speed are compared with their standards separately. At Record and 800 nothing is
  // sent, at Custom and 3200 both are, and at Record and 100 just the speed is.
  const IsoReset resets[] = {
      {u"Record", 800, {}},
      {u"Custom", 3200, {"isoSetting(Record)", "iso(800)"}},
      {u"Record", 100, {"iso(800)"}},
  };
  for (const IsoReset& r : resets) {
    SCOPED_TRACE(r.speed);
    ContentRig rig;
    rig.settings().ISOSetting = r.setting;
    rig.settings().ISOSpeed = r.speed;
    rig.content->OnBnClickedBtnResetISO();
    EXPECT_EQ(rig.player.calls, r.player);
    EXPECT_EQ(U(rig.settings().ISOSetting), "Record");
    EXPECT_EQ(rig.settings().ISOSpeed, 800);
  }
  {
    SCOPED_TRACE("Custom enables the ISO slider and edit");
    ContentRig rig;
    rig.settings().ISOSetting = u"Record";
    rig.settings().NotifyDataChanged(&rig.settings().ISOSetting);
    rig.settings().ISOSpeed = 1600;
    rig.settings().NotifyDataChanged(&rig.settings().ISOSpeed);
    ContentRig::Deliver();
    // Checked first so that the enabled state below is known to come from the choice of Custom.
    EXPECT_FALSE(rig.content->Control(9602)->isEnabled());
    rig.content->m_cmbISOSetting->setCurrentIndex(1);
    rig.content->OnCbnSelendokCmbISOSetting();
    ContentRig::Deliver();
    EXPECT_EQ(U(rig.settings().ISOSetting), "Custom");
    EXPECT_TRUE(rig.content->Control(9602)->isEnabled());
    EXPECT_TRUE(rig.content->Control(9603)->isEnabled());
    // Switching to Custom keeps the speed already in the model. The box shows 1600, and the player
    // is sent the setting without a speed.
    EXPECT_EQ(rig.content->ControlAs<VRBaseEditbox>(9603)->text().toStdString(), "1600");
    EXPECT_EQ(rig.player.calls, (std::vector<std::string>{"isoSetting(Custom)"}));
  }
}

TEST(SettingDetailHandlers, SharpnessNoiseAndLensCorrections) {
  struct SharpReset {
    void (VRSettingContent::*handler)();
    std::int32_t SettingModel::*member;
    // The value a reset restores. It differs by member, so a handler wired to the wrong member
    // leaves its own at 9 and fails.
    std::int32_t standard;
  };
  const SharpReset resets[] = {
      {&VRSettingContent::OnBnClickedBtnResetSharpnessStrength, &SettingModel::SharpnessValueStrength, 0},
      {&VRSettingContent::OnBnClickedBtnResetSharpnessFineness, &SettingModel::SharpnessValueFineness, 5},
      {&VRSettingContent::OnBnClickedBtnResetSharpnessThreshold, &SettingModel::SharpnessValueThreshold, 2},
  };
  for (const SharpReset& r : resets) {
    SCOPED_TRACE(r.standard);
    ContentRig rig;
    rig.settings().SharpnessState = true;
    // All three values start at their standards, so the first call of any reset handler has
    // nothing to do and must stay silent.
    rig.settings().SharpnessValueStrength = 0;
    rig.settings().SharpnessValueFineness = 5;
    rig.settings().SharpnessValueThreshold = 2;
    (rig.content.get()->*r.handler)();
    EXPECT_TRUE(rig.player.calls.empty());
    // With one value moved to 9 and reset again, all three are back at 0, 5 and 2. That is why the
    // same sharpness(1,0,5,2) is right for each row; the leading 1 is the switch.
    rig.settings().*r.member = 9;
    (rig.content.get()->*r.handler)();
    EXPECT_EQ(rig.settings().*r.member, r.standard);
    EXPECT_EQ(rig.player.calls, (std::vector<std::string>{"sharpness(1,0,5,2)"}));
  }
  {
    SCOPED_TRACE("typed strengths are clamped");
    ContentRig rig;
    // Starts at 4, away from both ends of the range, so each commit is a real change: 12 becomes
    // 10 and -1 becomes 0.
    rig.settings().SharpnessValueStrength = 4;
    auto* edit = rig.content->ControlAs<VRBaseEditbox>(9608);
    edit->setText("12");
    // Setting the text from code is not an edit by the user, so the commit is called explicitly.
    rig.content->CommitEdit(9608);
    EXPECT_EQ(rig.settings().SharpnessValueStrength, 10);
    edit->setText("-1");
    rig.content->CommitEdit(9608);
    EXPECT_EQ(rig.settings().SharpnessValueStrength, 0);
    // The player gets the clamped numbers, not the typed ones, and gets them even with the
    // sharpness switch off, as the leading 0 shows.
    EXPECT_EQ(rig.player.calls, (std::vector<std::string>{"sharpness(0,10,0,0)", "sharpness(0,0,0,0)"}));
  }
  {
    SCOPED_TRACE("noise reduction and the sharpness switch");
    ContentRig rig;
    // Noise reduction is at its standard of 0 here, so this reset sends nothing; the one from 2
    // below sends nr(0).
    rig.content->OnBnClickedBtnResetNR();
    EXPECT_TRUE(rig.player.calls.empty());
    rig.settings().NR = 2;
    rig.content->OnBnClickedBtnResetNR();
    rig.content->OnBnClickedChkSharpness();
    EXPECT_EQ(rig.settings().NR, 0);
    // One record covers both handlers, so it also fixes their order.
    EXPECT_EQ(rig.player.calls, (std::vector<std::string>{"nr(0)", "sharpness(1,0,0,0)"}));
  }
  struct Lens {
    const char* name;
    std::int32_t mode;
    void (VRSettingContent::*handler)();
    bool SettingModel::*member;
    std::uint32_t flag;
    std::vector<std::string> player;
  };
  // Each switch is tried in both modes. The model value and the change bit are the same in either,
  // but in image mode the player hears nothing.
  const Lens lenses[] = {
      {"chromatic aberration, video", kVRVideoMode, &VRSettingContent::OnBnClickedChkChromaticAberration,
       &SettingModel::ChromaticAberratio, kVRChangedChromaticAberration, {"chromatic(1)"}},
      {"chromatic aberration, image", kVRImageMode, &VRSettingContent::OnBnClickedChkChromaticAberration,
       &SettingModel::ChromaticAberratio, kVRChangedChromaticAberration, {}},
      {"ambient light, video", kVRVideoMode, &VRSettingContent::OnBnClickedChkAmbientLight,
       &SettingModel::AmbientLight, kVRChangedAmbientLight, {"ambient(1)"}},
      {"ambient light, image", kVRImageMode, &VRSettingContent::OnBnClickedChkAmbientLight,
       &SettingModel::AmbientLight, kVRChangedAmbientLight, {}},
  };
  for (const Lens& l : lenses) {
    SCOPED_TRACE(l.name);
    ContentRig rig;
    // Set without a notification, so the handler call has to find the mode in the model itself.
    rig.app->CurrentMode = l.mode;
    rig.settings().UserChangedFlags = 0;
    (rig.content.get()->*l.handler)();
    // One click on a fresh rig must leave the switch on. It is read without a delivery, because
    // the model is changed during the call.
    EXPECT_TRUE(rig.settings().*l.member);
    EXPECT_EQ(rig.settings().UserChangedFlags, l.flag);
    EXPECT_EQ(rig.player.calls, l.player);
  }
}
