#pragma once
// What a user of the stabiliser library sees of the motion merger: its
// parameters and the interface create_motion_merger() hands out. The
// implementation behind it (MotionMerger.h) stays inside the library.
#include <cstdint>

#include "libs/stabcore/EulerAngles.h"
#include "platform/hlx_export.h"

namespace gorvin {

using Triple = tu::EulerAngles<double>;

struct MergerParams {
  std::int32_t img_motion_span = 5;
  std::int32_t timed_meta_per_frame = 20;
  double reduce_img_motion_th = 3.336666666666667;  // degrees; the signs choose the weight's shape
  double ignore_img_motion_th = 3.336666666666667;
  double shift_corr_span = 1.0;  // seconds
  std::int32_t end_mode = 0;
  double rolling_shutter_delay = 0.01;    // seconds
  double timed_meta_read_delay = 0.000405;  // seconds
  double gyro_gain = 1.0;
  double binary_data_phase = 0.0;  // seconds
  double binary_data_gains[3] = {1.0, -1.0, 1.0};
  std::int32_t binary_data_index[3] = {1, 0, 2};
  double def_drift_per_fr[3] = {2.6846712731818514e-05, -6.6971192281109085e-06, 8.709166787512923e-05};
  std::int32_t write_gyro_log = 0;
  std::int32_t in_img_motion_mode = 0;
  std::int32_t drift_update_mode = 4;
  std::int32_t drift_update_mean_span = 60;
  std::int32_t drift_update_mean_short_span = 7;
  double drift_update_mean_motion_range = 0.5;  // degrees
  std::int32_t drift_update_3rd_mean_span = 30;  // blocks
  std::int32_t drift_update_base_span = 5;
  std::int32_t edge_point = 30;
  double drift_update_mean_pos_range = -1.0;
};

// The name the stabilisation parameter library knows the block by.
using MotionMergerParams = MergerParams;

inline constexpr std::int32_t kMergerRefused = 13;     // setup: parameters it cannot work with
inline constexpr std::int32_t kMergerOutOfRange = 6;   // findSyncFrame
inline constexpr std::int32_t kMergerNullArgument = 13;

// Slot order is part of the interface; there is no virtual destructor: a
// merger is freed through release().
class IMotionMerger {
 public:
  virtual std::int32_t setup(const MergerParams& params, double fps, std::int32_t threads) = 0;
  virtual bool isValid() = 0;
  virtual bool setGyroSample(std::int32_t index, const Triple* sample, bool last) = 0;
  virtual std::int32_t mergeMotions(const Triple* samples, std::int32_t count) = 0;
  virtual std::int32_t loadGyroMotion(const char* path) = 0;
  virtual void release() = 0;
  virtual std::int32_t findSyncFrame(std::int32_t frame, std::int32_t* out, std::int32_t span) = 0;

 protected:
  ~IMotionMerger() = default;
};

}  // namespace gorvin

HLX_EXTERN_C gorvin::IMotionMerger* create_motion_merger();
