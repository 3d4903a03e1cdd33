/*
 * Checks the matching of two keypoint sets cell by cell: first the distance, ratio and search
 * range formulas alone, then whole runs on hand-placed keypoints. Matching holds a 3 x 3 grid with
 * a set for either side; a test adds keypoints, adjusts params, calls run and reads the candidates
 * of a cell. Cells are numbered row by row, so (15, 15) lies in cell 4, (25, 15) in cell 5 and
 * (15, 25) in cell 7.
 */
#include "libs/kpmatch/CellMatcher.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "libs/kpmatch/ThreadSetting.h"
#include "libs/kpmatch/tests/KpTestSets.h"

namespace {

using fpu::MatchCandidate;
using fpu::test::HandSet;

const std::vector<uint8_t> kZero(8, 0);

// Sets the first bits of an 8-byte descriptor, so its Hamming distance from kZero equals bits; at
// most 64 fit.
std::vector<uint8_t> WithBits(int bits) {
  std::vector<uint8_t> d(8, 0);
  for (int i = 0; i < bits; ++i) d[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1u << (i % 8));
  return d;
}

// A 3 x 3 grid of 10-pixel cells, 4 slots each; limits of one cell around.
struct Matching {
  // Declared before a and b because both are constructed from it.
  fpu::Grid grid = fpu::test::SquareGrid(3, 3, 10, 4);
  HandSet a{grid};
  HandSet b{grid};
  fpu::MatchingParams params;
  fpu::MatchSetData out;
  std::vector<fpu::MatchRecord> previous;

  Matching() {
    params.maxVecH = 10;
    params.maxVecV = 10;
    // With mode 0 the descriptor distance alone orders the pairs, unless a test picks another
    // mode.
    params.penaltyMode = 0;
  }
  int run(fpu::MatchFilter filter = nullptr, void* user = nullptr) {
    // The argument matters: TooFewDescriptorsEmptyTheMatchSet calls finish without it and gets no
    // matches from two keypoints, whereas tests going through run match a single one.
    a.finish(2);
    b.finish();
    // The room per cell depends on params.keep(), so k and outMode must be set before run.
    EXPECT_TRUE(out.reset(grid, params.keep(), 0));
    return fpu::matchCells(params, a.set, b.set, a.set.descriptors.header(), b.set.descriptors.header(), out,
                           previous, filter, user);
  }
  // The candidates written for cell c.
  std::vector<MatchCandidate> cell(int c) const {
    const auto first = out.candidates.begin() + c * out.cellCapacity;
    return std::vector<MatchCandidate>(first, first + out.cellCounts[static_cast<size_t>(c)]);
  }
};

// The ratio is (d + offset) << shift over dist + offset. The offset keeps a distance of 0 from
// dividing by zero; in the last case 1001 x 16 / 1 = 16016 is held to 255.
TEST(CellMatcherRules, DistanceRatio) {
  struct Case {
    int d, dist, offset, shift, sat, ratio;
  };
  const Case cases[] = {
      {10, 5, 3, 4, 0, 26},     // (13 x 16) / 8
      {2, 2, 3, 4, 0, 16},      // a ratio of one
      {2, 2, 3, 4, 1, 15},      // ... on a short distance, less the saturation offset
      {2, 5, 3, 4, 1, 10},      // 80 / 8
      {1, 0, 3, 4, 2, 16},      // max(1, 3) << 4 / max(0, 3)
      {1000, 0, 1, 4, 0, 255},  // held to 255
  };
  for (const Case& c : cases) {
    MatchCandidate m;
    m.dist = c.dist;
    fpu::distanceRatio(m, c.d, c.offset, c.shift, c.sat);
    EXPECT_EQ(m.distRatio, c.ratio) << c.d << " " << c.dist << " " << c.sat;
    EXPECT_EQ(m.otherDist, c.d);
  }
}

// A part of a cell counts as a whole one, 241 / 120 giving 3, while exact multiples add nothing.
TEST(CellMatcherRules, CellsToSearchRoundsAwayFromZero) {
  struct Case {
    double length, size;
    int cells;
  };
  const Case cases[] = {{241, 120, 3}, {240, 120, 2}, {-3.2, 1, -4}, {3.2, 1, 4}, {3.0, 1, 3}, {0, 25, 0}};
  for (const Case& c : cases) EXPECT_EQ(fpu::cellsToSearch(c.length, c.size), c.cells) << c.length;
}

// All bits differ, so the distance is the sum of the weights: bits before split count weight times
// and the rest once. The first case gives 128 x 2 + 128 = 384.
TEST(CellMatcherRules, WeightedHamming) {
  const std::vector<uint8_t> ones(32, 0xFF), zeros(32, 0);
  struct Case {
    int bytes, split, weight, distance;
  };
  const Case cases[] = {
      {32, 128, 2, 384},  // two weighted words, two plain
      {16, 40, 3, 208},   // the split inside the first word: 40 x 3 + 24 + 64
      {10, 64, 2, 144},   // the two bytes after the last word count once
      {16, 0, 1, 128},    // plain
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fpu::weightedHamming(ones.data(), zeros.data(), c.bytes, c.split, c.weight), c.distance) << c.split;
  }
}

