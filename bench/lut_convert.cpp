// NV12 -> RGB24, YUY2 -> RGB24 and X210 -> RGB48 at 7680x3840: one call for the whole
// frame, or the frame in bands of even rows converted by N threads at
// once with one handle on the project's worker pool (as the movie kit's
// converters do), and NV12 -> RGB24 in one-row runs kept in the
// caches. Reports Mpx/s. Beside them,
// in the same run: libswscale's conversion of the same frame on one thread
// ("x_swscale" gives our one-worker speed as a multiple of it) and a plain
// copy of the same input and output bytes on the same number of threads
// ("x_copy" gives our time as a multiple of it); for NV12 also OpenCV's
// cvtColorTwoPlane of the same planes into an output kept for the run, on
// the same number of threads ("x_cvtcolor" is its time over ours: 1 or more
// means at least as fast). Each iteration also runs
// the peers once with the timer paused, and the ratios set our fastest
// iteration beside the peers' fastest, so that on a busy machine both sides
// meet the same moments of load (Time and Mpx/s stay the mean of our
// iterations).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#if defined(HLX_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "app/foundation/HLXQueueThread.h"
#include "app/moviekit/HLXRowBandTask.h"

#include "libs/lut/LutKernels.h"
#include "libs/lut/PNXLUTUtil.h"

