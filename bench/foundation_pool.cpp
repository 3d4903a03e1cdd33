// The worker pool on an 8192 x 4096 row job (one 16-bit sample a pixel,
// rows as items) with 1, 2 and all workers. The per-pixel work is a small
// polynomial tone curve, enough arithmetic that the pool, not the memory
// bus alone, decides the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/HLXSharedHelpers.h"

namespace {

constexpr int kWidth = 8192;
constexpr int kHeight = 4096;

class ToneCurveRows : public MyThreadTask {
 public:
  explicit ToneCurveRows(std::vector<std::uint16_t>& pixels) : pixels_(pixels) {}
  int GetTotalCount() override { return kHeight; }
  void RunSlice(int begin, int end) override {
    for (int y = begin; y < end; ++y) {
      std::uint16_t* row = pixels_.data() + static_cast<std::size_t>(y) * kWidth;
      for (int x = 0; x < kWidth; ++x) {
        const float v = row[x] * (1.0f / 65535.0f);
        const float curved = v * (1.5f - 0.5f * v * v) * (0.9f + 0.1f * v);
        row[x] = static_cast<std::uint16_t>(curved * 65535.0f + 0.5f);
      }
    }
  }

 private:
  std::vector<std::uint16_t>& pixels_;
};

void BM_PoolRows(benchmark::State& state) {
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint16_t>(i * 2654435761u >> 16);
  HLXQueueThread pool(workers, workers);
  ToneCurveRows task(pixels);
  for (auto _ : state) {
    pool.Run(task);
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kWidth) * kHeight);
  state.counters["workers"] = workers;
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2);
  const auto all = static_cast<int>(GetWorkerThreadCount());
  if (all > 2) b->Arg(all);
}

BENCHMARK(BM_PoolRows)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
