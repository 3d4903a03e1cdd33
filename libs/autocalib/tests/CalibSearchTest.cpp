/*
 * Tests the search for lens corrections step by step and then as a whole. The steps are sweeping
 * an axis, building candidates around seeds, weighting match errors, scoring a candidate and
 * keeping the best ones. The solver tests project scene points through a lens with known
 * corrections and expect the search to find those values again. Candidate values follow one order
 * throughout: five for the right eye, then five for the left, each as pan, tilt, roll, offset x,
 * offset y.
 */
#include "libs/autocalib/CalibSearch.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "libs/autocalib/tests/CalibTestScene.h"

namespace {

using namespace hlx::autocalib;

// The width of 2000 matches the full width of the scene record, so offsets are scaled for the same
// image. A failed read is reported with its text, but the test goes on with whatever was filled
// in.
std::unique_ptr<CalibParams> ParamsOf(const std::string& text) {
  auto p = std::make_unique<CalibParams>();
  EXPECT_TRUE(ReadCalibParams(*p, LoadCalibYaml(text.c_str()), 2000)) << text;
  return p;
}

TEST(CalibSearchSteps, SweepAxis) {
  // A single step takes the middle of the range, (-1 + 3) / 2 = 1, not an end. Zero steps give an
  // empty list, and three include both ends with a spacing of (3 - -1) / 2 = 2.
  EXPECT_EQ(SweepAxis(-1, 3, 1), (std::vector<double>{1}));
  EXPECT_TRUE(SweepAxis(-1, 3, 0).empty());
  EXPECT_EQ(SweepAxis(-1, 3, 3), (std::vector<double>{-1, 1, 3}));
}

TEST(CalibSearchSteps, EveryWeightMode) {
  std::vector<float> table(8);
  // Entry i holds i + 0.5, so a weight read from the table tells which entry was used.
  for (size_t i = 0; i < table.size(); ++i) table[i] = 0.5f + i;
  // The error is on the scale of sigma squared: mode 1, for example, gives exp(-4 / (2 x 16)) =
  // exp(-0.125).
  const double e = 4.0, s2 = 16.0;
  struct Case {
    int mode;
    double error;
    float coeff;
    double weight;
  };
  // Modes 3, 8 and 10 are tried at an error of 16 as well, equal to sigma squared, where their
  // cutoff already applies. Modes 5 and 7 differ in rounding: 4 x 1.2 = 4.8 reads entry 4 in one
  // and entry 5 in the other. Past the 8 table entries mode 13 gives 0, while mode 11 falls back
  // to the exponential.
  const Case cases[] = {
      {0, e, 1, std::exp(-0.0625)},
      {1, e, 1, std::exp(-0.125)},
      {2, e, 1, (1 - 4.0 / 144) * (1 - 4.0 / 144)},
      {3, e, 1, 0.5625},
      {3, 16, 1, 0.0},
      {4, e, 1, std::exp(-0.25)},
      {9, e, 1, std::exp(-0.25)},
      {5, e, 1.2f, 4.5},   // entry trunc(4.8)
      {12, e, 1, 4.5},
      {13, 9, 1, 0.0},     // beyond the table
      {6, e, 1, 99999996},
      {7, e, 1.2f, 5.5},   // entry floor(4.8 + 0.5)
      {8, e, 1, 1.0},
      {8, 16, 1, 0.0},
      {10, e, 1, 99999996},
      {10, 16, 1, kNone},
      {11, e, 1, 4.5},
      {11, 9, 1, std::exp(-0.5 * 9 / 16)},
      {100, e, 1, -4.0},
      {14, e, 1, kNone},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(MatchWeight(c.error, s2, c.mode, table, c.coeff), c.weight, 1e-12) << c.mode << " " << c.error;
  }
}

TEST(CalibSearchSteps, ScoreTable) {
  auto p = ParamsOf("calib:\n  sigma: 2\n  score_weight_mode: 12\n  score_tbl_size: 16\n  score_tbl_coeff: 4\n");
  // The table has to be built for the block and level in use before a table mode reads it;
  // MatchWeight only receives the finished table.
  BuildScoreTable(*p, 0, 0);
  ASSERT_EQ(p->scoreTable.size(), 16u);
  EXPECT_FLOAT_EQ(p->scoreTable[0], std::exp(-1.0 / 8));  // x = max(0, 1)
  // Entry i stands for an error of i / 4, so entry 12 means 3, and the divisor is 2 x sigma
  // squared = 8.
  EXPECT_FLOAT_EQ(p->scoreTable[12], std::exp(-3.0 / 8));
  auto plain = ParamsOf("calib:\n  sigma: 2\n  score_weight_mode: 1\n");
  BuildScoreTable(*plain, 0, 0);
  // A weight mode that doesn't read a table leaves it empty.
  EXPECT_TRUE(plain->scoreTable.empty());
}

TEST(CalibSearchSteps, LevelCandidates) {
  CalibCandidate seeds[kMaxSeeds];
  // Value 2 is the right roll. Seed 0 stays at zero, so three seeds hold two distinct candidates.
  seeds[1].values[2] = 0.5;
  seeds[2].values[2] = 0.5;  // the same as seed 1: dropped
  struct Case {
    const char* what;
    std::string text;
    size_t count;
  };
  // Counts are products of the axis steps: right roll 3 x left roll 2 = 6, while pan, tilt and
  // offset x drop out because their limits aren't set. With limits on pan and offset x, 3 x 3 = 9
  // remain. A limit of 0.6 cuts the sweep -1, -0.5, 0, 0.5, 1 to its three middle values.
  const Case cases[] = {
      {"no ranges: each seed itself", "calib:\n  knn: 3\n", 2},
      {"one seed", "calib:\n  knn: 1\n", 1},
      {"knn 0: nothing", "calib:\n  knn: 0\n", 0},
      {"no limits: only roll is searched",
       "calib:\n  right:\n    pan: {max: 1, div: 3}\n    roll: {max: 1, div: 3}\n    offset_x: {max: 1, div: 3}\n"
       "  left:\n    roll: {max: 1, div: 2}\n    tilt: {max: 1, div: 3}\n",
       6},
      {"limits let the axes through",
       "calib:\n  unit: 0\n  pan_max: 1\n  offset_x_max: 1\n  right:\n    pan: {max: 1, div: 3}\n"
       "    offset_x: {max: 1, div: 3}\n",
       9},
      {"a limit cuts the sweep", "calib:\n  pan_max: 0.6\n  right:\n    pan: {max: 1, div: 5}\n", 3},
  };
  for (const Case& c : cases) {
    auto p = ParamsOf(c.text);
    EXPECT_EQ(MakeLevelCandidates(*p, 0, 0, seeds).size(), c.count) << c.what;
  }
  // A left range set with its mode on is absolute: the seed's value is not added.
  auto absolute = ParamsOf("calib:\n  left:\n    roll: {max: 0.2, min: 0.2}\n    mode: 1\n");
  // Value 7 is the left roll. Were the seed added, the result would be 3.2 and not 0.2.
  seeds[0].values[7] = 3.0;
  const auto list = MakeLevelCandidates(*absolute, 0, 0, seeds);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].values[7], 0.2);
}

