/*
 * Checks the conversions between the texts, list positions and number codes used for development
 * settings, each as a table of inputs and expected results. The text lookups are case-sensitive,
 * and most conversions answer unknown input with a fallback value instead of an error, so many
 * rows exist to pin that fallback. Where two functions form a pair, such as a position and its
 * speed or a gamut's two gamma lists, the tests also check that they fit together. The tests share
 * no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/shell/common/HalvistaCommon.h"
#include "app/shell/common/ISOSpeeds.h"

namespace {

using List = std::vector<std::u16string>;

TEST(ValueConversions, WhiteBalanceAndIsoTexts) {
  struct Row {
    std::u16string text;
    int wb, wbState, iso;
  };
  for (const Row& r : std::vector<Row>{{u"Record", 0, 1, 1}, {u"ClickWB", 1, 3, 1}, {u"Custom", 2, 2, 2},
                                       {u"custom", 0, 1, 1}, {u"", 0, 1, 1}}) {
    // Each unit is narrowed to one char, which is enough because the texts in the table are plain
    // ASCII.
    SCOPED_TRACE(std::string(r.text.begin(), r.text.end()));
    EXPECT_EQ(HalvistaCommon::ConvertWBTextToEnum(r.text), r.wb);
    EXPECT_EQ(HalvistaCommon::ConvertWBStateTextToEnum(r.text), r.wbState);
    EXPECT_EQ(HalvistaCommon::ConvertISOSettingTextToCode(r.text), r.iso);
  }
  struct Back {
    int n;
    std::u16string wb, iso;
  };
  // The white balance numbers 0 to 2 lead back to their texts, but the ISO setting uses two
  // numberings. The text Custom gives code 2, while here 1 gives Custom and 2 gives Record, so a
  // code must not be passed to the function that takes the enum.
  for (const Back& b : std::vector<Back>{{0, u"Record", u"Record"}, {1, u"ClickWB", u"Custom"},
                                         {2, u"Custom", u"Record"}, {-1, u"Record", u"Record"}, {7, u"Record", u"Record"}}) {
    EXPECT_EQ(HalvistaCommon::ConvertWBEnumToText(b.n), b.wb) << b.n;
    EXPECT_EQ(HalvistaCommon::ConvertISOSettingEnumToText(b.n), b.iso) << b.n;
  }
}

// The development slider's speeds in thirds of a stop from 100 to 102400,
// and the two ways into the table: a speed's position (rounded down to an
// offered speed) and a position's speed (held at the ends).
TEST(ValueConversions, ISOSpeedTableAndItsTwoLookups) {
  const std::vector<std::int32_t> expected = {100,   125,   160,   200,   250,   320,   400,   500,
                                              640,   800,   1000,  1250,  1600,  2000,  2500,  3200,
                                              4000,  5000,  6400,  8000,  10000, 12800, 16000, 20000,
                                              25600, 32000, 40000, 51200, 64000, 80000, 102400};
  const std::span<const std::int32_t> table = VRISOSpeeds::Table();
  EXPECT_EQ(std::vector<std::int32_t>(table.begin(), table.end()), expected);

  struct Lookup {
    std::int32_t speed;
    int position;
  };
  // 850 lies between 800 at position 9 and 1000 at position 10 and gives 9. Speeds below 100 give
  // position 0, those above 102400 give position 30.
  for (const Lookup& l : std::vector<Lookup>{{-5, 0},      {0, 0},       {99, 0},      {100, 0},    {124, 0},
                                             {125, 1},     {850, 9},     {1000, 10},   {102399, 29}, {102400, 30},
                                             {500000, 30}}) {
    EXPECT_EQ(VRISOSpeeds::PositionOf(l.speed), l.position) << l.speed;
  }
  for (const Lookup& l : std::vector<Lookup>{{100, -4}, {100, 0}, {1600, 12}, {102400, 30}, {102400, 35}})
    EXPECT_EQ(VRISOSpeeds::At(l.position), l.speed) << l.position;
  // Each of the 31 speeds must be found at its own position, so a slider set from a speed and read
  // again doesn't move.
  for (int position = 0; position < 31; ++position)
    EXPECT_EQ(VRISOSpeeds::PositionOf(VRISOSpeeds::At(position)), position);
}

TEST(ValueConversions, Gamuts) {
  struct Row {
    std::u16string text;
    int index, code;
  };
  // Unknown texts count as KinoraGamut, index 0 and code 2. A code of 0 is a real result, BT.709,
  // and not a sign of failure.
  for (const Row& r : std::vector<Row>{{u"KinoraGamut", 0, 2}, {u"BT.2020", 1, 3}, {u"DCI-P3", 2, 0x10001},
                                       {u"BT.709", 3, 0}, {u"bt.709", 0, 2}, {u"", 0, 2}}) {
    EXPECT_EQ(HalvistaCommon::ConvertGamutTextToEnum(r.text), r.index);
    EXPECT_EQ(HalvistaCommon::ConvertGamutTextToColorSpaceCode(r.text), r.code);
  }
  // Goes one step past both ends. Whatever text -1 and 4 give, it must read back as index 0.
  for (int i = -1; i <= 4; ++i) {
    const std::u16string text = HalvistaCommon::ConvertGamutEnumToText(i);
    EXPECT_EQ(HalvistaCommon::ConvertGamutTextToEnum(text), i >= 1 && i <= 3 ? i : 0);
  }
}

// A position in one list is used to find the spelling in the other, so both need the same length
// and order: for BT.709, position 3 is "Wide DR" in one and "WideDR" in the other. An unknown
// gamut gives two empty lists, with no fallback.
TEST(ValueConversions, GammaListsAgreeIndexForIndex) {
  struct Row {
    std::u16string gamut;
    List display, sideCar;
  };
  const std::vector<Row> rows = {
      {u"KinoraGamut", {u"Tovin Log 2", u"Tovin Log 3", u"BT.709", u"Wide DR", u"DCI"},
       {u"TovinLog2", u"TovinLog3", u"BT.709", u"WideDR", u"DCI"}},
      {u"BT.2020", {u"Tovin Log 2", u"Tovin Log 3", u"BT.2020", u"Wide DR", u"PQ", u"HLG"},
       {u"TovinLog2", u"TovinLog3", u"BT.2020", u"WideDR", u"PQ", u"HLG"}},
      {u"DCI-P3", {u"Tovin Log 2", u"Tovin Log 3", u"DCI"}, {u"TovinLog2", u"TovinLog3", u"DCI"}},
      {u"BT.709", {u"Tovin Log 2", u"Tovin Log 3", u"BT.709", u"Wide DR", u"QMT 709", u"Tovin 709"},
       {u"TovinLog2", u"TovinLog3", u"BT.709", u"WideDR", u"QMT 709", u"Tovin 709"}},
      {u"bt.709", {}, {}},
      {u"", {}, {}},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(HalvistaCommon::GetGammaDisplayListForGamut(r.gamut), r.display);
    EXPECT_EQ(HalvistaCommon::GetGammaListForGamut(r.gamut), r.sideCar);
  }
}

TEST(ValueConversions, GammaCodesTakeTheSideCarSpelling) {
  struct Row {
    std::u16string text;
    int code;
  };
  // The display spellings "Wide DR" and "Tovin Log 3" are unknown here and fall back to 5, the
  // code of TovinLog2. A display text passed by mistake thus gives a valid but wrong code without
  // any error. BT.709 and BT.2020 share one code, so the code can't be turned back into a text.
  for (const Row& r : std::vector<Row>{{u"TovinLog2", 5}, {u"TovinLog3", 6}, {u"BT.709", 0x102}, {u"BT.2020", 0x102},
                                       {u"WideDR", 0x103}, {u"DCI", 0x104}, {u"PQ", 0x20102}, {u"HLG", 0x20103},
                                       {u"QMT 709", 0x41}, {u"Tovin 709", 0x42}, {u"Wide DR", 5},
                                       {u"Tovin Log 3", 5}, {u"", 5}})
    EXPECT_EQ(HalvistaCommon::ConvertGammaTextToGammaCode(r.text), r.code) << std::string(r.text.begin(), r.text.end());
}

TEST(ValueConversions, TextLists) {
  // The doubled "b" shows that the first match wins. A text that is not in the list gives 0, the
  // same as a match at the first place, so the result alone doesn't tell the two apart.
  const List list = {u"a", u"b", u"b", u"c"};
  EXPECT_EQ(HalvistaCommon::IndexOfTextInList(u"a", list), 0);
  EXPECT_EQ(HalvistaCommon::IndexOfTextInList(u"b", list), 1);
  EXPECT_EQ(HalvistaCommon::IndexOfTextInList(u"c", list), 3);
  EXPECT_EQ(HalvistaCommon::IndexOfTextInList(u"x", list), 0);
  EXPECT_EQ(HalvistaCommon::IndexOfTextInList(u"B", list), 0);
  EXPECT_EQ(HalvistaCommon::TextAtIndexInList(3, list), u"c");
  EXPECT_EQ(HalvistaCommon::TextAtIndexInList(4, list), u"");
  EXPECT_EQ(HalvistaCommon::TextAtIndexInList(-1, list), u"");
  EXPECT_EQ(HalvistaCommon::TextAtIndexInList(0, {}), u"");
}

TEST(ValueConversions, BrightnessIndex) {
  struct Row {
    double value;
    int index;
  };
  // The index is 300 plus the value in hundredths, held between 0 and 600. The fraction is cut
  // toward zero before 300 is added: 2.999 gives 599, and -0.295 gives 300 - 29 = 271. Yet 0.29
  // must give 329, although 0.29 * 100 falls just below 29 in doubles. 1e12 is far outside the
  // range of an int, so the limits have to apply before the conversion.
  for (const Row& r : std::vector<Row>{{0.0, 300}, {0.29, 329}, {-0.29, 271}, {-0.295, 271}, {1.5, 450}, {5.0, 600},
                                       {1e12, 600}, {-3.5, 0}, {-1e12, 0}, {0.01, 301}, {-3.0, 0}, {2.999, 599}})
    EXPECT_EQ(HalvistaCommon::ConvertBrightnessToIndex(r.value), r.index) << r.value;
}

TEST(ValueConversions, SizeDivisions) {
  struct Row {
    int in, ratio, resize, normal;
  };
  // The three functions fall back differently: for 3 the ratio and the normalized division give 1,
  // but the resize mode gives 4. Normalizing keeps 1, 2 and 4 as they are, while the other two
  // take 0, 1 and 2 as choices and turn them into divisions.
  for (const Row& r : std::vector<Row>{{0, 1, 1, 1}, {1, 2, 2, 1}, {2, 4, 4, 2}, {3, 1, 4, 1}, {4, 1, 4, 4},
                                       {-1, 1, 4, 1}}) {
    EXPECT_EQ(HalvistaCommon::ConvertRatioValueToEnum(r.in), r.ratio) << r.in;
    EXPECT_EQ(HalvistaCommon::ConvertMovieResizeModeToSizeDivision(r.in), r.resize) << r.in;
    EXPECT_EQ(HalvistaCommon::NormalizeSizeDivision(r.in), r.normal) << r.in;
  }
}

TEST(ValueConversions, ExportFormatsPerLensClass) {
  struct Row {
    int lensClass;
    std::u16string text;
    bool allowed;
  };
  // VR is allowed for lens classes 1 to 3. Classes 1 and 2 add 3DSBS and class 3 adds 2DTheater
  // instead, while 0 and 4 allow nothing.
  for (const Row& r : std::vector<Row>{
           {1, u"VR", true}, {1, u"3DSBS", true}, {1, u"2DTheater", false}, {2, u"VR", true}, {2, u"3DSBS", true},
           {2, u"2DTheater", false}, {3, u"VR", true}, {3, u"2DTheater", true}, {3, u"3DSBS", false},
           {0, u"VR", false}, {4, u"VR", false}, {1, u"vr", false}}) {
    EXPECT_EQ(HalvistaCommon::IsExportFormatTextOfType(r.lensClass, CUStringWin::CreateWithText(r.text)), r.allowed)
        << r.lensClass << " " << std::string(r.text.begin(), r.text.end());
  }
  // A string object made without any text must be refused too, even for a class that allows
  // formats.
  EXPECT_FALSE(HalvistaCommon::IsExportFormatTextOfType(1, {}));
}

}  // namespace