namespace {

constexpr int kWidth = 7680;
constexpr int kHeight = 3840;

struct Nv12Frame {
  std::vector<uint8_t> y, uv, rgb;
  Nv12Frame() : y(size_t(kWidth) * kHeight), uv(size_t(kWidth) * kHeight / 2), rgb(size_t(kWidth) * 3 * kHeight) {
    uint32_t s = 1;
    for (auto& b : y) b = static_cast<uint8_t>(s = s * 1664525u + 1013904223u) >> 24;
    for (auto& b : uv) b = static_cast<uint8_t>(s = s * 1664525u + 1013904223u) >> 24;
  }
};

struct X210Frame {
  std::vector<uint16_t> y, cb, cr, rgb;
  X210Frame()
      : y(size_t(kWidth) * kHeight), cb(size_t(kWidth) / 2 * kHeight), cr(cb.size()),
        rgb(size_t(kWidth) * 3 * kHeight) {
    uint32_t s = 7;
    for (auto* v : {&y, &cb, &cr}) {
      for (auto& w : *v) w = static_cast<uint16_t>((s = s * 1664525u + 1013904223u) >> 22);
    }
  }
};

// Runs convert(firstRow, rows) over `workers` threads of the project's
// worker pool in the converters' own job (bands of rows taken in turn), one
// pool per worker count kept for the whole run (as the converters that own
// a pool do).
template <class Fn>
void Sliced(int workers, Fn convert) {
  if (workers <= 1) {
    convert(0, kHeight);
    return;
  }
  auto slice = [&](std::uint64_t first, std::uint64_t rows) {
    convert(static_cast<int>(first), static_cast<int>(rows));
    return true;
  };
  static std::map<int, std::unique_ptr<HLXQueueThread>> pools;
  auto& pool = pools[workers];
  if (!pool) pool = std::make_unique<HLXQueueThread>(workers, workers);
  HLXRowBandTask<decltype(slice)> task(kHeight, slice);
  pool->Run(task);
}

template <class F>
double FastestSeconds(int times, F&& f) {
  double best = 1e9;
  for (int i = 0; i < times; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Reads `in` bytes and writes `out` bytes in row slices over `workers`
// threads: what the memory allows a conversion of those bytes at most.
double CopySeconds(int workers, const std::vector<const std::vector<uint8_t>*>& inputs, size_t outBytes,
                   int times) {
  static std::vector<uint8_t> sink, out;
  size_t inBytes = 0;
  for (auto* v : inputs) inBytes += v->size();
  sink.resize(inBytes);
  out.resize(outBytes);
  return FastestSeconds(times, [&] {
    Sliced(workers, [&](int first, int rows) {
      size_t at = 0;
      for (auto* v : inputs) {
        const size_t begin = v->size() * size_t(first) / kHeight, end = v->size() * size_t(first + rows) / kHeight;
        std::memcpy(sink.data() + at + begin, v->data() + begin, end - begin);
        at += v->size();
      }
      const size_t begin = outBytes * size_t(first) / kHeight, end = outBytes * size_t(first + rows) / kHeight;
      std::memset(out.data() + begin, first & 0xFF, end - begin);
    });
    benchmark::ClobberMemory();
  });
}

// One thread of libswscale converting the frame.
double SwscaleSeconds(AVPixelFormat from, AVPixelFormat to, int colourSpace, const uint8_t* const planes[3],
                      const int pitches[3], uint8_t* dst, int dstPitch, int times) {
  SwsContext* ctx = sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_POINT, nullptr, nullptr, nullptr);
  if (!ctx) return 0.0;
  const int* coefficients = sws_getCoefficients(colourSpace);
  // Video-range input, full-range output.
  sws_setColorspaceDetails(ctx, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
  uint8_t* const out[1] = {dst};
  const int outPitch[1] = {dstPitch};
  const double t = FastestSeconds(times, [&] { sws_scale(ctx, planes, pitches, 0, kHeight, out, outPitch); });
  sws_freeContext(ctx);
  return t;
}

void SetLevel(benchmark::State& state) {
  hlx::lut::ForceSimdLevel(static_cast<hlx::lut::SimdLevel>(state.range(0)));
  state.SetLabel(hlx::lut::ActiveKernels().name);
}

// The fastest time of ours and of each peer over the iterations.
struct Times {
  double fastest = 1e9, swscale = 1e9, copy = 1e9, cvtColor = 1e9;
  // After an iteration of ours that took `seconds`: one run of each peer
  // (libswscale at one worker only) with the timer paused.
  template <class Swscale, class Copy>
  void Add(benchmark::State& state, double seconds, Swscale&& swscaleOnce, Copy&& copyOnce) {
    fastest = std::min(fastest, seconds);
    state.PauseTiming();
    if (state.range(1) == 1) {
      const double t = swscaleOnce();
      if (t > 0.0) swscale = std::min(swscale, t);
    }
    copy = std::min(copy, copyOnce());
    state.ResumeTiming();
  }
};

// OpenCV's NV12 to RGB of the frame's planes into an output kept for the
// run, on `workers` threads of its own pool; 0 without OpenCV.
double CvtColorSeconds(const std::vector<uint8_t>& y, const std::vector<uint8_t>& uv, int workers) {
#if defined(HLX_BENCH_OPENCV)
  static cv::Mat out(kHeight, kWidth, CV_8UC3);
  const cv::Mat luma(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(y.data()));
  const cv::Mat chroma(kHeight / 2, kWidth / 2, CV_8UC2, const_cast<uint8_t*>(uv.data()));
  cv::setNumThreads(workers);
  return FastestSeconds(1, [&] {
    cv::cvtColorTwoPlane(luma, chroma, out, cv::COLOR_YUV2RGB_NV12);
    benchmark::DoNotOptimize(out.data);
  });
#else
  (void)y;
  (void)uv;
  (void)workers;
  return 0.0;
#endif
}

void Report(benchmark::State& state, const Times& times) {
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  if (times.cvtColor < 1e9) state.counters["x_cvtcolor"] = times.cvtColor / times.fastest;
  if (times.swscale < 1e9 && state.range(1) == 1) state.counters["x_swscale"] = times.swscale / times.fastest;
  if (times.copy < 1e9) state.counters["x_copy"] = times.fastest / times.copy;
  hlx::lut::ClearForcedSimdLevel();
}

void BM_Nv12ToRgb24(benchmark::State& state) {
  static Nv12Frame f;
  SetLevel(state);
  void* h = nullptr;
  PNXLut_Init(&h);
  PNXLut_SetRgbOrder(h, 4);
  PNXLut_SetRangeConversion(h, 3);
  const int workers = static_cast<int>(state.range(1));
  static std::vector<uint8_t> peerOut(f.rgb.size());
  auto swscale = [&] {
    const uint8_t* planes[3] = {f.y.data(), f.uv.data(), nullptr};
    const int pitches[3] = {kWidth, kWidth, 0};
    return SwscaleSeconds(AV_PIX_FMT_NV12, AV_PIX_FMT_RGB24, SWS_CS_ITU709, planes, pitches, peerOut.data(),
                          kWidth * 3, 1);
  };
  auto copy = [&] { return CopySeconds(workers, {&f.y, &f.uv}, f.rgb.size(), 1); };
  Times times;
  for (auto _ : state) {
    state.PauseTiming();
    if (const double t = CvtColorSeconds(f.y, f.uv, workers); t > 0.0) times.cvtColor = std::min(times.cvtColor, t);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    Sliced(workers, [&](int first, int rows) {
      const void* planes[2] = {f.y.data() + size_t(first) * kWidth, f.uv.data() + size_t(first / 2) * kWidth};
      PNXLut_NV12toRGB(h, planes, kWidth, kWidth, rows, f.rgb.data() + size_t(first) * kWidth * 3, kWidth * 3,
                       first, kHeight);
    });
    benchmark::ClobberMemory();
    times.Add(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), swscale, copy);
  }
  PNXLut_Release(h);
  Report(state, times);
}

// The frame reader's calls: one row at a time in runs of a transform's
// reads, here eight rows cut into runs of 480 pixels, converted again and
// again so that they stay in the caches: the conversion's own cost, without
// the memory's.
void BM_Nv12RunsToRgb24(benchmark::State& state) {
  static Nv12Frame f;
  constexpr int kRows = 8, kRun = 480;
  SetLevel(state);
  void* h = nullptr;
  PNXLut_Init(&h);
  PNXLut_SetRgbOrder(h, 4);
  PNXLut_SetRangeConversion(h, 3);
  for (auto _ : state) {
    for (int y = 0; y < kRows; ++y) {
      for (int x = 0; x < kWidth; x += kRun) {
        const void* planes[2] = {f.y.data() + size_t(y) * kWidth + x, f.uv.data() + size_t(y / 2) * kWidth + x};
        PNXLut_NV12toRGB(h, planes, kWidth, kRun, 1, f.rgb.data() + (size_t(y) * kWidth + x) * 3, kWidth * 3, y,
                         kHeight);
      }
    }
    benchmark::ClobberMemory();
  }
  PNXLut_Release(h);
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kWidth) * kRows / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  hlx::lut::ClearForcedSimdLevel();
}

// YUY2 (the playback filter's 8-bit input) of the same size.
void BM_Yuy2ToRgb24(benchmark::State& state) {
  static const std::vector<uint8_t> yuy2 = [] {
    std::vector<uint8_t> v(size_t(kWidth) * 2 * kHeight);
    uint32_t s = 3;
    for (auto& b : v) b = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
    return v;
  }();
  static std::vector<uint8_t> rgb(size_t(kWidth) * 3 * kHeight);
  SetLevel(state);
  void* h = nullptr;
  PNXLut_Init(&h);
  PNXLut_SetRgbOrder(h, 4);
  PNXLut_SetRangeConversion(h, 3);
  const int workers = static_cast<int>(state.range(1));
  static std::vector<uint8_t> peerOut(rgb.size());
  auto swscale = [&] {
    const uint8_t* planes[3] = {yuy2.data(), nullptr, nullptr};
    const int pitches[3] = {kWidth * 2, 0, 0};
    return SwscaleSeconds(AV_PIX_FMT_YUYV422, AV_PIX_FMT_RGB24, SWS_CS_ITU709, planes, pitches, peerOut.data(),
                          kWidth * 3, 1);
  };
  auto copy = [&] { return CopySeconds(workers, {&yuy2}, rgb.size(), 1); };
  Times times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Sliced(workers, [&](int first, int rows) {
      PNXLut_YUY2toRGB(h, yuy2.data() + size_t(first) * kWidth * 2, kWidth * 2, kWidth, rows,
                       rgb.data() + size_t(first) * kWidth * 3, kWidth * 3);
    });
    benchmark::ClobberMemory();
    times.Add(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), swscale, copy);
  }
  PNXLut_Release(h);
  Report(state, times);
}

