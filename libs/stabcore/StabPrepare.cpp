/*
 * Turns a control record, in place, into the values a run works with, and limits the angles of a
 * motion with the result. The order in prepareParams matters: the drift mode is chosen from the
 * given span, then periods and limits are scaled to the frame rate, then the optimisation entries
 * are cut to the scaled limits, and the angles go to radians last. A second pass over the same
 * record would scale and convert it again. limitedMotion expects a record that has been through
 * this.
 */
#include "libs/stabcore/StabPrepare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "libs/stabcore/StabMath.h"

namespace gorvin {

namespace {

constexpr double kNoLimitAbove = 62.83185307179586;  // 20 pi

std::int32_t toInt(long long v) { return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); }

// A negative step becomes that many steps per degree of the range.
void clampEntries(OptEntry* entries, int count, double maxPan, double maxTilt, double maxRoll) {
  for (int i = 0; i < std::clamp(count, 0, kMaxOptEntries); ++i) {
    OptEntry& e = entries[i];
    e.pan_range = std::min(e.pan_range, maxPan);
    e.tilt_range = std::min(e.tilt_range, maxTilt);
    e.roll_range = std::min(e.roll_range, maxRoll);
    // The range has been cut by now, so the step count fits what is really searched: a step of -4
    // with a range cut to 2.5 becomes 10.
    if (e.pan_step < 0) e.pan_step = toInt(roundHalfAway(std::abs(static_cast<double>(e.pan_step)) * e.pan_range));
    if (e.tilt_step < 0) e.tilt_step = toInt(roundHalfAway(std::abs(static_cast<double>(e.tilt_step)) * e.tilt_range));
    if (e.roll_step < 0) e.roll_step = toInt(roundHalfAway(std::abs(static_cast<double>(e.roll_step)) * e.roll_range));
  }
}

}  // namespace

PreparedValues prepareParams(StabCtrlParams& scp, double fps, unsigned processors) {
  PreparedValues v;
  v.fps = fps;
  // A negative max_thread turns into a huge unsigned number, so the processor count wins.
  scp.max_thread = static_cast<std::int32_t>(std::min(processors, static_cast<unsigned>(scp.max_thread)));

  if (scp.stab_mode == -1) {
    scp.period = 3;
  } else {
    v.stab_mode_tens = static_cast<int>(std::llabs(static_cast<long long>(scp.stab_mode)) / 10 % 10);
  }

  if (scp.drift_offset_span == 0) {
    v.drift_mode = 0;
  } else if (scp.drift_offset_span < 0) {
    v.drift_mode = 2;
    if (scp.drift_offset_angle_th == 0.0) scp.drift_offset_angle_th = 2.0;
  } else {
    v.drift_mode = scp.drift_offset_angle_th == 0.0 ? 1 : scp.drift_offset_angle_th > 0.0 ? 2 : 3;
  }

  if (scp.adjusting_params_to_fps != 0 && fps > 0.0 && std::isfinite(fps)) {
    const double ratio = static_cast<double>(roundHalfAway(fps)) * kPerNominalFrame;
    for (std::int32_t* period : {&scp.period, &scp.period2, &scp.period_pan, &scp.period_tilt, &scp.period_roll}) {
      // The period is made even, scaled, then given one more: at ratio 2, both 14 and 15 become 28
      // + 1 = 29.
      const long long even = *period / 2 * 2;
      *period = toInt(roundHalfAway(static_cast<double>(even) * ratio) + 1);
    }
    scp.drift_offset_span =
        std::max(toInt(roundHalfAway(scp.drift_offset_span * ratio)), scp.drift_offset_span_min);
    // Limits shrink at higher rates, where less motion fits between two frames, but never grow:
    // ratio 2 halves them, ratio 0.5 leaves them.
    const double scale = std::min(1.0 / ratio, 1.0);
    for (double* limit : {&scp.max_det_tilt, &scp.max_det_pan, &scp.max_det_roll, &scp.max_det_tilt_lp,
                          &scp.max_det_pan_lp, &scp.max_det_roll_lp}) {
      *limit *= scale;
    }
  }

  // Must come before the conversion below, since the entries' ranges are not converted here and
  // would be compared with radians.
  clampEntries(scp.opt, scp.opt_count, scp.max_det_pan, scp.max_det_tilt, scp.max_det_roll);
  clampEntries(scp.opt_long, scp.opt_long_count, scp.max_det_pan_lp, scp.max_det_tilt_lp, scp.max_det_roll_lp);

  for (double* angle : {&scp.drift_offset_angle_th, &scp.max_abs_tilt, &scp.max_abs_pan, &scp.max_abs_roll,
                        &scp.max_det_tilt, &scp.max_det_pan, &scp.max_det_roll, &scp.max_det_tilt_lp,
                        &scp.max_det_pan_lp, &scp.max_det_roll_lp}) {
    *angle *= kRadiansPerDegree;
  }
  return v;
}

tu::EulerAngles<double> limitedMotion(const tu::EulerAngles<double>& motion, const StabCtrlParams& prepared) {
  const double limits[3] = {prepared.max_abs_pan, prepared.max_abs_tilt, prepared.max_abs_roll};
  tu::EulerAngles<double> out = motion;
  for (int a = 0; a < 3; ++a) {
    // The sign of a limit is ignored; a limit of 0 holds its angle at 0.
    const double l = std::abs(limits[a]);
    if (l <= kNoLimitAbove) out[a] = std::clamp(out[a], -l, l);
  }
  return out;
}

}  // namespace gorvin
