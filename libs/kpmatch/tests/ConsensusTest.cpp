#include "libs/kpmatch/Consensus.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/kpmatch/tests/KpTestSets.h"

namespace {

using fpu::MatchCandidate;
using fpu::test::HandSet;

// Candidates placed by hand into cells of 10-pixel cells; no neighbour
// cells and no ordering unless a test says so.
struct Scoring {
  fpu::Grid grid;
  HandSet a;
  HandSet b;
  fpu::MatchSetData matches;
  fpu::ScoringParams params;
  std::vector<fpu::MatchRecord> previous;

  Scoring(int cols, int rows, int perCell)
      : grid(fpu::test::SquareGrid(cols, rows, 10, perCell)), a(grid), b(grid) {
    params.imageWidth = 1920;
    params.imageHeight = 1080;
    params.neighbourMode = 0;
    params.sortMode = 0;
    params.kpsInCell = perCell;
    params.numMatchingInCellOut = perCell;
    EXPECT_TRUE(matches.reset(grid, 1, 0));
  }

  // A candidate of a keypoint at (x, y) of cell c moving by (dx, dy).
  MatchCandidate& add(int c, float x, float y, float dx, float dy, int distRatio = 0) {
    const size_t ka = a.addAt(c, x, y);
    const size_t kb = b.addAt(c, x + dx, y + dy);
    const size_t cap = static_cast<size_t>(grid.kpsInCell);
    MatchCandidate& m = matches.candidates[static_cast<size_t>(c) * cap + matches.cellCounts[c]++];
    m = MatchCandidate{};
    m.cellA = static_cast<uint16_t>(ka / cap);
    m.slotA = static_cast<uint16_t>(ka % cap);
    m.cellB = static_cast<uint16_t>(kb / cap);
    m.slotB = static_cast<uint16_t>(kb % cap);
    m.distRatio = distRatio;
    return m;
  }
  int run() { return fpu::consensusPass(params, a.set, b.set, matches, previous); }
  const MatchCandidate& kept(int c, int r) const { return matches.candidates[c * matches.cellCapacity + r]; }
};

TEST(ConsensusScores, TheWorkedExamples) {
  struct Case {
    const char* what;
    int scoreMode, distRatio, normalizing, score1;
  };
  const Case cases[] = {
      {"a count per agreeing candidate", 6, 0, 1, 128},  // S1 2, N 2: 2 x 128 / 2
      {"distance ratios", 1, 32, 1, 255},                // S1 64 >> 4 = 4; 4 x 128 / 2 = 256, held to 255
      {"no neighbour cell to normalise by", 6, 0, 2, 255},  // N 0 counts as 1: 2 x 128, held to 255
  };
  for (const Case& c : cases) {
    Scoring s(1, 1, 4);
    s.params.scoreMode = s.params.scoreMode2 = s.params.scoreMode3 = s.params.scoreMode4 = c.scoreMode;
    s.params.normalizing = c.normalizing;
    s.add(0, 2, 2, 3, 1, c.distRatio);
    s.add(0, 6, 5, 3, 1, c.distRatio);
    EXPECT_EQ(s.run(), 2) << c.what;
    EXPECT_EQ(s.kept(0, 0).score1, c.score1) << c.what;
    EXPECT_EQ(s.kept(0, 1).score1, c.score1) << c.what;
    EXPECT_EQ(s.kept(0, 1).rank, 1) << c.what;
  }
}

TEST(ConsensusScores, AContinuedMatchIsBoostedByItsPreviousScore) {
  struct Case {
    int refMode, score1;
  };
  // u = 128 and a previous score of 50.
  const Case cases[] = {{1, 255}, {2, 192}, {3, 153}, {7, 178}, {9, 178}, {10, 255}, {11, 255}, {0, 128}};
  for (const Case& c : cases) {
    Scoring s(1, 1, 4);
    s.params.scoreMode = 6;
    s.params.normalizing = 1;
    s.params.refPrevFrameDataMode = c.refMode;
    s.add(0, 2, 2, 3, 1).motionCheck = 2;
    s.add(0, 6, 5, 3, 1);
    s.a.set.records[0].prevMatch = 0;
    s.previous.resize(1);
    s.previous[0].score1 = 50;
    s.run();
    EXPECT_EQ(s.kept(0, 0).score1, c.score1) << c.refMode;
    EXPECT_EQ(s.kept(0, 1).score1, 128) << c.refMode;
  }
}

TEST(ConsensusScores, NeighbourCellsVoteAndNormalise) {
  // Three cells in a row, one candidate each, the same motion.
  Scoring s(3, 1, 4);
  s.params.neighbourMode = 1;  // left and right
  s.params.scoreMode = 6;
  s.params.normalizing = 2;  // neighbour cells x keypoints per cell
  s.params.normalizingCoeff = 128;
  for (int c = 0; c < 3; ++c) s.add(c, 10.0f * c + 5, 5, 2, 2);
  EXPECT_EQ(s.run(), 3);
  // The middle cell: 3 votes over 2 x 4; the ends: 2 votes over 1 x 4.
  EXPECT_EQ(s.kept(1, 0).score1, 3 * 128 / 8);
  EXPECT_EQ(s.kept(0, 0).score1, 2 * 128 / 4);
  EXPECT_EQ(s.kept(2, 0).score1, 2 * 128 / 4);
}

TEST(ConsensusSelection, FilterOrderAndCount) {
  Scoring s(1, 1, 4);
  s.params.scoreMode = 1;
  s.params.distRatioShift = 0;
  s.params.normalizingCoeff = 1;
  s.params.th = 1.0f;  // distinct motions do not vote for each other
  s.params.sortMode = 2;
  s.params.numMatchingInCellOut = 2;
  s.params.resThBoth = 10;
  s.add(0, 1, 1, 0, 0, 30);
  s.add(0, 2, 1, 4, 0, 50);
  s.add(0, 3, 1, 8, 0, 40);
  s.add(0, 4, 1, 12, 0, 90);
  for (int i = 0; i < 4; ++i) {
    s.a.set.records[i].score = 10;
    s.b.set.records[i].score = i == 3 ? 9 : 10;  // the last fails the response filter
  }
  EXPECT_EQ(s.run(), 2);
  EXPECT_EQ(s.kept(0, 0).score1, 50);
  EXPECT_EQ(s.kept(0, 0).rank, 0);
  EXPECT_EQ(s.kept(0, 1).score1, 40);
  EXPECT_EQ(s.kept(0, 1).rank, 1);
  EXPECT_EQ(s.matches.total, 2);
}

TEST(ConsensusThinning, DropsTheCellsBelowTheCut) {
  for (const float thinning : {0.75f, 1.0f}) {
    Scoring s(8, 5, 2);
    s.params.scoreMode = 1;
    s.params.distRatioShift = 0;
    s.params.normalizingCoeff = 1;
    s.params.thinningTh = thinning;
    // Each cell's mean score is its ratio / 2; ratios 1 to 39 in a shuffled
    // order and one empty cell.
    std::vector<int> ratio(40, 0);
    for (int c = 0; c < 40; ++c) {
      ratio[c] = (c * 7) % 40;
      if (ratio[c] != 0) s.add(c, 10.0f * (c % 8) + 5, 10.0f * (c / 8) + 5, 1, 1, ratio[c]);
    }
    s.run();
    for (int c = 0; c < 40; ++c) {
      // k = 10: the eleventh-lowest mean (ratio 10) is the cut.
      const int expected = ratio[c] == 0 ? 0 : (thinning < 1.0f && ratio[c] < 10 ? 0 : 1);
      EXPECT_EQ(s.matches.cellCounts[c], expected) << thinning << " " << c << " ratio " << ratio[c];
    }
  }
}

TEST(GlobalMotion, MostCommonVectorOfAllCells) {
  struct Case {
    const char* what;
    int count, binWidth;
    float dx, dy;
    int gmvX, gmvY;
  };
  const Case cases[] = {
      {"four agreeing candidates", 4, 8, 16, -8, 16, -8},
      {"bins of 4 pixels", 4, 4, 16, -8, 16, -8},
      {"a single candidate: too sparse to smooth", 1, 8, 16, -8, 16, -8},
      {"no candidate", 0, 8, 16, -8, 0, 0},
  };
  for (const Case& c : cases) {
    Scoring s(4, 1, 2);
    s.params.binWidth = c.binWidth;
    for (int i = 0; i < c.count; ++i) s.add(i, 10.0f * i + 3, 5, c.dx, c.dy);
    s.run();
    EXPECT_EQ(s.params.gmvX, c.gmvX) << c.what;
    EXPECT_EQ(s.params.gmvY, c.gmvY) << c.what;
  }
}

TEST(GlobalMotion, Histogram) {
  // 1920 wide, bins of 8 pixels: e = 6, 120 bins on each side.
  fpu::MotionHistogram h(960 * 8, 6);
  EXPECT_EQ(h.half, 120);
  EXPECT_EQ(h.bins.size(), 241u);
  h.add(128);
  h.add(-1);        // (-1 >> 6) = -1: the bin left of 0
  h.add(1 << 20);   // beyond the range: counted in the total only
  EXPECT_EQ(h.total, 3);
  EXPECT_EQ(h.bins[122], 1);
  EXPECT_EQ(h.bins[119], 1);
  h.add(128);
  h.add(128);
  EXPECT_EQ(h.peakPixels(), 16);
}

}  // namespace
