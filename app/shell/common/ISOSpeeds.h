#pragma once
// The ISO speeds a raw clip's development offers, in the order of the
// development slider: the one table the development pane, the settings
// controller and the side-car reader use.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace VRISOSpeeds {

namespace detail {
inline constexpr std::array<std::int32_t, 31> kISOSpeeds = {
    100,  125,  160,  200,   250,   320,   400,   500,   640,   800,   1000,  1250,  1600,  2000,  2500,  3200,
    4000, 5000, 6400, 8000,  10000, 12800, 16000, 20000, 25600, 32000, 40000, 51200, 64000, 80000, 102400};
}  // namespace detail

constexpr std::span<const std::int32_t> Table() { return detail::kISOSpeeds; }

// The slider position of the highest speed at or below `speed`: 0 for any
// speed up to the first, the last position for any from the last on.
constexpr int PositionOf(std::int32_t speed) {
  const std::span<const std::int32_t> speeds = Table();
  const auto above = std::upper_bound(speeds.begin(), speeds.end(), speed);
  return above == speeds.begin() ? 0 : static_cast<int>(above - speeds.begin()) - 1;
}

// The speed at a slider position; a position outside gives the nearer end.
constexpr std::int32_t At(int position) {
  const std::span<const std::int32_t> speeds = Table();
  return speeds[static_cast<std::size_t>(std::clamp(position, 0, static_cast<int>(speeds.size()) - 1))];
}

}  // namespace VRISOSpeeds
