// The full coordinate map of an 8192 x 4096 side-by-side half-equirectangular
// output from an 8192 x 4320 dual-fisheye source (the first dual-fisheye
// lens's built-in model), on the worker pool with 1, 2, 8 and all workers.
// BM_CreateFullMap is the allocation of the map alone (every element the
// outside marker), BM_BuildFullMap the build into an existing map,
// BM_CreateAndBuildFullMap both, as a map rebuild does. CPU time is that of
// the whole process, so a shared machine shows the work apart from the
// waiting.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/models/DefaultLensParams.h"
#include "libs/optra/models/HLXOptraMapCreator.h"

namespace {

using namespace hlx::optra;

constexpr std::uint32_t kSourceWidth = 8192;
constexpr std::uint32_t kSourceHeight = 4320;
constexpr std::uint32_t kOutputWidth = 8192;
constexpr std::uint32_t kOutputHeight = 4096;

// A sensor area whose two image circles fill the source frame.
bool SensorArea(EModelID, ELensID, std::uint32_t width, std::uint32_t height, HLXCameraLensInfo::EImageType,
                std::uint32_t, std::uint32_t, double& aovWidth, double& aovHeight) {
  aovWidth = 36000000.0;
  aovHeight = aovWidth * height / width;
  return true;
}

OPTRA_T Params() {
  DefaultLensClip clip;
  clip.lens = kLens1;
  clip.width = kSourceWidth;
  clip.height = kSourceHeight;
  OPTRA_T p{};
  MakeDefaultLensParams(clip, SensorArea, p);
  p.output_width = kOutputWidth;
  p.output_height = kOutputHeight;
  p.tf_mode = kModeTwoEyeEquirect;
  p.lens_mask = 1;
  p.shade_mask = 1;
  return p;
}

void Workers(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2)->Arg(8);
  const auto all = static_cast<int>(GetWorkerThreadCount());
  if (all != 1 && all != 2 && all != 8) b->Arg(all);
}

void Report(benchmark::State& state, const HLXCoordinateMap& map, std::uint32_t workers) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOutputWidth) * kOutputHeight);
  state.counters["workers"] = workers;
  state.counters["map_MB"] = static_cast<double>(map.ElementBytes()) / (1024.0 * 1024.0);
}

void BM_CreateFullMap(benchmark::State& state) {
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  HLXQueueThread pool(workers, workers);
  for (auto _ : state) {
    auto map = HLXCoordinateFullMap::Create(kOutputWidth, kOutputHeight, &pool);
    if (!map) {
      state.SkipWithError("out of memory");
      return;
    }
    benchmark::DoNotOptimize(map->Elements());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOutputWidth) * kOutputHeight);
  state.counters["workers"] = workers;
}

void BM_BuildFullMap(benchmark::State& state) {
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  HLXQueueThread pool(workers, workers);
  HLXOptraMapCreator creator(kOutputTwoEyeEquirect, 1, kLens1);
  creator.Initialize(Params());
  auto map = HLXCoordinateFullMap::Create(kOutputWidth, kOutputHeight);
  if (!map) {
    state.SkipWithError("out of memory");
    return;
  }
  for (auto _ : state) {
    creator.BuildFullMap(pool, *map);
    benchmark::DoNotOptimize(map->Elements());
    benchmark::ClobberMemory();
  }
  Report(state, *map, workers);
}

void BM_CreateAndBuildFullMap(benchmark::State& state) {
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  HLXQueueThread pool(workers, workers);
  HLXOptraMapCreator creator(kOutputTwoEyeEquirect, 1, kLens1);
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    creator.Initialize(Params());
    auto map = HLXCoordinateFullMap::Create(kOutputWidth, kOutputHeight, &pool);
    if (!map) {
      state.SkipWithError("out of memory");
      return;
    }
    creator.BuildFullMap(pool, *map);
    bytes = map->ElementBytes();
    benchmark::DoNotOptimize(map->Elements());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOutputWidth) * kOutputHeight);
  state.counters["workers"] = workers;
  state.counters["map_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_CreateFullMap)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BuildFullMap)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CreateAndBuildFullMap)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
