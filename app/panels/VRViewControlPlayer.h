#pragma once
// The process-wide player as the view-control bar reaches it: the shell's
// player seam. The playback side installs its player; until then the bar
// has none and its playback commands do nothing.
#include <cstdint>

#include "app/shell/seams/VRPlayerControl.h"

// Player status as StatusMovie reports it; 0 when there is no playback graph.
inline constexpr std::int32_t kVRPlayerRunning = 3;
inline constexpr std::int32_t kVRPlayerStopped = 4;
inline constexpr std::int32_t kVRPlayerPaused = 5;

// Seek kinds of SeekMovie (kind, frame): the player pauses before each and
// does not seek when the target is the frame it shows.
inline constexpr std::int32_t kVRSeekFirstFrame = 0;
inline constexpr std::int32_t kVRSeekStopPosition = 1;
inline constexpr std::int32_t kVRSeekFrameBack = 2;     // nothing at frame 0
inline constexpr std::int32_t kVRSeekFrameForward = 3;  // nothing at the stop position

// The process's player; null until the playback side installs one. GUI
// thread only.
void VRSetViewControlPlayer(VRPlayerControl* player);
VRPlayerControl* VRGetViewControlPlayer();
