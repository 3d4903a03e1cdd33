/*
 * Turns 8-bit colour rows into linear luma floats: byte products from a table are summed, scaled
 * by 1/255 and decoded through an interpolated sRGB curve. Convert checks the descriptor and
 * readies the output, then RunWorkers splits the rows into bands, the last of them run by the
 * calling thread. The tables are function-local statics, built once on first use and only read
 * afterwards, so the workers share them without a lock.
 */
#include "libs/autocalib/ImageConvert.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/debug/Debug.h"
#include "platform/sysinfo/WorkerCount.h"

namespace hlx::autocalib {

namespace {

constexpr float kKnee = 0.04045f;

// The power segment of the curve at 4096 steps over [0, 1], interpolated:
// within 1e-7 of the formula, far below what the detector can see.
constexpr int kSteps = 4096;

float PowerSegment(float v) { return std::pow(v * 0.9478673457039061f + 0.05213270401371484f, 2.4000000953674316f); }

const std::array<float, kSteps + 2>& PowerTable() {
  static const std::array<float, kSteps + 2> table = [] {
    std::array<float, kSteps + 2> t{};
    for (int i = 0; i <= kSteps + 1; ++i) t[static_cast<size_t>(i)] = PowerSegment(static_cast<float>(i) / kSteps);
    return t;
  }();
  return table;
}

inline float Decode(const std::array<float, kSteps + 2>& table, float v) {
  if (v < kKnee) return v * 0.07739938f;
  const float t = v * kSteps;
  // For v = 1 both t and i are 4096 and the interpolation reads entry 4097, which is why the table
  // has kSteps + 2 entries. The clamp keeps values slightly above 1 inside it.
  const int i = std::min(static_cast<int>(t), kSteps);
  const float f = t - static_cast<float>(i);
  return table[static_cast<size_t>(i)] + f * (table[static_cast<size_t>(i) + 1] - table[static_cast<size_t>(i)]);
}

inline float Luma(const uint8_t* p, bool bgr) {
  const float red = bgr ? p[2] : p[0];
  const float blue = bgr ? p[0] : p[2];
  return 0.299f * red + 0.587f * static_cast<float>(p[1]) + 0.114f * blue;
}

// The three products of the luma sum by byte value: the same floats the sum
// would form, looked up.
struct LumaTables {
  float red[256];
  float green[256];
  float blue[256];
};

const LumaTables& Products() {
  static const LumaTables t = [] {
    LumaTables l{};
    for (int i = 0; i < 256; ++i) {
      l.red[i] = 0.299f * static_cast<float>(i);
      l.green[i] = 0.587f * static_cast<float>(i);
      l.blue[i] = 0.114f * static_cast<float>(i);
    }
    return l;
  }();
  return t;
}

void ConvertRows(const CalibImage& image, const zve::XMat& out, int32_t first, int32_t end) {
  const auto& table = PowerTable();
  const LumaTables& products = Products();
  const int r = image.bgr != 0 ? 2 : 0;
  const int b = 2 - r;
  for (int32_t row = first; row < end; ++row) {
    // Widened before the multiplication, so row times stride cannot overflow 32 bits on a large
    // image.
    const uint8_t* in = image.pixels + static_cast<ptrdiff_t>(row) * image.stride;
    float* o = zve::rowPtr<float>(out, row);
    for (int32_t c = 0; c < image.width; ++c, in += 3) {
      const float y = products.red[in[r]] + products.green[in[1]] + products.blue[in[b]];
      o[c] = Decode(table, y * 0.003921569f);
    }
  }
}

}  // namespace

float DecodeSrgb(float v) { return Decode(PowerTable(), v); }

ImageFormatConverter::ImageFormatConverter() : ImageFormatConverter(hlx::sysinfo::UsableProcessorCount()) {}

ImageFormatConverter::ImageFormatConverter(unsigned hardwareThreads) {
  // A reported count of 0 becomes 1. With 8 processors the largest is 8 and the current count 4;
  // with 1 the halving gives 0, so the lower bound of 1 applies.
  largest_ = static_cast<int32_t>(std::clamp(hardwareThreads, 1u, 1024u));
  current_ = std::max(1, largest_ / 2);
}

ImageFormatConverter::Rows ImageFormatConverter::Band(int32_t height, int32_t count, int32_t t) {
  // 10 rows over 4 bands make bands of 2: 0-2, 2-4, 4-6 and 6-10. The count must be at least 1.
  const int32_t band = height / count;
  return Rows{t * band, t + 1 < count ? (t + 1) * band : height};
}

void ImageFormatConverter::setThreads(int32_t count) { current_ = std::clamp(count, 1, largest_); }

float ImageFormatConverter::ConvertPixel(const CalibImage& image, int32_t column, int32_t row) {
  const uint8_t* p = image.pixels + static_cast<ptrdiff_t>(row) * image.stride + 3 * static_cast<ptrdiff_t>(column);
  return Decode(PowerTable(), Luma(p, image.bgr != 0) * 0.003921569f);
}

bool ImageFormatConverter::Convert(zve::XMatM& output, const CalibImage& image) {
  hlx::debug::Output("Convert using std::thread \n");
  if (image.pixels == nullptr || image.width < 1 || image.height < 1 ||
      static_cast<int64_t>(image.stride) < 3 * static_cast<int64_t>(image.width)) {
    return false;
  }
  // An output of this size that holds its own storage is reused.
  const bool fits = output.data() != nullptr && output.rows() == image.height && output.cols() == image.width &&
                    output.type() == zve::kDepthF32 && output.step(true) == image.width * 4 && output.mem() &&
                    output.mem()->data == output.data() &&
                    output.mem()->size >= static_cast<size_t>(image.height) * image.width * 4;
  if (!fits) output.create(image.height, image.width, zve::kDepthF32, -1);
  if (output.data() == nullptr) return false;
  RunWorkers(output, image);
  return true;
}

void ImageFormatConverter::RunWorkers(zve::XMatM& output, const CalibImage& image) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With no more bands than rows, no band is empty.
  const int32_t count = std::min(current_, image.height);
  std::vector<std::thread> workers;
  const zve::XMat& out = output.header();
  const auto convertBand = [&image, &out, count](int32_t t) {
    const Rows rows = Band(image.height, count, t);
    ConvertRows(image, out, rows.first, rows.end);
  };
  int32_t t = 0;
  try {
    workers.reserve(static_cast<size_t>(count - 1));
    // t advances only after a thread has started, so if one cannot be created the loop below picks
    // up at exactly that band. Bands share no rows, so the workers need no lock among themselves.
    for (; t + 1 < count; ++t) workers.emplace_back(convertBand, t);
  } catch (...) {
    // A thread that cannot be had: its band and the rest run here.
  }
  for (; t < count; ++t) convertBand(t);
  // The workers hold references to image and out, so they must finish before this returns;
  // destroying a thread that is still joinable would also end the process.
  for (std::thread& w : workers) w.join();
}

}  // namespace hlx::autocalib
