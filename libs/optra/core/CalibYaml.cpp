// The three parameter texts of the calibration library, written to files
// for each calibration run. Text A is for the two-lens models, text B for the
// lens kind 3 in general and text C for the lens kind 3 of one camera model.
// Text B's lines end in CR LF (CalibYamlText adds them).
#include "libs/optra/core/CalibYaml.h"

namespace hlx::optra {

namespace {

constexpr char kCalibYamlA[] = R"yaml(%YAML:1.0
---
calib:
  mode: 28
  fast_mode: 0
  retry_count: 0
  knn: 1
  sort_mode: 2
  num_levels: 6
  sigma: [16,8,4,4,  4,2,4,4,      2,2,1,1,1,1,1,1,1,1,1,1,1]
  use_mid_point: [0,0,0,0, 0,1,0,1]
  score_weight_mode: 12
  score_weight_mode_last: 12
  sigma_org_last: 2
  rank_last: 1
  use_mid_point_last: 0
  angle_weight_offset: 0
  misalignment_mode: 0
  misalignment_weight_ratio: 0.0
  dir_bias_mode: 0
  score_div_mode: 2
  score_diff_mode: 6
  sigma_random: 0
  k_offset: 0.000
  score_rel_num: 1
  score_coeff_mode: 0
  score_tbl_coeff: 1
  log10_fast_mode: 1
  break_off_mode: 0
  break_off_span: 200
  break_off_start_frame: 1000
  break_off_coeff: 10
  th: 2000
  rel_th: 4
  num_of_using_feat: 20000
  rank: [0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]
  cell_skip: 0
  offset_y_max: 141
  offset_x_max: 141
  pan_max: 4.01
  tilt_max: 4.01
  unit_deg: 1
  retry_score_th: 10000000
  retry_random_mode: 0
  retry_reset: 1
  retry_break_err_th16: 0
  retry_break_err_th4: 0
  break_off_span: 10
  break_off_coeff: 1.5
  break_off_mode: 0
  break_off_start_point_ratio: 0.33
  removing_outer_feat_rratio: 10
  depth:
    max: 1000
    min: -1000
  right:
    offset_x:
      max: 140
      div: 141
    offset_y:
      max: 140
      div: 141
  right1:
    pan:
      max: 4
      div: 81
    tilt:
      max: 4
      div: 81
  right2:
    offset_x:
      max: 4
      div: 9
    offset_y:
      max: 4
      div: 9
    pan:
      max: 0.2
      div: 9
    tilt:
      max: 0.2
      div: 9
algo: VEKA
VEKA:
  det_type: 6
  no_extrema_suppression: 0
  refining: 0
  patchSize: 25
  res_th: 0
  filter_types: [14,-1,-1]
  fastThresholds: [0,0,0]
  nlevels: 1
  lpf_bit: 0
  axis_fp_mode: 3
  shift_abd: 3
  shift_det: 14
  shift_res: 3
  mul_subpixel: 32
  desc_bits: 64
  desc_gaus_size: 5
  rnd_mode: 1
  rSigma: 68
  weightDist: 2
  posLimit: 7
  rndSeedSelect: "8247538000375353181"
  rndSeedMake: "2520318559576078924"
grid:
  num_kps_in_cell: 13
  num_min_kps_in_cell_of_octave: [13,0,0]
  horz_cell_count: 0
  vert_cell_count: 0
  horz_cell_size: 200
  vert_cell_size: 400
  horz_margin: -1
  vert_margin: -20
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
  max_vecor_ratio_h: 0.15
  max_vecor_ratio_v: 0.05
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
mvc:
  num_kps_in_cell: 13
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
ransac:
  th: 3
  rel_th: 15
  dr_th: 0
  ch: 3
  mode: 2
vdet:
  check_params:
    - [3,9,12]
    - [3,6,22]
    - [4,6,12]
    - [4,6,22]
    - [0,10000,16]
  long_mv_th_ratio: -1
  long_mv_th_ratio_gmv: 1
  res_th: 0
  res_th_both: 0
  ch_bg: 3
  score_th_bg: 2000
  res_th_bg: 0
  res_th_bg_both: 2000
  long_mv_th_ratio_gmv_bg: 1
  auto_night_mode: 0
  rank_th: 13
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
  num: 0)yaml";

constexpr char kCalibYamlBLines[] = R"yaml(%YAML:1.0
---
calib:
  mode: 28
  fast_mode: 0
  retry_count: 0
  knn: 1
  sort_mode: 2
  num_levels: 5
  sigma: [16,8,4,4,4,4,4,4,      2,2,1,1,1,1,1,1,1,1,1,1,1]
  use_mid_point: [0,0,0,0, 0,0,0,1]
  score_weight_mode: 12
  score_weight_mode_last: 12
  sigma_org_last: 2
  rank_last: 1
  use_mid_point_last: 0
  angle_weight_offset: 0
  misalignment_mode: 0
  misalignment_weight_ratio: 0.0
  dir_bias_mode: 0
  score_div_mode: 2
  score_diff_mode: 6
  sigma_random: 0
  k_offset: 0.000
  score_rel_num: 1
  score_coeff_mode: 0
  score_tbl_coeff: 1
  log10_fast_mode: 1
  break_off_mode: 0
  break_off_span: 200
  break_off_start_frame: 1000
  break_off_coeff: 10
  th: 2000
  rel_th: 4
  num_of_using_feat: 20000
  rank: [0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]
  cell_skip: 0
  offset_y_max: 300
  offset_x_max: 300
  pan_max: 4.01
  tilt_max: 4.01
  unit_deg: 1
  retry_score_th: 10000000
  retry_random_mode: 0
  retry_reset: 1
  retry_break_err_th16: 0
  retry_break_err_th4: 0
  break_off_span: 10
  break_off_coeff: 1.5
  break_off_mode: 0
  break_off_start_point_ratio: 0.33
  removing_outer_feat_rratio: 10
  depth:
    max: 16
    min: 0.15
  right:
   offset_y:
      max: 300
      div: 60
  right1:
   offset_y:
      max: 60
      div: 30
  right2:
   offset_y:
      max: 30
      div: 30
  right3:
   offset_y:
      max: 10
      div: 11
  right4:
   offset_y:
      max: 2
      div: 11
cliabx:
  right:
    offset_x:
      max: 60
      div: 3
    offset_y:
      max: 60
      div: 3
    pan:
      max: 1.8
      div: 3
    tilt:
      max: 1.8
      div: 3
  left:
    offset_x:
      max: 60
      div: 3
    offset_y:
      max: 60
      div: 3
    pan:
      max: 1.8
      div: 3
    tilt:
      max: 1.8
      div: 3
  right1:
    offset_x:
      max: 30
      div: 3
    offset_y:
      max: 30
      div: 3
    pan:
      max: 0.9
      div: 3
    tilt:
      max: 0.9
      div: 3
  left1:
    offset_x:
      max: 30
      div: 3
    offset_y:
      max: 30
      div: 3
    pan:
      max: 0.9
      div: 3
    tilt:
      max: 0.9
      div: 3
  right2:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  left2:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  right3:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  left3:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  right4:
    offset_x:
      max: 7.5
      div: 3
    offset_y:
      max: 7.5
      div: 3
    pan:
      max: 0.225
      div: 3
    tilt:
      max: 0.225
      div: 3
  left4:
    offset_x:
      max: 7.5
      div: 3
    offset_y:
      max: 7.5
      div: 3
    pan:
      max: 0.225
      div: 3
    tilt:
      max: 0.225
      div: 3
  right5:
    offset_x:
      max: 3.75
      div: 3
    offset_y:
      max: 3.75
      div: 3
    pan:
      max: 0.1125
      div: 3
    tilt:
      max: 0.1125
      div: 3
  left5:
    offset_x:
      max: 3.75
      div: 3
    offset_y:
      max: 3.75
      div: 3
    pan:
      max: 0.1125
      div: 3
    tilt:
      max: 0.1125
      div: 3
algo: VEKA
VEKA:
  det_type: 6
  no_extrema_suppression: 0
  refining: 0
  patchSize: 25
  res_th: 0
  filter_types: [14,-1,-1]
  fastThresholds: [0,0,0]
  nlevels: 1
  lpf_bit: 0
  axis_fp_mode: 3
  shift_abd: 3
  shift_det: 14
  shift_res: 3
  mul_subpixel: 32
  desc_bits: 64
  desc_gaus_size: 5
  rnd_mode: 1
  rSigma: 68
  weightDist: 2
  posLimit: 7
  rndSeedSelect: "8247538000375353181"
  rndSeedMake: "2520318559576078924"
grid:
  num_kps_in_cell: 13
  num_min_kps_in_cell_of_octave: [13,0,0]
  horz_cell_count: 20
  vert_cell_count: 10
  horz_cell_size: 0
  vert_cell_size: 0
  horz_margin: -1
  vert_margin: -20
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
  max_vecor_ratio_h: 0.15
  max_vecor_ratio_v: 0.05
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
mvc:
  num_kps_in_cell: 13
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
ransac:
  th: 3
  rel_th: 15
  dr_th: 0
  ch: 3
  mode: 2
vdet:
  check_params:
    - [3,9,12]
    - [3,6,22]
    - [4,6,12]
    - [4,6,22]
    - [0,10000,16]
  long_mv_th_ratio: -1
  long_mv_th_ratio_gmv: 1
  res_th: 0
  res_th_both: 0
  ch_bg: 3
  score_th_bg: 2000
  res_th_bg: 0
  res_th_bg_both: 2000
  long_mv_th_ratio_gmv_bg: 1
  auto_night_mode: 0
  rank_th: 13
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
)yaml";

