#pragma once
// A video surface for graph tests: keeps a copy of every new frame the
// presenter gives it, with its rectangles, the time it came and the stream
// time a test's clock showed then. A repaint of the same frame is not a new
// one.
#include <atomic>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dshow/VideoPresenter.h"

namespace hlx::playback::test {

class RecordingSurface final : public hlx::dshow::IVideoSurface {
 public:
  struct Frame {
    std::vector<hlx::dshow::BYTE> pixels;  // RGB32 rows without padding
    hlx::dshow::LONG width = 0, height = 0;
    hlx::dshow::RECT source{}, destination{};
    std::chrono::steady_clock::time_point at;
    hlx::dshow::REFERENCE_TIME streamTime = 0;  // as last given to SetStreamTime
  };
  // The client size the surface reports.
  RecordingSurface(hlx::dshow::LONG clientWidth, hlx::dshow::LONG clientHeight)
      : clientWidth_(clientWidth), clientHeight_(clientHeight) {}

  bool GetClientSize(hlx::dshow::SIZE* size) override {
    *size = hlx::dshow::SIZE{clientWidth_, clientHeight_};
    return true;
  }
  hlx::com::HRESULT Present(const hlx::dshow::SurfaceFrame* frame, const hlx::dshow::RECT& source,
                  const hlx::dshow::RECT& destination, std::uint32_t) override {
    if (!frame) return hlx::com::S_OK;
    Frame copy;
    copy.width = frame->width;
    copy.height = frame->height;
    copy.source = source;
    copy.destination = destination;
    copy.at = std::chrono::steady_clock::now();
    copy.streamTime = streamTime_.load();
    for (hlx::dshow::LONG y = 0; y < frame->height; ++y)
      copy.pixels.insert(copy.pixels.end(), frame->pixels + y * frame->stride,
                         frame->pixels + y * frame->stride + frame->width * 4);
    std::lock_guard guard(mutex_);
    if (frames_.empty() || frames_.back().pixels != copy.pixels) frames_.push_back(std::move(copy));
    return hlx::com::S_OK;
  }
  std::vector<Frame> Frames() {
    std::lock_guard guard(mutex_);
    return frames_;
  }
  // Set before a test's clock moves on, so a frame never carries a time
  // later than the clock's.
  void SetStreamTime(hlx::dshow::REFERENCE_TIME time) { streamTime_ = time; }

 private:
  const hlx::dshow::LONG clientWidth_, clientHeight_;
  std::atomic<hlx::dshow::REFERENCE_TIME> streamTime_{0};
  std::mutex mutex_;
  std::vector<Frame> frames_;
};

}  // namespace hlx::playback::test
