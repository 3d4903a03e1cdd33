#pragma once
// The records the stabilisation-parameter queue posts to the main window,
// which the frame, the clip list and the movie view read: plain records
// over the kit's main window record, so that a reader needs no queue.
#include <cstdint>
#include <string>

#include "app/moviekit/VRMainWindowPoster.h"

// The request states of the creator, as 40815 carries them.
inline constexpr std::int32_t kStabStateRunning = 2;
inline constexpr std::int32_t kStabStateDone = 3;
inline constexpr std::int32_t kStabStateCancelled = 4;
inline constexpr std::int32_t kStabStateFailed = 5;

// Message 40815: one notification of the creator. The record names no clip;
// receivers take it from the current job.
struct StabParamProgressInfo : VRMainWindowRecord {
  std::uint64_t requestHandle = 0;
  std::int32_t state = 0;
  std::int32_t progress = 0;  // percent while the state is 2
};

// Message 40816: a clip whose file no longer exists.
struct StabParamMissingClipInfo : VRMainWindowRecord {
  std::u16string path;
};
