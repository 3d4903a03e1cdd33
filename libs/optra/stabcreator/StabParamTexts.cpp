#include "libs/optra/stabcreator/StabParamTexts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/stabcreator/RollingShutterDelayTable.h"
#include "libs/optra/stabcreator/StabModelTable.h"
#include "platform/fs/WorkFolder.h"

namespace hlx::optra {

namespace {

// The texts are kept with bare line feeds here; StabParamText writes every
// line end as CR LF.

// Keypoint detection, grid, matching and image-motion sections of every text
// but C.
constexpr std::string_view kKeypointSections = R"(%YAML:1.0
---
algo: VEKA
VEKA:
  det_type: 6
  no_extrema_suppression: 0
  refining: 0
  patchSize: 25
  res_th: 1000
  filter_types: [14,-1,-1]
  fastThresholds: [0,0,0]
  nlevels: 1
  lpf_bit: 0
  axis_fp_mode: 3
  shift_abd: 3
  shift_det: 14
  shift_res: 3
  mul_subpixel: 32
  desc_bits: 128
  desc_gaus_size: 5
  rnd_mode: 1
  rSigma: 68
  weightDist: 2
  posLimit: 7
  rndSeedSelect: "8247538000375353181"
  rndSeedMake: "2520318559576078924"
grid:
  num_kps_in_cell: 8
  num_min_kps_in_cell_of_octave: [8,0,0]
  horz_cell_count: 45
  vert_cell_count: 18
  horz_cell_size: 0
  vert_cell_size: 0
  horz_margin: -20
  top_margin: -25
  bottom_margin: -20
  excluded_rect:
    enbaled: 0
    x: 0
    y: 0
    width: 0
    height: 0
matching:
  out_mode: 2
  penalty_mode: 0
  penalty_rshift: 0
  penalty_res_coeff: 1
  k: 2
  max_vecor_ratio_h: 0.05
  max_vecor_ratio_v: 0.05
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
)"
R"(matching1:
  out_mode: 2
  penalty_mode: 0
  penalty_rshift: 0
  penalty_res_coeff: 1
  k: 2
  max_vecor_ratio_h: 0.02
  max_vecor_ratio_v: 0.02
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
)";

// Text C: the same sections with a wider horizontal search in the first
// matching pass, and our notes on them.
constexpr std::string_view kKeypointSectionsC = R"(%YAML:1.0
---
# Keypoint and stabiliser settings for the image-only run of the
# family-3 bodies with the wide horizontal search.
# The detector whose settings follow:
algo: VEKA
VEKA:
  det_type: 6
  no_extrema_suppression: 0
  refining: 0
  patchSize: 25    # descriptor patch side in pixels
  res_th: 1000
  filter_types: [14,-1,-1]
  fastThresholds: [0,0,0]
  nlevels: 1    # a single pyramid level
  lpf_bit: 0
  axis_fp_mode: 3
  shift_abd: 3
  shift_det: 14
  shift_res: 3
  mul_subpixel: 32
  desc_bits: 128
  desc_gaus_size: 5
  rnd_mode: 1
  rSigma: 68
  weightDist: 2
  posLimit: 7
  # The two seeds are quoted: they do not fit in 32 bits.
  rndSeedSelect: "8247538000375353181"
  rndSeedMake: "2520318559576078924"
grid:
  num_kps_in_cell: 8
  num_min_kps_in_cell_of_octave: [8,0,0]
  horz_cell_count: 45
  vert_cell_count: 18
  horz_cell_size: 0    # 0: from the image width and the count
  vert_cell_size: 0
  horz_margin: -20
  top_margin: -25
  bottom_margin: -20
  excluded_rect:
    enbaled: 0    # no rectangle is left out
    x: 0
    y: 0
    width: 0
    height: 0