// All three partners have distance 0 and two are kept. Cell 7's keypoint is added first yet loses,
// so search order decides, not the order of adding. The rank stays at -1 here; the consensus pass
// assigns it.
TEST(CellMatcher, EqualScoresGoToThePairMetFirst) {
  Matching m;
  m.a.add(15, 15, kZero);
  m.b.add(15, 25, kZero);  // cell 7: searched after cell 5
  m.b.add(25, 15, kZero);  // cell 5, slot 0
  m.b.add(22, 15, kZero);  // cell 5, slot 1
  EXPECT_EQ(m.run(), 2);
  const std::vector<MatchCandidate> c = m.cell(4);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].cellB, 5);
  EXPECT_EQ(c[0].slotB, 0);
  EXPECT_EQ(c[0].candRank, 0);
  EXPECT_EQ(c[1].cellB, 5);
  EXPECT_EQ(c[1].slotB, 1);
  EXPECT_EQ(c[1].candRank, 1);
  EXPECT_EQ(c[0].rank, -1);
}

TEST(CellMatcher, TheFilterExcludesPairs) {
  Matching m;
  m.a.add(15, 15, kZero);
  m.b.add(16, 15, kZero);
  m.b.add(25, 15, WithBits(3));
  m.b.add(15, 24, WithBits(5));
  // Four slots per cell make this cell 4, slot 0, the keypoint at (16, 15) with distance 0.
  m.b.set.records[4 * 4].converted[0] = 1;  // the best pair, excluded
  struct Seen {
    std::vector<int> cells;
  } seen;
  const auto filter = [](const void*, const void* b, void* user, const int32_t* cell) {
    static_cast<Seen*>(user)->cells.push_back(*cell);
    return static_cast<const uint8_t*>(b)[0] == 0;
  };
  m.params.k = 1;
  EXPECT_EQ(m.run(filter, &seen), 1);
  EXPECT_EQ(m.cell(4)[0].cellB, 5);
  // The filter saw the excluded pair too, and the order of calls shows the order in which the
  // cells are searched.
  EXPECT_EQ(seen.cells, (std::vector<int>{4, 5, 7}));
}

// With outMode 2 the second partner is needed for its distance but is not written out: one partner
// gives no match, two give one candidate that carries the runner-up's distance 3 in otherDist.
TEST(CellMatcher, KeepingOneOfTwoNeedsTwoPartners) {
  Matching m;
  m.params.k = 2;
  m.params.outMode = 2;
  m.a.add(15, 15, kZero);
  m.b.add(16, 16, kZero);
  EXPECT_EQ(m.run(), 0);

  Matching two;
  two.params.k = 2;
  two.params.outMode = 2;
  two.a.add(15, 15, kZero);
  two.b.add(16, 16, kZero);
  two.b.add(14, 17, WithBits(3));
  EXPECT_EQ(two.run(), 1);
  const MatchCandidate c = two.cell(4)[0];
  EXPECT_EQ(c.slotB, 0);
  EXPECT_EQ(c.dist, 0);
  EXPECT_EQ(c.otherDist, 3);
  EXPECT_EQ(c.distRatio, 32);  // (6 << 4) / 3
}

// The last argument of add is the level. The first partner would win with distance 0 at the same
// place, so slot 1 with distance 8 can come out on top just because the levels differ.
TEST(CellMatcher, PairsOfDifferentLevelsAreNeverAccepted) {
  for (const int mode : {0, 1, 2, 3, 4, 5, 7}) {
    Matching m;
    m.params.penaltyMode = mode;
    m.params.k = 1;
    m.a.add(15, 15, kZero, 0);
    m.b.add(15, 15, kZero, 1);  // same place and descriptor, another level
    m.b.add(18, 15, WithBits(8), 0);
    EXPECT_EQ(m.run(), 1) << mode;
    EXPECT_EQ(m.cell(4)[0].slotB, 1) << mode;
  }
}

