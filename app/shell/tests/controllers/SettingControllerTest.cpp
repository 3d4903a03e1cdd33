// The settings controller over a recording player and still service: the
// value rules of the typed texts and the sliders, white balance, gamut and
// gamma, the equirectangular switch by lens kind, output format and
// trimming, the working mode's renderer, and the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/tests/controllers/ControllerFakes.h"

namespace {

using Calls = std::vector<std::string>;

// Ids the model notifies with, compared against what Notified() collected since it was last read.
constexpr std::uint32_t kMsgWBState = 39778, kMsgWhiteBalance = 39779, kMsgColorTemp = 39782, kMsgShift = 39783,
                        kMsgGamma = 39786;

// Both renderers write into one log, so a call that goes to the wrong one shows up. c and m point
// into the fixture, which owns the controller and the model.
class SettingControllerTest : public ::testing::Test {
 protected:
  SettingControllerTest() : player(f.log), image(f.log) {
    c = f.control->settingController.get();
    c->player = &player;
    c->imageService = &image;
    m = f.app->settingModel.get();
  }
  // The current clip of the working mode, of the lens kind.
  void CurrentClip(std::int32_t lensKind) {
    // The working mode has to be set before this is called, since it picks both the file name and
    // the list that is filled.
    MediaFileInfo clip;
    clip.fileName = f.app->CurrentMode == kVRImageMode ? u"A.JPG" : u"A.MP4";
    clip.clipCategory = lensKind;
    // Clips of the 2D lens are shown in the 2D lists.
    f.app->categorizeListModel->Is2DFormat = lensKind == kVRClipCategory2D;
    if (f.app->CurrentMode == kVRImageMode)
      f.SetStills({clip});
    else
      f.SetMovies({clip});
    f.Select({0}, 0);
  }
  // Hands out the calls since the last time and empties the log. Calls nobody took would turn up
  // in the next comparison.
  Calls TakeCalls() {
    Calls calls = f.log.calls;
    f.log.calls.clear();
    return calls;
  }

