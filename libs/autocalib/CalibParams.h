#pragma once
// The calibration's settings from its YAML parameter text (the same text
// the keypoint engine reads its sections from): top-level values, up to 20
// blocks of per-level values, the two range tables and the unit scale.
#include <cstdint>
#include <string>
#include <vector>

#include "libs/kpmatch/ParamDocument.h"

namespace hlx::autocalib {

constexpr int kCalibLevels = 20;
constexpr int kCalibBlocks = 20;
// At most this many levels are searched in a block, and blocks retried.
constexpr int kMaxSearchLevels = 19;
// Seeds carried from level to level.
constexpr int kMaxSeeds = 3;
// What a level may ask to score, and the longest score table.
constexpr double kMaxLevelCandidates = 1e8;
constexpr int32_t kMaxScoreTable = 1 << 20;

// div values evenly spaced from min to max.
struct SearchRange {
  double min = 0.0;
  double max = 0.0;
  int32_t div = 1;
};

struct LevelRanges {
  SearchRange offsetX;
  SearchRange offsetY;
  SearchRange pan;
  SearchRange tilt;
  SearchRange roll;
  int32_t mode = 0;  // non-zero: the left lens's ranges are absolute
};

struct CalibBlock {
  int32_t numLevels = 1;
  double sigma[kCalibLevels] = {};
  bool hasSigma = false;
  int32_t scoreWeightMode[kCalibLevels] = {};
  bool hasScoreWeightMode = false;
  int32_t scoreDivMode[kCalibLevels] = {};
  double kRadius[kCalibLevels] = {};
  double rradiusUsingFps[kCalibLevels] = {};
  int32_t skip[kCalibLevels] = {};
  int32_t numOfUsingFeat[kCalibLevels] = {};
  int32_t useMidPoint[kCalibLevels] = {};
  int32_t cont = 0;
  double offsetYMax = 0.0;
  double offsetXMax = 0.0;
  double panMax = 0.0;
  double tiltMax = 0.0;
  int32_t command = 0;

  CalibBlock();
};

struct CalibParams {
  int32_t numLevels = 1;
  int32_t mode = 4;
  int32_t fastMode = 0;
  bool failureCheck = true;
  bool correctReverseProj = false;
  double failureScoreTh = 0.05;
  double detectionRatioTh = 0.4;
  double error16Th = 3.0;
  double dirBiasMode = 0.0;
  int32_t scoreWeightModeLast = 1;
  int32_t scoreDivModeLast = 2;
  double sigmaOrgLast = 1.0;
  int32_t useMidPointLast = 0;
  int32_t rankLast = 1;
  int32_t numUsingFeatLast = 1000000;
  double removingOuterFeatRratio = 10.0;
  int32_t skipNumUsingFeatMode = 0;
  int32_t knn[kCalibLevels] = {1};
  double removingOutlier = 0.0;
  int32_t rank[kCalibLevels] = {10000};
  int32_t scoreDiffMode = 5;
  double kOffset = 0.01;
  int32_t scoreTblSize = 4096;
  float scoreTblCoeff = 1.0f;
  int32_t unit = 2;
  int32_t unitDeg = 0;
  int32_t retryCount = 0;
  int32_t retryBreakTh1 = 1000000;
  double retryBreakErrTh16 = -1.0;
  double retryBreakErrTh4 = -1.0;
  double retryBreakScore = 10000000.0;
  double depthMax = 5.1;
  double depthMin = 0.1;
  double searchRadius = 10000000.0;
  double unitScale = 1.0;

  CalibBlock blocks[kCalibBlocks];
  // [block][level]: the first table feeds the left lens, the second the right.
  LevelRanges leftRanges[kCalibBlocks][kCalibLevels];
  LevelRanges rightRanges[kCalibBlocks][kCalibLevels];
  std::vector<float> scoreTable;
};

// The parameter text as a file when it names an existing regular file,
// else as YAML text; a parse error leaves an empty document.
fpu::ParamDocument LoadCalibYaml(const char* textOrPath);

// Fills params from the document with fullWidth as the base of "unit".
// False when a retry block named by "retry_count" is missing, the score
// table size lies outside 1 to 2^20, or a level would score more than 10^8
// candidates.
bool ReadCalibParams(CalibParams& params, const fpu::ParamDocument& document, int32_t fullWidth);

// Whether the solver can run these settings: mode 28, block 0 with sigma
// and score_weight_mode, weight modes of the table, rank_last 0 to 9.
bool IsSolvable(const CalibParams& params);

// The weight modes of the scoring.
bool IsWeightMode(int32_t mode);

}  // namespace hlx::autocalib
