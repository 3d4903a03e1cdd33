#pragma once
// The bounds a lens calibration must keep before the transform takes it:
// the eyes' centre positions within +-1,000,000, the angle and distortion
// terms within +-5,000. A value outside, NaN or an infinity, and the whole
// calibration is refused. Every reader of a calibration (the side-car, the
// lens block of a clip's metadata, the parameter file, the export job)
// checks it here.
#include <span>

namespace hlx::optra {

inline constexpr double kCalibrationPositionBound = 1000000.0;
inline constexpr double kCalibrationTermBound = 5000.0;

constexpr bool LensCalibrationInBounds(std::span<const double> positions, std::span<const double> terms) {
  for (const double v : positions)
    if (!(-kCalibrationPositionBound <= v && v <= kCalibrationPositionBound)) return false;
  for (const double v : terms)
    if (!(-kCalibrationTermBound <= v && v <= kCalibrationTermBound)) return false;
  return true;
}

// The eight values as a side-car and an export job hold them: the four
// positions, then the four terms.
constexpr bool LensCalibrationInBounds(std::span<const double, 8> values) {
  return LensCalibrationInBounds(values.first<4>(), values.last<4>());
}

}  // namespace hlx::optra
