// A selected clip's side-car loaded into the models, the settings saved and
// applied back, over side-cars the tests write themselves.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/models/ViewModel.h"
#include "app/shell/tests/SideCarTestSupport.h"
#include "platform/fs/tests/FuseVolume.h"

namespace {

using namespace sidecar_test;

// Checks how side-car text becomes setting values and how those values get back into files. Most
// load tests write a small document with Doc and WriteText, select the clip in the list model,
// load, and inspect the SettingModel. Save and apply tests go the other way: they set model
// fields, and for an apply also UserChangedFlags, then read single elements from the file. That
// mask decides which settings an apply carries to other clips, so loading must leave it at zero.
// The last tests cover stored calibrations and unreadable side-cars on volumes that refuse some
// renames.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Binary mode keeps the bytes as they are, which the before-and-after comparison of an apply
// needs. A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The configuration goes in as markup without escaping, so rows can supply nested, repeated or
// unusual elements.
std::string Doc(const std::string& configuration) {
  return "<?xml version=\"1.0\"?>\n<VideoClip><FileVersion>1.0</FileVersion><Configuration>" + configuration +
         "</Configuration></VideoClip>\n";
}

// The list order matters: the tests address these clips by index, 0 for the MP4, 1 for b.krx and 2
// for c.KRX.
struct LoadFixture : Fixture {
  MediaFileInfo mp4 = Clip(u"a.MP4", kClipKindMP4Movie, 1);
  MediaFileInfo krx = Clip(u"b.krx", kClipKindRawMovie, 1);
  MediaFileInfo other = Clip(u"c.KRX", kClipKindRawMovie, 1);