# First matching pass: the horizontal search reaches a fifth of the width.
matching:
  out_mode: 2
  penalty_mode: 0
  penalty_rshift: 0
  penalty_res_coeff: 1
  k: 2
  max_vecor_ratio_h: 0.2    # wider than the other texts
  max_vecor_ratio_v: 0.05
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
# Second matching pass.
matching1:
  out_mode: 2
  penalty_mode: 0
  penalty_rshift: 0
  penalty_res_coeff: 1
  k: 2
  max_vecor_ratio_h: 0.02
  max_vecor_ratio_v: 0.02
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
)";

// Motion-vector checks, vector detection, the frame stabiliser and the
// thread count: the same in every text.
constexpr std::string_view kMotionSections = R"(mvc:
  num_kps_in_cell: 8
  th: 2
  th2: 1
  th3: 1
  th4: 2
  score_mode: 11
  score_mode2: 11
  score_mode3: 6
  score_mode4: 8
  max_score: 255
  sort_mode: 10
  sshift: 4
  dist_ratio_shift: 4
  neighbour_mode: 1
  ref_prev_frame_data_mode: 1
  normalizing: 3
  normalizing_coeff: 128
  res_th: 0
  res_th_both: 0
  diff_pt_th: 1
  bin_width: 4
  x_th: 1.0
  thinning_th: 1.0
  thinning_offset: 1
mvc1:
  num_kps_in_cell: 8
  th: 2
  th2: 1
  th3: 1
  th4: 2
  score_mode: 11
  score_mode2: 11
  score_mode3: 6
  score_mode4: 8
  max_score: 255
  sort_mode: 10
  sshift: 4
  dist_ratio_shift: 4
  neighbour_mode: 1
  ref_prev_frame_data_mode: 1
  normalizing: 3
  normalizing_coeff: 128
  res_th: 0
  res_th_both: 0
  diff_pt_th: 1
  bin_width: 4
  x_th: 1.0
  thinning_th: 1.0
  thinning_offset: 1
)"
R"(vdet:
  enabled: 0
  check_params:
    - [3,9,12]
    - [3,6,22]
    - [4,6,12]
    - [4,6,22]
    - [0,10000,16]
  long_mv_th_ratio0: -1
  long_mv_th_ratio_gmv: 1
  res_th: 0
  res_th_both: 1000
  ch_bg: 3
  score_th_bg: 2000
  res_th_bg: 0
  res_th_bg_both: 2000
  long_mv_th_ratio_gmv_bg: 1
  auto_night_mode: 0
  rank_th: 3
vdet1:
  enabled: 0
  check_params:
    - [3,9,12]
    - [3,6,22]
    - [4,6,12]
    - [4,6,22]
    - [0,10000,16]
  long_mv_th_ratio0: -1
  long_mv_th_ratio_gmv: 1
  res_th: 0
  res_th_both: 0
  ch_bg: 3
  score_th_bg: 2000
  res_th_bg: 0
  res_th_bg_both: 2000
  long_mv_th_ratio_gmv_bg: 1
  auto_night_mode: 0
  rank_th: 3
stab:
  ch: 3
  hist_th: 100
  hist_smooth: 0
  range_check_mode: 0
  offset_per_v: 15
  score_th: 5
  smoothing_radius: 60
  long_mv_th_ratio: 0.1
  long_mv_th_ratio_gmv: 0.015
  res_th: 0
thread:
  num: 0
)";

// The stabiliser's section up to its optimisation lists, in three pieces
// around the values the texts differ in: corr_sigma, det_angle, hybrid_mode.
constexpr std::string_view kGorvinHead = R"(gorvin_stab:
  base_height: 2160
  period: 301
  stab_mode: 11700
  max_det_tilt: 4
  max_det_pan: 4
  max_det_roll: 3
  max_det_tilt_lp: 5
  max_det_pan_lp: 5
  max_det_roll_lp: 5
  warning_tilt: 1.5
  warning_pan: 1.5
  warning_roll: 1.5
  mode: 0
  k: 1
  adjusting_params_to_fps: 1
  shrink_method: 1
  corr_sigma: )";

constexpr std::string_view kGorvinMiddle = R"(
  corr_flags: 1
  quat_th: 75
  opt_mode: 15
  opt_param: 0
  det_angle: )";