constexpr char kCalibYamlC[] = R"yaml(%YAML:1.0
---
# lens calibration for the single-circle camera
calib:
  mode: 28
  fast_mode: 0
  retry_count: 0
  knn: 1
  sort_mode: 2
  num_levels: 3 # search levels, coarse to fine
  sigma: [16,8,4,4,4,4,4,4,      2,2,1,1,1,1,1,1,1,1,1,1,1]
  use_mid_point: [0,0,0,0, 0,0,0,1]
  score_weight_mode: [100,12,12]
  score_weight_mode_last: 100
  failure_check: 0
  correct_reverse_proj: 1
  sigma_org_last: 2
  rank_last: 1
  use_mid_point_last: 0
  angle_weight_offset: 0
  misalignment_mode: 0
  misalignment_weight_ratio: 0.0
  dir_bias_mode: 0
  score_div_mode: 2
  score_diff_mode: 6
  sigma_random: 0
  k_offset: 0.000
  score_rel_num: 1
  score_coeff_mode: 0
  score_tbl_coeff: 1
  log10_fast_mode: 1
  break_off_mode: 0
  break_off_span: 200
  break_off_start_frame: 1000
  break_off_coeff: 10
  th: 2000
  rel_th: 4
  num_of_using_feat: 20000
  rank: [0,0,0,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1]
  cell_skip: 0
  offset_y_max: 300
  offset_x_max: 300
  pan_max: 4.01
  tilt_max: 4.01
  unit_deg: 1
  retry_score_th: 10000000
  retry_random_mode: 0
  retry_reset: 1
  retry_break_err_th16: 0
  retry_break_err_th4: 0
  break_off_span: 10
  break_off_coeff: 1.5
  break_off_mode: 0
  break_off_start_point_ratio: 0.33
  removing_outer_feat_rratio: 10
  depth:
    max: -1000
    min: 0
  right:
   offset_y:
      max: 300
      div: 62
  right1:
   offset_y:
      max: 40
      div: 42
  right2:
   offset_y:
      max: 10
      div: 22