void BM_X210ToRgb48(benchmark::State& state) {
  static X210Frame f;
  SetLevel(state);
  void* h = nullptr;
  PNXLut_Init(&h);
  PNXLutInputColorInfo in = {MATRIX_BT2020_non_constant, GAMUT_BT2020, GAMMA_PQ, RANGE_VIDEO};
  PNXLut_SetInputColorInfo(h, &in);
  PNXLutOutputRgbFormat out = {COLOR_RGB, COMPONENT_TYPE_U16, BYTE_ORDER_LE, 16, 65535};
  PNXLut_SetOutputRgbFormat(h, &out, COLOR_SPACE_SRGB_MATCHING);
  PNXLut_EnableLut(h, 1);  // D1: PQ to linear, gamut, display rendering
  PNXLutHDRViewAssistInfo hdr = {100, 0};
  PNXLut_SetHDRViewAssistInfo(h, &hdr);
  const int workers = static_cast<int>(state.range(1));
  // libswscale reads the same samples as 10-bit 4:2:2 planes.
  static std::vector<uint16_t> peerOut(f.rgb.size());
  auto swscale = [&] {
    const uint8_t* planes[3] = {reinterpret_cast<const uint8_t*>(f.y.data()),
                                reinterpret_cast<const uint8_t*>(f.cb.data()),
                                reinterpret_cast<const uint8_t*>(f.cr.data())};
    const int pitches[3] = {kWidth * 2, kWidth, kWidth};
    return SwscaleSeconds(AV_PIX_FMT_YUV422P10LE, AV_PIX_FMT_RGB48LE, SWS_CS_BT2020, planes, pitches,
                          reinterpret_cast<uint8_t*>(peerOut.data()), kWidth * 6, 1);
  };
  static const std::vector<uint8_t> yBytes(f.y.size() * 2), cBytes(f.cb.size() * 4);
  auto copy = [&] { return CopySeconds(workers, {&yBytes, &cBytes}, f.rgb.size() * 2, 1); };
  Times times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Sliced(workers, [&](int first, int rows) {
      const void* planes[3] = {f.y.data() + size_t(first) * kWidth, f.cb.data() + size_t(first) * kWidth / 2,
                               f.cr.data() + size_t(first) * kWidth / 2};
      const int32_t pitches[3] = {kWidth * 2, kWidth, kWidth};
      PNXLut_X210toRGB(h, planes, pitches, kWidth, rows, f.rgb.data() + size_t(first) * kWidth * 3, kWidth * 6);
    });
    benchmark::ClobberMemory();
    times.Add(state, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), swscale, copy);
  }
  PNXLut_Release(h);
  Report(state, times);
}

// Arguments: SIMD level (0 portable, 1 SSE4.1, 2 AVX2), workers.
void Args(benchmark::internal::Benchmark* b) {
  for (int level : {0, 2}) {
    for (int workers : {1, 2, 4, 8}) b->Args({level, workers});
  }
  b->Args({1, 1});
  b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Nv12ToRgb24)->Apply(Args);
BENCHMARK(BM_Nv12RunsToRgb24)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Yuy2ToRgb24)->Apply(Args);
BENCHMARK(BM_X210ToRgb48)->Apply(Args);

}  // namespace
