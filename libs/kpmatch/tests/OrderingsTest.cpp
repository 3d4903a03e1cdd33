/*
 * Tests the steps that order, filter and convert match candidates, each on small lists made by
 * hand. Candidates carry an id in indexA, so a sorted list can be compared by ids alone. The other
 * tests cover the keypoint score filter, the stable sort by key, the histogram peak and the
 * building of a match record from two keypoints, a candidate and the previous records.
 */
#include "libs/kpmatch/Orderings.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/kpmatch/Grid.h"

namespace {

using fpu::MatchCandidate;

// Fields not named here keep their defaults; the mode 1 case relies on scoreExtra staying 0.
MatchCandidate Scored(int id, int score1, int score2, int distRatio = 0, int motionCheck = 0) {
  MatchCandidate c;
  c.indexA = id;
  c.score1 = score1;
  c.score2 = score2;
  c.distRatio = distRatio;
  c.motionCheck = motionCheck;
  return c;
}

// Takes the list by value, since sortCandidates() reorders it in place, and returns the ids in
// their new order.
std::vector<int> Order(std::vector<MatchCandidate> list, int mode, int sshift = 4) {
  fpu::ScoringParams p;
  p.sshift = sshift;
  fpu::sortCandidates(list.data(), list.data() + list.size(), mode, p);
  std::vector<int> ids;
  for (const MatchCandidate& c : list) ids.push_back(c.indexA);
  return ids;
}

// In mode 12 the numbers 511 and 512 come from a weight of 256 for score2, not from the sshift of
// 4: 1 x 256 + 255 against 2 x 256. In mode 9 a score2 of 15 does not make up for one point of
// score1. In mode 8 equal ratios fall back to score1, so 7 comes before 5.
TEST(CandidateOrderings, ModesByTheirKeys) {
  struct Case {
    const char* what;
    int mode;
    std::vector<MatchCandidate> input;
    std::vector<int> order;
  };
  const Case cases[] = {
      // (score2 << 4) + score1: 48 before 47.
      {"mode 10", 10, {Scored(1, 15, 2), Scored(2, 0, 3)}, {2, 1}},
      // A checked motion counts double: 512 before 511.
      {"mode 12", 12, {Scored(1, 255, 1, 0, 0), Scored(2, 0, 1, 0, 1)}, {2, 1}},
      {"mode 12, motion 2", 12, {Scored(1, 255, 1, 0, 0), Scored(2, 0, 1, 0, 2)}, {2, 1}},
      {"mode 2", 2, {Scored(1, 3, 0), Scored(2, 9, 0), Scored(3, 5, 0)}, {2, 3, 1}},
      {"mode 9", 9, {Scored(1, 1, 15), Scored(2, 2, 0)}, {2, 1}},
      {"mode 8: ratio first", 8, {Scored(1, 100, 0, 10), Scored(2, 5, 0, 20), Scored(3, 7, 0, 20)}, {3, 2, 1}},
      {"mode 7: ratio alone, stable", 7, {Scored(1, 9, 0, 10), Scored(2, 1, 0, 30), Scored(3, 5, 0, 10)}, {2, 1, 3}},
      // Ratios of 24 and more first by ratio, then the rest by score.
      {"mode 6", 6,
       {Scored(1, 200, 0, 10), Scored(2, 1, 0, 24), Scored(3, 50, 0, 30), Scored(4, 300, 0, 23)},
       {3, 2, 4, 1}},
      {"unknown mode keeps the order", 13, {Scored(1, 1, 0), Scored(2, 9, 0)}, {1, 2}},
      {"mode 1: scoreExtra is 0 everywhere, stable", 1, {Scored(1, 1, 0), Scored(2, 9, 0)}, {1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(Order(c.input, c.mode), c.order) << c.what;
}

TEST(CandidateOrderings, GatedModesStayInRangeOnLongLists) {
  // The gated rule read literally is no ordering; a sort trusting it walks
  // off the list. Many equal high ratios among low ones.
  std::vector<MatchCandidate> list;
  // The multiples of 3 below 200 are 67 ids, and these get the ratio 40. Their score1 varies, so
  // an order by id shows that it plays no part among them.
  for (int i = 0; i < 200; ++i) list.push_back(Scored(i, i % 7, 0, (i % 3 == 0) ? 40 : 10));
  const std::vector<int> order = Order(list, 5);
  ASSERT_EQ(order.size(), 200u);
  // Stable within the high-ratio group (all 40, scoreExtra all 0).
  for (size_t i = 1; i < 67; ++i) EXPECT_LT(order[i - 1], order[i]);
  for (size_t i = 0; i < 67; ++i) EXPECT_EQ(order[i] % 3, 0);
}

// Sets the counts alone, which is enough for reset() to size the records; nothing here looks up a
// cell by position.
fpu::Grid OneCellGrid(int perCell) {
  fpu::Grid g;
  g.cellCols = 1;
  g.cellRows = 1;
  g.kpsInCell = perCell;
  g.maxKpsInFrame = perCell;
  return g;
}

TEST(CandidateOrderings, ResponseFilter) {
  const fpu::Grid g = OneCellGrid(2);
  fpu::KeypointSet a;
  fpu::KeypointSet b;
  ASSERT_TRUE(a.reset(g));
  ASSERT_TRUE(b.reset(g));
  a.records[0].score = 100;
  b.records[1].score = 40;
  MatchCandidate c;
  c.slotA = 0;
  c.slotB = 1;
  struct Case {
    int resTh, resThBoth;
    bool kept;
  };
  // A scores 100 and B 40. A res_th of 100 is met by A although B is below it, while res_th_both
  // has to be met by B's 40 too. Both limits are inclusive.
  const Case cases[] = {{0, 0, true}, {100, 0, true}, {101, 0, false}, {100, 40, true}, {100, 41, false}};
  for (const Case& k : cases) {
    fpu::ScoringParams p;
    p.resTh = k.resTh;
    p.resThBoth = k.resThBoth;
    EXPECT_EQ(fpu::keepCandidate(c, a, b, p), k.kept) << k.resTh << " " << k.resThBoth;
  }
  // With a capacity of 2 the slots are 0 and 1, so slot 2 must be refused before its record is
  // read, even with default limits.
  c.slotB = 2;  // beyond the cell
  EXPECT_FALSE(fpu::keepCandidate(c, a, b, fpu::ScoringParams{}));
}

TEST(RecordOperations, StableSortByKeyKeepsTheOrderOfEqualKeys) {
  for (const size_t n : {size_t{5}, size_t{32}, size_t{33}, size_t{300}}) {
    std::vector<fpu::ScorePair> pairs;
    // The keys repeat as 0, 2, 4, 1, 3 and the value is the starting position, so equal keys must
    // come out with rising values. Five pairs have no equal keys; the longer lists do.
    for (size_t i = 0; i < n; ++i) pairs.push_back({static_cast<float>((i * 7) % 5), static_cast<int32_t>(i)});
    fpu::stableSortByKey(pairs);
    for (size_t i = 1; i < n; ++i) {
      ASSERT_LE(pairs[i - 1].key, pairs[i].key) << n;
      if (pairs[i - 1].key == pairs[i].key) {
        EXPECT_LT(pairs[i - 1].value, pairs[i].value) << n;
      }
    }
  }
}

TEST(RecordOperations, HistogramPeak) {
  struct Case {
    int origin;
    float width;
    int peak;
  };
  // The first of the equal bins wins, so the peak bin is 1, and the result is (1 - origin) / width
  // as an int: 1 / 0.5 = 2, (1 - 3) / 0.5 = -4, and 1 / 4 gives 0. Without bins the result is 0.
  const Case cases[] = {{1, 4.0f, 0}, {0, 4.0f, 0}, {0, 0.5f, 2}, {3, 0.5f, -4}};
  for (const Case& c : cases) {
    EXPECT_EQ(fpu::histogramPeak(fpu::Histogram{{0, 5, 5, 2}, c.origin, c.width}), c.peak) << c.origin;
  }
  EXPECT_EQ(fpu::histogramPeak(fpu::Histogram{{}, 0, 1.0f}), 0);
}

TEST(RecordOperations, MatchRecordFromACandidate) {
  fpu::KeypointRecord a;
  a.x = 10.0f;
  a.y = 20.0f;
  a.level = 0;
  a.score = 300;
  a.tag = 7;
  a.prevMatch = 1;
  fpu::KeypointRecord b;
  b.x = 13.0f;
  b.y = 18.0f;
  b.score = 200;
  MatchCandidate c = Scored(0, 11, 12, 33, 2);
  c.score3 = 13;
  c.score4 = 14;
  c.rank = 1;
  c.cellA = 3;
  c.slotA = 4;
  c.cellB = 5;
  c.slotB = 6;
  c.dist = 9;
  c.otherDist = 15;
  std::vector<fpu::MatchRecord> previous(2);
  // The record that a.prevMatch of 1 points to: its motion is (4 - 1, 3 - 5) = (3, -2).
  previous[1].xA = 1.0f;
  previous[1].xB = 4.0f;
  previous[1].yA = 5.0f;
  previous[1].yB = 3.0f;
  previous[1].score3 = 77;

  const fpu::MatchRecord r = fpu::makeMatchRecord(a, b, c, previous);
  EXPECT_EQ(r.prevDx, 3.0f);
  EXPECT_EQ(r.prevDy, -2.0f);
  EXPECT_EQ(r.prevScore3, 77);
  EXPECT_EQ(r.scoreA, 300.0f);
  EXPECT_EQ(r.scoreB, 200.0f);
  EXPECT_EQ(r.tag, 7);
  EXPECT_EQ(r.rank, 1);
  EXPECT_EQ(r.distRatio, 33);
  EXPECT_EQ(r.motionCheck, 2);
  EXPECT_EQ(r.score4, 14);
  EXPECT_EQ(r.cellB, 5);
  EXPECT_EQ(r.slotB, 6);
  EXPECT_EQ(r.otherDist, 15);
  EXPECT_EQ(r.predictedCheck, 0);
  EXPECT_EQ(r.word112, -1);

  // An index equal to the list size counts as no previous record: prevDx becomes 10000 and the
  // previous scores 0.
  a.prevMatch = 2;  // beyond the previous list
  const fpu::MatchRecord none = fpu::makeMatchRecord(a, b, c, previous);
  EXPECT_EQ(none.prevDx, 10000.0f);
  EXPECT_EQ(none.prevScore3, 0);

  // A translation by (3, -2) predicts the second position exactly.
  const fpu::Transform3x3 shift{1, 0, 3, 0, 1, -2, 0, 0, 1};
  EXPECT_EQ(fpu::makeMatchRecord(a, b, c, previous, &shift, 0.5f).predictedCheck, 1);
  // Predicts (14, 18) for a second position of (13, 18): one pixel off, more than the 0.5 allowed.
  const fpu::Transform3x3 off{1, 0, 4, 0, 1, -2, 0, 0, 1};
  EXPECT_EQ(fpu::makeMatchRecord(a, b, c, previous, &off, 0.5f).predictedCheck, 0);
}

}  // namespace
