/*
 * Calls and the output size share one mutex, while the failure switch and the conversion count are
 * atomics. SetOutputImageInfo stores the size that ConvertBufferWithLayout later paints, so it has
 * to come first: until then the size is 0 by 0 and a conversion succeeds without writing a pixel.
 * ConvertImage takes its size from the destination image instead.
 */
#pragma once
// A transform object for the Optra filter's tests: records every call as
// text (from any thread), paints each converted frame with a pattern that
// names the object, the frame and the pixel, and fails when told to.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "libs/mp4mux/media/HLXStdLibMemoryAllocator.h"
#include "tests/support/optra/OptraCallRecorder.h"

namespace tvrflts::optratest {

class FakeOptra final : public hlx::testing::OptraCallRecorder {
 public:
  explicit FakeOptra(std::uint8_t id = 1) : id_(id) {}

  std::atomic<bool> fail{false};

  // Returns a copy, so a test can walk the list while other threads go on recording.
  std::vector<std::string> Calls() {
    std::lock_guard hold(lock_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard hold(lock_);
    calls_.clear();
  }
  int Conversions() const { return conversions_.load(); }

  // The pattern of pixel (x, y) of `frame`: R the object, G the frame, B
  // the pixel's position.
  static void Paint(std::uint8_t* rgb, std::uint32_t w, std::uint32_t h, std::uint8_t id, std::int64_t frame) {
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // Rows are packed with no padding, so the buffer must hold w * h * 3 bytes. With w = 1024,
        // pixel (2, 1) starts at byte (1024 + 2) * 3 = 3078.
        std::uint8_t* p = rgb + (std::size_t{y} * w + x) * 3;
        p[0] = id;
        // Keeps the low eight bits: frame 300 is painted as 44, the same as frame 44.
        p[1] = static_cast<std::uint8_t>(frame);
        p[2] = static_cast<std::uint8_t>(x + y);
      }
  }

  bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t w, std::uint32_t h, std::uint32_t stride,
                          EStereoscopicImageType layout) override {
    {
      std::lock_guard hold(lock_);
      width_ = w;
      height_ = h;
    }
    // Called after the lock is released, because the base records through Add, which takes the
    // same non-recursive mutex.
    return OptraCallRecorder::SetOutputImageInfo(kind, w, h, stride, layout);
  }
  bool SetInputImageSize(std::uint32_t w, std::uint32_t h, std::uint32_t stride) override {
    Add("SetInputImageSize(" + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(stride) + ")");
    return true;
  }
  bool ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout,
                               std::int64_t frame) override {
    // Recorded before the checks, so a refused conversion still shows in Calls() but not in
    // Conversions().
    Add("Convert(" + std::to_string(frame) + "," + std::to_string(static_cast<std::uint32_t>(layout)) + ")");
    if (fail.load() || !source || !destination) return false;
    std::uint32_t w, h;
    {
      // The size is copied under the lock and the painting done outside it, so recording on other
      // threads need not wait for a whole picture.
      std::lock_guard hold(lock_);
      w = width_;
      h = height_;
    }
    Paint(static_cast<std::uint8_t*>(destination), w, h, id_, frame);
    ++conversions_;
    return true;
  }
  bool ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frame) override {
    Add("ConvertImage(" + std::to_string(frame) + ")");
    if (fail.load() || !source || !destination) return false;
    Paint(static_cast<std::uint8_t*>(destination->GetBuffer()), static_cast<std::uint32_t>(destination->width),
          static_cast<std::uint32_t>(destination->height), id_, frame);
    ++conversions_;
    return true;
  }
  bool ConvertPointerCoordinates(std::int64_t frame, std::int32_t x, std::int32_t y, double& outX,
                                 double& outY) override {
    Add("ConvertPointerCoordinates(" + std::to_string(frame) + "," + std::to_string(x) + "," + std::to_string(y) + ")");
    // The two fractions differ so that swapped outputs show: (10, 20) gives 10.5 and 20.25.
    outX = x + 0.5;
    outY = y + 0.25;
    return true;
  }
  bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint8_t option, double adjust[8], HLXOptraCalibResult* result) override {
    // The base call records the request; the fixed results are written after it, so they are what
    // the caller gets. Both adjust and result must be non-null.
    OptraCallRecorder::CreateCalibParam(image, width, height, stride, option, adjust, result);
    for (int i = 0; i < 8; ++i) adjust[i] = i + 1;
    result->status = 0;
    for (double& v : result->values) v = 0.5;
    return true;
  }
  // The allocator is a member: the pointer is valid only while this object lives, and the caller
  // must not delete it.
  HLXMemoryAllocator* GetMemoryAllocator() override { return &allocator_; }

 protected:
  void Add(std::string call) override {
    std::lock_guard hold(lock_);
    calls_.push_back(std::move(call));
  }

 private:
  const std::uint8_t id_;
  std::mutex lock_;
  std::vector<std::string> calls_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::atomic<int> conversions_{0};
  HLXStdLibMemoryAllocator allocator_;
};

}  // namespace tvrflts::optratest
