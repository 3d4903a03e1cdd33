#pragma once
// Frame counts as timecodes (hours, minutes, seconds, frames), with or
// without drop-frame counting.
#include <cstdint>

namespace hlx::mediainfo {

struct TimecodeFields {
  std::uint8_t hours = 0;  // only the low 8 bits of larger counts
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
  std::uint8_t frames = 0;
  std::uint8_t dropFrame = 0;
};

inline constexpr std::uint32_t kTimecodeDropFrame = 1u << 0;
inline constexpr std::uint32_t kTimecodeWrap24Hours = 1u << 1;

// With drop-frame counting, frame numbers 0 to d-1 are skipped at the start
// of every minute except each tenth: d is 4 at 50 and 60 frames per second,
// 8 at 120, 12 at 180, 16 at 240 and 2 at any other rate. A rate of 0 sets
// only the drop-frame flag.
void FramesToTimecode(std::uint64_t frameCount, std::uint32_t framesPerSecond, std::uint32_t flags,
                      TimecodeFields& out);

}  // namespace hlx::mediainfo