  ControllerFixture f;
  RecordingPlayer player;
  RecordingImageService image;
  VRSettingController* c = nullptr;
  SettingModel* m = nullptr;
};

// The index counts steps of 100 K from 2000: 5250 is cut down to index 32, which is sent as 2000 +
// 32 * 100 = 5200. Values outside 2000 to 15000 are held at the ends. Leading blanks and text
// after the digits are passed over, and text without a number counts as the lowest value.
TEST_F(SettingControllerTest, ColourTemperatureText) {
  struct Case {
    const char16_t* text;
    std::int32_t index;
    const char* sent;
  };
  for (const Case& k : {Case{u"1500", 0, "player.kelvin(2000)"}, Case{u"15999", 130, "player.kelvin(15000)"},
                        Case{u"5250", 32, "player.kelvin(5200)"}, Case{u" 6099 K", 40, "player.kelvin(6000)"},
                        Case{u"warm", 0, "player.kelvin(2000)"}}) {
    SCOPED_TRACE(U(k.text));
    // No index has this value, so even a result of 0 counts as a change and reaches the player.
    m->ColorTempValue = -1;
    f.Notified();
    c->SetColorTempValue(k.text);
    EXPECT_EQ(m->ColorTempValue, k.index);
    EXPECT_EQ(TakeCalls(), Calls{k.sent});
    EXPECT_EQ(f.Notified(), std::vector<std::uint32_t>{kMsgColorTemp});
    // The same value again notifies and leaves the player alone.
    c->SetColorTempValue(k.text);
    EXPECT_EQ(f.Notified(), std::vector<std::uint32_t>{kMsgColorTemp});
    EXPECT_TRUE(TakeCalls().empty());
  }
}

TEST_F(SettingControllerTest, ShiftTextAndTheSliderItMoves) {
  struct Case {
    const char16_t* text;
    std::int32_t stored;
    const char* sent;
  };
  // The cases build on each other. "-0,5" still sends a call because it moves the stored 104 back
  // to 100; "nan" and "-inf" then leave that 100 in place and send nothing.
  for (const Case& k : {Case{u"-3.7", 63, "player.shift(-3.5)"}, Case{u"12", 200, "player.shift(10.0)"},
                        Case{u"0.45", 104, "player.shift(0.0)"}, Case{u"-0,5", 100, "player.shift(0.0)"},
                        Case{u"nan", 100, nullptr}, Case{u"-inf", 100, nullptr}}) {
    SCOPED_TRACE(U(k.text));
    c->SetWhiteBalanceShiftValue(k.text);
    EXPECT_EQ(m->WhiteBalanceShiftValue, k.stored);
    EXPECT_EQ(TakeCalls(), k.sent ? Calls{k.sent} : Calls{});
  }

  // Typing moves the slider, and the slider reports back as if it had been dragged. The typed
  // value has to be in the model first for the checks below to mean anything.
  c->SetWhiteBalanceShiftValue(u"12");
  ASSERT_EQ(m->WhiteBalanceShiftValue, 200);
  TakeCalls();
  // The slider's echo of the typed value is swallowed, the next drag is not.
  c->HandleSliderEndDrag(9500, 150);
  EXPECT_EQ(m->WhiteBalanceShiftValue, 200);
  EXPECT_TRUE(TakeCalls().empty());
  // The same call as before now takes effect, so only one report is swallowed for each typed
  // value.
  c->HandleSliderEndDrag(9500, 150);
  EXPECT_EQ(m->WhiteBalanceShiftValue, 150);
  EXPECT_EQ(TakeCalls(), Calls{"player.shift(5.0)"});
  // Position 42 stands for -5.8, which the half steps turn into -5.5.
  c->HandleSliderEndDrag(9500, 42);
  EXPECT_EQ(TakeCalls(), Calls{"player.shift(-5.5)"});
}

// Brightness is stored as 300 plus a hundred times the value, so -1.5 becomes 150, and 9 is held
// at 3.0 and stored as 600. Sharpness values are held between 0 and 10, noise reduction between 0
// and 3, with fractions cut off.
TEST_F(SettingControllerTest, BrightnessSharpnessAndNoiseTexts) {
  struct Case {
    const char* name;
    std::int32_t control;  // 0 brightness, -1 noise reduction, else the sharpness box
    const char16_t* text;
    // Pointer to the field under test, so that one loop can preset and read different fields.
    std::int32_t SettingModel::*member;
    std::int32_t stored;
    const char* sent;
  };
  // A sharpness call carries all three values, not just the changed one. The 4 set by the fineness
  // case therefore shows up again in the threshold case, and the order of the cases matters.
  const Case cases[] = {
      {"brightness", 0, u"-1.5", &SettingModel::BrightnessValue, 150, "player.brightness(-1.5)"},
      {"brightness beyond the range", 0, u"9", &SettingModel::BrightnessValue, 600, "player.brightness(3.0)"},
      {"strength 15", 9608, u"15", &SettingModel::SharpnessValueStrength, 10, "player.sharpness(0,10,0,0)"},
      {"strength 0", 9608, u"0", &SettingModel::SharpnessValueStrength, 0, "player.sharpness(0,0,0,0)"},
      {"fineness", 9704, u"4", &SettingModel::SharpnessValueFineness, 4, "player.sharpness(0,0,4,0)"},
      {"threshold of its slider id", 9707, u"-3", &SettingModel::SharpnessValueThreshold, 0,
       "player.sharpness(0,0,4,0)"},
      {"noise -1", -1, u"-1", &SettingModel::NR, 0, "player.nr(0)"},
      {"noise 7", -1, u"7", &SettingModel::NR, 3, "player.nr(3)"},
      {"noise 2.9", -1, u"2.9", &SettingModel::NR, 2, "player.nr(2)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Lies outside all the ranges, so the stored value can only have come from the call.
    m->*k.member = -99;
    if (k.control == 0) c->SetBrightnessValue(k.text);
    if (k.control == -1) c->SetNR(k.text);
    if (k.control > 0) c->SetSharpnessValue(k.control, k.text);
    EXPECT_EQ(m->*k.member, k.stored);
    EXPECT_EQ(TakeCalls(), Calls{k.sent});
  }
  // An id that is no sharpness box changes nothing.
  m->SharpnessValueStrength = 3;
  // Strength was set to 3 just before, so an 8 that landed there by mistake would be seen.
  c->SetSharpnessValue(9609, u"8");
  EXPECT_EQ(m->SharpnessValueStrength, 3);
  EXPECT_TRUE(TakeCalls().empty());
}

// For most sliders the position itself is stored, but the ISO slider stores the speed it stands
// for: position 12 gives 1600. Positions off the scale still give a speed, -4 the 100 and 35 the
// 102400.
TEST_F(SettingControllerTest, SliderEndsOfDrag) {
  struct Case {
    std::int32_t id;
    std::int32_t position;
    std::int32_t SettingModel::*member;
    std::int32_t stored;
    const char* sent;
  };
  // The fineness case expects strength 6 from the case before it, as a sharpness call sends the
  // values together.
  const Case cases[] = {
      {9602, 35, &SettingModel::ISOSpeed, 102400, "player.iso(102400)"},
      {9602, 12, &SettingModel::ISOSpeed, 1600, "player.iso(1600)"},
      {9602, -4, &SettingModel::ISOSpeed, 100, "player.iso(100)"},
      {9501, 32, &SettingModel::ColorTempValue, 32, "player.kelvin(5200)"},
      {9505, 250, &SettingModel::BrightnessValue, 250, "player.brightness(-0.5)"},
      {9611, 2, &SettingModel::NR, 2, "player.nr(2)"},
      {9607, 6, &SettingModel::SharpnessValueStrength, 6, "player.sharpness(0,6,0,0)"},
      {9706, 9, &SettingModel::SharpnessValueFineness, 9, "player.sharpness(0,6,9,0)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    // Differs from all the expected values, so the first call is a change and the second, with the
    // same position, is not.
    m->*k.member = -1;
    c->HandleSliderEndDrag(k.id, k.position);
    EXPECT_EQ(m->*k.member, k.stored);
    EXPECT_EQ(TakeCalls(), Calls{k.sent});
    // The value the model holds already changes nothing.
    f.Notified();
    c->HandleSliderEndDrag(k.id, k.position);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(f.Notified().empty());
  }
  // Ids close to the real sliders: 9499 lies just below the shift slider 9500, 9708 just above the
  // threshold slider 9707.
  for (std::int32_t other : {9499, 9502, 9600, 9708}) {
    c->HandleSliderEndDrag(other, 5);
    EXPECT_TRUE(TakeCalls().empty()) << other;
    EXPECT_TRUE(f.Notified().empty()) << other;
  }
}

// Index 1 is the click mode and 2 the custom one, and the unknown 9 falls back to "Record".
// Changing to any mode but the click mode drops the pick. Choosing the mode already set returns
// before that, so there the pick stays.
TEST_F(SettingControllerTest, WhiteBalanceModes) {
  struct Case {
    const char* name;
    std::int32_t index;
    const char16_t* before;
    bool wbState;
    const char16_t* after;
    bool wbStateAfter;
    Calls sent;
  };
  const Case cases[] = {
      {"custom clears the pick", 2, u"Record", true, u"Custom", false, {"player.wb(Custom)"}},
      {"click keeps the pick", 1, u"Record", true, u"ClickWB", true, {"player.wb(ClickWB)"}},
      {"unknown index is record", 9, u"Custom", false, u"Record", false, {"player.wb(Record)"}},
      {"the same mode does nothing", 2, u"Custom", true, u"Custom", true, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    m->WhiteBalanceValue = k.before;
    m->WBState = k.wbState;
    f.Notified();
    c->SetWhiteBalanceMode(k.index);
    EXPECT_EQ(m->WhiteBalanceValue, k.after);
    EXPECT_EQ(m->WBState, k.wbStateAfter);
    EXPECT_EQ(TakeCalls(), k.sent);
    if (k.sent.empty()) {
      EXPECT_TRUE(f.Notified().empty());
    }
  }
  // The reset clears the pick even when the mode stays.
  m->WhiteBalanceValue = u"Record";
  // With the mode at "Record" already, the reset has only the pick to clear, so the pick's message
  // comes alone and the player is not called.
  m->WBState = true;
  f.Notified();
  c->ResetWhiteBalance();
  EXPECT_FALSE(m->WBState);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(f.Notified(), std::vector<std::uint32_t>{kMsgWBState});
  // Written straight into the field, which notifies nothing. Both messages that follow come from
  // the reset, the mode's before the pick's, and the pick's comes although it was false already.
  m->WhiteBalanceValue = u"Custom";
  c->ResetWhiteBalance();
  EXPECT_EQ(m->WhiteBalanceValue, u"Record");
  EXPECT_EQ(TakeCalls(), Calls{"player.wb(Record)"});
  EXPECT_EQ(f.Notified(), (std::vector<std::uint32_t>{kMsgWhiteBalance, kMsgWBState}));
}

TEST_F(SettingControllerTest, GamutThenGammaOfIt) {
  m->ColorSpaceValue = u"KinoraGamut";
  // Starts from no flags, so the comparison below shows that the gamut sets its own flag and no
  // other.
  m->UserChangedFlags = 0;
  c->SetColorSpace(1);
  EXPECT_EQ(m->ColorSpaceValue, u"BT.2020");
  EXPECT_EQ(m->UserChangedFlags, kVRChangedColorSpace);
  EXPECT_EQ(TakeCalls(), Calls{"player.colorSpace(3)"});
  c->SetColorSpace(1);
  EXPECT_TRUE(TakeCalls().empty());

  // What an index means for the gamma depends on the gamut, so the expected texts are taken from
  // the list for BT.2020. At least two entries are needed for index 1.
  const std::vector<std::u16string> gammas = HalvistaCommon::GetGammaListForGamut(u"BT.2020");
  ASSERT_GE(gammas.size(), 2u);
  m->GammaValue = gammas[0];
  c->SetGamma(1);
  EXPECT_EQ(m->GammaValue, gammas[1]);
  EXPECT_EQ(TakeCalls(), Calls{"player.gamma(" + N(HalvistaCommon::ConvertGammaTextToGammaCode(gammas[1])) + ")"});
  f.Notified();
  // The gamma already set is notified again but not sent, whereas the repeated gamut above was
  // checked only for sending nothing.
  c->SetGamma(1);
  EXPECT_EQ(f.Notified(), std::vector<std::uint32_t>{kMsgGamma});
  EXPECT_TRUE(TakeCalls().empty());
  // An index the gamut does not offer keeps the gamma.
  c->SetGamma(static_cast<std::int32_t>(gammas.size()));
  c->SetGamma(-1);
  EXPECT_EQ(m->GammaValue, gammas[1]);
  EXPECT_TRUE(TakeCalls().empty());

  // Two equal choices, one call: the second finds "Custom" in the model already.
  c->SetISOSetting(1);
  c->SetISOSetting(1);
  EXPECT_EQ(m->ISOSetting, u"Custom");
  EXPECT_EQ(TakeCalls(), Calls{"player.isoSetting(Custom)"});
}

// In video mode lens kind 1 takes the normal switch and kind 3 the 2D one, while kinds 2 and 0
// send nothing. In image mode kind 2 does reach the still service, so the lens kind alone does not
// decide.
TEST_F(SettingControllerTest, EquirectangularSwitchByLensKind) {
  struct Case {
    std::int32_t mode;
    std::int32_t lensKind;
    Calls sent;
  };
  const Case cases[] = {
      {kVRVideoMode, 1, {"player.equirect(0)"}},
      {kVRVideoMode, 2, {}},
      {kVRVideoMode, 3, {"player.equirect2D(0)"}},
      {kVRVideoMode, 0, {}},
      {kVRImageMode, 2, {"image.equirect(0)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.lensKind);
    // Has to come before CurrentClip, which fills the list of the mode it finds here.
    f.app->CurrentMode = k.mode;
    CurrentClip(k.lensKind);
    m->Equirectangle = false;
    c->SetEquirectangularConvert();
    EXPECT_EQ(TakeCalls(), k.sent);
  }
}

// The mask and the adjustment travel as arguments; the other setters read their values from the
// model. The roll correction is left untouched, hence the 0 in the last call.
TEST_F(SettingControllerTest, GeometryGoesToTheRendererOfTheMode) {
  m->ParallaxCorrection = true;
  m->PanValue = -20;
  m->TitlValue = 5;
  m->RollValue = 7;
  m->HorizontalCorrectionTilt = true;
  auto apply = [this] {
    c->SetCalibrationCorrection();
    c->SetManualHorizontalCorrection();
    c->SetLensMaskState(false);
    c->SetLensImageAdjust(true);
    c->SetAutoHorizontalCorrectionTilt();
    c->SetAutoHorizontalCorrectionRoll();
  };
  // The same six calls run in both modes, so the two expected lists differ only in the renderer's
  // name.
  f.app->CurrentMode = kVRVideoMode;
  apply();
  EXPECT_EQ(TakeCalls(), (Calls{"player.parallax(1)", "player.horizon(-20,5,7)", "player.lensMask(0)",
                                "player.lensAdjust(1)", "player.tilt(1)", "player.roll(0)"}));
  f.app->CurrentMode = kVRImageMode;
  apply();
  EXPECT_EQ(TakeCalls(), (Calls{"image.parallax(1)", "image.horizon(-20,5,7)", "image.lensMask(0)",
                                "image.lensAdjust(1)", "image.tilt(1)", "image.roll(0)"}));
  // None of them writes the model.
  EXPECT_TRUE(f.Notified().empty());
}

// The third argument follows the lens kind. The last one is 1 only in the first case, where lens
// kind 1, trimming 2 and the switched-on format come together; changing the kind or the trimming
// makes it 0.
TEST_F(SettingControllerTest, FormatOutputLensAdjust) {
  struct Case {
    const char* name;
    std::int32_t lensKind;
    std::int32_t trimming;
    bool format;
    const char* sent;
  };
  const Case cases[] = {
      {"stereo, trimming 2", 1, 2, true, "player.format(1,1,1,1)"},
      {"2D lens, trimming 2", 3, 2, true, "player.format(1,1,3,0)"},
      {"stereo, trimming 1", 1, 1, true, "player.format(1,1,1,0)"},
      {"VR format", 2, 2, false, "player.format(0,1,2,0)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CurrentClip(k.lensKind);
    m->Trimming = k.trimming;
    m->LensMask3DSBS = true;
    m->Equirectangle = true;
    // Starts from the opposite value, as setting the format that is already there would not reach
    // the player.
    m->FormatOutput = !k.format;
    m->UserChangedFlags = 0;
    // Cleared each time, so that each change has to raise it anew.
    f.app->outputLayoutChanged = false;
    c->SetFormatOutput(k.format);
    EXPECT_EQ(m->FormatOutput, k.format);
    EXPECT_EQ(TakeCalls(), Calls{k.sent});
    EXPECT_TRUE(f.app->outputLayoutChanged);
    EXPECT_EQ(m->UserChangedFlags, kVRChangedFormatOutput);
  }
  // The format that is set already only marks the choice.
  m->UserChangedFlags = 0;
  c->SetFormatOutput(m->FormatOutput);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(m->UserChangedFlags, kVRChangedFormatOutput);
  f.app->CurrentMode = kVRImageMode;
  // The expected text is built after the call and so holds the new, flipped value.
  c->SetFormatOutput2D(!m->FormatOutput2D);
  EXPECT_EQ(TakeCalls(), Calls{"image.format(" + B(m->FormatOutput2D) + ")"});
}

// The type is translated to the number the player takes, by a separate set for the 2D lens: type 2
// becomes 4 on lens kind 2 and 103 on kind 3. The types -1 and 0 both become 102 there. The second
// argument is 1 only for type 2 on lens kind 2.
TEST_F(SettingControllerTest, TrimmingImageTypes) {
  struct Case {
    std::int32_t type;
    std::int32_t lensKind;
    const char* sent;
  };
  const Case cases[] = {
      {3, 3, "player.trimming(105,0)"}, {7, 1, "player.trimming(5,0)"}, {0, 1, "player.trimming(6,0)"},
      {2, 2, "player.trimming(4,1)"},   {1, 3, "player.trimming(104,0)"}, {2, 3, "player.trimming(103,0)"},
      {-1, 3, "player.trimming(102,0)"}, {0, 3, "player.trimming(102,0)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " on lens kind " + std::to_string(k.lensKind));
    CurrentClip(k.lensKind);
    m->LensMask3DSBS = true;
    // Not a type that occurs here, so each case is a change.
    m->Trimming = 99;
    m->UserChangedFlags = 0;
    c->SetTrimming(k.type);
    // The model keeps the type as given, even -1 or 7; only the number sent is translated.
    EXPECT_EQ(m->Trimming, k.type);
    EXPECT_EQ(m->UserChangedFlags, kVRChangedTrimming);
    EXPECT_EQ(TakeCalls(), Calls{k.sent});
  }
  // The same type again is stored and notified, not applied.
  f.Notified();
  // The last case left the trimming at 0, which makes this a repetition.
  c->SetTrimming(0);
  EXPECT_EQ(f.Notified().size(), 1u);
  EXPECT_TRUE(TakeCalls().empty());
  f.app->CurrentMode = kVRImageMode;
  CurrentClip(3);
  // Differs from the 3 that follows. The still service gets the same 105 that type 3 gives on the
  // 2D lens in video mode.
  m->Trimming2D = 0;
  c->SetTrimming2D(3);
  EXPECT_EQ(TakeCalls(), Calls{"image.trimming(105)"});
}

// The values are first moved away from their defaults, then reset. No renderer is called, so
// bringing the picture up to date is left to the caller.
TEST_F(SettingControllerTest, ResetWritesTheModelOnly) {
  m->PanValue = 30;
  m->ParallaxCorrection = false;
  m->HorizontalCorrectionRoll = true;
  m->LensMask = true;
  m->ChromaticAberratio = false;
  m->AmbientLight = false;
  m->FormatOutput = true;
  m->LensMask3DSBS = false;
  m->BlurState = true;
  m->UserChangedFlags = 0;
  c->ResetDevelopSettings();
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(m->UserChangedFlags, 0u);  // nothing to copy into the other selected clips
  EXPECT_EQ(m->PanValue, 0);
  EXPECT_TRUE(m->ParallaxCorrection);
  EXPECT_FALSE(m->HorizontalCorrectionRoll);
  EXPECT_EQ(m->WhiteBalanceValue, u"Record");
  // Defaults in stored form: 32 is 5200 K, and the 100 and 300 that follow are the middle of their
  // scales, a shift and a brightness of zero.
  EXPECT_EQ(m->ColorTempValue, 32);
  EXPECT_EQ(m->WhiteBalanceShiftValue, 100);
  EXPECT_EQ(m->BrightnessValue, 300);
  EXPECT_EQ(m->ColorSpaceValue, u"KinoraGamut");
  EXPECT_EQ(m->GammaValue, u"TovinLog2");
  EXPECT_EQ(m->SharpnessValueFineness, 5);
  EXPECT_EQ(m->SharpnessValueThreshold, 2);
  EXPECT_FALSE(m->BlurState);
  EXPECT_EQ(m->BlurMode, 2);
  EXPECT_FALSE(m->LensMask);
  EXPECT_TRUE(m->ChromaticAberratio);
  EXPECT_TRUE(m->AmbientLight);
  EXPECT_TRUE(m->LensMask3DSBS);
  EXPECT_FALSE(m->FormatOutput);
  // Unchanged geometry is not notified; the development values always are.
  const std::vector<std::uint32_t> notified = f.Notified();
  // The messages were read once into a local list, because reading empties them. The pan went from
  // 30 back to 0 and is therefore notified once.
  EXPECT_EQ(std::count(notified.begin(), notified.end(), 39774u), 1);  // PanValue
  EXPECT_EQ(std::count(notified.begin(), notified.end(), 39775u), 0);  // TitlValue stayed 0
  EXPECT_EQ(std::count(notified.begin(), notified.end(), kMsgShift), 1);
}

}  // namespace
