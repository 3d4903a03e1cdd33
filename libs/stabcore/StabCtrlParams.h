#pragma once
// The control record of a stabilisation run and the reader of its
// optimisation lists. The stabilisation parameter library fills the scalar
// fields from its options and calls read_opt_info for the three lists; the
// stabiliser keeps its own copy. Angles are degrees in the record.
#include <cstdint>

#include "platform/hlx_export.h"

namespace gorvin {

// One step of an optimisation list.
struct OptEntry {
  double pan_range = 1.0;
  double tilt_range = 1.0;
  double roll_range = 1.0;
  double roll_opt_th = 0.6;
  double ptr_opt_th = 0.6;
  std::int32_t pan_step = 0;
  std::int32_t tilt_step = 0;
  std::int32_t roll_step = 0;
  std::int32_t method = 0;
  std::int32_t param = 0;
};

inline constexpr int kMaxOptEntries = 30;

struct StabCtrlParams {
  std::int32_t period = 121;
  std::int32_t period2 = 61;
  std::int32_t period_pan = 121;
  std::int32_t period_tilt = 121;
  std::int32_t period_roll = 121;
  std::int32_t drift_offset_span = 0;
  double drift_offset_angle_th = 0.0;
  std::int32_t drift_offset_span_min = 3;
  double max_abs_tilt = 36360.0;
  double max_abs_pan = 36360.0;
  double max_abs_roll = 36360.0;
  double max_det_tilt = 2.0;
  double max_det_pan = 2.0;
  double max_det_roll = 2.0;
  double max_det_tilt_lp = 4.0;
  double max_det_pan_lp = 4.0;
  double max_det_roll_lp = 4.0;
  double warning_tilt = 1.5;
  double warning_pan = 1.5;
  double warning_roll = 1.5;
  double k = 1.0;
  bool show_info = true;
  std::int32_t max_feat_num = 2000;
  double roll_opt_th = 0.5;
  double ptr_opt_th = 0.15;
  std::int32_t max_thread = -1;
  double det_angle = 120.0;
  double max_dist = 70.0;
  double min_z = -1.0;
  double max_det_roll_keep_vert = 0.1;
  double quat_th = 75.0;
  std::int32_t opt_param = 0;
  std::int32_t opt_mode = 215;
  std::int32_t base_height = -1;
  std::int32_t stab_mode = 0;
  std::int32_t hybrid_mode = 0;
  std::int32_t min_feat_num = 100;
  std::int32_t exp = 0;
  std::int32_t gpu_id = -1;
  std::int32_t start_frame = 0;
  std::int32_t one_pass = 1;
  double epi_th = 1.0;
  std::int32_t opt_count = 0;
  OptEntry opt[kMaxOptEntries];
  std::int32_t opt_long_count = 0;
  OptEntry opt_long[kMaxOptEntries];
  std::int32_t minimap = 1;
  std::int32_t adjusting_params_to_fps = 0;
  std::int32_t fast_mode = 0;
  std::int32_t shrink_method = 0;
  std::int32_t end_frame = -1;
  std::uint64_t corr_flags = 0;
  double corr_sigma = 10.0;
  std::int32_t opt2_count = 0;
  OptEntry opt2[kMaxOptEntries];
  std::int32_t camera_angle_reset = 3;
};

}  // namespace gorvin

// Fills opt_count/opt, opt_long_count/opt_long and opt2_count/opt2 from the
// "gorvin_stab" section of a ".yaml" or ".yml" file (any case); no other
// field is touched. A path of another extension, one that names nothing, a
// file that cannot be read and a document that does not parse leave the
// record as it was. Always 0.
HLX_EXTERN_C int read_opt_info(const char* path, gorvin::StabCtrlParams& params);
