/*
 * Checks the path from a Hessian response to stored keypoints: the response and score formulas,
 * the choice of candidates per grid cell, and subpixel refinement. CandidateFixture supplies a
 * small grid, a keypoint set and a zeroed response; a test puts in peaks, calls detect and reads
 * the slots of a cell. Records lie cell after cell with a fixed number of slots, and the cell
 * counts say how many are in use. Refinement works on records that detection has already written.
 */
#include "libs/kpmatch/Candidates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "libs/kpmatch/Grid.h"
#include "libs/kpmatch/ThreadSetting.h"

namespace {

using fpu::KeypointRecord;

// For the bowl the determinant is 4 x 2 - 1 x 1 = 7. The smaller eigenvalue is written as 0
// wherever the determinant is not positive, as for the saddle with 3 x -2 = -6.
TEST(HessianResponse, DeterminantAndSmallerEigenvalue) {
  // Columns: a bowl (both curvatures positive), a saddle, a flat pixel.
  std::vector<float> xx = {4.0f, 3.0f, 0.0f}, xy = {1.0f, 0.0f, 0.0f}, yy = {2.0f, -2.0f, 0.0f};
  // The 9s are overwritten by the call, so a zero found later was really written.
  std::vector<float> det(3, 9.0f), eigen(3, 9.0f);
  auto header = [](std::vector<float>& v) {
    zve::XMat m;
    m.cols = 3;
    m.rows = 1;
    m.step = 12;
    m.data = reinterpret_cast<uint8_t*>(v.data());
    m.type = 5;
    return m;
  };
  const zve::XMat a = header(xx), b = header(xy), c = header(yy), d = header(det), e = header(eigen);
  fpu::hessianResponseRow(fpu::HessianRowContext{&a, &b, &c, &d, &e, 1.0f}, 0);
  EXPECT_EQ(det[0], 7.0f);
  EXPECT_FLOAT_EQ(eigen[0], 3.0f - std::sqrt(2.0f));  // eigenvalues 3 +- sqrt(2)
  EXPECT_EQ(det[1], -6.0f);
  EXPECT_EQ(eigen[1], 0.0f);  // det <= 0
  EXPECT_EQ(det[2], 0.0f);
  EXPECT_EQ(eigen[2], 0.0f);
}

TEST(KeypointCandidates, ScoresAreTheResponseTimesAHundred) {
  EXPECT_EQ(fpu::responseScore(1000.0f), 65535);
  // The product 1000.5 is cut to 1000, not rounded, just as 1.9 becomes 1 below; scores above
  // 65535 are held there.
  EXPECT_EQ(fpu::responseScore(10.005f), 1000);
  EXPECT_TRUE(static_cast<float>(fpu::responseScore(10.005f)) > 999.5f);
  EXPECT_FALSE(static_cast<float>(fpu::responseScore(10.005f)) > 1000.0f);
  EXPECT_EQ(fpu::responseScore(1e30f), 65535);
  EXPECT_EQ(fpu::responseScore(0.019f), 1);
}

// A 2 x 1 grid of 4 x 4 cells at (2, 2) on a 12 x 8 image, capacity 3.
struct CandidateFixture {
  fpu::Grid grid;
  fpu::KeypointSet set;
  zve::XMatM response;
  CandidateFixture() {
    grid.cellCols = 2;
    grid.cellRows = 1;
    grid.cellWidth_ = 4;
    grid.cellHeight_ = 4;
    grid.left = 2;
    grid.top = 2;
    grid.right = 10;
    grid.bottom = 6;
    grid.kpsInCell = 3;
    EXPECT_TRUE(set.reset(grid));
    response.create(4, 8, zve::kDepthF32, -1);  // the grid area, origin (2, 2)
    // create does not clear the block. A zero response scores 0, which is not above the default
    // threshold of 0, so untouched pixels yield no candidates.
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 8; ++c) zve::rowPtr<float>(response, r)[c] = 0.0f;
    }
  }
  // Takes image coordinates, x from 2 to 9 and y from 2 to 5; x up to 5 falls in cell 0, the rest
  // in cell 1.
  void put(int x, int y, float v) { zve::rowPtr<float>(response, y - 2)[x - 2] = v; }
  bool detect(float threshold = 0.0f) {
    return fpu::detectCandidates(set, fpu::ScanContext{&response.header(), 2, 2, threshold});
  }
  // The 3 must equal grid.kpsInCell.
  const KeypointRecord& slot(int cell, int s) const { return set.records[static_cast<size_t>(cell * 3 + s)]; }
};

