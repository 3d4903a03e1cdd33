/*
 * Pins how the HalvistaCommon readers turn side-car texts into flags, codes and numbers. A typical
 * test builds a side-car from a map of keys to texts, presets the output variables to a marker and
 * calls one reader, so that both the returned bool and a write to the outputs show. The usual
 * convention is that an absent or refused value returns false and leaves the outputs alone. The
 * crop and stabilisation readers depart from simple one-to-one reading, and their tables spell out
 * the combinations.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/clips/MediaFileInfo.h"
#include "app/clips/VRAnalyzeClipMetaData.h"
#include "app/foundation/HLXSharedConstants.h"
#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/models/SideCarDevelopParams.h"

namespace {

using Values = std::map<std::u16string, std::u16string>;

CUSharedPtr<VRAnalyzeClipMetaData> SideCarWith(const Values& values) {
  CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
  for (const auto& [key, value] : values) {
    const bool stored = sideCar->SetValue(value, CUStringWin::CreateWithText(key));
    // A text that the side-car does not take is reported here; otherwise the later checks would
    // run on a side-car that silently lacks the key. Building the message narrows each unit to a
    // char, which suits the ASCII keys used in these tests.
    EXPECT_TRUE(stored) << std::string(key.begin(), key.end());
  }
  return sideCar;
}

MediaFileInfo ClipOfClass(int lensClass) {
  MediaFileInfo clip;
  clip.clipCategory = lensClass;
  return clip;
}

Values EightParams(const std::u16string& value) {
  Values v;
  // The key's number is a single digit character, '0' + 8 giving Param8, so this way of building
  // names works up to 9 at most.
  for (int i = 1; i <= 8; ++i) v[u"Param" + std::u16string(1, static_cast<char16_t>(u'0' + i))] = value;
  return v;
}

TEST(SideCarValueReaders, EmptySideCarLeavesEverythingAlone) {
  const HalvistaCommon::SideCar none;
  bool flag = true, tilt = true, roll = true;
  int code = 77;
  std::int32_t a = 5, b = 6, c = 7;
  std::u16string text = u"kept", text2 = u"kept";
  double params[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  SideCarDevelopParams develop;
  std::int64_t frame = 42;
  EXPECT_FALSE(HalvistaCommon::GetSideCarExportFormat(none, flag, ClipOfClass(1)));
  // A default-constructed side-car is not the same as SideCarWith({}): here the code keeps its 77,
  // while a side-car without values makes this reader write 102, as the crop table shows.
  EXPECT_FALSE(HalvistaCommon::GetSideCarCrop(none, code));
  EXPECT_FALSE(HalvistaCommon::GetSideCarLensMask3DSBS(none, flag));
  EXPECT_FALSE(HalvistaCommon::GetSideCarAutoTiltRoll(none, tilt, roll));
  EXPECT_FALSE(HalvistaCommon::GetSideCarStatus(none, flag));
  EXPECT_FALSE(HalvistaCommon::GetSideCarResult(none, flag));
  EXPECT_FALSE(HalvistaCommon::GetSideCarResultText(none, text));
  EXPECT_FALSE(HalvistaCommon::GetSideCarParams(none, params));
  // This reader answers with a number instead of a bool; 2 is also what it gives for a side-car
  // that has parameters but no Result.
  EXPECT_EQ(HalvistaCommon::HasSideCarCalibResult(none), 2);
  EXPECT_FALSE(HalvistaCommon::GetSideCarPanTiltRoll(none, a, b, c));
  EXPECT_FALSE(HalvistaCommon::GetSideCarLensMask(none, flag));
  EXPECT_FALSE(HalvistaCommon::GetSideCarInOutPoint(none, text, text2));
  EXPECT_FALSE(HalvistaCommon::GetSideCarDevelopParams(none, develop, frame));
  EXPECT_FALSE(HalvistaCommon::GetSideCarSharpness2Status(none, flag));
  EXPECT_FALSE(HalvistaCommon::GetSideCarStabSettings(none, flag, a, b));
  EXPECT_TRUE(flag && tilt && roll);
  EXPECT_EQ(code, 77);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(text, u"kept");
  EXPECT_EQ(params[0], 9);
  EXPECT_EQ(frame, 42);
}

// ExportFormat wins when both keys are present: with Export at VR and ExportFormat at 3DSBS the
// flag stays true, where the older key would have cleared it. Which texts are accepted depends on
// the lens class: 2DTheater passes for class 3 and is refused for class 1, while 3DSBS passes for
// classes 1 and 2 and is refused for class 3. Case matters, so vr is refused.
TEST(SideCarValueReaders, ExportFormatFallsBackToTheOlderKey) {
  struct Row {
    Values values;
    int lensClass;
    bool result;
    bool flag;  // after starting from `true`... or unchanged marker below
  };
  // The flag starts at true; a refused value leaves it so.
  const std::vector<Row> rows = {
      {{{u"ExportFormat", u"VR"}}, 1, true, false},
      {{{u"ExportFormat", u"3DSBS"}}, 2, true, true},
      {{{u"ExportFormat", u"2DTheater"}}, 3, true, true},
      {{{u"ExportFormat", u"2DTheater"}}, 1, false, true},
      {{{u"ExportFormat", u"3DSBS"}}, 3, false, true},
      {{{u"Export", u"3DSBS"}}, 1, true, true},
      {{{u"Export", u"VR"}, {u"ExportFormat", u"3DSBS"}}, 1, true, true},
      {{{u"ExportFormat", u"vr"}}, 1, false, true},
      {{}, 1, false, true},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Only VR clears the flag, so only that row proves a write. For the other accepted rows the
    // flag ends as it began, and the returned bool is what tells them from refused ones.
    bool flag = true;
    EXPECT_EQ(HalvistaCommon::GetSideCarExportFormat(SideCarWith(rows[i].values), flag, ClipOfClass(rows[i].lensClass)),
              rows[i].result)
        << i;
    EXPECT_EQ(flag, rows[i].flag) << i;
  }
}

// The output format picks the family of codes. With 3DSBS, None, 4_3 and 16_9 give 4, 5 and 6;
// otherwise 16_9, 9_16, 4_3 and None give 102 to 105. Without a Crop key the reader returns false
// but still writes the family's 16_9 code, 6 or 102, so a caller can use the code after a false
// return.
TEST(SideCarValueReaders, CropTable) {
  struct Row {
    Values values;
    int code;
    bool result;
  };
  const std::vector<Row> rows = {
      {{{u"ExportFormat", u"3DSBS"}, {u"Crop", u"None"}}, 4, true},
      {{{u"ExportFormat", u"3DSBS"}, {u"Crop", u"16_9"}}, 6, true},
      {{{u"ExportFormat", u"3DSBS"}, {u"Crop", u"4_3"}}, 5, true},
      {{{u"ExportFormat", u"3DSBS"}}, 6, false},
      {{{u"ExportFormat", u"VR"}, {u"Crop", u"16_9"}}, 102, true},
      {{{u"Crop", u"9_16"}}, 103, true},
      {{{u"ExportFormat", u"2DTheater"}, {u"Crop", u"4_3"}}, 104, true},
      {{{u"ExportFormat", u"VR"}, {u"Crop", u"None"}}, 105, true},
      {{}, 102, false},
      // The older key does not count here: a 2D output.
      {{{u"Export", u"3DSBS"}, {u"Crop", u"None"}}, 105, true},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // None of the expected codes is -1, so a code that was not written would show.
    int code = -1;
    EXPECT_EQ(HalvistaCommon::GetSideCarCrop(SideCarWith(rows[i].values), code), rows[i].result) << i;
    EXPECT_EQ(code, rows[i].code) << i;
  }
}

TEST(SideCarValueReaders, SwitchesCompareExactly) {
  // The variable carries over from call to call, and each expected value is the opposite of the
  // one before, so a reader that wrote nothing would be caught. A text such as on or On is still a
  // successful read; it just yields false, because only the exact ON yields true.
  bool on = true;
  EXPECT_TRUE(HalvistaCommon::GetSideCarLensMask(SideCarWith({{u"LensMask", u"on"}}), on));
  EXPECT_FALSE(on);
  EXPECT_TRUE(HalvistaCommon::GetSideCarLensMask(SideCarWith({{u"LensMask", u"ON"}}), on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(HalvistaCommon::GetSideCarLensMask3DSBS(SideCarWith({{u"LensMask3DSBS", u"OFF"}}), on));
  EXPECT_FALSE(on);
  EXPECT_TRUE(HalvistaCommon::GetSideCarStatus(SideCarWith({{u"Status", u"ON"}}), on));
  EXPECT_TRUE(on);
  EXPECT_TRUE(HalvistaCommon::GetSideCarSharpness2Status(SideCarWith({{u"SHARPNESS2_Status", u"On"}}), on));
  EXPECT_FALSE(on);

  bool tilt = false, roll = true;
  // One of the two keys is enough for success; the call returns false when both are absent.
  EXPECT_TRUE(HalvistaCommon::GetSideCarAutoTiltRoll(SideCarWith({{u"AutoTilt", u"ON"}}), tilt, roll));
  EXPECT_TRUE(tilt);
  EXPECT_TRUE(roll);  // absent: untouched
  EXPECT_TRUE(HalvistaCommon::GetSideCarAutoTiltRoll(SideCarWith({{u"AutoRoll", u"OFF"}}), tilt, roll));
  EXPECT_FALSE(roll);
  EXPECT_FALSE(HalvistaCommon::GetSideCarAutoTiltRoll(SideCarWith({}), tilt, roll));
}

// Kind 2 stands for a set that cannot be used: no Result, a parameter that is missing or not
// numeric, or eight values that are all no larger than 0.001 in magnitude. A usable set gives 1
// when Result is 0, and 0 when it is 2 or 3. The flag from GetSideCarResult follows Result alone:
// true for 1 and 2, false for 0 and 3, even where the parameters are unusable.
TEST(SideCarValueReaders, CalibrationResult) {
  struct Row {
    Values values;
    std::int32_t kind;
    bool hasResult;
  };
  auto with = [](Values v, std::u16string result) {
    v[u"Result"] = std::move(result);
    return v;
  };
  Values oneBig = EightParams(u"0.0005");
  // One value beyond the 0.001 limit makes the whole set count, and its sign does not matter:
  // -0.002 among seven values of 0.0005 gives kind 0. The limit itself is not enough, as the row
  // with 0.001 shows.
  oneBig[u"Param3"] = u"-0.002";
  Values missing5 = EightParams(u"1.5");
  missing5.erase(u"Param5");
  Values notNumeric = EightParams(u"1.5");
  // An exponent does not pass as a number, so the set is treated like one with a missing
  // parameter. IsNumericText refuses the same text.
  notNumeric[u"Param2"] = u"1e3";
  const std::vector<Row> rows = {
      {with(EightParams(u"1.5"), u"0"), 1, false},
      {with(EightParams(u"0.0005"), u"1"), 2, true},
      {with(oneBig, u"2"), 0, true},
      {with(EightParams(u"0.001"), u"1"), 2, true},
      {with(missing5, u"1"), 2, true},
      {with(notNumeric, u"1"), 2, true},
      {EightParams(u"1.5"), 2, false},
      {with(EightParams(u"1.5"), u"3"), 0, false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto sideCar = SideCarWith(rows[i].values);
    EXPECT_EQ(HalvistaCommon::HasSideCarCalibResult(sideCar), rows[i].kind) << i;
    // Starting from the opposite of the expected value means that only a real write can pass. The
    // row without a Result has no expectation for the flag and is skipped below.
    bool has = !rows[i].hasResult;
    HalvistaCommon::GetSideCarResult(sideCar, has);
    if (rows[i].values.count(u"Result")) {
      EXPECT_EQ(has, rows[i].hasResult) << i;
    }
  }
}

TEST(SideCarValueReaders, ParamsAllOrNothing) {
  double params[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  Values missing5 = EightParams(u"1.5");
  missing5.erase(u"Param5");
  EXPECT_FALSE(HalvistaCommon::GetSideCarParams(SideCarWith(missing5), params));
  // A reader that stored Param1 to Param4 before finding Param5 absent would leave 1.5 in the
  // first four slots and fail here, so the whole set has to be checked before the first write.
  for (double p : params) EXPECT_EQ(p, 7);
  Values v = EightParams(u"0.25");
  // The values 0.25, -12.125 and 0.5 are exact in binary, which is why the doubles can be compared
  // with EXPECT_EQ. ParamN lands at index N - 1.
  v[u"Param8"] = u"-12.125";
  v[u"Param1"] = u".5";
  ASSERT_TRUE(HalvistaCommon::GetSideCarParams(SideCarWith(v), params));
  EXPECT_EQ(params[0], 0.5);
  EXPECT_EQ(params[3], 0.25);
  EXPECT_EQ(params[7], -12.125);
}

TEST(SideCarValueReaders, PanTiltRollAndTrims) {
  std::int32_t pan = 1, tilt = 1, roll = 1;
  // Two of the three keys are not enough, and the ones that are present must not be written
  // either.
  EXPECT_FALSE(HalvistaCommon::GetSideCarPanTiltRoll(SideCarWith({{u"Pan", u"3"}, {u"Tilt", u"4"}}), pan, tilt, roll));
  EXPECT_EQ(pan, 1);
  // Presence decides success, not content: abc is read as 0. Fractions are cut toward zero, so
  // -12.9 becomes -12 and not -13.
  ASSERT_TRUE(HalvistaCommon::GetSideCarPanTiltRoll(
      SideCarWith({{u"Pan", u"-12.9"}, {u"Tilt", u"7.99"}, {u"Roll", u"abc"}}), pan, tilt, roll));
  EXPECT_EQ(pan, -12);
  EXPECT_EQ(tilt, 7);
  EXPECT_EQ(roll, 0);

  std::u16string in = u"x", out = u"y";
  // A trim needs both points. They are handed over as texts, without conversion to frames.
  EXPECT_FALSE(HalvistaCommon::GetSideCarInOutPoint(SideCarWith({{u"InPoint", u"00:00:00:00"}}), in, out));
  EXPECT_EQ(in, u"x");
  ASSERT_TRUE(HalvistaCommon::GetSideCarInOutPoint(
      SideCarWith({{u"InPoint", u"00:00:00:01"}, {u"OutPoint", u"00:00:09:29"}}), in, out));
  EXPECT_EQ(in, u"00:00:00:01");
  EXPECT_EQ(out, u"00:00:09:29");
  std::u16string result;
  ASSERT_TRUE(HalvistaCommon::GetSideCarResultText(SideCarWith({{u"Result", u"2"}}), result));
  EXPECT_EQ(result, u"2");
}

TEST(SideCarValueReaders, DevelopParams) {
  SideCarDevelopParams p;
  std::int64_t frame = 5;
  // Pan is not a develop setting, so a side-car that holds only this key counts as having none.
  EXPECT_FALSE(HalvistaCommon::GetSideCarDevelopParams(SideCarWith({{u"Pan", u"1"}}), p, frame));
  const auto sideCar = SideCarWith({{u"WBSetting", u"ClickWB"}, {u"ColorTemperature", u"6500"},
                                    {u"WBShift", u"-2.5"}, {u"X", u"120"}, {u"Y", u"64"}, {u"Frame", u"1234"},
                                    {u"Exposure", u"0.75"}, {u"ColorSpace", u"BT.2020"}, {u"Gamma", u"HLG"},
                                    {u"ISOSetting", u"Custom"}, {u"ISOSpeed", u"1600"},
                                    {u"SHARPNESS2_Status", u"ON"}, {u"Strength", u"3"}, {u"Fineness", u"4"},
                                    {u"Threshold", u"12"}, {u"Noise", u"2"}, {u"ChromaticAberration", u"ON"},
                                    {u"PeripheralIllumination", u"on"}});
  // The outputs mix three kinds of conversion: texts mapped to codes, as HLG to 0x20103; numbers
  // that keep their fraction, as -2.5; and switches. The frame number goes to its own argument and
  // not into the struct.
  ASSERT_TRUE(HalvistaCommon::GetSideCarDevelopParams(sideCar, p, frame));
  EXPECT_EQ(p.whiteBalanceState, 3);
  EXPECT_EQ(p.colorTemperature, 6500);
  EXPECT_EQ(p.whiteBalanceShift, -2.5);
  EXPECT_EQ(p.clickX, 120);
  EXPECT_EQ(p.clickY, 64);
  EXPECT_EQ(frame, 1234);
  EXPECT_EQ(p.exposure, 0.75);
  EXPECT_EQ(p.colorSpace, 3);
  EXPECT_EQ(p.gamma, 0x20103);
  EXPECT_TRUE(p.customISO);
  EXPECT_EQ(p.isoSpeed, 1600);
  EXPECT_TRUE(p.sharpness2);
  EXPECT_EQ(p.strength, 3);
  EXPECT_EQ(p.fineness, 4);
  EXPECT_EQ(p.threshold, 12);
  EXPECT_EQ(p.noise, 2);
  EXPECT_TRUE(p.chromaticAberration);
  // The side-car says on in lower case, which reads as off, just as with the single switches.
  EXPECT_FALSE(p.peripheralIllumination);

  SideCarDevelopParams q;
  q.isoSpeed = 111;
  std::int64_t untouched = 9;
  // One recognised key is enough for success, and what has no key keeps the caller's value:
  // isoSpeed stays 111 and the frame stays 9.
  ASSERT_TRUE(HalvistaCommon::GetSideCarDevelopParams(SideCarWith({{u"Gamma", u"Wide DR"}}), q, untouched));
  EXPECT_EQ(q.gamma, 5);
  EXPECT_EQ(q.isoSpeed, 111);
  EXPECT_EQ(untouched, 9);
}

TEST(SideCarValueReaders, Stabilisation) {
  struct Row {
    Values values;
    bool result;
    bool on;
    std::int32_t strength, detection;
  };
  // The status alone fails, and so do the two modes without a status. Mode 3 arrives as strength
  // 2, and a Mode2 of 4 as detection 0. That last row also lacks Mode: the call still succeeds,
  // but the strength keeps its -1 and the switch ends false although the status is ON.
  const std::vector<Row> rows = {
      {{{u"STAB_Status", u"ON"}, {u"Mode", u"1"}, {u"Mode2", u"2"}}, true, true, 1, 2},
      {{{u"STAB_Status", u"ON"}, {u"Mode", u"3"}, {u"Mode2", u"3"}}, true, true, 2, 3},
      {{{u"STAB_Status", u"on"}, {u"Mode", u"1"}, {u"Mode2", u"1"}}, true, false, 1, 1},
      {{{u"STAB_Status", u"ON"}, {u"Mode2", u"4"}}, true, false, -1, 0},
      {{{u"STAB_Status", u"ON"}}, false, false, -1, -1},
      {{{u"Mode", u"1"}, {u"Mode2", u"2"}}, false, false, -1, -1},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    bool on = false;
    std::int32_t strength = -1, detection = -1;
    EXPECT_EQ(HalvistaCommon::GetSideCarStabSettings(SideCarWith(rows[i].values), on, strength, detection),
              rows[i].result)
        << i;
    EXPECT_EQ(on, rows[i].on) << i;
    EXPECT_EQ(strength, rows[i].strength) << i;
    EXPECT_EQ(detection, rows[i].detection) << i;
  }
}

// The longest numeric start of the text is read after leading blanks: 12abc gives 12, and a text
// with no number gives 0. The comma ends the number, so 1,5 gives 1 even where the locale uses a
// decimal comma. This is looser than IsNumericText, which refuses both 1,5 and a leading blank.
TEST(SideCarValueReaders, NumbersAreLocaleFree) {
  struct Row {
    std::u16string text;
    double value;
  };
  for (const Row& r : std::vector<Row>{{u"1.5", 1.5}, {u" -2.25", -2.25}, {u"+3", 3}, {u"1,5", 1}, {u"x", 0},
                                       {u"", 0}, {u"12abc", 12}})
    EXPECT_EQ(HalvistaCommon::ParseSideCarNumber(r.text), r.value) << std::string(r.text.begin(), r.text.end());
}

}  // namespace
