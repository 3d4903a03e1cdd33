// RGB24 -> BGRX of the Optra filter at 5632x2816 (the largest two-eye
// output), in bytes per second of the BGRX output: the scalar reference and
// the SSSE3 kernel on one thread, the selected kernel in row bands over the
// project's worker pool (as the filter runs it), and beside them memcpy of
// the same output size on one thread. The SSSE3 figure over the memcpy
// figure is the kernel's speed as a share of a plain copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "libs/filters/OptraPixelCopy.h"

namespace {

constexpr std::uint32_t kWidth = 5632;
constexpr std::uint32_t kHeight = 2816;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;

struct Frames {
  std::vector<std::uint8_t> rgb, bgrx;
  Frames() : rgb(kPixels * 3), bgrx(kPixels * 4) {
    std::uint32_t s = 1;
    for (auto& b : rgb) b = static_cast<std::uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  }
};

Frames& TheFrames() {
  static Frames frames;
  return frames;
}

void Finish(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kPixels * 4));
  state.counters["Mpx/s"] =
      benchmark::Counter(static_cast<double>(kPixels) * static_cast<double>(state.iterations()) / 1e6,
                         benchmark::Counter::kIsRate);
}

void BM_MemcpyOfTheOutput(benchmark::State& state) {
  Frames& f = TheFrames();
  // A source of the output's size: the copy reads and writes 4 bytes a pixel.
  static std::vector<std::uint8_t> source(kPixels * 4, 0x5A);
  for (auto _ : state) {
    std::memcpy(f.bgrx.data(), source.data(), source.size());
    benchmark::DoNotOptimize(f.bgrx.data());
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_Scalar(benchmark::State& state) {
  Frames& f = TheFrames();
  for (auto _ : state) {
    tvrflts::Rgb24ToBgrxScalar(f.rgb.data(), f.bgrx.data(), kPixels);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_Ssse3(benchmark::State& state) {
  if (!tvrflts::CanUseRgb24ToBgrxSsse3()) {
    state.SkipWithError("no SSSE3");
    return;
  }
  Frames& f = TheFrames();
  for (auto _ : state) {
    tvrflts::Rgb24ToBgrxSsse3(f.rgb.data(), f.bgrx.data(), kPixels);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

void BM_Pooled(benchmark::State& state) {
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  HLXQueueThread pool(workers, workers);
  Frames& f = TheFrames();
  for (auto _ : state) {
    tvrflts::CopyRgb24ToBgrx(f.rgb.data(), f.bgrx.data(), kWidth, kHeight, &pool);
    benchmark::ClobberMemory();
  }
  Finish(state);
}

}  // namespace

BENCHMARK(BM_MemcpyOfTheOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Scalar)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ssse3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pooled)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