TEST(CalibSearchSteps, BestSlots) {
  // The id travels in value 0, so the test can tell candidates with equal scores apart.
  const auto scored = [](double score, int id) {
    CalibCandidate c;
    c.score = score;
    c.values[0] = id;
    return c;
  };
  CalibCandidate slots[kMaxSeeds];
  // Starting from the lowest finite double lets ordinary scores displace the empty slots.
  for (CalibCandidate& s : slots) s.score = -1.7976931348623157e308;
  KeepBest(slots, 2, scored(5, 1));
  KeepBest(slots, 2, scored(3, 2));
  KeepBest(slots, 2, scored(5, 3));  // equal to slot 0: takes it
  EXPECT_EQ(slots[0].values[0], 3);
  // The newcomer pushes id 1 down to slot 1, and id 2 with its score of 3 falls out.
  EXPECT_EQ(slots[1].values[0], 1);
  KeepBest(slots, 2, scored(5, 4));
  // Ids 4 and 3 now hold the slots with a score of 5 each, so a score only 1e-9 lower gets no
  // place.
  KeepBest(slots, 2, scored(5 - 1e-9, 5));
  EXPECT_EQ(slots[1].values[0], 3);
  KeepBest(slots, 2, scored(3, 6));  // below both slots: stays out
  EXPECT_EQ(slots[1].values[0], 3);
  // A NaN score never enters, so a candidate whose score was 0 / 0 can't win.
  KeepBest(slots, 1, scored(std::nan(""), 7));
  EXPECT_EQ(slots[0].values[0], 4);
}