constexpr std::string_view kGorvinTail = R"(
  exp: 0
  max_det_roll_keep_vert: 0.5
  max_feat_num: 2800
  max_dist: 70
  min_z: 0
  roll_opt_th: 0.6
  ptr_opt_th: 0.6
  drift_offset_span: 5
  drift_offset_angle_th: 0.0
  drift_offset_span_min: 3
  minimap: 16
  hybrid_mode: )";

// The optimisation lists of the image-only texts.
constexpr std::string_view kImageOptimisation = R"(
  opt:
    count: 4
    0:
      tilt_range: 4
      tilt_step: 7
      roll_opt_th: 0.0
      ptr_opt_th: 0.2
    1:
      pan_range: 4
      pan_step: 7
      roll_opt_th: 0.0
      ptr_opt_th: 0.2
    2:
      roll_range: 3
      roll_step: 7
      roll_opt_th: 0.4
      ptr_opt_th: 0.4
    3:
      tilt_range: 1.0
      tilt_step: 1
      roll_range: 0.7
      roll_step: 1
      pan_range: 1.0
      pan_step: 1
      roll_opt_th: 0.4
      ptr_opt_th: 0.4
      method: 7
      param: 100
  opt_long:
    count: 1
    0:
      tilt_range: 1.0
      tilt_step: 1
      roll_range: 1.0
      roll_step: 1
      pan_range: 1.0
      pan_step: 1
      roll_opt_th: 0.3
      ptr_opt_th: 0.3
      method: 1
      param: 100
)";

// The optimisation lists of the hybrid templates.
constexpr std::string_view kHybridOptimisation = R"(
  opt:
    count: 3
    0:
      tilt_range: 4
      tilt_step: 7
      roll_opt_th: 0.0
      ptr_opt_th: 0.2
    1:
      pan_range: 4
      pan_step: 7
      roll_opt_th: 0.0
      ptr_opt_th: 0.2
    2:
      tilt_range: 1.0
      tilt_step: 1
      roll_range: 1.0
      roll_step: 1
      pan_range: 1.0
      pan_step: 1
      roll_opt_th: 0.3
      ptr_opt_th: 0.3
      method: 7
      param: 80
  opt_long:
    count: 3
    0:
      tilt_range: 4
      tilt_step: 7
      roll_opt_th: 0.4
      ptr_opt_th: 0.4
    1:
      pan_range: 4
      pan_step: 7
      roll_opt_th: 0.4
      ptr_opt_th: 0.4
    2:
      tilt_range: 1.0
      tilt_step: 1
      roll_range: 1.0
      roll_step: 1
      pan_range: 1.0
      pan_step: 1
      roll_opt_th: 0.3
      ptr_opt_th: 0.3
      method: 7
      param: 100
)"
R"(  opt2:
    count: 3
    0:
      tilt_range: 4
      tilt_step: 7
      roll_opt_th: 0.5
      ptr_opt_th: 0.5
    1:
      pan_range: 4
      pan_step: 7
      roll_opt_th: 0.5
      ptr_opt_th: 0.5
    2:
      tilt_range: 1.0
      tilt_step: 1
      roll_range: 1.0
      roll_step: 1
      pan_range: 1.0
      pan_step: 1
      roll_opt_th: 0.6
      ptr_opt_th: 0.6
      method: 7
      param: 80
)";

// The motion merger's section of the hybrid templates, around the image
// motion span (5 in mode 2, 1 in mode 3); "%s" stands for the delay.
constexpr std::string_view kHybridHead = R"(hybrid_stab:
  reduce_img_motion_th: 0.1
  ignore_img_motion_th: -2.0
  shift_corr_span: 8.0
  img_motion_span: )";

constexpr std::string_view kHybridTail = R"(
  timed_meta_per_frame: 19
  drift_update_mode: 4
  drift_update_mean_span: 30
  drift_update_mean_short_span: 15
  drift_update_mean_motion_range: 0.5
  drift_update_3rd_mean_span: 10
  drift_update_base_span: 5
  edge_point: 30
  rolling_shutter_delay: %s
  timed_meta_read_delay: 0.000405
)";

