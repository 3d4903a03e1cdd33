#pragma once
// Frames on a clip's time line: the start of a frame at the clip's frame
// duration, on the duration's time scale (exact for 1001/30000 s frames).
#include <cstdint>

#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitTimeStamp.h"

// The start of frame `index` (frame `index` + 1 is where it ends).
inline CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitFrameTime(const FBCMovieKitTimeStamp& duration,
                                                              std::int64_t index) {
  return FBCMovieKitTimeStamp::Create(index * duration.GetValue(), duration.GetTimeScale());
}
