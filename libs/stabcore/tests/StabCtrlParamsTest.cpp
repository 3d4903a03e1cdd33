/*
 * Checks the defaults of a new parameter record and how read_opt_info fills its three step lists
 * from a YAML file. The cases write a small text into a test folder, read it and compare counts
 * and entries. Most start from a record filled with marks, 99 for counts and 77 for methods, so
 * that a value left alone can be told from one reset to its default. The reader returns 0 in every
 * case here, so only the record shows whether anything was read.
 */
#include "libs/stabcore/StabCtrlParams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "libs/stabcore/tests/StabTestFolder.h"

namespace gorvin {
namespace {

// Two entries under "opt"; used by several cases.
const char* const kTwoSteps =
    "gorvin_stab:\n"
    "  period: 301\n"
    "  opt:\n"
    "    count: 2\n"
    "    0:\n"
    "      tilt_range: 4\n"
    "      tilt_step: 7\n"
    "    1:\n"
    "      pan_range: 4\n"
    "      pan_step: 7\n"
    "      roll_opt_th: 0.0\n"
    "      ptr_opt_th: 0.2\n";

// Fields are compared one by one so that a failure names the field. Exact equality is enough,
// since the file texts and the literals here stand for the same numbers.
void ExpectEntry(const OptEntry& e, const OptEntry& want, const std::string& what) {
  EXPECT_EQ(e.pan_range, want.pan_range) << what;
  EXPECT_EQ(e.tilt_range, want.tilt_range) << what;
  EXPECT_EQ(e.roll_range, want.roll_range) << what;
  EXPECT_EQ(e.roll_opt_th, want.roll_opt_th) << what;
  EXPECT_EQ(e.ptr_opt_th, want.ptr_opt_th) << what;
  EXPECT_EQ(e.pan_step, want.pan_step) << what;
  EXPECT_EQ(e.tilt_step, want.tilt_step) << what;
  EXPECT_EQ(e.roll_step, want.roll_step) << what;
  EXPECT_EQ(e.method, want.method) << what;
  EXPECT_EQ(e.param, want.param) << what;
}

// The roll range, roll step, method and param keep their defaults, so comparing with the result
// also checks that the reader resets those four.
OptEntry Entry(double pan, double tilt, int panStep, int tiltStep, double rollTh, double ptrTh) {
  OptEntry e;
  e.pan_range = pan;
  e.tilt_range = tilt;
  e.pan_step = panStep;
  e.tilt_step = tiltStep;
  e.roll_opt_th = rollTh;
  e.ptr_opt_th = ptrTh;
  return e;
}

// A record whose lists hold marks that a read must overwrite or keep.
StabCtrlParams Marked() {
  // The marks differ from the defaults: a method of 0 after a read means the entry was reset, and
  // 77 means it was never touched.
  StabCtrlParams p;
  p.opt_count = p.opt_long_count = p.opt2_count = 99;
  for (int i = 0; i < kMaxOptEntries; ++i) p.opt[i].method = p.opt_long[i].method = p.opt2[i].method = 77;
  return p;
}

TEST(StabCtrlParams, DefaultsOfANewRecord) {
  const StabCtrlParams p;
  EXPECT_EQ(p.period, 121);
  EXPECT_EQ(p.opt_mode, 215);
  EXPECT_EQ(p.max_abs_pan, 36360.0);
  EXPECT_TRUE(p.show_info);
  EXPECT_EQ(p.corr_flags, 0u);
  EXPECT_EQ(p.corr_sigma, 10.0);
  EXPECT_EQ(p.camera_angle_reset, 3);
  // Index 29 is the last entry that a count clamped to 30 can reach.
  EXPECT_EQ(p.opt[29].method, 0);
  EXPECT_EQ(p.opt2[0].param, 0);
}

TEST(ReadOptInfo, Files) {
  struct Case {
    const char* name;       // file name ("" for the folder itself)
    std::string text;
    int opt, optLong, opt2;  // counts; 99 means the record was left alone
  };
  // This file has counts but no entries. The 45 is cut to 30, and opt_long, which is absent,
  // follows opt with 30 as well; the -3 is stored as it stands.
  const std::string many = "gorvin_stab:\n  opt:\n    count: 45\n  opt2:\n    count: -3\n";
  const Case cases[] = {
      {"a.YML", kTwoSteps, 2, 2, 0},
      {"a.yaml", kTwoSteps, 2, 2, 0},
      {"a.txt", kTwoSteps, 99, 99, 99},
      {"noextension", kTwoSteps, 99, 99, 99},
      {".yml", kTwoSteps, 99, 99, 99},  // a leading dot is no extension
      {"many.yml", many, 30, 30, -3},
      {"other.yml", "something_else:\n  opt:\n    count: 3\n", 0, 0, 0},
      {"broken.yml", "gorvin_stab: [\n", 99, 99, 99},
  };
  test::TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  for (const Case& c : cases) {
    const std::string path = folder.write(c.name, c.text);
    // Fresh marks for each case keep an earlier result from passing for this one.
    StabCtrlParams p = Marked();
    // 5 is neither the default 121 nor the 301 in kTwoSteps, so a reader that set the period
    // either way would be noticed.
    p.period = 5;
    EXPECT_EQ(read_opt_info(path.c_str(), p), 0) << c.name;
    // A file that parses but lacks the gorvin_stab section still sets the counts to 0, whereas a
    // broken file or an unaccepted name leaves all three at 99.
    EXPECT_EQ(p.opt_count, c.opt) << c.name;
    EXPECT_EQ(p.opt_long_count, c.optLong) << c.name;
    EXPECT_EQ(p.opt2_count, c.opt2) << c.name;
    EXPECT_EQ(p.period, 5) << c.name;  // scalar fields are not this reader's
  }
  // One record goes through all four calls below, so the final 99 shows that none of them wrote to
  // its count. The directory has an accepted extension and is still not read.
  StabCtrlParams p = Marked();
  std::filesystem::create_directory(folder.path() + "/folder.yml");
  EXPECT_EQ(read_opt_info((folder.path() + "/folder.yml").c_str(), p), 0);
  EXPECT_EQ(read_opt_info((folder.path() + "/missing.yml").c_str(), p), 0);
  EXPECT_EQ(read_opt_info(folder.path().c_str(), p), 0);
  EXPECT_EQ(read_opt_info(nullptr, p), 0);
  EXPECT_EQ(p.opt_count, 99);
}

TEST(ReadOptInfo, EntriesAndDefaults) {
  test::TestFolder folder;
  StabCtrlParams p = Marked();
  read_opt_info(folder.write("two.yml", kTwoSteps).c_str(), p);
  // The file gives entry 0 only a tilt range and step. The pan range of 1.0 and both thresholds of
  // 0.6 are defaults, not values carried over from the record.
  const OptEntry first = Entry(1.0, 4.0, 0, 7, 0.6, 0.6);
  const OptEntry second = Entry(4.0, 1.0, 7, 0, 0.0, 0.2);
  ExpectEntry(p.opt[0], first, "opt 0");
  ExpectEntry(p.opt[1], second, "opt 1");
  // No "opt_long" list: the long-period correction runs the same steps.
  ExpectEntry(p.opt_long[0], first, "opt_long 0");
  ExpectEntry(p.opt_long[1], second, "opt_long 1");
  EXPECT_EQ(p.opt[2].method, 77);  // beyond the count: kept
  EXPECT_EQ(p.opt2[0].method, 77);

  // "01" is not entry 1, and a list may lack an entry: both read the
  // defaults. Texts convert as far as they are numbers.
  const std::string odd =
      "gorvin_stab:\n"
      "  opt:\n"
      "    count: 2\n"
      "    01:\n"
      "      method: 5\n"
      "  opt_long:\n"
      "    count: 1\n"
      "    0:\n"
      "      method: 7.9\n"
      "      pan_range: 12abc\n"
      "      tilt_range: abc\n";
  p = Marked();
  read_opt_info(folder.write("odd.yml", odd).c_str(), p);
  ExpectEntry(p.opt[0], OptEntry{}, "missing entry 0");
  ExpectEntry(p.opt[1], OptEntry{}, "entry under 01");
  // With a list of its own, opt_long no longer copies opt: its count is 1 although opt has 2, and
  // its entry 1 keeps the mark.
  EXPECT_EQ(p.opt_long_count, 1);
  // An integer field drops the fraction, so 7.9 becomes 7. A number followed by letters keeps its
  // leading part, 12abc giving 12, and a text without a number gives the default 1.0.
  EXPECT_EQ(p.opt_long[0].method, 7);
  EXPECT_EQ(p.opt_long[0].pan_range, 12.0);
  EXPECT_EQ(p.opt_long[0].tilt_range, 1.0);
  EXPECT_EQ(p.opt_long[1].method, 77);
}

TEST(ReadOptInfo, CountsAreClampedAndNegativeReadsNothing) {
  test::TestFolder folder;
  std::string text = "gorvin_stab:\n  opt:\n    count: 45\n";
  // Each param is its index plus one, so an entry read into the wrong place, or left at the
  // default 0, shows up. Entries 30 and 31 lie beyond the clamped count.
  for (int i = 0; i < 32; ++i) text += "    " + std::to_string(i) + ":\n      param: " + std::to_string(i + 1) + "\n";
  text += "  opt_long:\n    count: -3\n    0:\n      param: 9\n";
  StabCtrlParams p = Marked();
  read_opt_info(folder.write("45.yml", text).c_str(), p);
  EXPECT_EQ(p.opt_count, 30);
  EXPECT_EQ(p.opt[0].param, 1);
  EXPECT_EQ(p.opt[29].param, 30);
  // A negative count is kept and still counts as a list of its own: opt_long neither reads its
  // entry 0 nor takes over the steps of opt.
  EXPECT_EQ(p.opt_long_count, -3);
  EXPECT_EQ(p.opt_long[0].method, 77);
}

// Reading a second file into the same record replaces only the entries below the new counts. Entry
// 1 of both lists still holds the first file's values, so code that walks a list must stop at its
// count.
TEST(ReadOptInfo, SecondFileKeepsEntriesBeyondItsCounts) {
  test::TestFolder folder;
  StabCtrlParams p;
  read_opt_info(folder.write("first.yml", kTwoSteps).c_str(), p);
  const std::string one = "gorvin_stab:\n  opt:\n    count: 1\n    0:\n      method: 3\n";
  read_opt_info(folder.write("second.yml", one).c_str(), p);
  EXPECT_EQ(p.opt_count, 1);
  EXPECT_EQ(p.opt[0].method, 3);
  ExpectEntry(p.opt[1], Entry(4.0, 1.0, 7, 0, 0.0, 0.2), "from the first file");
  ExpectEntry(p.opt_long[1], Entry(4.0, 1.0, 7, 0, 0.0, 0.2), "opt_long from the first file");
}

}  // namespace
}  // namespace gorvin
