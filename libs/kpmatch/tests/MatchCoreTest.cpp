/*
 * Tests the reliability check on match records and the matching run that fills them. The first
 * tests call flagReliable() and checkRule() on single records made by hand. The later ones build a
 * Core, which holds a grid, two keypoint sets, the parameter document and the parameter blocks,
 * and run matchCore() on it. A run leaves its records in the shared matches and the number of
 * reliable ones in the blocks, and the tests read both afterwards.
 */
#include "libs/kpmatch/MatchCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/kpmatch/tests/KpTestSets.h"

namespace {

using fpu::MatchRecord;

// The global motion passed is 0 and score1 is 20 against a limit of 10, so each case turns on the
// values it lists. Keypoint scores of 100 fail a res_th of 100 at a motion of 2 pixels but pass at
// 11.
TEST(ReliabilityCheck, RulesPerRecord) {
  struct Case {
    const char* what;
    float xA, xB;
    int rank, score3, resTh;
    float ratio0;
    int flagged;
  };
  const Case cases[] = {
      {"passes the check rule", 100, 102, 0, 0, 0, 0.02f, 1},
      {"predicted x of 15", 15, 17, 0, 0, 0, 0.02f, 0},
      {"predicted x of 16", 16, 18, 0, 0, 0, 0.02f, 1},
      {"rank equal to rank_th, background score too low", 100, 102, 3, 4, 0, 0.02f, 0},
      {"rank equal to rank_th, the background rule passes", 100, 102, 3, 5, 0, 0.02f, 1},
      {"a long vector away from the global motion", 100, 110, 0, 0, 0, 0.02f, 0},
      {"long_mv_th_ratio0 0 skips the long-vector test", 100, 110, 0, 0, 0, 0.0f, 1},
      {"short motions need stronger keypoints", 100, 102, 0, 0, 100, 0.0f, 0},
      {"a longer motion does not", 100, 111, 0, 0, 100, 0.0f, 1},
  };
  for (const Case& c : cases) {
    fpu::CheckParams check;
    check.rules[0] = fpu::CheckRule{1, 10, 0};
    check.rankTh = 3;
    check.chBg = 3;
    check.scoreThBg = 5;
    check.resTh = c.resTh;
    check.longMvThRatio0 = c.ratio0;
    check.longMvThRatioGmv = 0.02f;     // 5.12 pixels on 256
    check.longMvThRatioGmvBg = 0.01f;   // 2.56 pixels
    std::vector<MatchRecord> records(1);
    MatchRecord& r = records[0];
    r.xA = c.xA;
    r.xB = c.xB;
    r.yA = r.yB = 100;
    r.rank = c.rank;
    r.score1 = 20;
    r.score3 = c.score3;
    r.distRatio = 16;
    r.scoreA = r.scoreB = 100;
    EXPECT_EQ(fpu::flagReliable(check, 0, 0, 256, 256, records), c.flagged) << c.what;
    EXPECT_EQ(records[0].reliable, c.flagged) << c.what;
  }
}

TEST(ReliabilityCheck, EveryRuleWithAScoreNumberCounts) {
  fpu::CheckParams check;
  // One passing rule is enough, whatever its place among the five. Both limits are inclusive: a
  // score4 of 7 and a ratio of 20 pass, a ratio of 19 does not.
  check.rules[2] = fpu::CheckRule{4, 7, 20};
  MatchRecord r;
  r.score4 = 7;
  r.distRatio = 20;
  EXPECT_TRUE(fpu::checkRule(check, r, 0, 0, 500));
  r.distRatio = 19;
  EXPECT_FALSE(fpu::checkRule(check, r, 0, 0, 500));
  check.rules[2].ch = 5;  // no score 5: the rule is off
  r.distRatio = 20;
  EXPECT_FALSE(fpu::checkRule(check, r, 0, 0, 500));
}

// Must begin with the six characters of the section line: the parameter set test skips them to put
// the same keys under vdet1.
const char* const kReliableAll =
    "vdet:\n  enabled: 1\n  ch: 1\n  score_th: 0\n  dist_ratio_th: 0\n  long_mv_th_ratio0: 0\n";

// Three 40-pixel cells in a row, one keypoint each in A, its partner one
// pixel to the right in B and a worse one beside it.
struct Core {
  // Has to stay above a and b, which are built from it in declaration order.
  fpu::Grid grid = fpu::test::SquareGrid(3, 1, 40, 2);
  fpu::test::HandSet a{grid};
  fpu::test::HandSet b{grid};
  fpu::ParamDocument document;
  fpu::MatchBlocks blocks;
  fpu::MatchSetData matches;

