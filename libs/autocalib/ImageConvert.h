#pragma once
// The calibration's input frame (8-bit RGB or BGR, three bytes a pixel)
// turned into the keypoint library's image: one float a pixel, linear luma
// between 0 and 1. Rows are shared out to worker threads in equal bands.
#include <cstdint>
#include <mutex>

#include "libs/kpmatch/XMat.h"

namespace hlx::autocalib {

// The image descriptor handed to calib (binary layout shared with callers).
struct CalibImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;  // bytes from one row to the next
  int32_t reserved = 0;
  const uint8_t* pixels = nullptr;
  int32_t bgr = 0;  // 0: red, green, blue; otherwise blue, green, red
};
static_assert(sizeof(CalibImage) == 32);

// sRGB decoding (IEC 61966-2-1) of a normalised value.
float DecodeSrgb(float v);

class ImageFormatConverter {
 public:
  // Half the hardware threads, at least one.
  ImageFormatConverter();
  explicit ImageFormatConverter(unsigned hardwareThreads);

  // Rows [first, end) of band t when height rows go to count bands: equal
  // bands, the last one (the calling thread's) taking the remainder.
  struct Rows {
    int32_t first;
    int32_t end;
  };
  static Rows Band(int32_t height, int32_t count, int32_t t);

  // False when the image cannot be taken (no pixels, a size below 1, a
  // stride shorter than a row) or the output cannot be allocated.
  bool Convert(zve::XMatM& output, const CalibImage& image);

  int32_t largestThreads() const { return largest_; }
  int32_t threads() const { return current_; }
  // Any count from 1 to the largest.
  void setThreads(int32_t count);

  // The linear luma of the pixel at (column, row) of the image.
  static float ConvertPixel(const CalibImage& image, int32_t column, int32_t row);

 private:
  void RunWorkers(zve::XMatM& output, const CalibImage& image);

  std::mutex mutex_;
  int32_t largest_ = 1;
  int32_t current_ = 1;
};

}  // namespace hlx::autocalib
