#pragma once
// The corrected motion of a frame: the rotation from its accumulated
// (measured) orientation to a smoothed one. Radians in and out.
#include <cstdint>

#include "libs/stabcore/EulerAngles.h"
#include "platform/hlx_export.h"

namespace gorvin {

inline constexpr int kCorrFrameOutOfRange = 18;

}  // namespace gorvin

// corr_flags, as decimal digits of its value (made non-negative as a signed
// 64-bit value): digits 0-1 the smoothing mode (0 moving mean, 1 to 4
// weighted means, any other a plain mean), 3-5 the roll, 6-8 the tilt and
// 9-11 the pan limit in whole degrees (0: 90), digits 12, 13 and 14 lock
// roll, tilt and pan to zero. period is in frames at 29.97 frames per
// second, corr_sigma in degrees. 0, or 18 (out unchanged) for a frame
// outside [0, count) or a null list.
HLX_EXTERN_C int calc_corr_motion(std::int32_t frame, tu::EulerAngles<double>& out,
                                  const tu::EulerAngles<double>* motions, std::uint64_t count, double fps,
                                  std::int32_t period, double corr_sigma, std::uint64_t corr_flags);
