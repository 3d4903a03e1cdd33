#pragma once
// Small rules the stabiliser core shares.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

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

// Frame counts of the control record are given at 29.97 frames per second:
// a count times fps x kPerNominalFrame is the count at fps.
inline constexpr double kPerNominalFrame = 0.033366700033366704;  // 1 / 29.97
// The merger's counts use the exact NTSC rate instead.
inline constexpr double kPerNtscFrame = 0.03336666666666667;  // 1001 / 30000

// The extension of a path's last element in lower case ("" for none; a
// leading dot does not start one).
inline std::string lowerExtension(const char* path) {
  std::string extension = std::filesystem::path(path).filename().extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

}  // namespace gorvin
