/*
 * Checks how YAML text becomes calibration parameters and which parameter sets the solver accepts.
 * Each test parses a short document through Read, which keeps both the success flag and the filled
 * parameters. Block 0 comes from the calib node and retry block n from calibn, with keys that a
 * retry block omits carried over from earlier settings. Reading and solving are judged apart: a
 * document can be read successfully and still fail IsSolvable.
 */
#include "libs/autocalib/CalibParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using namespace hlx::autocalib;

// Radians in one degree; the parameters hold angles in radians whatever unit the text uses.
constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Parses the text and keeps the parameters on the heap for as long as the object lives. The
// reference from operator* is valid only that long; a temporary Read in a call such as
// IsSolvable(*Read(...)) lasts until the full expression ends. The default width of 4096 gives
// offsets a scale of 4096 / 8192 = 0.5 unless the text chooses another unit.
struct Read {
  std::unique_ptr<CalibParams> params = std::make_unique<CalibParams>();
  bool ok = false;
  explicit Read(const std::string& text, int width = 4096) {
    const fpu::ParamDocument document = LoadCalibYaml(text.c_str());
    ok = ReadCalibParams(*params, document, width);
  }
  const CalibParams& operator*() const { return *params; }
};

// A block that the solver can run (its weight mode last).
const char* const kSolvable = "calib:\n  mode: 28\n  sigma: 4\n";

TEST(CalibParameters, DefaultsWithoutACalibNode) {
  const Read r("algo: VEKA\n");
  // A document without a calib node isn't an error: reading succeeds and leaves defaults, which
  // the solver then refuses.
  ASSERT_TRUE(r.ok);
  EXPECT_EQ((*r).mode, 4);
  EXPECT_EQ((*r).knn[0], 1);
  EXPECT_EQ((*r).knn[1], 0);
  EXPECT_EQ((*r).rank[0], 10000);
  EXPECT_EQ((*r).unitScale, 1.0);
  EXPECT_FALSE(IsSolvable(*r));
}

TEST(CalibParameters, KeysClampsAndRefusals) {
  // One document and its expected outcome. The check is null for documents that must be refused,
  // where only the flag counts.
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    bool (*check)(const CalibParams&);
  };
  // Refusals cover a retry count of 2 with only calib1 present, score tables outside 1 to 2^20
  // entries, and five axes of 100 steps, which would make 100^5 = 10^10 candidates. Out of range
  // level counts and knn values are clamped instead: 25 levels become 19, -4 become 0.
  const Case cases[] = {
      {"a missing retry block", "calib:\n  retry_count: 2\ncalib1:\n  num_levels: 1\n", false, nullptr},
      {"a sigma list fills the rest with its first", "calib:\n  sigma: [16, 8, 4, 4]\n  k_radius: [1, 2]\n", true,
       [](const CalibParams& p) {
         // Four values are given for 20 levels: index 3 keeps its own 4, and indices 4 to 19 take
         // the first value, 16, not the last.
         return p.blocks[0].sigma[3] == 4 && p.blocks[0].sigma[4] == 16 && p.blocks[0].sigma[19] == 16 &&
                p.blocks[0].kRadius[1] == 2 && p.blocks[0].kRadius[19] == 2 && p.blocks[0].hasSigma;
       }},
      {"a scalar sigma everywhere; block 1 keeps it", "calib:\n  sigma: 3\n  retry_count: 1\ncalib1:\n  skip: 1\n",
       true,
       [](const CalibParams& p) {
         // Block 1 names only skip, so it inherits sigma 3 from block 0. The inheritance runs one
         // way: the skip set in block 1 leaves block 0 at 0.
         return p.blocks[0].sigma[19] == 3 && p.blocks[1].sigma[7] == 3 && p.blocks[1].skip[5] == 1 &&
                p.blocks[0].skip[5] == 0;
       }},
      {"25 levels are 19", "calib:\n  num_levels: 25\n", true,
       [](const CalibParams& p) { return p.numLevels == 19 && p.blocks[0].numLevels == 19; }},
      {"negative levels are 0", "calib:\n  num_levels: -4\n", true,
       [](const CalibParams& p) { return p.blocks[0].numLevels == 0; }},
      {"knn above 3 is 3", "calib:\n  knn: [5, 2, -1]\n", true,
       [](const CalibParams& p) { return p.knn[0] == 3 && p.knn[1] == 2 && p.knn[2] == 0 && p.knn[3] == 3; }},
      {"offsets in 8192ths of the width", "calib:\n  right:\n    offset_x: {max: 140}\n  offset_x_max: 140\n", true,
       [](const CalibParams& p) {
         // 140 x 4096 / 8192 = 70. The range gives no minimum, so it becomes the negated maximum,
         // -70; the separate limit is scaled by the same factor.
         return p.unitScale == 0.5 && p.rightRanges[0][0].offsetX.max == 70 && p.rightRanges[0][0].offsetX.min == -70 &&
                p.blocks[0].offsetXMax == 70;
       }},
      {"unit 1: the full width", "calib:\n  unit: 1\n  right:\n    offset_y: {max: 0.25, min: 0, div: 5}\n", true,
       [](const CalibParams& p) {
         // With unit 1 offsets are fractions of the width: 0.25 x 4096 = 1024. An explicit minimum
         // of 0 is kept and not replaced by -1024.
         const SearchRange& y = p.rightRanges[0][0].offsetY;
         return p.unitScale == 4096 && y.max == 1024 && y.min == 0 && y.div == 5;
       }},
      {"degrees", "calib:\n  unit_deg: 1\n  pan_max: 2\n  left:\n    pan: {max: 1}\n", true,
       [](const CalibParams& p) {
         // The degree unit applies to the limit and to the range alike, and the missing minimum
         // becomes -1 degree.
         return std::fabs(p.blocks[0].panMax - 2 * kDegree) < 1e-15 &&
                std::fabs(p.leftRanges[0][0].pan.min + kDegree) < 1e-15;
       }},
      {"command 3 swaps the lenses", "calib:\n  command: 3\n  right:\n    roll: {max: 0.5}\n", true,
       [](const CalibParams& p) { return p.leftRanges[0][0].roll.max == 0.5 && p.rightRanges[0][0].roll.max == 0; }},
      {"command 2 in a retry block crosses the tables",
       "calib:\n  right:\n    roll: {max: 0.5}\n  retry_count: 1\ncalib1:\n  command: 2\n", true,
       [](const CalibParams& p) { return p.leftRanges[1][0].roll.max == 0.5 && p.rightRanges[1][0].roll.max == 0; }},
      {"Yes is true", "calib:\n  failure_check: Yes\n  correct_reverse_proj: Yes\n", true,
       [](const CalibParams& p) { return p.failureCheck && p.correctReverseProj; }},
      {"on is false", "calib:\n  failure_check: on\n", true, [](const CalibParams& p) { return !p.failureCheck; }},
      {"a score table of 0 entries", "calib:\n  score_tbl_size: 0\n", false, nullptr},
      {"a score table beyond 2^20", "calib:\n  score_tbl_size: 1048577\n", false, nullptr},
      {"10^10 candidates on a level",
       "calib:\n  right:\n    pan: {max: 1, div: 100}\n    tilt: {max: 1, div: 100}\n    roll: {max: 1, div: 100}\n"
       "    offset_x: {max: 1, div: 100}\n    offset_y: {max: 1, div: 100}\n",
       false, nullptr},
      {"a depth window", "calib:\n  depth: {max: 3, min: 0.5}\n", true,
       [](const CalibParams& p) { return p.depthMax == 3 && p.depthMin == 0.5; }},
  };
  for (const Case& c : cases) {
    const Read r(c.text);
    EXPECT_EQ(r.ok, c.ok) << c.what;
    if (c.check != nullptr) {
      // Without the null test the refused cases would call through a null pointer.
      EXPECT_TRUE(c.check(*r)) << c.what;
    }
  }
}