TEST(CalibScoring, LimitsAndDivisions) {
  const CalibLensRecord record = test::SceneRecord();
  const double none[kCalibValues] = {};
  // Projected without corrections, the 20 matches fit the unchanged lens, so each one has an error
  // near 0 and a weight near 1.
  std::vector<CalibMatch> matches = test::SceneMatches(record, none, 20);
  auto p = ParamsOf("calib:\n  sigma: 4\n  score_weight_mode: 1\n");
  struct Case {
    int64_t limit;
    int div;
    int rankLimit;
    int64_t scored;
    double score;
  };
  // The limit is exclusive: 11 scores 10 matches and 1 scores none. With 20 matches of weight 1,
  // division mode 2 keeps the sum of 20, while mode 1 divides by the count and gives 1.
  const Case cases[] = {
      {1, 2, 0, 0, 0.0},      // no match visited
      {100, 2, 0, 20, 20.0},  // every match agrees: weight 1 each
      {11, 2, 0, 10, 10.0},   // at most limit - 1
      {100, 1, 0, 20, 1.0},
      {100, 3, 0, 20, 20.0},
      {100, 0, 0, 20, -1.0},
      {100, 2, -1, 0, 0.0},   // every rank above the limit
  };
  for (const Case& c : cases) {
    ScoreSettings s;
    s.sigma = 4;
    s.rankLimit = c.rankLimit;
    s.matchLimit = c.limit;
    s.weightMode = 1;
    s.divMode = c.div;
    ScoreCounts counts;
    const double score = ScoreCandidate(*p, record.pair, record.halfWidth, matches, s, counts);
    EXPECT_EQ(counts.scored, c.scored) << c.limit << " " << c.div;
    // The tolerance allows for match coordinates stored as floats, which keeps the errors from
    // being exactly 0.
    EXPECT_NEAR(score, c.score, 1e-6) << c.limit << " " << c.div;
    EXPECT_EQ(counts.count16, c.scored);
  }
  ScoreSettings divided;
  divided.divMode = 1;
  divided.matchLimit = 1;
  ScoreCounts counts;
  // Mode 1 divides by the number scored, and a match limit of 1 leaves none: 0 / 0 is NaN.
  EXPECT_TRUE(std::isnan(ScoreCandidate(*p, record.pair, record.halfWidth, matches, divided, counts)));
  // A depth window that no point falls in, and none at all.
  auto window = ParamsOf("calib:\n  depth: {min: 4, max: 5}\n");
  ScoreSettings all;
  all.matchLimit = 100;
  ScoreCandidate(*window, record.pair, record.halfWidth, matches, all, counts);
  // The scene points lie 1 to 3 m away, so a window from 4 to 5 rejects all 20.
  EXPECT_EQ(counts.scored, 0);
  auto noWindow = ParamsOf("calib:\n  depth: {min: 4, max: 1}\n");
  ScoreCandidate(*noWindow, record.pair, record.halfWidth, matches, all, counts);
  // A maximum below the minimum switches the window off; it doesn't reject everything.
  EXPECT_EQ(counts.scored, 20);
}

