// The option reader: the argument list, parameter files in YAML and
// key/value form, conversions, and the two section readers.
#include "libs/stabparam/StabOptions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <locale>
#include <string>
#include <vector>

#include "libs/stabparam/tests/StabTestSupport.h"

namespace hlx::stab {
namespace {

using test::TestFolder;

// The control record after the "gorvin_stab" reader, from a list and an
// optional YAML text.
struct CtrlRead {
  std::int32_t code = -100;
  gorvin::StabCtrlParams params;
  std::string paramPath;
};

// With a folder, the text is saved as params.yml and named by a "-param" pair at the end of the
// list. Without one the text is ignored and the list is used as given.
CtrlRead ReadCtrl(std::vector<std::string> list, const TestFolder* folder = nullptr, const std::string& yaml = "") {
  if (folder != nullptr) {
    list.push_back("-param");
    list.push_back(folder->write("params.yml", yaml));
  }
  StabOptionParser parser(list);
  CtrlRead out;
  // The null last argument means no core reader is called for the optimisation lists; one test
  // below passes such a callback.
  out.code = readStabCtrlParams(parser, out.params, out.paramPath, nullptr);
  return out;
}

// The file is called .yaml here and .yml in ReadCtrl, so the tests load both extensions. The code
// is checked with EXPECT because ASSERT can't be used in a function that returns a value.
gorvin::MotionMergerParams ReadMerger(const TestFolder& folder, const std::string& yaml) {
  StabOptionParser parser({"dummy", "-param", folder.write("params.yaml", yaml)});
  gorvin::MotionMergerParams block;
  std::string path;
  EXPECT_EQ(readMergerParams(parser, block, path), 0);
  return block;
}

// An element that starts with a dash is a key even when it also serves as the value of the key
// before it. Here "-a" has the value "-b", and "-b" is still a key with the value "3". The leading
// "x" has no dash and is dropped, which leaves two options.
TEST(StabOptionParser, ArgumentListTakesEveryDashElementAsKey) {
  StabOptionParser parser({"x", "-a", "-b", "3"});
  EXPECT_EQ(parser.options().size(), 2u);
  EXPECT_EQ(parser.raw("-a"), "-b");
  EXPECT_EQ(parser.raw("b"), "3");  // a bare name gets its dash
  EXPECT_FALSE(parser.has("x"));
  StabOptionParser last({"prog", "-flag"});
  EXPECT_TRUE(last.has("-flag"));
  // A key at the end of the list is present but has no value, so asking for its text gives the
  // fallback.
  EXPECT_EQ(last.getText("-flag", "fallback"), "fallback");
  // When a key is repeated, the last value replaces the earlier one.
  StabOptionParser repeated({"prog", "-k", "1", "-k", "2"});
  EXPECT_EQ(repeated.raw("-k"), "2");
}

TEST(StabOptionParser, NumbersConvertIndependentOfTheirTail) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t value;
  } integers[] = {{"0b101", true, 5},  {"0B11", true, 3},   {"0b102", false, 0},  {"0b", true, 0},
                  {"12abc", true, 12}, {"abc", false, 0},   {" +3", true, 3},     {"-7", true, -7},
                  {"", false, 0},      {"- 1", false, 0},   {"4294967297", true, 4294967297},
                  {"9223372036854775807", true, INT64_MAX}, {"-9223372036854775808", true, INT64_MIN},
                  {"9223372036854775808", false, 0},        {"18446744073709551615", false, 0}};
  // Decimal text is read up to the first character that doesn't fit, so "12abc" gives 12, but a
  // wrong binary digit refuses the whole text, as in "0b102". A number outside the signed 64-bit
  // range is refused, not clamped: 9223372036854775808 is one above the largest value.
  for (const Case& c : integers) {
    std::int64_t value = 0;
    EXPECT_EQ(ParseInteger(c.text, value), c.ok) << c.text;
    // The value is compared on success alone, so these tests don't fix what a refused text leaves
    // in it.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  struct RealCase {
    const char* text;
    bool ok;
    double value;
  } reals[] = {{"2.5", true, 2.5},    {" -2.5e-3x", true, -0.0025}, {".5", true, 0.5}, {"+1e2", true, 100.0},
               {"1e400", false, 0},   {"inf", false, 0},            {"nan", false, 0}, {"x1", false, 0},
               {"", false, 0}};
  // The tail is ignored as for integers. The words "inf" and "nan" are refused although strtod
  // would take them, and so is 1e400, which is too large for a double.
  for (const RealCase& c : reals) {
    double value = 0;
    EXPECT_EQ(ParseReal(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(StabCtrlReader, PeriodValuesOfTheFile) {
  TestFolder folder;
  struct Case {
    const char* value;
    std::int32_t period;
  } cases[] = {{"0b101", 5}, {"12abc", 12}, {"abc", 121}, {"4294967297", 1}, {"\"-3\"", -3}};
  // Text that does not parse, such as "abc", gives the fallback 121. A number too wide for 32 bits
  // keeps its low bits: 4294967297 is 2^32 + 1 and becomes 1. Quotes around a number make no
  // difference.
  for (const Case& c : cases) {
    const CtrlRead r = ReadCtrl({"dummy"}, &folder, std::string("gorvin_stab:\n  period: ") + c.value + "\n");
    ASSERT_EQ(r.code, 0) << c.value;
    EXPECT_EQ(r.params.period, c.period) << c.value;
    // The three axis periods follow the period when they are not given.
    EXPECT_EQ(r.params.period_pan, c.period) << c.value;
    EXPECT_EQ(r.params.period_roll, c.period) << c.value;
  }
}

TEST(StabCtrlReader, FallbacksAndPresence) {
  const CtrlRead none = ReadCtrl({"dummy", "-param", ""});
  ASSERT_EQ(none.code, 0);
  EXPECT_EQ(none.params.base_height, 2160);  // not the record's -1
  EXPECT_EQ(none.params.end_frame, 10000);
  EXPECT_EQ(none.params.start_frame, 0);
  EXPECT_FALSE(none.params.show_info);  // the record's preset is true
  EXPECT_EQ(none.params.period, 121);
  EXPECT_EQ(none.params.opt_mode, 215);
  EXPECT_EQ(none.params.hybrid_mode, 0);
  EXPECT_TRUE(none.paramPath.empty());

  // "-show_info" is followed by another key and so has no value of its own, yet it reads as true:
  // its presence is enough. The "-1" starts with a dash but still serves as the value of
  // "-corr_flags", and stored unsigned it becomes the largest 64-bit value. Had "-corr_mode" won,
  // the result would be 4097.
  const CtrlRead flagged = ReadCtrl({"dummy", "-show_info", "-corr_mode", "0b1000000000001", "-corr_flags", "-1"});
  ASSERT_EQ(flagged.code, 0);
  EXPECT_TRUE(flagged.params.show_info);
  // The alias list is read in its order: "-corr_flags" comes first.
  EXPECT_EQ(flagged.params.corr_flags, UINT64_MAX);
}

TEST(StabCtrlReader, ListBeatsFileAndLaterNamesWin) {
  TestFolder folder;
  // "-end_frame" and "-det_angle" stand in both sources with different values, so the results
  // below show which source won. "start_frame" is in the file alone and must still come through.
  const CtrlRead r = ReadCtrl({"dummy", "-end_frame", "99", "-det_angle", "150"}, &folder,
                              "gorvin_stab:\n  end_frame: 5\n  det_angle: 90\n  start_frame: 3\n"
                              "  opt_param: 7\n  exp_param: 4\n  drift_offset_span: 10\n"
                              "  long_period_error_offset_span: 30\n  long_period_angle_th: 0.25\n"
                              "  period: 201\n  period_tilt: 33\n");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.params.end_frame, 99);
  EXPECT_EQ(r.params.det_angle, 150.0);
  EXPECT_EQ(r.params.start_frame, 3);
  // Two names can fill one field, and then the order in which the reader asks for them decides,
  // not their order in the file. Here exp_param stands later in the text, but opt_param is asked
  // for later and its 7 stays.
  EXPECT_EQ(r.params.opt_param, 7);  // read after exp_param
  // Both span names fill this field, and the long_period_error_offset_span value replaces the 10.
  EXPECT_EQ(r.params.drift_offset_span, 30);
  EXPECT_EQ(r.params.drift_offset_angle_th, 0.25);
  // The pan period is not given and follows the period of 201, while the tilt period keeps its own
  // 33.
  EXPECT_EQ(r.params.period_pan, 201);
  EXPECT_EQ(r.params.period_tilt, 33);
  EXPECT_EQ(r.paramPath, folder.file("params.yml"));
}

TEST(StabCtrlReader, RefusedParameterFilesAndHybridWithoutGyro) {
  TestFolder folder;
  // A folder whose name ends in .yaml shows that a fitting extension is not enough.
  std::filesystem::create_directory(folder.file("dir.yaml"));
  struct Case {
    std::vector<std::string> list;
    std::int32_t code;
  } cases[] = {
      {{"dummy", "-param", folder.file("missing.yml")}, kOptionsBadParamFile},
      {{"dummy", "-param", folder.write("params.txt", "gorvin_stab:\n  period: 5\n")}, kOptionsBadParamFile},
      {{"dummy", "-param", folder.file("dir.yaml")}, kOptionsBadParamFile},
      {{"dummy", "-param", folder.write("P.YML", "gorvin_stab:\n  period: 5\n")}, 0},
      {{"dummy", "-hybrid_mode", "2"}, kOptionsHybridWithoutGyro},
      {{"dummy", "-hybrid_mode", "2", "-gyro_motion"}, 0},
      {{"dummy", "-hybrid_mode", "-1"}, 0},
  };
  // The extension is compared without regard to case, so P.YML loads, while params.txt is refused
  // although its content would be valid. Mode 2 needs "-gyro_motion" in the list; mode -1 does
  // not.
  for (const Case& c : cases) EXPECT_EQ(ReadCtrl(c.list).code, c.code) << c.list.back();
}

TEST(StabCtrlReader, BrokenOrMisshapenYamlLoadsNothing) {
  TestFolder folder;
  // In turn: a syntax error, a section that is a plain value, a file without the section, and a
  // list at the top level.
  const char* texts[] = {"gorvin_stab: [period: 5\n", "gorvin_stab: 5\n", "other:\n  period: 5\n", "- 1\n- 2\n"};
  for (const char* text : texts) {
    const CtrlRead r = ReadCtrl({"dummy"}, &folder, text);
    // A file that can be opened but not used is no error: the code stays 0 and the period falls
    // back to 121. A file that is missing or has the wrong extension is refused instead.
    EXPECT_EQ(r.code, 0) << text;
    EXPECT_EQ(r.params.period, 121) << text;
  }
}

TEST(StabCtrlReader, OptimisationListsComeFromTheCoreReader) {
  TestFolder folder;
  // Static, so that the callback below can write to it without a capture.
  static std::string seen;
  StabOptionParser parser({"dummy", "-param", folder.write("p.yml", "gorvin_stab:\n  period: 9\n")});
  gorvin::StabCtrlParams params;
  std::string path;
  ASSERT_EQ(readStabCtrlParams(parser, params, path,
                               [](const char* p, gorvin::StabCtrlParams& record) {
                                 seen = p;
                                 record.opt_count = 4;
                                 return 0;
                               }),
            0);
  EXPECT_EQ(seen, folder.file("p.yml"));
  // The 4 comes from the callback and the 9 from the option reader, so neither wipes what the
  // other put into the shared record.
  EXPECT_EQ(params.opt_count, 4);
  EXPECT_EQ(params.period, 9);
}

TEST(MergerReader, TriplesAndAliases) {
  TestFolder folder;
  const gorvin::MotionMergerParams defaults;
  struct Case {
    const char* line;
    double gains[3];
  } cases[] = {{"binary_data_gain: 2, -3, 0.5", {2, -3, 0.5}},
               {"binary_data_gain: \"2\\t-3 , 0.5, 9\"", {2, -3, 0.5}},
               {"binary_data_gain: \"2,\\t3, 4\"", {1, -1, 1}},  // a comma and a tab leave an empty part
               {"binary_data_gains: 4, 5, 6", {4, 5, 6}},
               {"binary_data_gain: [2, -3, 0.5]", {1, -1, 1}},  // a list reads as empty text
               {"binary_data_gain: 2, -3", {1, -1, 1}},
               {"binary_data_gain: 2, x, 3", {1, -1, 1}}};
  for (const Case& c : cases) {
    const gorvin::MotionMergerParams m = ReadMerger(folder, std::string("hybrid_stab:\n  ") + c.line + "\n");
    // The three numbers are taken together or not at all: one bad, empty or missing part leaves
    // the defaults 1, -1, 1. Numbers after the third are ignored.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.binary_data_gains[i], c.gains[i]) << c.line << " " << i;
  }

  const gorvin::MotionMergerParams m =
      ReadMerger(folder,
                 "hybrid_stab:\n  def_drift_per_fr: 0.1, 0, 0\n  binary_data_index: 2.9, -1.5, 0\n"
                 "  imr: 9\n  ims: 7\n  rsd: 0.02\n  drift_update_2nd_mean_span: 45\n  edge_point: 12\n");
  // The file gives degrees and the record holds radians. The comparison is exact, so the factors
  // stand in the order that gives the same rounding.
  EXPECT_EQ(m.def_drift_per_fr[0], 0.1 * 3.141592653589793 / 180);
  EXPECT_EQ(m.def_drift_per_fr[1], 0.0);
  // Fractions are cut toward zero, not rounded: 2.9 becomes 2 and -1.5 becomes -1.
  EXPECT_EQ(m.binary_data_index[0], 2);
  EXPECT_EQ(m.binary_data_index[1], -1);
  EXPECT_EQ(m.img_motion_span, 7);  // "-ims" comes before "-imr" in the alias list
  EXPECT_EQ(m.rolling_shutter_delay, 0.02);
  EXPECT_EQ(m.drift_update_mean_span, 45);
  EXPECT_EQ(m.edge_point, 12);
  EXPECT_EQ(m.timed_meta_per_frame, defaults.timed_meta_per_frame);
}

TEST(StabOptionParser, KeyValueSourceReadsOneSection) {
  TestFolder folder;
  const std::string args = folder.write("args.txt", "a=1\n[stab]\nb : 2 ; note\n---end---\nc=3\n");
  // ignored.yml is not created, so reading it would make the call fail with kOptionsBadParamFile;
  // the 0 below shows it was left alone.
  StabOptionParser parser({"dummy", "-args", args, "-param", folder.file("ignored.yml")});
  gorvin::StabCtrlParams params;
  std::string path;
  ASSERT_EQ(readStabCtrlParams(parser, params, path, nullptr), 0);  // "-args" wins over "-param"
  // The spaces around the key and the value are dropped, and so is the note after the semicolon.
  EXPECT_EQ(parser.raw("-b"), "2");
  EXPECT_FALSE(parser.has("-a"));
  EXPECT_FALSE(parser.has("-c"));
  EXPECT_EQ(parser.options().size(), 3u);  // -args, -param and -b

  StabOptionParser plain({"dummy"});
  // This file mixes "=" and ":", has a "#" note and Windows line ends, and holds a line with no
  // separator, which adds no option.
  plain.load(folder.write("kv.ini", "period=7 # seven\r\n[other]\r\nk: 2\r\nnothing here\r\n"), "");
  EXPECT_EQ(plain.raw("-period"), "7");
  EXPECT_EQ(plain.raw("-k"), "2");  // later headers do not end the section
  EXPECT_EQ(plain.options().size(), 2u);
}

TEST(StabCtrlReader, SystemTextUnderAGermanLocale) {
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no German locale installed";
  std::locale::global(std::locale(""));
  TestFolder folder;
  // The first line has a colon where standard YAML has a space, and the lines end in CR LF; the
  // reader has to accept both.
  const std::string text =
      "%YAML:1.0\r\n---\r\ngorvin_stab:\r\n  det_angle: 150.5\r\n  corr_sigma: 2.25\r\n  period: 301\r\n"
      "  min_z: -0.5e-1\r\nhybrid_stab:\r\n  gyro_gain: 0.75\r\n  def_drift_per_fr: 0.5, 1.5e-1, -2\r\n";
  StabOptionParser parser({"dummy", "-param", folder.write("stab.yml", text)});
  gorvin::StabCtrlParams params;
  gorvin::MotionMergerParams block;
  std::string path;
  const std::int32_t ctrl = readStabCtrlParams(parser, params, path, nullptr);
  const std::int32_t merger = readMergerParams(parser, block, path);
  // Both locales are put back before the first ASSERT, since a failed one leaves the test at once
  // and would pass the changed locale on to later tests. The C++ locale goes first because setting
  // it also sets the C locale, which the next line then restores.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_EQ(ctrl, 0);
  ASSERT_EQ(merger, 0);
  EXPECT_EQ(params.det_angle, 150.5);
  EXPECT_EQ(params.corr_sigma, 2.25);
  EXPECT_EQ(params.period, 301);
  EXPECT_EQ(params.min_z, -0.05);
  EXPECT_EQ(block.gyro_gain, 0.75);
  EXPECT_EQ(block.def_drift_per_fr[1], 0.15 * 3.141592653589793 / 180);
}

}  // namespace
}  // namespace hlx::stab
