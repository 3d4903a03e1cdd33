/*
 * Turns sections of the parameter document into the plain blocks that matching, scoring and the
 * reliability check work from. Each reader looks up its section, takes key after key with a
 * default, and derives the values that depend on others. Fields such as the image size and the
 * grid's keypoints per cell are inputs, so the caller must fill them before the read.
 */
#include "libs/kpmatch/KpParams.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "libs/kpmatch/ParamReaders.h"
#include "libs/kpmatch/ValueText.h"

namespace fpu {

namespace {

// floor(side x ratio) in pixels, held to the 32-bit range.
int32_t pixelLimit(int32_t side, double ratio) {
  const double limit = std::floor(static_cast<double>(side) * ratio);
  // Written as a negated comparison so that a NaN ratio also ends here; converting NaN or an
  // out-of-range double to an integer is undefined.
  if (!(limit > static_cast<double>(INT32_MIN))) return INT32_MIN;
  if (limit >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(limit);
}

bool scoreModeOk(int32_t mode) { return mode >= 0 && mode <= 12; }

}  // namespace

bool readMatching(MatchingParams& p, const ParamDocument& document, int index) {
  p.paramSetIndex = index;
  const ParamNode s = document.section(sectionName("matching", index));
  if (!s.valid()) return false;
  // The key spelt "vecor" is accepted too, but only as the default for the other spelling. When a
  // section has both, max_vector_ratio_h wins; with neither, the block's present value stays.
  const double altH = readDouble(s, "max_vecor_ratio_h", p.maxVectorRatioH);
  const double altV = readDouble(s, "max_vecor_ratio_v", p.maxVectorRatioV);
  p.maxVectorRatioH = readDouble(s, "max_vector_ratio_h", altH);
  p.maxVectorRatioV = readDouble(s, "max_vector_ratio_v", altV);
  p.checkCircle = readYesNo(s, "check_circle", false);
  p.k = readIntIn(s, "k", 2, [](int32_t v) { return v == 1 || v == 2; });
  p.outMode = readIntIn(s, "out_mode", 0, [](int32_t v) { return v == 0 || v == 2; });
  // Penalty modes 0 to 5 and 7 exist.
  p.penaltyMode = readIntIn(s, "penalty_mode", 1, [](int32_t v) { return (v >= 0 && v <= 5) || v == 7; });
  p.penaltyRshift = readInt(s, "penalty_rshift", 6);
  p.penaltyMax = readInt(s, "penalty_max", 65535);
  p.penaltyResCoeff = readFloat(s, "penalty_res_coeff", 2.0f);
  p.distRatioOffset = readIntIn(s, "dist_ratio_offset", 3, [](int32_t v) { return v >= 1; });
  p.distRatioShift = readInt(s, "dist_ratio_shift", 4);
  p.satOffset = readInt(s, "sat_offset", 0);
  p.scoreTh3 = readInt(s, "score_th3", 15);
  p.scoreTh4 = readInt(s, "score_th4", 15);
  p.accTh = readFloat(s, "acc_th", 6.0f);
  // Both limits use the shorter side. For a 640 x 480 image, ratios of 0.4 and 0.2 give 192 and 96
  // pixels.
  const int32_t m = std::min(p.imageWidth, p.imageHeight);
  p.maxVecH = pixelLimit(m, p.maxVectorRatioH);
  p.maxVecV = pixelLimit(m, p.maxVectorRatioV);
  return true;
}

bool readScoring(ScoringParams& p, const ParamDocument& document, int index) {
  p.paramSetIndex = index;
  const ParamNode s = document.section(sectionName("mvc", index));
  if (!s.valid()) return false;
  p.th = readFloat(s, "th", 4.0f);
  p.th2 = readFloat(s, "th2", 2.0f);
  p.th3 = readFloat(s, "th3", 3.0f);
  p.th4 = readFloat(s, "th4", 3.0f);
  p.sortMode = readInt(s, "sort_mode", 1);
  p.sshift = readInt(s, "sshift", 8);
  p.scoreMode = readIntIn(s, "score_mode", 1, scoreModeOk);
  // The later modes also accept -1, which is their default too, so an absent key and one with an
  // unusable mode such as 13 end up the same.
  const auto laterMode = [](int32_t v) { return v == -1 || scoreModeOk(v); };
  const int32_t mode2 = readIntIn(s, "score_mode2", -1, laterMode);
  const int32_t mode3 = readIntIn(s, "score_mode3", -1, laterMode);
  const int32_t mode4 = readIntIn(s, "score_mode4", -1, laterMode);
  // Needs scoreMode to be final. With score_mode 3 and no score_mode2, the second mode is 3 as
  // well.
  p.scoreMode2 = mode2 == -1 ? p.scoreMode : mode2;
  p.scoreMode3 = mode3 == -1 ? p.scoreMode : mode3;
  p.scoreMode4 = mode4 == -1 ? p.scoreMode : mode4;
  p.maxScore = readInt(s, "max_score", 255);
  p.countRshift = readInt(s, "count_rshift", 0);
  // The shift is not stored; it only supplies the default for normalizing_coeff, which wins when
  // present. A shift of 7 gives 128, and 10 gives 1024.
  const int32_t lshift = readInt(s, "normalizing_lshift", 7);
  // Shifts beyond the word give no usable default; 128 is the usual one.
  const int32_t coeffDefault = lshift >= 0 && lshift <= 30 ? (1 << lshift) : 128;
  p.normalizingCoeff = readInt(s, "normalizing_coeff", coeffDefault);
  // A fallback in steps: num_matching_in_cell_out, then num_kps_in_cell, then the grid's own
  // count. kpsInCell itself is not changed.
  const int32_t perCell = readInt(s, "num_kps_in_cell", p.kpsInCell);
  p.numMatchingInCellOut = readInt(s, "num_matching_in_cell_out", perCell);
  p.normalizingMode = readInt(s, "normalizing_mode", 0);
  p.distRatioShift = readInt(s, "dist_ratio_shift", 4);
  p.neighbourMode = readInt(s, "neighbour_mode", 2);
  // Accepts powers of two only: 8 & 7 is 0, while 12 & 11 is 8, so 12 is refused and the width is
  // 8.
  p.binWidth = readIntIn(s, "bin_width", 8, [](int32_t v) { return v > 0 && (v & (v - 1)) == 0; });
  p.normalizing = readInt(s, "normalizing", 0);
  p.refPrevFrameDataMode = readInt(s, "ref_prev_frame_data_mode", 1);
  p.resTh = readInt(s, "res_th", 0);
  p.resThBoth = readInt(s, "res_th_both", 0);
  p.diffPtTh = readInt(s, "diff_pt_th", 2);
  p.thinningTh = readFloatIn(s, "thinning_th", 1.0f, [](float v) { return v > 0.0f; });
  p.thinningOffset = readFloat(s, "thinning_offset", 1.0f);
  // Set only on this path, so 0 still tells that no section was found.
  p.readResult = 1;
  return true;
}

bool readCheck(CheckParams& p, const ParamDocument& document, const std::string& name) {
  if (!document.loaded()) return false;
  p.sectionName = name;
  const ParamNode s = document.section(name);
  // A missing section is no failure here: the block keeps its values, with the name already
  // recorded.
  if (!s.valid()) return true;
  p.enabled = readInt(s, "enabled", p.enabled);
  const ParamNode triples = s["check_params"];
  // The presence of check_params decides the layout. Once it exists the suffixed keys are not
  // looked at, even if it is not a sequence.
  if (triples.valid()) {
    if (triples.isSequence()) {
      // Entries past the fifth are ignored, and a shorter list leaves the remaining rules as they
      // were.
      const size_t count = std::min<size_t>(triples.size(), CheckParams::kRules);
      for (size_t i = 0; i < count; ++i) {
        const ParamNode triple = triples.element(i);
        if (!triple.isSequence()) continue;
        const auto item = [&](size_t j) { return extractInt(triple.element(j).text()).value_or(0); };
        // The order in the text is ch, scoreTh, distRatioTh: [2, 300, 5] sets ch to 2 and scoreTh
        // to 300. An item without a readable integer becomes 0, not the rule's usual default.
        p.rules[i] = CheckRule{item(0), item(1), item(2)};
      }
    }
  } else {
    static const char* const kSuffix[CheckParams::kRules] = {"", "_a", "_b", "_c", "_d"};
    for (int i = 0; i < CheckParams::kRules; ++i) {
      const std::string suffix = kSuffix[i];
      // The defaults are fixed numbers here, so a second read resets rules whose keys are absent.
      // The single values below fall back to what the block already holds.
      p.rules[i].scoreTh = readInt(s, "score_th" + suffix, 10000);
      p.rules[i].ch = readInt(s, "ch" + suffix, -1);
      p.rules[i].distRatioTh = readInt(s, "dist_ratio_th" + suffix, -1);
    }
  }
  p.chBg = readInt(s, "ch_bg", p.chBg);
  p.resThBg = readInt(s, "res_th_bg", p.resThBg);
  p.resThBgBoth = readInt(s, "res_th_bg_both", p.resThBgBoth);
  p.scoreThBg = readInt(s, "score_th_bg", p.scoreThBg);
  p.resTh = readInt(s, "res_th", p.resTh);
  p.resThBoth = readInt(s, "res_th_both", p.resThBoth);
  p.rankTh = readInt(s, "rank_th", p.rankTh);
  p.longMvThRatio0 = readFloat(s, "long_mv_th_ratio0", p.longMvThRatio0);
  p.longMvThRatioGmv = readFloat(s, "long_mv_th_ratio_gmv", p.longMvThRatioGmv);
  p.longMvThRatioGmvBg = readFloat(s, "long_mv_th_ratio_gmv_bg", p.longMvThRatioGmvBg);
  p.autoNightMode = readInt(s, "auto_night_mode", p.autoNightMode);
  return true;
}

}  // namespace fpu
