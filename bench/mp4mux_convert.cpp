// RGB24 to NV12 of one 4096 x 2048 frame (the 3D 180 movie export's output
// size), BT.709 from full-range RGB to video-range YCbCr as the export
// writes it: our converter on one thread per vector path and on a pool of
// eight workers, and beside it libswscale converting the same frame on one
// thread. Counter ns/px: nanoseconds of real time per pixel.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"

namespace {

constexpr uint64_t kWidth = 4096;
constexpr uint64_t kHeight = 2048;
constexpr double kPixels = double(kWidth * kHeight);

// Smooth gradients with noise over them, something like a rendered frame.
const std::vector<uint8_t>& Frame() {
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> v(kWidth * kHeight * 3);
    uint32_t noise = 12345;
    for (uint64_t y = 0; y < kHeight; ++y)
      for (uint64_t x = 0; x < kWidth; ++x) {
        uint8_t* p = v.data() + 3 * (y * kWidth + x);
        noise = noise * 1103515245u + 12345u;
        const int n = int((noise >> 16) & 15) - 8;
        const int base[3] = {int(x * 255 / kWidth), int(y * 255 / kHeight), int((x + y) * 255 / (kWidth + kHeight))};
        for (int c = 0; c < 3; ++c) {
          const int value = base[c] + n;
          p[c] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
        }
      }
    return v;
  }();
  return frame;
}

// Times the conversions by hand so that the per-pixel figure is a plain number.
class PerPixel {
 public:
  explicit PerPixel(benchmark::State& state) : state_(state) {}
  ~PerPixel() {
    if (state_.iterations() > 0)
      state_.counters["ns/px"] = nanoseconds_ / (double(state_.iterations()) * kPixels);
  }
  template <typename Conversion>
  void Time(Conversion&& convert) {
    const auto start = std::chrono::steady_clock::now();
    convert();
    nanoseconds_ += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  benchmark::State& state_;
  double nanoseconds_ = 0;
};

enum Path { kScalar = 0, kSSE41 = 1, kAVX2 = 2 };

// One thread, the path's worker called directly (the registry switches are
// not involved).
void BM_NV12OneThread(benchmark::State& state) {
  const int path = int(state.range(0));
  if ((path == kAVX2 && !(__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))) ||
      (path == kSSE41 && !__builtin_cpu_supports("sse4.1"))) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  using Impl = HLXRGBtoYCbCrConverterImpl;
  const Impl::SliceWorker workers[3] = {&Impl::ConvertSliceNV12, &Impl::ConvertSliceNV12_SSE4_1,
                                        &Impl::ConvertSliceNV12_AVX2};
  Impl converter;
  if (!converter.Configure(kWidth, kHeight, 1, true, false)) {
    state.SkipWithError("no converter");
    return;
  }
  const std::vector<uint8_t>& src = Frame();
  std::vector<uint8_t> dst(kWidth * kHeight * 3 / 2);
  uint8_t* const planes[2] = {dst.data(), dst.data() + kWidth * kHeight};
  const uint64_t widths[2] = {kWidth, kWidth}, heights[2] = {kHeight, kHeight / 2};
  const uint64_t pitches[2] = {kWidth, kWidth};
  PerPixel perPixel(state);
  for (auto _ : state) {
    perPixel.Time(
        [&] { (converter.*workers[path])(src.data(), kWidth * 3, planes, widths, heights, pitches, 0, kHeight); });
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NV12OneThread)
    ->ArgName("path")
    ->Arg(kScalar)
    ->Arg(kSSE41)
    ->Arg(kAVX2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The pool of eight workers the export converts on, the path chosen as the
// export chooses it.
void BM_NV12Pool(benchmark::State& state) {
  std::unique_ptr<HLXRGBtoYCbCrConverter> converter(
      CreateRGBtoYCbCrThreadConverter(uint32_t(state.range(0)), kWidth, kHeight, 1, true, false));
  if (!converter) {
    state.SkipWithError("no converter");
    return;
  }
  const std::vector<uint8_t>& src = Frame();
  std::vector<uint8_t> dst(kWidth * kHeight * 3 / 2);
  PerPixel perPixel(state);
  bool converted = true;
  for (auto _ : state) {
    perPixel.Time([&] { converted = converter->ConvertRGBtoNV12Buffer(src.data(), kWidth * 3, dst.data()); });
    if (!converted) {
      state.SkipWithError("conversion failed");
      break;
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_NV12Pool)->ArgName("workers")->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: libswscale's RGB24 to NV12 of the same frame, same matrix and
// ranges, on one thread.
void BM_NV12Swscale(benchmark::State& state) {
  SwsContext* sws = sws_getContext(int(kWidth), int(kHeight), AV_PIX_FMT_RGB24, int(kWidth), int(kHeight),
                                   AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (sws == nullptr) {
    state.SkipWithError("no swscale context");
    return;
  }
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  const std::vector<uint8_t>& src = Frame();
  std::vector<uint8_t> dst(kWidth * kHeight * 3 / 2);
  const uint8_t* const in[1] = {src.data()};
  const int inStride[1] = {int(kWidth * 3)};
  uint8_t* const out[2] = {dst.data(), dst.data() + kWidth * kHeight};
  const int outStride[2] = {int(kWidth), int(kWidth)};
  {
    PerPixel perPixel(state);
    for (auto _ : state) {
      perPixel.Time([&] { sws_scale(sws, in, inStride, 0, int(kHeight), out, outStride); });
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
  }
  sws_freeContext(sws);
}
BENCHMARK(BM_NV12Swscale)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
