#pragma once
// The solver of the calibration: a coarse-to-fine search for the ten
// corrections under which the matched keypoints of the two half-images
// agree best, the scoring of each candidate, and the judgement of the
// result.
#include <cstdint>
#include <vector>

#include "libs/autocalib/CalibLens.h"
#include "libs/autocalib/CalibParams.h"

namespace hlx::autocalib {

// One match as the search keeps it: the first keypoint in the left
// half-image (seen by the right lens), the second in the right half-image
// (seen by the left lens, in that half's coordinates).
struct CalibMatch {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
  int32_t rank = 0;
  int32_t valid = 0;
  double radius = 0.0;  // normalised, filled by the solver
};

struct ScoreCounts {
  double sum = 0.0;
  int64_t scored = 0;
  double sum16 = 0.0;  // squared errors below 16
  int64_t count16 = 0;
  double sum256 = 0.0;  // squared errors below 256
  int64_t count256 = 0;
};

struct CalibCandidate {
  double values[kCalibValues] = {};
  double score = 0.0;
  double sigma = 0.0;
  ScoreCounts counts;
};

struct CalibResult {
  // The output of calib: the ten corrections, the final score, the quality
  // ratio, the detection ratio and the RMS of the squared errors below 256.
  double output[kCalibOutputValues] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1.0, -1.0, -1.0, -1.0};
  ScoreCounts counts;
};

// A missing value.
constexpr double kNone = 1.7976931348623157e308;

// How a scoring measures a match's error.
enum class ErrorModel { kBothEyes = 0, kEyeByColumn = 1, kEyeByPosition = 2 };

struct ScoreSettings {
  ErrorModel model = ErrorModel::kBothEyes;
  double sigma = 1.0;
  int32_t rankLimit = 0;
  int64_t matchLimit = 0;
  int32_t weightMode = 1;
  int32_t divMode = 2;
  int32_t midPoint = 0;
};

// div values from a to b (one value: the middle; none below one).
std::vector<double> SweepAxis(double a, double b, int32_t count);

// The candidates of level k of block j around the first knn seeds (from
// the second seed on, none within 0.001 of one already listed).
std::vector<CalibCandidate> MakeLevelCandidates(const CalibParams& params, int block, int level,
                                                const CalibCandidate (&seeds)[kMaxSeeds]);

// Keeps c among the n (1 to 3) best slots; a later candidate with an equal
// score goes before, except into the last of two slots.
void KeepBest(CalibCandidate (&slots)[kMaxSeeds], int n, const CalibCandidate& c);

// The weight of a squared error; kNone when the mode gives none.
double MatchWeight(double e, double s2, int32_t mode, const std::vector<float>& table, float coeff);

// The score table of a level (for the weight modes that look up).
void BuildScoreTable(CalibParams& params, int block, int level);

// Scores a posed lens pair against the (sorted) matches.
double ScoreCandidate(const CalibParams& params, const CalibLensPair& lens, int32_t halfWidth,
                      const std::vector<CalibMatch>& matches, const ScoreSettings& settings, ScoreCounts& counts);

// The search and the judgement: 0, -997 (the quality test failed) or -999
// (too few usable matches). The matches are filtered and sorted in place.
// The settings must be solvable (IsSolvable).
int32_t SolveCalibration(CalibParams& params, const CalibLensRecord& record, std::vector<CalibMatch>& matches,
                         int64_t cells, bool force, CalibResult& result);

}  // namespace hlx::autocalib
