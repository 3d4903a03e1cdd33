#pragma once
// The playback side as the view controller reaches it: the process-wide
// player's position, seek, LUT, pause and repaint operations, and the movie
// view window whose timer 1001 drives playback. The player implements the
// interface (or an adapter does); until then the controller has none and
// does nothing that needs it.
#include <cstdint>

// The time code of a shown frame, as the time-code renderer posts it.
struct VRTimecodeRecord {
  std::uint8_t frames = 0;
  std::uint8_t seconds = 0;
  std::uint8_t minutes = 0;
  std::uint8_t hours = 0;
};

// Seek kinds of the in-point and out-point buttons.
inline constexpr std::int32_t kVRSeekToInPoint = 4;
inline constexpr std::int32_t kVRSeekToOutPoint = 5;
// The player's status while it has reached the end of what it plays.
inline constexpr std::int32_t kVRMovieStatusEnded = 3;
// The movie view's playback timer.
inline constexpr std::uint32_t kVRPlaybackTimer = 1001;

class VRPlayerControl {
 public:
  virtual ~VRPlayerControl() = default;
  // Current and stop positions in frames; negative on failure.
  virtual std::int32_t GetPositions(std::int64_t& current, std::int64_t& stop) = 0;
  // Negative on failure.
  virtual std::int32_t SeekMovie(std::int32_t kind, std::int64_t frame) = 0;
  virtual std::int32_t SetLUTMode(std::int32_t mode) = 0;
  virtual std::int32_t StatusMovie() = 0;
  virtual std::int32_t PauseMovie(bool pause) = 0;
  virtual void RepaintVideo() = 0;
  // Runs the movie (from frame 0 when it stands at or one frame before its
  // stop position), or pauses it while it runs. Negative on failure; a
  // player without it fails.
  virtual std::int32_t PlayMovie() { return -1; }
  // To the frame when it is not the shown one, without pausing. Negative on
  // failure; a player without it fails.
  virtual std::int32_t SeekMovie(std::int64_t frame) {
    (void)frame;
    return -1;
  }
};

class VRMovieViewWindow {
 public:
  virtual ~VRMovieViewWindow() = default;
  virtual void KillTimer(std::uint32_t timer) = 0;
};