constexpr std::string_view kDelayPlaceholder = "%s";

struct TextValues {
  std::string_view keypoints;
  std::string_view corrSigma;
  std::string_view detAngle;
  std::string_view hybridMode;
  std::string_view optimisation;
  std::string_view imageMotionSpan;  // empty: no merger section
};

TextValues ValuesOf(StabTextKind kind) {
  switch (kind) {
    case StabTextKind::A: return {kKeypointSections, "15", "180", "0", kImageOptimisation, {}};
    case StabTextKind::B: return {kKeypointSections, "15", "140", "0", kImageOptimisation, {}};
    case StabTextKind::C: return {kKeypointSectionsC, "15", "180", "0", kImageOptimisation, {}};
    case StabTextKind::H2: return {kKeypointSections, "5", "180", "2", kHybridOptimisation, "5"};
    case StabTextKind::H3: return {kKeypointSections, "5", "180", "2", kHybridOptimisation, "1"};
    case StabTextKind::Empty: break;
  }
  return {};
}

void AppendWithCrLf(std::string& out, std::string_view text) {
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
}

}  // namespace

bool ChooseStabParamText(const BasicCommonInfo& common, std::uint32_t mode, StabTextKind& kind) {
  const StabModelRow* model = FindStabModel(common.modelId);
  const std::uint32_t family = model != nullptr ? model->family : 0;
  switch (mode) {
    case 1:
      kind = family == 2 ? StabTextKind::B
             : family == 3 && model->imageOnlyTextC ? StabTextKind::C
                                                    : StabTextKind::A;
      return true;
    case 2:
    case 3:
      if (family < 1 || family > 3)
        kind = StabTextKind::Empty;
      else
        kind = mode == 2 ? StabTextKind::H2 : StabTextKind::H3;
      return true;
    default: return false;
  }
}

std::string StabParamText(StabTextKind kind, std::string_view delay) {
  if (kind == StabTextKind::Empty) return {};
  const TextValues v = ValuesOf(kind);
  std::string template_;
  template_.reserve(12 * 1024);
  template_.append(v.keypoints).append(kMotionSections);
  template_.append(kGorvinHead).append(v.corrSigma);
  template_.append(kGorvinMiddle).append(v.detAngle);
  template_.append(kGorvinTail).append(v.hybridMode);
  template_.append(v.optimisation);
  if (!v.imageMotionSpan.empty()) {
    template_.append(kHybridHead).append(v.imageMotionSpan).append(kHybridTail);
    template_.replace(template_.find(kDelayPlaceholder), kDelayPlaceholder.size(), delay);
  }
  std::string text;
  text.reserve(template_.size() + template_.size() / 16);
  AppendWithCrLf(text, template_);
  return text;
}

bool BuildStabParamText(const BasicCommonInfo& common, const BasicVideoInfo& video, std::uint32_t mode,
                        std::string& text) {
  try {
    StabTextKind kind;
    if (!ChooseStabParamText(common, mode, kind)) return false;
    const bool hybrid = kind == StabTextKind::H2 || kind == StabTextKind::H3;
    text = StabParamText(kind, hybrid ? RollingShutterDelayTable(common, video) : std::string());
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool WriteStabParamTextFile(const BasicCommonInfo& common, const BasicVideoInfo& video, std::uint32_t mode,
                            std::string& path) {
  path.clear();
  std::string text;
  if (!BuildStabParamText(common, video, mode, text)) return false;
  std::string name;
  if (!hlx::fs::MakeTemporaryFileName(name)) return false;
  path = name + ".yml";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    DebugPrint("WriteFile(yamlFile) Error : %u \n", static_cast<unsigned>(errno));
    return false;
  }
  std::size_t done = 0;
  bool written = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      DebugPrint("WriteFile(yamlFile) Error : %u \n", static_cast<unsigned>(errno));
      written = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) written = false;
  return written;
}

}  // namespace hlx::optra
