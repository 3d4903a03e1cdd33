#include "libs/mediainfo/manager/Timecode.h"

namespace hlx::mediainfo {

namespace {

std::int64_t DroppedPerMinute(std::uint32_t framesPerSecond) {
  switch (framesPerSecond) {
    case 50:
    case 60: return 4;
    case 120: return 8;
    case 180: return 12;
    case 240: return 16;
    default: return 2;
  }
}

}  // namespace

void FramesToTimecode(std::uint64_t frameCount, std::uint32_t framesPerSecond, std::uint32_t flags,
                      TimecodeFields& out) {
  const bool dropFrame = (flags & kTimecodeDropFrame) != 0;
  out.dropFrame = dropFrame ? 1 : 0;
  if (framesPerSecond == 0) return;

  // Signed 64-bit throughout: every product of a 32-bit rate with 3600 fits,
  // and a rate below the dropped count (r - d < 0) stays well defined.
  const std::int64_t r = framesPerSecond;
  const std::int64_t perMinute = r * 60;
  std::uint64_t hours = 0;
  std::int64_t minutes = 0, seconds = 0, frames = 0;
  if (!dropFrame) {
    const std::uint64_t perHour = static_cast<std::uint64_t>(r) * 3600;
    hours = frameCount / perHour;
    const auto m = static_cast<std::int64_t>(frameCount % perHour);
    minutes = m / perMinute;
    seconds = (m % perMinute) / r;
    frames = (m % perMinute) % r;
  } else {
    const std::int64_t d = DroppedPerMinute(framesPerSecond);
    const std::int64_t block = r * 600 - 9 * d;  // frames in ten minutes
    const std::uint64_t k = frameCount / static_cast<std::uint64_t>(block);
    const auto f = static_cast<std::int64_t>(frameCount % static_cast<std::uint64_t>(block));
    hours = k / 6;
    const auto tens = static_cast<std::int64_t>(k % 6) * 10;
    if (f < perMinute) {
      minutes = tens;
      seconds = f / r;
      frames = f % r;
    } else {
      const std::int64_t g = f - perMinute;
      const std::int64_t droppedMinute = perMinute - d;
      const std::int64_t q = g % droppedMinute;
      minutes = tens + 1 + g / droppedMinute;
      if (q < r - d) {
        seconds = 0;
        frames = d + q;
      } else {
        seconds = (q - (r - d)) / r + 1;
        frames = (q - (r - d)) % r;
      }
    }
  }
  if ((flags & kTimecodeWrap24Hours) != 0 && hours >= 24) hours %= 24;
  out.hours = static_cast<std::uint8_t>(hours);
  out.minutes = static_cast<std::uint8_t>(minutes);
  out.seconds = static_cast<std::uint8_t>(seconds);
  out.frames = static_cast<std::uint8_t>(frames);
}

}  // namespace hlx::mediainfo