cliabx:
  right:
    offset_x:
      max: 60
      div: 3
    offset_y:
      max: 60
      div: 3
    pan:
      max: 1.8
      div: 3
    tilt:
      max: 1.8
      div: 3
  left:
    offset_x:
      max: 60
      div: 3
    offset_y:
      max: 60
      div: 3
    pan:
      max: 1.8
      div: 3
    tilt:
      max: 1.8
      div: 3
  right1:
    offset_x:
      max: 30
      div: 3
    offset_y:
      max: 30
      div: 3
    pan:
      max: 0.9
      div: 3
    tilt:
      max: 0.9
      div: 3
  left1:
    offset_x:
      max: 30
      div: 3
    offset_y:
      max: 30
      div: 3
    pan:
      max: 0.9
      div: 3
    tilt:
      max: 0.9
      div: 3
  right2:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  left2:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  right3:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  left3:
    offset_x:
      max: 15
      div: 3
    offset_y:
      max: 15
      div: 3
    pan:
      max: 0.45
      div: 3
    tilt:
      max: 0.45
      div: 3
  right4:
    offset_x:
      max: 7.5
      div: 3
    offset_y:
      max: 7.5
      div: 3
    pan:
      max: 0.225
      div: 3
    tilt:
      max: 0.225
      div: 3
  left4:
    offset_x:
      max: 7.5
      div: 3
    offset_y:
      max: 7.5
      div: 3
    pan:
      max: 0.225
      div: 3
    tilt:
      max: 0.225
      div: 3
  right5:
    offset_x:
      max: 3.75
      div: 3
    offset_y:
      max: 3.75
      div: 3
    pan:
      max: 0.1125
      div: 3
    tilt:
      max: 0.1125
      div: 3
  left5:
    offset_x:
      max: 3.75
      div: 3
    offset_y:
      max: 3.75
      div: 3
    pan:
      max: 0.1125
      div: 3
    tilt:
      max: 0.1125
      div: 3
