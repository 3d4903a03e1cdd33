#pragma once
// What the movie view reaches outside itself: the playback service of the
// video mode, the still-image service of the image mode, the clip the
// stabilisation queue works on, the UI texts and the controllers that own
// the view. The program fills these
// with the process-wide services (MakeMovieViewPane); tests put recording
// fakes in their place. GUI thread only, like the view.
#include <cstdint>
#include <functional>
#include <string>

#include "app/playback/VRMovieViewOwner.h"
#include "platform/dshow/Interfaces.h"

// The playback service as the movie view drives it. Without a graph every
// operation does nothing and answers false (or null).
class VRMovieViewPlayer {
 public:
  virtual ~VRMovieViewPlayer() = default;
  virtual void RepaintVideo() = 0;
  // Current and stop positions in frames.
  virtual bool GetPositions(std::int64_t& current, std::int64_t& stop) = 0;
  // To the frame, without pausing (nothing when it is the current one).
  virtual void SeekMovie(std::int64_t frame) = 0;
  // The MP4 chain's decode size division (1, 2 or 4) for the transform.
  virtual bool setDivisionMode(std::uint32_t division) = 0;
  // The raw chain's decode level for the decompressor and the developer,
  // and the division for the transform; the graph is stopped, the
  // transform reconnected and the graph paused again.
  virtual void SetDecodeLevelFilter(std::uint32_t level, std::uint32_t division) = 0;
  // The optical transform's output size; false without a transform filter.
  virtual bool GetOptralImageSize(std::uint32_t& width, std::uint32_t& height) = 0;
  // A point of the transformed picture to the source picture, at the
  // current frame (written into `frame`).
  virtual bool ConvertPointerCoordinates(std::int64_t& frame, double x, double y, double& sourceX,
                                         double& sourceY) = 0;
  // A source point to the raw capture picture; false without a raw
  // developer filter or while the mapping does not exist yet.
  virtual bool TransformPoint(std::int32_t x, std::int32_t y, std::int32_t& captureX, std::int32_t& captureY) = 0;
  // The white-balance point of the raw developer ((0, 0) clears it); the
  // shown frame is developed again.
  virtual void SetWBPointFilter(std::int64_t frame, std::int32_t x, std::int32_t y) = 0;
  // The current graph's event queue; null without a graph.
  virtual hlx::dshow::IMediaEventEx* MediaEvents() = 0;
};

// The still-image service as the movie view uses it.
class VRMovieViewStill {
 public:
  virtual ~VRMovieViewStill() = default;
  // The shown still again, fitted to the picture window's width or not.
  virtual void RepaintImage(bool fit) = 0;
};

class VRAppControl;

struct VRMovieViewServices {
  VRMovieViewPlayer* player = nullptr;  // not owned
  VRMovieViewStill* still = nullptr;    // not owned
  // The full path of the clip the stabilisation queue works on; empty when
  // it works on none.
  std::function<std::u16string()> stabWorkingClip;
  // A UI text by number; empty when missing.
  std::function<std::u16string(std::uint32_t)> text;
  // Runs a task later on the GUI thread (the picker's hand-over); false
  // when it cannot. Empty: the process poster's PostTask.
  std::function<bool(std::function<void()>)> toGuiThread;
  // The owner side of the application controller the main frame attaches
  // the view's models from; empty: the frame's attachment is not taken.
  std::function<VRMovieViewOwner*(VRAppControl*)> ownerOf;
};
