// NV12 -> RGB24 and X210 -> RGB48 at 7680x3840: one call for the whole
// frame, or the frame cut into even-row slices converted by N threads at
// once with one handle (as the movie kit does). Reports Mpx/s.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <thread>
#include <vector>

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

// Runs convert(firstRow, rows) over `workers` slices of even height.
template <class Fn>
void Sliced(int workers, Fn convert) {
  if (workers <= 1) {
    convert(0, kHeight);
    return;
  }
  const int slice = (kHeight / workers) & ~1;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    const int first = w * slice;
    const int rows = w + 1 < workers ? slice : kHeight - first;
    threads.emplace_back([&convert, first, rows] { convert(first, rows); });
  }
  for (auto& t : threads) t.join();
}

void SetLevel(benchmark::State& state) {
  hlx::lut::ForceSimdLevel(static_cast<hlx::lut::SimdLevel>(state.range(0)));
  state.SetLabel(hlx::lut::ActiveKernels().name);
}

void Report(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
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
  for (auto _ : state) {
    Sliced(workers, [&](int first, int rows) {
      const void* planes[2] = {f.y.data() + size_t(first) * kWidth, f.uv.data() + size_t(first / 2) * kWidth};
      PNXLut_NV12toRGB(h, planes, kWidth, kWidth, rows, f.rgb.data() + size_t(first) * kWidth * 3, kWidth * 3,
                       first, kHeight);
    });
    benchmark::ClobberMemory();
  }
  PNXLut_Release(h);
  Report(state);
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
  for (auto _ : state) {
    Sliced(workers, [&](int first, int rows) {
      const void* planes[3] = {f.y.data() + size_t(first) * kWidth, f.cb.data() + size_t(first) * kWidth / 2,
                               f.cr.data() + size_t(first) * kWidth / 2};
      const int32_t pitches[3] = {kWidth * 2, kWidth, kWidth};
      PNXLut_X210toRGB(h, planes, pitches, kWidth, rows, f.rgb.data() + size_t(first) * kWidth * 3, kWidth * 6);
    });
    benchmark::ClobberMemory();
  }
  PNXLut_Release(h);
  Report(state);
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
BENCHMARK(BM_X210ToRgb48)->Apply(Args);

}  // namespace