algo: VEKA
VEKA:
  det_type: 6
  no_extrema_suppression: 0
  refining: 0
  patchSize: 25
  res_th: 0
  filter_types: [14,-1,-1]
  fastThresholds: [0,0,0]
  nlevels: 1
  lpf_bit: 0
  axis_fp_mode: 3
  shift_abd: 3
  shift_det: 14
  shift_res: 3
  mul_subpixel: 32
  desc_bits: 64
  desc_gaus_size: 5
  rnd_mode: 1
  rSigma: 68
  weightDist: 2
  posLimit: 7
  rndSeedSelect: "8247538000375353181"
  rndSeedMake: "2520318559576078924"
grid:
  num_kps_in_cell: 13
  num_min_kps_in_cell_of_octave: [13,0,0]
  horz_cell_count: 20
  vert_cell_count: 10
  horz_cell_size: 0
  vert_cell_size: 0
  horz_margin: -10
  vert_margin: -20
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
  max_vecor_ratio_h: 0.2
  max_vecor_ratio_v: 0.05
  dist_ratio_shift: 4
  dist_ratio_offset: 3
  sat_offset: 0
  score_th3: 10
  score_th4: 10
mvc:
  num_kps_in_cell: 13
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
ransac:
  th: 3
  rel_th: 15
  dr_th: 0
  ch: 3
  mode: 2
vdet:
  check_params:
    - [3,9,12]
    - [3,6,22]
    - [4,6,12]
    - [4,6,22]
    - [0,10000,16]
  long_mv_th_ratio: -1
  long_mv_th_ratio_gmv: 1
  res_th: 0
  res_th_both: 0
  ch_bg: 3
  score_th_bg: 2000
  res_th_bg: 0
  res_th_bg_both: 2000
  long_mv_th_ratio_gmv_bg: 1
  auto_night_mode: 0
  rank_th: 13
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
  num: 0)yaml";

}  // namespace

std::string CalibYamlText(CalibYamlKind kind) {
  switch (kind) {
    case CalibYamlKind::kA:
      return kCalibYamlA;
    case CalibYamlKind::kB: {
      std::string text;
      for (const char* p = kCalibYamlBLines; *p != 0; ++p) {
        if (*p == '\n') text += '\r';
        text += *p;
      }
      return text;
    }
    case CalibYamlKind::kC:
      return kCalibYamlC;
  }
  return {};
}

}  // namespace hlx::optra
