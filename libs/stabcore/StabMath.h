#pragma once
// Small numeric rules the stabiliser core shares.
#include <algorithm>
#include <cmath>

namespace gorvin {

// The nearest integer, halves away from zero. A value that is not finite
// gives 0 and the result stays within +-2^40, so index arithmetic on it
// cannot overflow.
inline long long roundHalfAway(double x) {
  if (!std::isfinite(x)) return 0;
  x = std::clamp(x, -0x1p40, 0x1p40);
  return static_cast<long long>(x >= 0 ? x + 0.5 : x - 0.5);
}

inline constexpr double kRadiansPerDegree = 0.017453292519943295;
inline constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace gorvin