// Three candidates just fill the three slots, so no sorting by score takes place: the 0.5 peak
// stays ahead of the 2.0 one.
TEST(KeypointCandidates, AnUnderfullCellKeepsScanOrder) {
  CandidateFixture f;
  f.put(5, 2, 0.5f);
  f.put(3, 3, 2.0f);
  f.put(2, 5, 1.0f);
  ASSERT_TRUE(f.detect());
  EXPECT_EQ(f.set.cellCounts[0], 3);
  EXPECT_EQ(f.slot(0, 0).x, 5.0f);  // row by row, left to right
  EXPECT_EQ(f.slot(0, 1).x, 3.0f);
  EXPECT_EQ(f.slot(0, 2).y, 5.0f);
  EXPECT_EQ(f.slot(0, 1).score, 200);
  EXPECT_EQ(f.slot(0, 0).tag, 0);
  EXPECT_EQ(f.slot(0, 0).index, 0);
  EXPECT_EQ(f.slot(0, 2).index, 2);
  EXPECT_EQ(f.slot(0, 0).refined, 1);
  EXPECT_EQ(f.slot(0, 0).prevMatch, -1);
  EXPECT_EQ(f.set.total, 3);
}

// Cell 1 gets five candidates for three slots and keeps 0.9, 0.5 and the first 0.3, now ordered by
// score. Of the three equal scores, (6, 2) comes before (8, 3) and (6, 5) in the scan.
TEST(KeypointCandidates, AnOverfullCellKeepsItsHighestScoresStably) {
  CandidateFixture f;
  f.put(6, 2, 0.3f);   // cell 1
  f.put(7, 2, 0.9f);
  f.put(8, 3, 0.3f);
  f.put(9, 4, 0.5f);
  f.put(6, 5, 0.3f);
  f.put(2, 2, 0.1f);   // cell 0
  ASSERT_TRUE(f.detect());
  EXPECT_EQ(f.set.cellCounts[0], 1);
  ASSERT_EQ(f.set.cellCounts[1], 3);
  EXPECT_EQ(f.slot(1, 0).x, 7.0f);
  EXPECT_EQ(f.slot(1, 1).x, 9.0f);
  EXPECT_EQ(f.slot(1, 2).x, 6.0f);  // the first of the equal scores in scan order
  EXPECT_EQ(f.slot(1, 2).y, 2.0f);
  EXPECT_EQ(f.slot(1, 0).tag, 1);
  EXPECT_EQ(f.slot(1, 0).index, 1);  // numbered in cell order after cell 0
  EXPECT_EQ(f.set.total, 4);
}

// The comparison is strict and uses the cut score: 1000 passes 999.5 but not 1000. The second
// detect on the same set also shows that counts start afresh.
TEST(KeypointCandidates, OnlyScoresAboveTheThresholdCount) {
  CandidateFixture f;
  f.put(3, 3, 10.005f);
  ASSERT_TRUE(f.detect(999.5f));
  EXPECT_EQ(f.set.total, 1);
  ASSERT_TRUE(f.detect(1000.0f));
  EXPECT_EQ(f.set.total, 0);
}

TEST(KeypointCandidates, TheSameAtAnyThreadCount) {
  fpu::Grid grid;
  grid.cellCols = 9;
  grid.cellRows = 7;
  grid.cellWidth_ = 10;
  grid.cellHeight_ = 10;
  grid.kpsInCell = 6;
  zve::XMatM response(70, 90, zve::kDepthF32);
  for (int r = 0; r < 70; ++r) {
    // The pattern takes eleven values that repeat often, so cells overflow with ties and an
    // unstable selection would show. At least nine of the ten pixels in a cell row are above 0,
    // which fills all six slots.
    for (int c = 0; c < 90; ++c) zve::rowPtr<float>(response, r)[c] = float((r * 7 + c * 13) % 11) * 0.25f;
  }
  std::vector<std::vector<KeypointRecord>> runs;
  for (int threads : {1, 2, 4}) {
    paral::setThreadSetting(threads);
    fpu::KeypointSet set;
    ASSERT_TRUE(set.reset(grid));
    ASSERT_TRUE(fpu::detectCandidates(set, fpu::ScanContext{&response.header(), 0, 0, 0.5f}));
    EXPECT_EQ(set.total, 63 * 6);
    runs.emplace_back(set.records.begin(), set.records.end());
  }
  // The thread setting outlives the test, so it is put back for the ones that follow.
  paral::setThreadSetting(1);
  for (size_t i = 1; i < runs.size(); ++i) {
    ASSERT_EQ(runs[i].size(), runs[0].size());
    EXPECT_EQ(std::memcmp(runs[i].data(), runs[0].data(), runs[0].size() * sizeof(KeypointRecord)), 0);
  }
}

