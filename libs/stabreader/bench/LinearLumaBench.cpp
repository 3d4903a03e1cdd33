// Linear luma of 3840 x 2160 NV12 and X210 frames on the worker pool, at one
// worker and at every worker, beside a single-threaded memcpy of the float
// frame they write.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/stabreader/LumaLinearisation.h"

namespace {

constexpr std::uint32_t kW = 3840, kH = 2160;

struct Frames {
  // One byte per luma sample, then interleaved chroma at half height: 3840 x 2160 x 3 / 2 =
  // 12,441,600 bytes.
  std::vector<std::uint8_t> nv12 = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3 / 2);
  // Counted in 16-bit words: a luma plane and a chroma plane of equal size, 16,588,800 words in
  // all, so the byte size handed to the image object is twice size().
  std::vector<std::uint16_t> x210 = std::vector<std::uint16_t>(std::size_t(kW) * kH * 2);
  std::vector<float> out = std::vector<float>(std::size_t(kW) * kH);
  Frames() {
    // The cast wraps at 256, and 3840 is a multiple of 256, so i * 31 alone would repeat the same
    // row all the way down; i / kW shifts each row by one.
    for (std::size_t i = 0; i < nv12.size(); ++i) nv12[i] = static_cast<std::uint8_t>(i * 31 + i / kW);
    // The modulo keeps every word within 10 bits, 0 to 1023.
    for (std::size_t i = 0; i < x210.size(); ++i) x210[i] = static_cast<std::uint16_t>((i * 13 + i / kW) % 1024);
  }
};

// Built on the first call, which each benchmark makes before its timed loop, so the fill is never
// measured.
Frames& Shared() {
  static Frames frames;
  return frames;
}

// Counts the float output, 33,177,600 bytes an iteration, not the source, so both formats compare
// directly with the memcpy figure. Needs a benchmark registered with an argument, as range(0) is
// the worker count.
void Report(benchmark::State& state) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kW * kH * 4);
  state.counters["workers"] = double(state.range(0));
}

void BM_MemcpyFloatFrame(benchmark::State& state) {
  Frames& f = Shared();
  // The vector starts zeroed, so its pages are already touched when timing begins.
  std::vector<float> copy(f.out.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), f.out.data(), f.out.size() * sizeof(float));
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kW * kH * 4);
}

void BM_LinearLumaNV12(benchmark::State& state) {
  Frames& f = Shared();
  // The pool outlives the loop, so starting its threads is not timed.
  HLXQueueThread pool(std::uint32_t(state.range(0)), std::uint32_t(state.range(0)));
  HLXImageObject_NV12 source(eReaderImage_NV12, kW, kH, kW, f.nv12.size(), eTransfer_BT709, f.nv12.data());
  source.fullRange = 0;
  HLXImageObject_Luma<float> luma(eReaderImage_LumaFloat, kW, kH, kW * 4, f.out.size() * 4, 0, f.out.data());
  for (auto _ : state) {
    if (!createLinearY(pool, &source, &luma)) state.SkipWithError("refused");
    benchmark::ClobberMemory();
  }
  Report(state);
}

void BM_LinearLumaX210(benchmark::State& state) {
  Frames& f = Shared();
  HLXQueueThread pool(std::uint32_t(state.range(0)), std::uint32_t(state.range(0)));
  // Stride and size are in bytes, hence the factor of 2 on both; the float image uses 4.
  HLXImageObject_X210 source(eReaderImage_X210, kW, kH, kW * 2, f.x210.size() * 2, eTransfer_HLG, f.x210.data());
  HLXImageObject_Luma<float> luma(eReaderImage_LumaFloat, kW, kH, kW * 4, f.out.size() * 4, 0, f.out.data());
  for (auto _ : state) {
    if (!createLinearY(pool, &source, &luma)) state.SkipWithError("refused");
    benchmark::ClobberMemory();
  }
  Report(state);
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1);
  // On a machine with one worker this would only repeat the run above.
  if (GetWorkerThreadCount() > 1) b->Arg(GetWorkerThreadCount());
  // The conversion runs on pool threads, which the calling thread's CPU time would miss, so wall
  // time is reported.
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

BENCHMARK(BM_MemcpyFloatFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LinearLumaNV12)->Apply(Workers);
BENCHMARK(BM_LinearLumaX210)->Apply(Workers);
