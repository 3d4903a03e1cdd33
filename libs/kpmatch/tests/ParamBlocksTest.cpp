/*
 * Tests how the parameter blocks are filled from a YAML document. Load() parses a text, and
 * readMatching(), readScoring() or readCheck() copies one section into its block, deriving some
 * values on the way. The tests fix what happens to missing, unreadable and out-of-range values,
 * which differs between the readers: some keys go back to a fixed default, others keep what the
 * block already held. Image size and keypoints per cell have to be in the block before reading,
 * because limits and defaults are derived from them.
 */
#include "libs/kpmatch/KpParams.h"

#include <gtest/gtest.h>

#include "libs/kpmatch/ParamReaders.h"

namespace {

using fpu::CheckParams;
using fpu::MatchingParams;
using fpu::ParamDocument;
using fpu::ScoringParams;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// load the test goes on with the document as it is.
ParamDocument Load(const char* text) {
  ParamDocument doc;
  EXPECT_TRUE(doc.loadParameters(text)) << text;
  return doc;
}

// Both vector limits are derived from the height of 1080, so the expected pixel values below
// depend on it.
MatchingParams Matching1920x1080() {
  MatchingParams p;
  p.imageWidth = 1920;
  p.imageHeight = 1080;
  return p;
}

// The default passed is mostly the opposite of the expected result, which shows that the value was
// read. A text that is not one of the true words, such as "on" or "yes please", gives false and
// not the default.
TEST(YesNoValues, LowerCasedTrueYesAndOneAreTrue) {
  const ParamDocument doc = Load(
      "s: {a: Yes, b: on, c: TRUE, d: 1, e: 0, f: no, g: \"\", h: yes please}\n");
  const fpu::ParamNode s = doc.section("s");
  EXPECT_TRUE(fpu::readYesNo(s, "a", false));
  EXPECT_FALSE(fpu::readYesNo(s, "b", true));
  EXPECT_TRUE(fpu::readYesNo(s, "c", false));
  EXPECT_TRUE(fpu::readYesNo(s, "d", false));
  EXPECT_FALSE(fpu::readYesNo(s, "e", true));
  EXPECT_FALSE(fpu::readYesNo(s, "f", true));
  EXPECT_TRUE(fpu::readYesNo(s, "g", true));        // empty: the default
  EXPECT_FALSE(fpu::readYesNo(s, "h", true));
  EXPECT_TRUE(fpu::readYesNo(s, "missing", true));  // missing: the default
}

TEST(MatchingSection, ReadsKeysAndDerivesThePixelLimits) {
  const ParamDocument doc = Load(
      "matching:\n  max_vector_ratio_h: 0.25\n  max_vecor_ratio_v: 0.1\n  check_circle: yes\n  k: 1\n"
      "  out_mode: 2\n  penalty_mode: 7\n  penalty_rshift: -2\n  penalty_max: 900\n  penalty_res_coeff: 1.5\n"
      "  dist_ratio_offset: 4\n  dist_ratio_shift: 5\n  sat_offset: 2\n  score_th3: 9\n  score_th4: 8\n"
      "  acc_th: 2.5\n");
  MatchingParams p = Matching1920x1080();
  ASSERT_TRUE(fpu::readMatching(p, doc, 0));
  EXPECT_DOUBLE_EQ(p.maxVectorRatioH, 0.25);
  EXPECT_DOUBLE_EQ(p.maxVectorRatioV, 0.1);  // the alternative key alone
  // The horizontal limit is a share of the height as well; the width of 1920 would give 480.
  EXPECT_EQ(p.maxVecH, 270);                 // floor(1080 x 0.25)
  EXPECT_EQ(p.maxVecV, 108);
  EXPECT_TRUE(p.checkCircle);
  EXPECT_EQ(p.k, 1);
  EXPECT_EQ(p.outMode, 2);
  EXPECT_EQ(p.keep(), 1);
  EXPECT_EQ(p.penaltyMode, 7);
  EXPECT_EQ(p.penaltyRshift, -2);
  EXPECT_EQ(p.penaltyMax, 900);
  EXPECT_FLOAT_EQ(p.penaltyResCoeff, 1.5f);
  EXPECT_EQ(p.distRatioOffset, 4);
  EXPECT_EQ(p.distRatioShift, 5);
  EXPECT_EQ(p.satOffset, 2);
  EXPECT_EQ(p.scoreTh3, 9);
  EXPECT_EQ(p.scoreTh4, 8);
  EXPECT_FLOAT_EQ(p.accTh, 2.5f);
  EXPECT_EQ(p.paramSetIndex, 0);
}

TEST(MatchingSection, DefaultsAndTheWinningSpelling) {
  const ParamDocument doc = Load(
      "matching:\n  max_vecor_ratio_h: 0.3\n  max_vector_ratio_h: 0.5\n  k: letters\n");
  MatchingParams p = Matching1920x1080();
  ASSERT_TRUE(fpu::readMatching(p, doc, 0));
  // With both spellings present max_vector_ratio_h wins, although it comes second: 1080 x 0.5 =
  // 540. The vertical ratio has no key and takes 0.2, so its limit is 216.
  EXPECT_DOUBLE_EQ(p.maxVectorRatioH, 0.5);
  EXPECT_DOUBLE_EQ(p.maxVectorRatioV, 0.2);
  EXPECT_EQ(p.maxVecH, 540);
  EXPECT_EQ(p.maxVecV, 216);
  EXPECT_EQ(p.k, 2);  // letters: the default
  EXPECT_EQ(p.outMode, 0);
  EXPECT_EQ(p.keep(), 2);
  EXPECT_EQ(p.penaltyMode, 1);
  EXPECT_EQ(p.penaltyMax, 65535);
  EXPECT_FALSE(p.checkCircle);
}

// A refused value is replaced by the default and not moved to the nearest allowed one: k of 0
// becomes 2, not 1. The allowed values can have gaps: penalty_mode refuses 6 and 8, yet takes 7 in
// the test above.
TEST(MatchingSection, ValuesTheEngineCannotRunKeepTheirDefaults) {
  struct Case {
    const char* text;
    int MatchingParams::*field;
    int want;
  };
  const Case cases[] = {
      {"out_mode: 1", &MatchingParams::outMode, 0},      {"out_mode: 2", &MatchingParams::outMode, 2},
      {"k: 3", &MatchingParams::k, 2},                   {"k: 0", &MatchingParams::k, 2},
      {"penalty_mode: 6", &MatchingParams::penaltyMode, 1}, {"penalty_mode: 8", &MatchingParams::penaltyMode, 1},
      {"penalty_mode: -1", &MatchingParams::penaltyMode, 1}, {"penalty_mode: 0", &MatchingParams::penaltyMode, 0},
      {"penalty_mode: 5", &MatchingParams::penaltyMode, 5}, {"dist_ratio_offset: 0", &MatchingParams::distRatioOffset, 3},
      {"dist_ratio_offset: 1", &MatchingParams::distRatioOffset, 1},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("matching:\n  ") + c.text + "\n";
    const ParamDocument doc = Load(text.c_str());
    MatchingParams p = Matching1920x1080();
    ASSERT_TRUE(fpu::readMatching(p, doc, 0));
    // The member pointer lets one loop check a different field of the block in each case.
    EXPECT_EQ(p.*c.field, c.want) << c.text;
  }
}

TEST(MatchingSection, HugeRatiosAreHeldToTheIntRange) {
  const ParamDocument doc = Load("matching: {max_vector_ratio_h: 1e300, max_vector_ratio_v: -1e300}\n");
  MatchingParams p = Matching1920x1080();
  ASSERT_TRUE(fpu::readMatching(p, doc, 0));
  // 1080 x 1e300 does not fit an int, and converting such a double is undefined in C++, so the
  // value has to be limited before the conversion.
  EXPECT_EQ(p.maxVecH, INT32_MAX);
  EXPECT_EQ(p.maxVecV, INT32_MIN);
}

TEST(ParameterSets, AnIndexWithoutItsSectionKeepsTheBlockAsItWas) {
  const ParamDocument doc = Load(
      "matching: {k: 1}\nmatching1: {k: 2, max_vector_ratio_h: 0.1}\nmvc: {th: 6.5, score_mode: 3}\n");
  MatchingParams m = Matching1920x1080();
  ScoringParams s;
  ASSERT_TRUE(fpu::readMatching(m, doc, 0));
  ASSERT_TRUE(fpu::readScoring(s, doc, 0));
  EXPECT_EQ(m.k, 1);
  EXPECT_FLOAT_EQ(s.th, 6.5f);

  ASSERT_TRUE(fpu::readMatching(m, doc, 1));
  EXPECT_EQ(m.k, 2);
  EXPECT_EQ(m.maxVecH, 108);
  // The return value is what tells that the section was missing: the block keeps th and score_mode
  // from set 0, but its paramSetIndex still moves to 1.
  EXPECT_FALSE(fpu::readScoring(s, doc, 1));  // no "mvc1"
  EXPECT_FLOAT_EQ(s.th, 6.5f);
  EXPECT_EQ(s.scoreMode, 3);
  EXPECT_EQ(s.paramSetIndex, 1);

  MatchingParams untouched = Matching1920x1080();
  EXPECT_FALSE(fpu::readMatching(untouched, doc, 2));
  EXPECT_EQ(untouched.maxVecH, 0);  // limits are derived only from a section
}

TEST(ScoringSection, ReadsKeysAndResolvesTheLaterScoreModes) {
  const ParamDocument doc = Load(
      "mvc:\n  th: 5\n  th2: 1.5\n  sort_mode: 9\n  sshift: 4\n  score_mode: 6\n  score_mode3: 2\n"
      "  max_score: 200\n  count_rshift: 1\n  normalizing_lshift: 5\n  num_kps_in_cell: 12\n"
      "  normalizing_mode: 1\n  dist_ratio_shift: 3\n  neighbour_mode: 3\n  bin_width: 16\n  normalizing: 2\n"
      "  ref_prev_frame_data_mode: 7\n  res_th: 30\n  res_th_both: 10\n  diff_pt_th: 4\n  thinning_th: 0.75\n"
      "  thinning_offset: 2.0\n");
  ScoringParams p;
  // Overridden by num_kps_in_cell, so numMatchingInCellOut becomes 12 and not 20.
  p.kpsInCell = 20;
  ASSERT_TRUE(fpu::readScoring(p, doc, 0));
  EXPECT_FLOAT_EQ(p.th, 5.0f);
  EXPECT_FLOAT_EQ(p.th2, 1.5f);
  EXPECT_FLOAT_EQ(p.th3, 3.0f);
  EXPECT_EQ(p.sortMode, 9);
  EXPECT_EQ(p.sshift, 4);
  EXPECT_EQ(p.scoreMode, 6);
  // score_mode2 and score_mode4 have no key and follow score_mode, which is 6; score_mode3 has its
  // own value 2.
  EXPECT_EQ(p.scoreMode2, 6);  // -1: as score_mode
  EXPECT_EQ(p.scoreMode3, 2);
  EXPECT_EQ(p.scoreMode4, 6);
  EXPECT_EQ(p.maxScore, 200);
  EXPECT_EQ(p.countRshift, 1);
  EXPECT_EQ(p.normalizingCoeff, 32);  // 1 << normalizing_lshift
  EXPECT_EQ(p.numMatchingInCellOut, 12);
  EXPECT_EQ(p.normalizingMode, 1);
  EXPECT_EQ(p.distRatioShift, 3);
  EXPECT_EQ(p.neighbourMode, 3);
  EXPECT_EQ(p.binWidth, 16);
  EXPECT_EQ(p.normalizing, 2);
  EXPECT_EQ(p.refPrevFrameDataMode, 7);
  EXPECT_EQ(p.resTh, 30);
  EXPECT_EQ(p.resThBoth, 10);
  EXPECT_EQ(p.diffPtTh, 4);
  EXPECT_FLOAT_EQ(p.thinningTh, 0.75f);
  EXPECT_FLOAT_EQ(p.thinningOffset, 2.0f);
  EXPECT_EQ(p.readResult, 1);
}

TEST(ScoringSection, PerCellDefaultsComeFromTheGrid) {
  const ParamDocument doc = Load("mvc: {th: 4}\n");
  ScoringParams p;
  // Has to be set before reading: without num_kps_in_cell the reader takes numMatchingInCellOut
  // from here. The coefficient of 128 is 1 << 7.
  p.kpsInCell = 24;
  ASSERT_TRUE(fpu::readScoring(p, doc, 0));
  EXPECT_EQ(p.numMatchingInCellOut, 24);
  EXPECT_EQ(p.normalizingCoeff, 128);
}

TEST(ScoringSection, ValuesTheEngineCannotRunKeepTheirDefaults) {
  struct Case {
    const char* text;
    int ScoringParams::*field;
    int want;
  };
  // score_mode takes 0 to 12 at its ends and falls back to 1 outside them. bin_width must be a
  // positive power of two: 12, 0 and -8 give the default 8, while 1 and 1 << 30, the largest that
  // fits an int, are kept.
  const Case cases[] = {
      {"score_mode: 13", &ScoringParams::scoreMode, 1},   {"score_mode: -1", &ScoringParams::scoreMode, 1},
      {"score_mode: 12", &ScoringParams::scoreMode, 12},  {"score_mode: 0", &ScoringParams::scoreMode, 0},
      {"score_mode2: 13", &ScoringParams::scoreMode2, 1}, {"score_mode4: -2", &ScoringParams::scoreMode4, 1},
      {"score_mode3: 0", &ScoringParams::scoreMode3, 0},  {"bin_width: 12", &ScoringParams::binWidth, 8},
      {"bin_width: 0", &ScoringParams::binWidth, 8},      {"bin_width: -8", &ScoringParams::binWidth, 8},
      {"bin_width: 1", &ScoringParams::binWidth, 1},      {"bin_width: 1073741824", &ScoringParams::binWidth, 1073741824},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("mvc:\n  ") + c.text + "\n";
    const ParamDocument doc = Load(text.c_str());
    ScoringParams p;
    ASSERT_TRUE(fpu::readScoring(p, doc, 0));
    EXPECT_EQ(p.*c.field, c.want) << c.text;
  }
  // thinning_th must be above 0; otherwise it becomes 1.
  for (const char* text : {"mvc: {thinning_th: 0}\n", "mvc: {thinning_th: -0.5}\n"}) {
    ScoringParams p;
    ASSERT_TRUE(fpu::readScoring(p, Load(text), 0));
    EXPECT_FLOAT_EQ(p.thinningTh, 1.0f) << text;
  }
}

TEST(CheckSection, OneTripleSetsTheFirstRuleOnly) {
  CheckParams p;
  // Set beforehand to show that rules without a triple are left alone. Once check_params is there,
  // keys such as score_th_a are not read, so the 5 does not reach a rule.
  p.rules[1] = {2, 77, 3};
  ASSERT_TRUE(fpu::readCheck(p, Load("vdet:\n  check_params: [[1, 500, 8]]\n  score_th_a: 5\n"), "vdet"));
  EXPECT_EQ(p.rules[0].ch, 1);
  EXPECT_EQ(p.rules[0].scoreTh, 500);
  EXPECT_EQ(p.rules[0].distRatioTh, 8);
  EXPECT_EQ(p.rules[1].ch, 2);  // as it was; the rule keys are not read
  EXPECT_EQ(p.rules[1].scoreTh, 77);
  EXPECT_EQ(p.rules[4].ch, -1);
  EXPECT_EQ(p.sectionName, "vdet");
}

// A triple goes to the rule at its own position in the list. The 7 in second place therefore
// leaves rule 1 as it was, and the quoted triple after it still goes to rule 2, not to rule 1.
TEST(CheckSection, TriplesInEveryForm) {
  CheckParams p;
  ASSERT_TRUE(fpu::readCheck(
      p,
      Load("vdet:\n  check_params:\n    - [2, 100]\n    - 7\n    - \"[3, x, 9]\"\n    - [1, 1, 1]\n    - [4, 4, 4]\n"
           "    - [9, 9, 9]\n"),
      "vdet"));
  EXPECT_EQ(p.rules[0].ch, 2);
  EXPECT_EQ(p.rules[0].scoreTh, 100);
  EXPECT_EQ(p.rules[0].distRatioTh, 0);  // missing item
  EXPECT_EQ(p.rules[1].ch, -1);          // not a sequence: skipped
  EXPECT_EQ(p.rules[2].ch, 3);
  EXPECT_EQ(p.rules[2].scoreTh, 0);      // unreadable item
  EXPECT_EQ(p.rules[2].distRatioTh, 9);
  EXPECT_EQ(p.rules[4].ch, 4);           // the sixth element is past the five rules
  CheckParams scalar;
  scalar.rules[0] = {3, 3, 3};
  // A check_params that is no list changes no rule: rule 0 keeps its ch of 3.
  ASSERT_TRUE(fpu::readCheck(scalar, Load("vdet:\n  check_params: 5\n"), "vdet"));
  EXPECT_EQ(scalar.rules[0].ch, 3);
}

// Without check_params the plain keys fill rule 0 and those ending in _c fill rule 3. A rule key
// that is missing gets a fixed default, such as 10000 for the score limit and -1 for the ratio,
// while other missing keys keep the block's value, as rankTh keeps 42.
TEST(CheckSection, RuleKeysWithoutTriplesAndCurrentValuesAsDefaults) {
  CheckParams p;
  p.rankTh = 42;
  ASSERT_TRUE(fpu::readCheck(
      p,
      Load("vdet1:\n  enabled: Yes\n  ch: 1\n  score_th: 300\n  dist_ratio_th: 6\n  ch_c: 4\n  score_th_c: 50\n"
           "  ch_bg: 3\n  res_th_bg: 5\n  res_th_bg_both: 2\n  score_th_bg: 600\n  res_th: 8\n  res_th_both: 4\n"
           "  long_mv_th_ratio0: 0\n  long_mv_th_ratio_gmv: 0.05\n  long_mv_th_ratio_gmv_bg: 0.03\n"
           "  auto_night_mode: 1\n"),
      "vdet1"));
  EXPECT_EQ(p.enabled, 1);  // an int: "Yes" gives the current value
  EXPECT_EQ(p.rules[0].ch, 1);
  EXPECT_EQ(p.rules[0].scoreTh, 300);
  EXPECT_EQ(p.rules[0].distRatioTh, 6);
  EXPECT_EQ(p.rules[3].ch, 4);
  EXPECT_EQ(p.rules[3].scoreTh, 50);
  EXPECT_EQ(p.rules[3].distRatioTh, -1);
  EXPECT_EQ(p.rules[1].scoreTh, 10000);
  EXPECT_EQ(p.chBg, 3);
  EXPECT_EQ(p.resThBg, 5);
  EXPECT_EQ(p.resThBgBoth, 2);
  EXPECT_EQ(p.scoreThBg, 600);
  EXPECT_EQ(p.resTh, 8);
  EXPECT_EQ(p.resThBoth, 4);
  EXPECT_EQ(p.rankTh, 42);
  EXPECT_FLOAT_EQ(p.longMvThRatio0, 0.0f);
  EXPECT_FLOAT_EQ(p.longMvThRatioGmv, 0.05f);
  EXPECT_FLOAT_EQ(p.longMvThRatioGmvBg, 0.03f);
  EXPECT_EQ(p.autoNightMode, 1);

  // Reads into the block filled above, so the two kinds of default part ways: scoreThBg stays at
  // 600, but the score limit of rule 0 goes from 300 to 10000. Rule keys have to be repeated in
  // each text that is read into the same block.
  ASSERT_TRUE(fpu::readCheck(p, Load("vdet1:\n  enabled: 0\n"), "vdet1"));
  EXPECT_EQ(p.enabled, 0);
  EXPECT_EQ(p.scoreThBg, 600);        // current value
  EXPECT_EQ(p.rules[0].scoreTh, 10000);  // rule keys take their own defaults
}

TEST(CheckSection, FailsOnlyWithoutADocument) {
  CheckParams p;
  ParamDocument none;
  EXPECT_FALSE(fpu::readCheck(p, none, "vdet"));
  // A document without the section counts as success and leaves enabled at 1, unlike
  // readMatching() and readScoring(), which return false when their section is missing.
  EXPECT_TRUE(fpu::readCheck(p, Load("grid: {}\n"), "vdet"));
  EXPECT_EQ(p.enabled, 1);
}

}  // namespace