// A 5 x 5 response with the keypoint at its centre whose quadric has its
// top 0.6 pixel to the right.
struct Peak {
  float r[25] = {};
  Peak() {
    // Along x the slope is (1.1 + 0.1) / 2 = 0.6 and the curvature 1.1 - 0.1 - 2 = -1, which puts
    // the top at +0.6. Along y the zeros above and below leave no offset.
    r[2 * 5 + 1] = -0.1f;
    r[2 * 5 + 2] = 1.0f;
    r[2 * 5 + 3] = 1.1f;
  }
};

// All four modes report failure for the 0.6 offset but differ in the position left behind: modes 1
// and 2 leave it alone, 3 holds the move to 0.49, and 4 applies it in full.
TEST(SubpixelRefinement, ModesForAnOffsetBeyondHalfAPixel) {
  struct Case {
    int mode;
    bool refined;
    float x;
  };
  const Case cases[] = {{1, false, 2.0f}, {2, false, 2.0f}, {3, false, 2.49f}, {4, false, 2.6f}};
  for (const Case& c : cases) {
    Peak p;
    KeypointRecord k;
    k.x = 2.0f;
    k.y = 2.0f;
    EXPECT_EQ(fpu::refineSubpixel(k, p.r, 5, c.mode), c.refined) << c.mode;
    EXPECT_NEAR(k.x, c.x, 1e-6f) << c.mode;
    EXPECT_EQ(k.y, 2.0f);
  }
}

TEST(SubpixelRefinement, SmallOffsetsMoveAndFlatNeighbourhoodsStay) {
  float r[25] = {};
  r[2 * 5 + 1] = 0.5f;
  r[2 * 5 + 2] = 1.0f;
  r[2 * 5 + 3] = 0.7f;
  KeypointRecord k;
  k.x = 2.0f;
  k.y = 2.0f;
  EXPECT_TRUE(fpu::refineSubpixel(k, r, 5, 1));
  EXPECT_NEAR(k.x, 2.125f, 1e-5f);  // -dx / dxx = 0.1 / 0.8
  // With no curvature there is no top to solve for, so even mode 3, which moves a keypoint on a
  // large offset, leaves this one in place.
  float flat[25] = {};
  KeypointRecord still;
  still.x = 2.0f;
  still.y = 2.0f;
  EXPECT_FALSE(fpu::refineSubpixel(still, flat, 5, 3));
  EXPECT_EQ(still.x, 2.0f);
}

TEST(SubpixelRefinement, ModeOneRemovesFailuresAndKeepsTheOrder) {
  CandidateFixture f;
  f.put(3, 3, 1.0f);
  f.put(4, 4, 1.0f);
  f.put(5, 5, 2.0f);
  ASSERT_TRUE(f.detect());
  ASSERT_EQ(f.set.cellCounts[0], 3);
  // A response where only (4, 4) sits on a clean peak.
  zve::XMat_<float> response;
  response.create(8, 12, zve::kDepthF32, -1);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 12; ++c) zve::rowPtr<float>(response, r)[c] = 0.0f;
  }
  // Seen from (3, 3) and (5, 5) this value is a diagonal neighbour of a zero centre, so neither is
  // a peak.
  zve::rowPtr<float>(response, 4)[4] = 1.0f;
  fpu::RefineContext rc{&f.set, 0, 0, &response.header(), 1};
  // Survivors close up to the front of the cell and its count drops, while index and the set's
  // total keep their values from detection.
  fpu::refineCellKeypoints(rc, 0);
  ASSERT_EQ(f.set.cellCounts[0], 1);
  EXPECT_EQ(f.slot(0, 0).x, 4.0f);
  EXPECT_EQ(f.slot(0, 0).refined, 1);
  EXPECT_EQ(f.slot(0, 0).index, 1);  // not renumbered
  EXPECT_EQ(f.set.total, 3);
}

}  // namespace
