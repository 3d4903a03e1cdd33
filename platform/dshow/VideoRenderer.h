#pragma once
// The built-in video renderer (CLSID_EnhancedVideoRenderer).
//
// It takes RGB32 frames (FORMAT_VideoInfo) on one input pin and holds each
// until its time on the graph's clock, as the base renderer does, then hands
// it to its mixer stage and tells the presenter that input is waiting. The
// frame a paused renderer holds (the first after a pause or a flush) is
// handed over at once, since it is what a paused player shows, and not a
// second time when it comes due. The
// presenter is the caller's own (InitializeRenderer); it finds the mixer,
// the clock (stream time of the graph) and the event sink (the graph)
// through the renderer's service lookup and receives the graph's state
// changes as clock-state calls. The mixer produces the presenter's RGB32
// progressive output at the input's frame size: a plain copy at native size,
// else the geometric aperture and zoom rectangle of the output type and its
// attributes, scaled with fast bilinear filtering.
#include "platform/dshow/Interfaces.h"
#include "platform/dshow/VideoPresenter.h"

namespace hlx::dshow {

// Adds CLSID_EnhancedVideoRenderer to this module's built-in table.
void RegisterVideoRendererClass();

// A new renderer, for tests and for the built-in table.
CUnknown* CreateVideoRenderer(IUnknown* outer, HRESULT* result);

// Offsets into a FORMAT_VideoInfo block (the video header, then the bitmap
// header at 48).
inline constexpr std::size_t kVideoInfoAvgTimePerFrame = 40;
inline constexpr std::size_t kVideoInfoBitmapHeader = 48;
inline constexpr std::size_t kVideoInfoWidth = kVideoInfoBitmapHeader + 4;
inline constexpr std::size_t kVideoInfoHeight = kVideoInfoBitmapHeader + 8;
inline constexpr std::size_t kVideoInfoBitCount = kVideoInfoBitmapHeader + 14;
inline constexpr std::size_t kVideoInfoSize = kVideoInfoBitmapHeader + 40;

// An RGB32 video type of the given frame size (top-down rows) and frame
// duration.
MediaType Rgb32VideoType(int width, int height, REFERENCE_TIME frameDuration);

}  // namespace hlx::dshow
