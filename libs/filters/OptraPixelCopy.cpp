/*
 * Converts a whole picture from RGB24 to BGRX, either in one kernel call on the calling thread or
 * as row ranges run by a pool. RowBands adapts the picture to the pool's task interface and turns
 * each row range into one kernel call. Both paths use the same kernel, chosen once per picture.
 */
#include "libs/filters/OptraPixelCopy.h"

#include "app/foundation/HLXQueueThread.h"

namespace tvrflts {
namespace {

// Bands of rows for the pool; the pool hands each worker one contiguous
// range of rows.
class RowBands final : public MyThreadTask {
 public:
  RowBands(const std::uint8_t* rgb, std::uint8_t* bgrx, std::uint32_t width, std::uint32_t height,
           Rgb24ToBgrxKernel kernel)
      : rgb_(rgb), bgrx_(bgrx), width_(width), height_(height), kernel_(kernel) {}
  int GetTotalCount() override { return static_cast<int>(height_); }
  // Any row count per band will do: rows do not depend on each other.
  int GetSliceSize(unsigned int threads) override {
    if (threads == 0 || height_ == 0) return 0;
    return static_cast<int>(height_ / threads);
  }
  void RunSlice(int begin, int end) override {
    if (end <= begin) return;
    // Widened before multiplying, so the offset is computed in size_t. Row 270 at width 1920
    // starts at pixel 518400, which is byte 1555200 of the input and 2073600 of the output.
    const std::size_t first = static_cast<std::size_t>(begin) * width_;
    kernel_(rgb_ + first * 3, bgrx_ + first * 4, static_cast<std::size_t>(end - begin) * width_);
  }

 private:
  const std::uint8_t* rgb_;
  std::uint8_t* bgrx_;
  std::uint32_t width_;
  std::uint32_t height_;
  Rgb24ToBgrxKernel kernel_;
};

}  // namespace

void Rgb24ToBgrxScalar(const std::uint8_t* rgb, std::uint8_t* bgrx, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i, rgb += 3, bgrx += 4) {
    bgrx[0] = rgb[2];
    bgrx[1] = rgb[1];
    bgrx[2] = rgb[0];
    bgrx[3] = 0;
  }
}

bool CanUseRgb24ToBgrxSsse3() {
  // The static makes the processor query run once; later calls reuse the answer.
  static const bool usable = __builtin_cpu_supports("ssse3");
  return usable;
}

Rgb24ToBgrxKernel SelectRgb24ToBgrxKernel() {
  return CanUseRgb24ToBgrxSsse3() ? &Rgb24ToBgrxSsse3 : &Rgb24ToBgrxScalar;
}

void CopyRgb24ToBgrx(const std::uint8_t* rgb, std::uint8_t* bgrx, std::uint32_t width, std::uint32_t height,
                     HLXQueueThread* pool, Rgb24ToBgrxKernel kernel) {
  if (!rgb || !bgrx || width == 0 || height == 0) return;
  if (!kernel) kernel = SelectRgb24ToBgrxKernel();
  // A single row cannot be split by rows, so it skips the pool.
  if (!pool || height < 2) {
    kernel(rgb, bgrx, std::size_t{width} * height);
    return;
  }
  // The task lives on this stack frame and holds bare pointers, so Run has to finish the slices
  // before it returns.
  RowBands bands(rgb, bgrx, width, height, kernel);
  pool->Run(bands);
}

}  // namespace tvrflts