  explicit Core(const std::string& text, int index = 0) {
    grid.imageWidth = 160;  // room right of the cells, as a margin gives
    EXPECT_TRUE(document.loadParameters(text.c_str()));
    fpu::MatchingParams& m = blocks.matching;
    m.imageWidth = grid.imageWidth;
    m.imageHeight = grid.imageHeight;
    m.maxVecH = 10;
    m.maxVecV = 10;
    m.penaltyMode = 0;
    m.outMode = 2;
    m.paramSetIndex = 0;
    fpu::ScoringParams& s = blocks.scoring;
    s.kpsInCell = 2;
    s.numMatchingInCellOut = 2;
    s.imageWidth = grid.imageWidth;
    s.imageHeight = grid.imageHeight;
    s.paramSetIndex = 0;
    for (int c = 0; c < 3; ++c) {
      // A lies at x 24, 64 and 104. The good partner takes slot 0 in B, the worse one slot 1, two
      // descriptor bits away and at a motion of (-2, 2).
      a.add(40.0f * c + 24, 20, std::vector<uint8_t>(8, 0));
      b.add(40.0f * c + 25, 20, std::vector<uint8_t>(8, 0));
      b.add(40.0f * c + 22, 22, {0x3});
    }
    a.finish();
    b.finish();
    // Comes after out_mode is set, which makes keep() 1: a cell then has room for 2 keypoints x 1
    // candidate = 2 records.
    EXPECT_TRUE(matches.reset(grid, m.keep(), index));
  }
  int match(fpu::KeypointSet& first, fpu::KeypointSet& second, int flags = 0) {
    return fpu::matchCore(blocks, document, grid, first, second, matches, flags, nullptr, nullptr);
  }
};

TEST(MatchCore, TheCheckSwitchedOffFlagsNothing) {
  for (const bool enabled : {false, true}) {
    Core core(enabled ? kReliableAll : "vdet:\n  enabled: 0\n  ch: 1\n  score_th: 0\n  dist_ratio_th: 0\n");
    EXPECT_EQ(core.match(core.a.set, core.b.set), 3);
    EXPECT_EQ(core.blocks.relMatchCount, enabled ? 3 : 0);
    for (const MatchRecord& r : core.matches.records) {
      EXPECT_EQ(r.reliable, enabled ? 1 : 0);
      EXPECT_EQ(r.xB - r.xA, 1.0f);
      EXPECT_EQ(r.prevDx, 10000.0f);
    }
  }
}

TEST(MatchCore, SecondKeypointsLearnTheRecordTheyEndIn) {
  Core core(kReliableAll);
  ASSERT_EQ(core.match(core.a.set, core.b.set, 1), 3);
  // A copy, because the second run below writes into the same matches.
  const std::vector<MatchRecord> first = core.matches.records;
  for (size_t r = 0; r < first.size(); ++r) {
    const fpu::KeypointRecord& k = core.b.set.records[first[r].cellB * 2 + first[r].slotB];
    EXPECT_EQ(k.prevMatch, static_cast<int32_t>(r));
  }
  // The next matching continues from B: each record finds the motion and
  // scores of the one before it.
  fpu::test::HandSet c{core.grid};
  for (int cell = 0; cell < 3; ++cell) {
    c.add(40.0f * cell + 28, 20, std::vector<uint8_t>(8, 0));
    // 34 is 9 pixels from B's keypoint at 25, but 12 from the one at 22, past the maxVecH of 10.
    c.add(40.0f * cell + 34, 20, {0x3});  // a second partner for B's first keypoint only
  }
  c.finish();
  ASSERT_EQ(core.match(core.b.set, c.set, 1), 3);
  for (size_t r = 0; r < core.matches.records.size(); ++r) {
    const MatchRecord& now = core.matches.records[r];
    EXPECT_EQ(now.xB - now.xA, 3.0f);
    // The motion 24 to 25 of the first run, found through prevMatch of B's keypoint.
    EXPECT_EQ(now.prevDx, 1.0f) << r;
    EXPECT_EQ(now.prevDy, 0.0f) << r;
    EXPECT_EQ(now.prevScore1, first[r].score1) << r;
  }
}

TEST(MatchCore, AnotherParameterSetReadsItsOwnSections) {
  // Set 1 keeps two candidates per keypoint where set 0 keeps one, and only
  // its own check is switched on. (The motions +1 and -2 give a global
  // motion of -8 pixels: the first cell's matches still lie 16 inside.)
  const std::string text = std::string("matching1:\n  out_mode: 0\n  k: 2\n  penalty_mode: 0\n") +
                           "vdet:\n  enabled: 0\n" + "vdet1:\n" + (kReliableAll + 6);
  Core core(text, 1);
  ASSERT_EQ(core.matches.cellCapacity, 2);
  EXPECT_EQ(core.match(core.a.set, core.b.set), 6);
  // Reading matching1 changes keep() to 2, so the records are laid out again with 2 x 2 = 4 per
  // cell. Three A keypoints with two candidates each give the 6 matches.
  EXPECT_EQ(core.matches.cellCapacity, 4);
  EXPECT_EQ(core.blocks.matching.paramSetIndex, 1);
  EXPECT_EQ(core.blocks.check.sectionName, "vdet1");
  EXPECT_EQ(core.blocks.relMatchCount, 6);
}

}  // namespace