TEST(CalibParameters, RetryCountsBeyondTheBlocksAreHeld) {
  std::string text = "calib:\n  retry_count: 40\n";
  // Supplies calib1 to calib19, so a block is present for each retry that remains after the count
  // is clamped.
  for (int i = 1; i <= 19; ++i) text += "calib" + std::to_string(i) + ":\n  cont: 1\n";
  const Read r(text);
  ASSERT_TRUE(r.ok);
  // There are 20 blocks, 0 to 19, so 40 retries are held at 19. The count is clamped before the
  // blocks are looked up; otherwise the absent calib20 would make reading fail.
  EXPECT_EQ((*r).retryCount, 19);
  EXPECT_EQ((*r).blocks[19].cont, 1);
}

TEST(CalibParameters, WhatTheSolverCanRun) {
  struct Case {
    std::string extra;
    bool solvable;
  };
  // Each extra is appended to kSolvable, whose last line is still inside the calib node, hence the
  // two leading spaces. One weight mode that the solver can't run is enough to refuse the set,
  // even on the second level, as [1, 101] shows; mode 100 is accepted.
  const Case cases[] = {{"  score_weight_mode: 1\n", true},
                        {"  rank_last: 10\n  score_weight_mode: 1\n", false},
                        {"  score_weight_mode_last: 14\n  score_weight_mode: 1\n", false},
                        {"  num_levels: 2\n  score_weight_mode: [1, 101]\n", false},
                        {"  score_weight_mode: 100\n", true}};
  for (const Case& c : cases) {
    const Read r(kSolvable + c.extra);
    // Reading must succeed even for the unsolvable sets, so that the refusal is known to come from
    // IsSolvable.
    ASSERT_TRUE(r.ok) << c.extra;
    EXPECT_EQ(IsSolvable(*r), c.solvable) << c.extra;
  }
  // The base block alone lacks a weight mode. The next document has one but leaves mode at its
  // default of 4 in place of 28.
  EXPECT_FALSE(IsSolvable(*Read("calib:\n  mode: 28\n  sigma: 4\n")));
  EXPECT_FALSE(IsSolvable(*Read("calib:\n  sigma: 4\n  score_weight_mode: 1\n")));
}

}  // namespace
