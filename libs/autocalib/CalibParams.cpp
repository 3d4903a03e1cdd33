/*
 * Turns the YAML settings into a filled CalibParams and decides whether they can be run. The unit
 * scale is worked out before the first block is read, because the blocks store offsets already
 * scaled. Block 0 comes from the calib section itself and each retry block starts as a copy of the
 * block before it, so blocks must be read in rising order. The limits on table size and candidates
 * are checked last, once the ranges are known; IsSolvable then judges the finished settings.
 */
#include "libs/autocalib/CalibParams.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "libs/kpmatch/ParamReaders.h"
#include "libs/kpmatch/ValueText.h"

namespace hlx::autocalib {

namespace {

using fpu::ParamNode;

constexpr double kDegree = 3.14159265358979323846 / 180.0;

std::optional<double> DoubleOf(const ParamNode& node) { return fpu::extractDouble(node.text()); }
std::optional<int32_t> IntOf(const ParamNode& node) { return fpu::extractInt(node.text()); }

// How a per-level key given as a scalar fills its slots: rule 0 copies slot
// 0 (the scalar when it reads) everywhere, rule 1 copies the scalar only
// when it reads. A sequence fills the slots in order; the slots after it
// take its first element, or with previous the slot before.
template <typename T, typename Read>
void ReadLevels(const ParamNode& block, const char* key, T (&slots)[kCalibLevels], int rule, bool previous,
                Read read, bool* present = nullptr) {
  const ParamNode node = block[key];
  // A missing key leaves the slots alone, so they keep their defaults or what the block took from
  // its predecessor.
  if (!node.valid()) return;
  if (present != nullptr) *present = true;
  if (node.isSequence()) {
    const size_t n = std::min<size_t>(node.size(), kCalibLevels);
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i) {
      if (const auto v = read(node.element(i))) slots[i] = static_cast<T>(*v);
    }
    // With [3, 5] the slots become 3, 5, 3, 3 and so on, or 3, 5, 5, 5 with previous. n is at
    // least 1 here, so slots[i - 1] exists.
    for (size_t i = n; i < kCalibLevels; ++i) slots[i] = previous ? slots[i - 1] : slots[0];
    return;
  }
  const auto v = read(node);
  if (rule == 1 && !v) {
    if (present != nullptr) *present = false;
    return;
  }
  // Under rule 0 an unreadable scalar spreads the old slot 0; for knn, whose defaults are 1 and
  // then zeros, the 1 reaches the other levels too.
  if (v) slots[0] = static_cast<T>(*v);
  std::fill(std::begin(slots), std::end(slots), slots[0]);
}

// max is read before min because a missing min mirrors it: max 5 with scale 2 gives -10 to 10.
// Degrees are converted last, so the mirrored end is turned as well.
void ReadSearchRange(const ParamNode& axis, double scale, bool angleInDegrees, SearchRange& range) {
  if (const auto max = DoubleOf(axis["max"])) range.max = *max * scale;
  const auto min = DoubleOf(axis["min"]);
  range.min = min ? *min * scale : -range.max;
  if (const auto div = IntOf(axis["div"])) range.div = *div;
  if (angleInDegrees) {
    range.min *= kDegree;
    range.max *= kDegree;
  }
}

void ReadLevelRanges(const ParamNode& node, const CalibParams& p, LevelRanges& r) {
  const bool degrees = p.unitDeg == 1;
  ReadSearchRange(node["offset_x"], p.unitScale, false, r.offsetX);
  ReadSearchRange(node["offset_y"], p.unitScale, false, r.offsetY);
  ReadSearchRange(node["pan"], 1.0, degrees, r.pan);
  ReadSearchRange(node["tilt"], 1.0, degrees, r.tilt);
  ReadSearchRange(node["roll"], 1.0, degrees, r.roll);
  if (const auto mode = IntOf(node["mode"])) r.mode = *mode;
}

// A block's own values and its range tables.
void ReadCalibBlock(CalibParams& p, const ParamNode& node, int j) {
  CalibBlock& b = p.blocks[j];
  // Copied before any key is read, so a block needs to name only what changes. The copied maxima
  // are already scaled and are not scaled again.
  if (j >= 1) b = p.blocks[j - 1];
  const auto doubles = [](const ParamNode& n) { return DoubleOf(n); };
  const auto ints = [](const ParamNode& n) { return IntOf(n); };
  if (const auto levels = IntOf(node["num_levels"])) b.numLevels = *levels;
  b.numLevels = std::clamp(b.numLevels, 0, kMaxSearchLevels);
  ReadLevels(node, "sigma", b.sigma, 1, false, doubles, &b.hasSigma);
  ReadLevels(node, "score_weight_mode", b.scoreWeightMode, 1, false, ints, &b.hasScoreWeightMode);
  ReadLevels(node, "score_div_mode", b.scoreDivMode, 1, false, ints);
  ReadLevels(node, "k_radius", b.kRadius, 1, true, doubles);
  ReadLevels(node, "rradius_using_fps", b.rradiusUsingFps, 0, true, doubles);
  ReadLevels(node, "skip", b.skip, 0, false, ints);
  ReadLevels(node, "num_of_using_feat", b.numOfUsingFeat, 0, false, ints);
  ReadLevels(node, "use_mid_point", b.useMidPoint, 0, false, ints);
  if (const auto cont = IntOf(node["cont"])) b.cont = *cont;
  if (const auto v = DoubleOf(node["offset_y_max"])) b.offsetYMax = *v * p.unitScale;
  if (const auto v = DoubleOf(node["offset_x_max"])) b.offsetXMax = *v * p.unitScale;
  if (const auto v = DoubleOf(node["pan_max"])) b.panMax = p.unitDeg == 1 ? *v * kDegree : *v;
  if (const auto v = DoubleOf(node["tilt_max"])) b.tiltMax = p.unitDeg == 1 ? *v * kDegree : *v;
  if (const auto c = IntOf(node["command"])) b.command = *c;

  const int c = b.command;
  // Command 1 keeps the previous block's ranges and 2 swaps the two sides; the block's own left
  // and right sections are then not read. The command itself is inherited, so a block without the
  // key repeats its predecessor's.
  if (j >= 1 && (c == 1 || c == 2)) {
    for (int l = 0; l < kCalibLevels; ++l) {
      p.leftRanges[j][l] = c == 1 ? p.leftRanges[j - 1][l] : p.rightRanges[j - 1][l];
      p.rightRanges[j][l] = c == 1 ? p.rightRanges[j - 1][l] : p.leftRanges[j - 1][l];
    }
    return;
  }
  // Here a non-zero command makes the right section fill the left table and the left section the
  // right one. Block 0 comes here even with command 1 or 2, having no predecessor.
  const bool swapped = c != 0;
  for (int l = 0; l < b.numLevels; ++l) {
    // Level 0 reads "right" and "left", level 2 reads "right2" and "left2".
    const std::string suffix = l == 0 ? "" : std::to_string(l);
    LevelRanges& fromRight = swapped ? p.leftRanges[j][l] : p.rightRanges[j][l];
    LevelRanges& fromLeft = swapped ? p.rightRanges[j][l] : p.leftRanges[j][l];
    ReadLevelRanges(node["right" + suffix], p, fromRight);
    const ParamNode left = node["left" + suffix];
    if (left.valid()) ReadLevelRanges(left, p, fromLeft);
  }
}

// Multiplies ten div values, as a double so that large ones cannot overflow an integer. Five axes
// of 41 and five of 1 give 115856201, over the limit of 10^8. A negative div counts as 0.
double LevelCandidates(const CalibParams& p, int j, int l) {
  double n = 1.0;
  for (const LevelRanges* r : {&p.leftRanges[j][l], &p.rightRanges[j][l]}) {
    for (const SearchRange* a : {&r->offsetX, &r->offsetY, &r->pan, &r->tilt, &r->roll}) {
      n *= std::max(a->div, 0);
    }
  }
  return n;
}

}  // namespace