// Both true corrections used below lie on this grid. The right pan runs from -0.01 to 0.01 in 21
// steps of 0.001 and the left offset y from -5 to 5 in 11 steps of 1, which makes 231 candidates.
// The limits of 0.02 and 10 are wide enough to cut neither sweep.
const char* const kSearch =
    "calib:\n  mode: 28\n  unit: 0\n  sigma: 4\n  score_weight_mode: 1\n  detection_ratio_th: 0.1\n"
    "  pan_max: 0.02\n  offset_y_max: 10\n  right:\n    pan: {max: 0.01, div: 21}\n"
    "  left:\n    offset_y: {max: 5, div: 11}\n";

TEST(CalibSolver, RecoversKnownCorrections) {
  const CalibLensRecord record = test::SceneRecord();
  // Entry 0 is the right pan and entry 9 the left offset y, the two axes that kSearch sweeps.
  const double truth[kCalibValues] = {0.004, 0, 0, 0, 0, 0, 0, 0, 0, -3.0};
  std::vector<CalibMatch> matches = test::SceneMatches(record, truth, 60);
  auto p = ParamsOf(kSearch);
  ASSERT_TRUE(IsSolvable(*p));
  CalibResult result;
  EXPECT_EQ(SolveCalibration(*p, record, matches, 100, false, result), 0);
  EXPECT_NEAR(result.output[0], 0.004, 1e-9);
  EXPECT_NEAR(result.output[9], -3.0, 1e-9);
  // The left pan isn't swept, so it must stay exactly 0.
  EXPECT_EQ(result.output[5], 0.0);
  EXPECT_NEAR(result.output[12], 0.3, 1e-12);  // 60 matches of rank 0 over 100 cells x 2 ranks
  EXPECT_LT(result.output[13], 0.1);
}

TEST(CalibSolver, TooFewMatchesAndTheQualityTest) {
  const CalibLensRecord record = test::SceneRecord();
  const double none[kCalibValues] = {};
  std::vector<CalibMatch> matches = test::SceneMatches(record, none, 10);
  auto p = ParamsOf(kSearch);
  CalibResult result;
  // 10 matches over 100 x 2 give a ratio of 0.05, below the threshold of 0.1 in kSearch, so the
  // solver returns -999. The output is still filled in, with the ratio in entry 12 and -1 in entry
  // 11.
  EXPECT_EQ(SolveCalibration(*p, record, matches, 100, false, result), -999);
  EXPECT_EQ(result.output[12], 0.05);
  EXPECT_EQ(result.output[11], -1.0);
  std::vector<CalibMatch> empty;
  // With the quality test switched on, the empty list is reported as -997 and not as -999,
  // although it would miss the ratio threshold too.
  EXPECT_EQ(SolveCalibration(*p, record, empty, 100, true, result), -997);  // quality 0/0
  EXPECT_TRUE(std::isnan(result.output[11]));
}

TEST(CalibSolver, AnyThreadCountGivesTheSameResult) {
  const CalibLensRecord record = test::SceneRecord();
  const double truth[kCalibValues] = {0.003, 0, 0, 0, 0, 0, 0, 0, 0, 2.0};
  const int threads = omp_get_max_threads();
  CalibResult results[2];
  for (int run = 0; run < 2; ++run) {
    // The second run asks for at least 4 threads, so the comparison means something on a small
    // machine too.
    omp_set_num_threads(run == 0 ? 1 : std::max(threads, 4));
    // Matches and parameters are made anew from the same seed and text, so nothing that one run
    // leaves in them reaches the other.
    std::vector<CalibMatch> matches = test::SceneMatches(record, truth, 40);
    auto p = ParamsOf(kSearch);
    SolveCalibration(*p, record, matches, 100, false, results[run]);
  }
  // The thread count is global to the process; restoring it keeps later tests unaffected.
  omp_set_num_threads(threads);
  // Compares the bytes, not the values within a tolerance: the result mustn't depend on the order
  // in which threads finish.
  EXPECT_EQ(std::memcmp(results[0].output, results[1].output, sizeof results[0].output), 0);
}

}  // namespace