// The descriptors are equal and the keypoints 12 pixels apart, so dist shows the penalty by
// itself. A shift of -1 doubles it to 24, which in mode 2 exceeds the limit of 20.
TEST(CellMatcher, NegativePenaltyShiftsShiftLeft) {
  struct Case {
    int mode, rshift, count, dist;
  };
  const Case cases[] = {
      {2, 0, 1, 0},    // length 12 within 20
      {2, -1, 0, 0},   // length 24: beyond
      {4, 0, 1, 12},   // the penalty survives the shift by 16
      {4, -1, 1, 24},
      {1, -1, 1, 0},   // below 2^16 the penalty orders only equal distances
  };
  for (const Case& c : cases) {
    Matching m;
    m.params.maxVecH = 20;
    m.params.maxVecV = 20;
    m.params.penaltyMode = c.mode;
    m.params.penaltyRshift = c.rshift;
    // Keeps the cap on the penalty out of play.
    m.params.penaltyMax = INT32_MAX;
    m.params.k = 1;
    m.a.add(15, 15, kZero);
    m.b.add(27, 15, kZero);
    ASSERT_EQ(m.run(), c.count) << c.mode << " " << c.rshift;
    if (c.count > 0) {
      EXPECT_EQ(m.cell(4)[0].dist, c.dist) << c.mode << " " << c.rshift;
    }
  }
}

// The earlier match moved by 116 - 100 = 16, and the new one moves by bx - 5. A bx of 10 gives 5,
// which is 11 off and marked 1. The candidate is kept whatever the mark, and either score3 or
// score4 at 20 is enough for the check to run.
TEST(CellMatcher, MotionCheckAgainstThePreviousMatch) {
  struct Case {
    int flagBit;
    float bx;
    int score3, score4;
    int check;
  };
  const Case cases[] = {
      {1, 21, 20, 0, 2},  // the same motion (+16, 0)
      {1, 10, 20, 0, 1},  // 11 pixels off, more than max(6, 3.2)
      {1, 10, 0, 20, 1},
      {1, 10, 14, 14, 0},  // the previous match too weak: not checked
      {0, 10, 20, 20, 0},
  };
  for (const Case& c : cases) {
    Matching m;
    m.params.maxVecH = 20;
    m.params.flagBit = c.flagBit;
    m.params.k = 1;
    const size_t at = m.a.add(5, 15, kZero);
    // prevMatch is an index into previous, which gets its one record below.
    m.a.set.records[at].prevMatch = 0;
    m.b.add(c.bx, 15, kZero);
    m.previous.resize(1);
    m.previous[0].xA = 100;
    m.previous[0].xB = 116;
    m.previous[0].score3 = c.score3;
    m.previous[0].score4 = c.score4;
    ASSERT_EQ(m.run(), 1);
    EXPECT_EQ(m.cell(3)[0].motionCheck, c.check) << c.bx << " " << c.score3;
  }
}

TEST(CellMatcher, TooFewDescriptorsEmptyTheMatchSet) {
  Matching m;
  m.a.add(15, 15, kZero);
  m.a.add(16, 15, kZero);
  m.b.add(15, 15, kZero);
  m.b.add(16, 15, kZero);
  m.a.finish();
  m.b.finish();
  ASSERT_TRUE(m.out.reset(m.grid, 2, 0));
  // Stale counts stand in for an earlier result; the early return must clear them, or a caller
  // would read old candidates.
  m.out.cellCounts[4] = 3;
  m.out.total = 3;
  EXPECT_EQ(fpu::matchCells(m.params, m.a.set, m.b.set, m.a.set.descriptors.header(), m.b.set.descriptors.header(),
                            m.out, m.previous, nullptr, nullptr),
            0);
  EXPECT_EQ(m.out.cellCounts[4], 0);
  EXPECT_EQ(m.out.total, 0);
}

// Equal descriptors leave the choice to the random penalties. Two runs on one thread show that
// they repeat, and the run on four shows that they don't depend on how cells are shared out. All
// 36 keypoints keep two partners, which makes 72.
TEST(CellMatcher, RandomPenaltiesRepeatAtAnyThreadCount) {
  std::vector<std::vector<MatchCandidate>> runs;
  for (const int threads : {1, 1, 4}) {
    paral::setThreadSetting(threads);
    Matching m;
    m.params.penaltyMode = 7;
    m.params.k = 2;
    for (int i = 0; i < 4; ++i) {
      for (int c = 0; c < 9; ++c) {
        // x stays between 2 and 8 within a cell, so the x + 1 of the second set does not cross
        // into the next cell, and all cells get exactly four keypoints.
        const float x = static_cast<float>(c % 3 * 10 + 2 + 2 * i);
        const float y = static_cast<float>(c / 3 * 10 + 3 + i);
        m.a.add(x, y, kZero);
        m.b.add(x + 1, y, kZero);
      }
    }
    EXPECT_EQ(m.run(), 72);
    runs.emplace_back(m.out.candidates.begin(), m.out.candidates.end());
  }
  paral::setThreadSetting(1);
  const auto same = [](const std::vector<MatchCandidate>& x, const std::vector<MatchCandidate>& y) {
    return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(MatchCandidate)) == 0;
  };
  EXPECT_TRUE(same(runs[0], runs[1]));
  EXPECT_TRUE(same(runs[0], runs[2]));
}

}  // namespace