CalibBlock::CalibBlock() {
  // Filled here because a member initialiser of {5.0} would set slot 0 only and leave the rest at
  // 0.
  std::fill(std::begin(rradiusUsingFps), std::end(rradiusUsingFps), 5.0);
  std::fill(std::begin(numOfUsingFeat), std::end(numOfUsingFeat), 1000000);
}

fpu::ParamDocument LoadCalibYaml(const char* textOrPath) {
  fpu::ParamDocument document;
  document.loadFileOrText(textOrPath);
  return document;
}

bool ReadCalibParams(CalibParams& p, const fpu::ParamDocument& document, int32_t fullWidth) {
  const ParamNode calib = document.section("calib");
  // Without the section the settings stay as they were and the call still succeeds; the default
  // mode 4 then makes IsSolvable refuse them.
  if (!calib.valid()) return true;
  using fpu::readDouble;
  using fpu::readFloat;
  using fpu::readInt;
  using fpu::readYesNo;
  p.numLevels = std::clamp(readInt(calib, "num_levels", 1), 0, kMaxSearchLevels);
  p.mode = readInt(calib, "mode", p.mode);
  p.fastMode = readInt(calib, "fast_mode", p.fastMode);
  p.failureCheck = readYesNo(calib, "failure_check", p.failureCheck);
  p.correctReverseProj = readYesNo(calib, "correct_reverse_proj", p.correctReverseProj);
  p.failureScoreTh = readDouble(calib, "failure_score_th", p.failureScoreTh);
  p.detectionRatioTh = readDouble(calib, "detection_ratio_th", p.detectionRatioTh);
  p.error16Th = readDouble(calib, "error16_th", p.error16Th);
  p.dirBiasMode = readDouble(calib, "dir_bias_mode", p.dirBiasMode);
  p.scoreWeightModeLast = readInt(calib, "score_weight_mode_last", p.scoreWeightModeLast);
  p.scoreDivModeLast = readInt(calib, "score_div_mode_last", p.scoreDivModeLast);
  p.sigmaOrgLast = readDouble(calib, "sigma_org_last", p.sigmaOrgLast);
  p.useMidPointLast = readInt(calib, "use_mid_point_last", p.useMidPointLast);
  p.rankLast = readInt(calib, "rank_last", p.rankLast);
  p.numUsingFeatLast = readInt(calib, "num_using_feat_last", p.numUsingFeatLast);
  p.removingOuterFeatRratio = readDouble(calib, "removing_outer_feat_rratio", p.removingOuterFeatRratio);
  p.skipNumUsingFeatMode = readInt(calib, "skip_num_using_feat_mode", p.skipNumUsingFeatMode);
  ReadLevels(calib, "knn", p.knn, 0, false, [](const ParamNode& n) { return IntOf(n); });
  for (int32_t& k : p.knn) k = std::clamp(k, 0, kMaxSeeds);
  p.removingOutlier = readDouble(calib, "removing_outlier_", p.removingOutlier);
  ReadLevels(calib, "rank", p.rank, 0, false, [](const ParamNode& n) { return IntOf(n); });
  p.scoreDiffMode = readInt(calib, "score_diff_mode", p.scoreDiffMode);
  p.kOffset = readDouble(calib, "k_offset", p.kOffset);
  p.scoreTblSize = readInt(calib, "score_tbl_size", p.scoreTblSize);
  p.scoreTblCoeff = readFloat(calib, "score_tbl_coeff", p.scoreTblCoeff);
  p.unit = readInt(calib, "unit", p.unit);
  p.unitDeg = readInt(calib, "unit_deg", p.unitDeg);
  // With 19 retries the last block has index 19, the end of the arrays of 20.
  p.retryCount = std::clamp(readInt(calib, "retry_count", p.retryCount), 0, kMaxSearchLevels);
  p.retryBreakTh1 = readInt(calib, "retry_break_th1", p.retryBreakTh1);
  p.retryBreakErrTh16 = readDouble(calib, "retry_break_err_th16", p.retryBreakErrTh16);
  p.retryBreakErrTh4 = readDouble(calib, "retry_break_err_th4", p.retryBreakErrTh4);
  p.retryBreakScore = readDouble(calib, "retry_break_score", p.retryBreakScore);
  const ParamNode depth = calib["depth"];
  p.depthMax = readDouble(depth, "max", p.depthMax);
  p.depthMin = readDouble(depth, "min", p.depthMin);

  // Unit 1 gives offsets as a share of the full width, unit 2 as pixels of an image 8192 wide,
  // other values unscaled. At a full width of 4096, an offset of 10 in unit 2 becomes 5.
  p.unitScale = p.unit == 1 ? fullWidth : (p.unit == 2 ? fullWidth / 8192.0 : 1.0);
  p.searchRadius = readDouble(calib, "search_radius", 10000000.0) * p.unitScale;

  p.blocks[0].numLevels = p.numLevels;
  ReadCalibBlock(p, calib, 0);
  for (int i = 1; i <= p.retryCount; ++i) {
    const ParamNode block = document.section("calib" + std::to_string(i));
    if (!block.valid()) return false;
    ReadCalibBlock(p, block, i);
  }

  if (p.scoreTblSize < 1 || p.scoreTblSize > kMaxScoreTable) return false;
  for (int j = 0; j <= p.retryCount; ++j) {
    for (int l = 0; l < p.blocks[j].numLevels; ++l) {
      if (LevelCandidates(p, j, l) > kMaxLevelCandidates) return false;
    }
  }
  return true;
}

bool IsWeightMode(int32_t mode) { return (mode >= 0 && mode <= 13) || mode == 100; }

bool IsSolvable(const CalibParams& p) {
  if (p.mode != 28 || p.rankLast < 0 || p.rankLast > 9) return false;
  const CalibBlock& first = p.blocks[0];
  // The flags are needed because an unset score_weight_mode holds 0, which IsWeightMode accepts.
  // Block 0 is enough for them, since later blocks start from its values.
  if (!first.hasSigma || !first.hasScoreWeightMode || !IsWeightMode(p.scoreWeightModeLast)) return false;
  for (int j = 0; j <= p.retryCount; ++j) {
    for (int l = 0; l < p.blocks[j].numLevels; ++l) {
      if (!IsWeightMode(p.blocks[j].scoreWeightMode[l])) return false;
    }
  }
  return true;
}

}  // namespace hlx::autocalib
