#pragma once
// What the movie kit's task tests share: a wait with a deadline, and an
// upstream unit that only states a format, a size and a frame duration
// (30000/1001 frames a second), lends no samples and takes every one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"

namespace moviekittest {

// True once `done` holds; false when `milliseconds` pass first.
inline bool WaitWithin(const std::function<bool()>& done, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class StatedUpstream : public FBCMovieKitMovieBaseUnit {
 public:
  StatedUpstream(std::uint32_t kind, std::int32_t width, std::int32_t height) : m_kind(kind), m_w(width), m_h(height) {}
  std::uint32_t GetOutputFormat() override { return m_kind; }
  std::int32_t GetOutputWidth() override { return m_w; }
  std::int32_t GetOutputHeight() override { return m_h; }
  CUSharedPtr<FBCMovieKitTimeStamp> GetTimeStamp() override { return FBCMovieKitTimeStamp::Create(1001, 30000); }
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return {}; }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject>) override { return ResultSuccess; }

 private:
  std::uint32_t m_kind;
  std::int32_t m_w, m_h;
};

}  // namespace moviekittest