  LoadFixture() {
    // The stabilisation and aberration flags are set before the clips go into the list, since Load
    // and the tests work with the list's entries by index.
    krx.hasStabData = true;
    mp4.hasStabData = true;
    krx.chromaticAberrationAvailable = 1;
    other.chromaticAberrationAvailable = 1;
    app->categorizeListModel->setMovieList({mp4, krx, other});
    app->categorizeListModel->updateListMP4({});
  }
  SettingModel& model() { return *app->settingModel; }
  // Selects the clip, writes its side-car and loads it.
  void Load(int index, const std::string& configuration) {
    const MediaFileInfo clip = app->categorizeListModel->getMediaFileInfo(kVRMovieList, index);
    // The load call receives a path and no clip, so the selection is made to match that path
    // beforehand.
    app->categorizeListModel->setFileSelectedIndex(index);
    const std::string path = File(Utf16ToUtf8(clip.fileName)) + ".XML";
    WriteText(path, Doc(configuration));
    control->LoadSideCarIntoModels(Utf8ToUtf16(path));
  }
};

// Each row loads one configuration into fresh models. The rows pin down how text is brought onto
// the controls' scales. A shift maps to 100 + 10 × value, cut to a whole index: 3.27 gives 132,
// and -12.5 would give -25 but stops at 0. ISO 850 falls to the step 800, while 99 and 204800 end
// at 100 and 102400.
TEST(SideCarLoad, ValuesIntoTheSettingModel) {
  struct Row {
    const char* name;
    int clip;  // 0 MP4, 1 raw
    std::string configuration;
    std::function<void(const SettingModel&)> check;
  };
  // Only the opening tag; each row that uses it closes the element itself.
  const std::string raw = "<RAWDevParams>";
  const std::vector<Row> rows = {
      {"older horizon key wins", 0,
       "<HorizontalCorrection>ON</HorizontalCorrection><HorizontalCorrection><Tilt>OFF</Tilt><Roll>OFF</Roll>"
       "</HorizontalCorrection>",
       [](const SettingModel& m) {
         // The older form is a plain ON in the first element. It switches both axes on, although
         // the nested values after it say OFF.
         EXPECT_TRUE(m.HorizontalCorrectionTilt);
         EXPECT_TRUE(m.HorizontalCorrectionRoll);
       }},
      {"new horizon keys", 0, "<HorizontalCorrection><Tilt>ON</Tilt><Roll>OFF</Roll></HorizontalCorrection>",
       [](const SettingModel& m) {
         EXPECT_TRUE(m.HorizontalCorrectionTilt);
         EXPECT_FALSE(m.HorizontalCorrectionRoll);
       }},
      {"colour temperature 1500", 1, raw + "<ColorTemperature>1500</ColorTemperature></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.ColorTempValue, 0); }},
      {"colour temperature 5250", 1, raw + "<ColorTemperature>5250</ColorTemperature></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.ColorTempValue, 32); }},
      {"colour temperature 20000", 1, raw + "<ColorTemperature>20000</ColorTemperature></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.ColorTempValue, 130); }},
      {"shift -12.5", 1, raw + "<WBShift>-12.5</WBShift></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.WhiteBalanceShiftValue, 0); }},
      {"shift 3.27", 1, raw + "<WBShift>3.27</WBShift></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.WhiteBalanceShiftValue, 132); }},
      {"ISO 850", 1, raw + "<ISOSpeed>850</ISOSpeed></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.ISOSpeed, 800); }},
      {"ISO 99", 1, raw + "<ISOSpeed>99</ISOSpeed></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.ISOSpeed, 100); }},
      {"ISO 204800", 1, raw + "<ISOSpeed>204800</ISOSpeed></RAWDevParams>",
       [](const SettingModel& m) { EXPECT_EQ(m.ISOSpeed, 102400); }},
      {"threshold 12, noise -1", 1,
       raw + "<Sharpness2><Threshold>12</Threshold></Sharpness2><Noise>-1</Noise></RAWDevParams>",
       [](const SettingModel& m) {
         // Values beyond a control's range are brought to its nearest end and not replaced by the
         // default, which would be 2 for the threshold.
         EXPECT_EQ(m.SharpnessValueThreshold, 10);
         EXPECT_EQ(m.NR, 0);
       }},
      {"raw defaults", 1, "",
       [](const SettingModel& m) {
         // With no elements at all, the defaults apply. They are the ones a new side-car is
         // written with, on the model's scales: 5200 is index 32, a shift of 0.0 is 100 and an
         // exposure of 0.00 is 300.
         EXPECT_EQ(m.WhiteBalanceValue, u"Record");
         EXPECT_EQ(m.ColorTempValue, 32);
         EXPECT_EQ(m.WhiteBalanceShiftValue, 100);
         EXPECT_EQ(m.BrightnessValue, 300);
         EXPECT_EQ(m.ColorSpaceValue, u"KinoraGamut");
         EXPECT_EQ(m.GammaValue, u"TovinLog2");
         EXPECT_EQ(m.ISOSpeed, 800);
         EXPECT_EQ(m.SharpnessValueFineness, 5);
         EXPECT_EQ(m.SharpnessValueThreshold, 2);
       }},
      {"lower-case on", 1, raw + "<ChromaticAberration>on</ChromaticAberration></RAWDevParams><LensMask>on</LensMask>",
       [](const SettingModel& m) {
         // Switches are matched by case: only ON counts as on.
         EXPECT_FALSE(m.ChromaticAberratio);
         EXPECT_FALSE(m.LensMask);
       }},
      {"stabilisation on without parameters", 1, "<ImageStabilization><Status>ON</Status></ImageStabilization>",
       [](const SettingModel& m) { EXPECT_FALSE(m.BlurState); }},
      {"MP4 side-car with raw keys", 0, raw + "<ColorTemperature>9000</ColorTemperature><ISOSpeed>1600</ISOSpeed>"
                                              "</RAWDevParams>",
       [](const SettingModel& m) {
         // The loop sets both fields to -7 before loading. Finding it afterwards shows that a load
         // for an MP4 leaves the raw fields untouched, where a default would have overwritten it.
         EXPECT_EQ(m.ColorTempValue, -7);
         EXPECT_EQ(m.ISOSpeed, -7);
       }},
      {"older export key", 0, "<Export>3DSBS</Export><Crop>8_9</Crop><LensMask3DSBS>OFF</LensMask3DSBS>",
       [](const SettingModel& m) {
         // Export is read when it stands in place of ExportFormat. In this model true means 3DSBS,
         // and crop 8_9 is index 1.
         EXPECT_TRUE(m.FormatOutput);
         EXPECT_EQ(m.Trimming, 1);
         EXPECT_FALSE(m.LensMask3DSBS);
       }},
      {"pan -12.9", 0, "<ManualHorizontalCorrection><Pan>-12.9</Pan><Tilt>x</Tilt></ManualHorizontalCorrection>",
       [](const SettingModel& m) {
         // The fraction is dropped toward zero, so -12.9 becomes -12 and not -13. Text that is no
         // number reads as 0.
         EXPECT_EQ(m.PanValue, -12);
         EXPECT_EQ(m.TitlValue, 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoadFixture f;
    f.model().ColorTempValue = -7;
    f.model().ISOSpeed = -7;
    f.Load(row.clip, row.configuration);
    row.check(f.model());
    // If a load marked its values as changed by the user, the next apply would copy them to other
    // clips.
    EXPECT_EQ(f.model().UserChangedFlags, 0u);
  }
}

TEST(SideCarLoad, StabilisationNeedsParametersAndCalibrationKinds) {
  LoadFixture f;
  // Lets the fixture report stabilisation parameters for the clip. Without them a Status of ON
  // loads as off, as the table test above shows.
  f.stabParams = true;
  f.Load(1, "<ImageStabilization><Status>ON</Status><Mode>1</Mode></ImageStabilization>"
            "<ParallaxCorrection><Result>2</Result><Version>3.9</Version><Param1>0.25</Param1></ParallaxCorrection>");
  EXPECT_TRUE(f.model().BlurState);
  EXPECT_EQ(f.model().BlurMode, 1);
  EXPECT_EQ(f.model().calibrationKind, 2);
  EXPECT_FALSE(f.model().calibrationNone);
  // Only the whole part of 3.9 is kept.
  EXPECT_EQ(f.model().calibrationVersion, 3);
  EXPECT_EQ(f.model().calibrationParameters[0], 0.25);
  // Only Param1 is in the file; the parameters left out load as 0.0.
  EXPECT_EQ(f.model().calibrationParameters[4], 0.0);
  // A result that is there but is not a number loads as kind 3, which still counts as having a
  // calibration. Only the load without any parallax block, further down, sets calibrationNone.
  f.Load(1, "<ParallaxCorrection><Result>x</Result></ParallaxCorrection>");
  EXPECT_EQ(f.model().calibrationKind, 3);
  EXPECT_FALSE(f.model().calibrationNone);
  // The same models are loaded a third time, so this also shows that an earlier clip's calibration
  // does not linger.
  f.Load(1, "");
  EXPECT_TRUE(f.model().calibrationNone);
  EXPECT_EQ(f.model().calibrationKind, 0);
}

TEST(SideCarSave, WhiteBalanceShiftInHalfSteps) {
  // The model counts in tenths around 100 but the file holds half steps, cut toward zero. Index
  // 132 is 3.2 and is saved as 3.0; index 67 is -3.3 and is saved as -3.0, where rounding to the
  // nearest half would give -3.5.
  for (const auto& [index, text] : std::vector<std::pair<int, std::string>>{{132, "3.0"}, {67, "-3.0"}, {100, "0.0"}}) {
    LoadFixture f;
    f.app->categorizeListModel->setFileSelectedIndex(1);
    const std::u16string path = f.SideCar("b.krx");
    ASSERT_FALSE(CUFailed(f.control->CreateDefaultSideCar(path, kVRMovieList, f.krx)));
    f.model().WhiteBalanceShiftValue = index;
    ASSERT_FALSE(CUFailed(f.control->SaveSettingsToSideCar(path)));
    EXPECT_EQ(XmlValue(Utf16ToUtf8(path), u"WBShift"), text) << index;
  }
}

TEST(SideCarSave, NumbersIgnoreTheUserLocale) {
  // Copied into a string because later setlocale calls may overwrite the text this one returns.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "no locale with a decimal comma";
  LoadFixture f;
  f.app->categorizeListModel->setFileSelectedIndex(1);
  const std::u16string path = f.SideCar("b.krx");
  ASSERT_FALSE(CUFailed(f.control->CreateDefaultSideCar(path, kVRMovieList, f.krx)));
  // 115 stands for a shift of 1.5 and 425 for an exposure of 1.25. Both need a decimal separator,
  // which this locale would print as a comma.
  f.model().WhiteBalanceShiftValue = 115;
  f.model().BrightnessValue = 425;
  ASSERT_FALSE(CUFailed(f.control->SaveSettingsToSideCar(path)));
  // Cleared so that the values checked below can only come from the file.
  f.model().WhiteBalanceShiftValue = 0;
  f.model().BrightnessValue = 0;
  f.control->LoadSideCarIntoModels(path);
  // The locale belongs to the whole process, so it is put back before the results are checked.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(XmlValue(Utf16ToUtf8(path), u"WBShift"), "1.5");
  EXPECT_EQ(XmlValue(Utf16ToUtf8(path), u"Exposure"), "1.25");
  EXPECT_EQ(f.model().WhiteBalanceShiftValue, 115);
  EXPECT_EQ(f.model().BrightnessValue, 425);
}

// Sets the fields to values that mostly differ from the defaults, saves them, and loads the file
// into a second fixture. A key that is written but not read, or the reverse, then shows up as a
// default in the second model.
TEST(SideCarSave, EveryValueSurvivesASaveAndALoad) {
  LoadFixture f;
  f.stabParams = true;
  f.app->categorizeListModel->setFileSelectedIndex(1);
  const std::u16string path = f.SideCar("b.krx");
  ASSERT_FALSE(CUFailed(f.control->CreateDefaultSideCar(path, kVRMovieList, f.krx)));
  SettingModel& m = f.model();
  // One axis is switched on and the other left alone, so a load that mixed up tilt and roll would
  // be noticed.
  m.ParallaxCorrection = false;
  m.HorizontalCorrectionTilt = true;
  m.PanValue = -15;
  m.TitlValue = 7;
  m.RollValue = 3;
  m.WhiteBalanceValue = u"Custom";
  m.WBXValue = 120;
  m.WBYValue = 64;
  m.ColorTempValue = 45;
  // The shift index must be a whole half step to survive: 110 is 1.0, whereas 112 would come back
  // as 110.
  m.WhiteBalanceShiftValue = 110;
  m.BrightnessValue = 425;
  m.ColorSpaceValue = u"BT.2020";
  m.GammaValue = u"HLG";
  m.ISOSetting = u"Custom";
  m.ISOSpeed = 1600;
  m.SharpnessState = true;
  m.SharpnessValueStrength = 3;
  m.SharpnessValueFineness = 4;
  m.SharpnessValueThreshold = 6;
  m.NR = 2;
  m.ChromaticAberratio = true;
  // Loads as true only because both fixtures report stabilisation parameters.
  m.BlurState = true;
  m.BlurMode = 1;
  m.LensMask = false;
  m.FormatOutput = true;
  m.Trimming = 2;
  m.LensMask3DSBS = false;
  f.app->viewModel->inFrame = 10;
  f.app->viewModel->outFrame = 200;
  ASSERT_FALSE(CUFailed(f.control->SaveSettingsToSideCar(path)));
  // Taken from the model after the save instead of assumed to be false, so the comparison also
  // holds if the save changes the field.
  const bool savedParallax = m.ParallaxCorrection;

  LoadFixture g;  // fresh models, the same folder contents
  g.stabParams = true;
  // Copied under the same name, as the second fixture has its own folder and finds the clip by
  // index in its own list. Without options copy_file refuses an existing target, and this folder
  // has none yet.
  std::filesystem::copy_file(Utf16ToUtf8(path), g.File("b.krx.XML"));
  g.app->categorizeListModel->setFileSelectedIndex(1);
  g.control->LoadSideCarIntoModels(g.SideCar("b.krx"));
  const SettingModel& l = g.model();
  EXPECT_EQ(l.ParallaxCorrection, savedParallax);
  EXPECT_EQ(l.HorizontalCorrectionTilt, true);
  EXPECT_EQ(l.HorizontalCorrectionRoll, false);
  EXPECT_EQ(l.PanValue, -15);
  EXPECT_EQ(l.TitlValue, 7);
  EXPECT_EQ(l.RollValue, 3);
  EXPECT_EQ(l.WhiteBalanceValue, u"Custom");
  EXPECT_EQ(l.WBXValue, 120);
  EXPECT_EQ(l.WBYValue, 64);
  EXPECT_EQ(l.ColorTempValue, 45);
  EXPECT_EQ(l.WhiteBalanceShiftValue, 110);
  EXPECT_EQ(l.BrightnessValue, 425);
  EXPECT_EQ(l.ColorSpaceValue, u"BT.2020");
  EXPECT_EQ(l.GammaValue, u"HLG");
  EXPECT_EQ(l.ISOSetting, u"Custom");
  EXPECT_EQ(l.ISOSpeed, 1600);
  EXPECT_TRUE(l.SharpnessState);
  EXPECT_EQ(l.SharpnessValueStrength, 3);
  EXPECT_EQ(l.SharpnessValueFineness, 4);
  EXPECT_EQ(l.SharpnessValueThreshold, 6);
  EXPECT_EQ(l.NR, 2);
  EXPECT_TRUE(l.ChromaticAberratio);
  EXPECT_FALSE(l.AmbientLight);
  EXPECT_TRUE(l.BlurState);
  EXPECT_EQ(l.BlurMode, 1);
  EXPECT_FALSE(l.LensMask);
  EXPECT_TRUE(l.FormatOutput);
  EXPECT_EQ(l.Trimming, 2);
  EXPECT_FALSE(l.LensMask3DSBS);
  EXPECT_EQ(g.app->viewModel->inFrame, 10);
  EXPECT_EQ(g.app->viewModel->outFrame, 200);
  // Filling this many fields from a file must not look like edits by the user.
  EXPECT_EQ(l.UserChangedFlags, 0u);
}

// Follows one set of files through several applies, so each block relies on the side-cars and
// model values left by the one before.
TEST(SideCarApply, ChangesReachOnlyTheirKeys) {
  LoadFixture f;
  const std::string a = f.File("a.MP4.XML"), b = f.File("b.krx.XML"), c = f.File("c.KRX.XML");
  ASSERT_FALSE(CUFailed(f.control->CreateDefaultSideCar(Utf8ToUtf16(b), kVRMovieList, f.krx)));
  // An empty mask rewrites existing side-cars unchanged and creates missing ones.
  const std::string before = ReadText(b);
  f.model().UserChangedFlags = 0;
  f.control->ApplySettingChangesToClips({0, 1});
  EXPECT_EQ(ReadText(b), before);
  EXPECT_TRUE(std::filesystem::exists(a));

  // A lens-mask change leaves a side-car with stabilisation on alone.
  auto sideCar = VRAnalyzeClipMetaData::Create();
  ASSERT_FALSE(CUFailed(sideCar->ReadFile(CUStringWin::CreateWithText(Utf8ToUtf16(b)))));
  // Changed in the file alone. The apply must judge each side-car by its own stabilisation status,
  // not by what the model holds.
  sideCar->SetValue(u"ON", CUStringWin::CreateWithText(u"STAB_Status"));
  ASSERT_FALSE(CUFailed(sideCar->WriteFile(Utf8ToUtf16(b), kSideCarVideoMode)));
  f.model().LensMask = false;
  f.model().UserChangedFlags = kVRChangedLensMask;
  f.control->ApplySettingChangesToClips({0, 1});
  EXPECT_EQ(XmlValue(a, u"LensMask"), "OFF");
  EXPECT_EQ(XmlValue(b, u"LensMask"), "ON");
  // An apply clears the mask, so the same change is not sent out again by the next one.
  EXPECT_EQ(f.model().UserChangedFlags, 0u);

  // After loading a clip with its raw switches on, a selection change
  // applies nothing to the others' switches.
  f.Load(1, "<RAWDevParams><ChromaticAberration>ON</ChromaticAberration>"
            "<PeripheralIllumination>ON</PeripheralIllumination></RAWDevParams>");
  EXPECT_EQ(f.model().UserChangedFlags, 0u);
  // The first apply that includes c.KRX, which creates its side-car with both switches off. The
  // loaded clip's ON values are still in the model but, with an empty mask, are not carried over.
  f.control->ApplySettingChangesToClips({1, 2});
  EXPECT_EQ(XmlValue(c, u"ChromaticAberration"), "OFF");
  EXPECT_EQ(XmlValue(c, u"PeripheralIllumination"), "OFF");
  // The user's own switch still reaches them.
  f.model().UserChangedFlags = kVRChangedChromaticAberration;
  f.control->ApplySettingChangesToClips({2});
  EXPECT_EQ(XmlValue(c, u"ChromaticAberration"), "ON");
  EXPECT_EQ(XmlValue(c, u"PeripheralIllumination"), "OFF");
}

// Some settings are written only if they suit the side-car they go to. A gamma must be one offered
// for the file's colour space: HLG is taken with BT.2020 and ignored with DCI-P3. A crop needs the
// 3DSBS format, so a VR side-car keeps its 16_9. A rejected value leaves the old one and is not an
// error, as the apply must still succeed.
TEST(SideCarApply, FormatGammaAndCropRules) {
  struct Row {
    const char* name;
    std::string configuration;  // of the raw clip b.krx
    // Zero in the first row: the value of the older Export key is moved to ExportFormat even when
    // nothing was changed.
    std::uint32_t mask;
    std::function<void(SettingModel&)> set;
    std::map<std::u16string, std::string> expect;
  };
  const std::vector<Row> rows = {
      {"the older export key moves over", "<Export>3DSBS</Export>", 0, [](SettingModel&) {},
       {{u"ExportFormat", "3DSBS"}}},
      {"a gamma of the side-car's gamut", "<RAWDevParams><ColorSpace>BT.2020</ColorSpace><Gamma>TovinLog2</Gamma>"
                                           "</RAWDevParams>",
       kVRChangedGamma, [](SettingModel& m) { m.GammaValue = u"HLG"; }, {{u"Gamma", "HLG"}}},
      {"a gamma the gamut does not offer", "<RAWDevParams><ColorSpace>DCI-P3</ColorSpace><Gamma>DCI</Gamma>"
                                            "</RAWDevParams>",
       kVRChangedGamma, [](SettingModel& m) { m.GammaValue = u"HLG"; }, {{u"Gamma", "DCI"}}},
      {"crop of a side-by-side side-car", "<ExportFormat>3DSBS</ExportFormat><Crop>16_9</Crop>", kVRChangedTrimming,
       [](SettingModel& m) { m.Trimming = 2; }, {{u"Crop", "None"}}},
      {"no crop for a VR side-car", "<ExportFormat>VR</ExportFormat><Crop>16_9</Crop>", kVRChangedTrimming,
       [](SettingModel& m) { m.Trimming = 2; }, {{u"Crop", "16_9"}, {u"ExportFormat", "VR"}}},
      {"crop with the format this apply sets", "<ExportFormat>VR</ExportFormat><Crop>16_9</Crop>",
       kVRChangedTrimming | kVRChangedFormatOutput,
       [](SettingModel& m) {
         // The file still says VR, but the same apply sets 3DSBS. The crop is judged against the
         // new format, so index 1 is written as 8_9.
         m.Trimming = 1;
         m.FormatOutput = true;
       },
       {{u"Crop", "8_9"}, {u"ExportFormat", "3DSBS"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoadFixture f;
    const std::string file = f.File("b.krx.XML");
    WriteText(file, Doc(row.configuration));
    row.set(f.model());
    // Set last, so the mask is exactly the row's when the apply starts, whatever the row's setter
    // did to the model.
    f.model().UserChangedFlags = row.mask;
    ASSERT_FALSE(CUFailed(f.control->ApplySettingChangesToClips({1})));
    for (const auto& [key, value] : row.expect) EXPECT_EQ(XmlValue(file, key), value) << Utf16ToUtf8(key);
    EXPECT_EQ(f.model().UserChangedFlags, 0u);
  }
}

TEST(SideCarCalibration, ResultAndAllEightParameters) {
  LoadFixture f;
  f.calibrationVersion = 3;
  const std::u16string path = f.SideCar("a.MP4");
  ASSERT_FALSE(CUFailed(f.control->CreateDefaultSideCar(path, kVRMovieList, f.mp4)));
  const std::string file = Utf16ToUtf8(path);
  // Small enough that a format with three decimals would lose it; the file must hold 0.0005 in
  // full.
  double small[8] = {0.0005, 0.0005, 0.0005, 0.0005, 0.0005, 0.0005, 0.0005, 0.0005};
  ASSERT_FALSE(CUFailed(f.control->StoreCalibrationResult(path, small, 1)));
  EXPECT_EQ(XmlValue(file, u"Result"), "1");
  // A result of kind 1 is stored with the current calibration version. Kind 3, stored further
  // down, gets version 0.
  EXPECT_EQ(XmlValue(file, u"Version"), "3");
  for (const char16_t* key : {u"Param1", u"Param8"}) EXPECT_EQ(XmlValue(file, key), "0.0005");
  // Includes a value with no finite binary or decimal form, a very small one, zero and negatives.
  // They are compared for equality after the round trip, so the text must carry enough digits to
  // give back the same double.
  double exact[8] = {0.1, -1.0 / 3.0, 2, 0, 1e-7, 12.5, -0.002, 0.3};
  ASSERT_FALSE(CUFailed(f.control->StoreCalibrationResult(path, exact, 3)));
  EXPECT_EQ(XmlValue(file, u"Result"), "3");
  EXPECT_EQ(XmlValue(file, u"Version"), "0");
  auto sideCar = VRAnalyzeClipMetaData::Create();
  ASSERT_FALSE(CUFailed(sideCar->ReadFile(CUStringWin::CreateWithText(path))));
  double back[8] = {};
  ASSERT_TRUE(HalvistaCommon::GetSideCarParams(sideCar, back));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i], exact[i]) << i;
  // Takes clip paths, while the calls above take the path of the side-car.
  ASSERT_FALSE(CUFailed(f.control->SwitchOffStabilisation({Utf8ToUtf16(f.File("a.MP4"))})));
  EXPECT_EQ(XmlValue(file, u"STAB_Status"), "OFF");
}

// A side-car that does not read is renamed aside without replacing one kept
// earlier, also where the kernel's no-replace rename is refused (USB drives).
class SideCarSetAside : public ::testing::TestWithParam<hlx::fs::test_support::RefusingPlace> {};

// Puts an unreadable side-car next to an earlier .broken file. The earlier one must keep its
// content, the new one gets the name with -2, and the defaults take the free place.
TEST_P(SideCarSetAside, KeepsAnEarlierBrokenSideCar) {
  hlx::fs::test_support::RefusingFolder folder(GetParam());
  // A place that cannot be set up on this machine gives its reason here, and the test is skipped,
  // not failed.
  if (!folder.why().empty()) GTEST_SKIP() << folder.why();
  Fixture f;
  // Points the app at the special folder in place of the fixture's temporary one, so the pass does
  // its renames there.
  f.app->FolderSelectPath = Utf8ToUtf16(folder.path());
  f.app->categorizeListModel->setMovieList({Clip(u"m.MP4", kClipKindMP4Movie, 1, 1001)});
  WriteText(folder / "m.MP4.XML", "<VideoClip><Pan>1</Pa");
  WriteText(folder / "m.MP4.XML.broken", "kept");
  f.control->CheckSideCarsOfFolder();
  EXPECT_EQ(f.messages, std::vector<int>{2});
  EXPECT_EQ(ReadText(folder / "m.MP4.XML.broken"), "kept");
  EXPECT_EQ(ReadText(folder / "m.MP4.XML.broken-2"), "<VideoClip><Pan>1</Pa");
  EXPECT_EQ(XmlValue(folder / "m.MP4.XML", u"TotalFrames"), "1001");
}

// Runs the same test once for each place, named after it in the results. Setting aside must work
// both when only the rename flag is refused and when links are refused too.
INSTANTIATE_TEST_SUITE_P(Places, SideCarSetAside,
                         ::testing::Values(hlx::fs::test_support::RefusingPlace::FlagRefused,
                                           hlx::fs::test_support::RefusingPlace::FlagAndLinksRefused,
                                           hlx::fs::test_support::RefusingPlace::NtfsVolume,
                                           hlx::fs::test_support::RefusingPlace::ExfatVolume),
                         [](const auto& info) { return std::string(RefusingPlaceName(info.param)); });

}  // namespace
