// The full coordinate map of an 8192 x 4096 side-by-side half-equirectangular
// output from an 8192 x 4320 dual-fisheye source (the first dual-fisheye
// lens's built-in model), on the worker pool with 1, 2, 8 and all workers.
// BM_CreateFullMap is the allocation of the map alone (every element the
// outside marker), BM_BuildFullMap the build into an existing map,
// BM_CreateAndBuildFullMap both, as a map rebuild does.
// BM_FullMapElementRows and BM_FullMapRows evaluate, row after row into a
// row of scratch, the elements the 24-bit RGB remap's compact map is
// derived from at the start of a 4K export (a 3840 x 2160 source, a
// 4096 x 2048 output): one FullMapElement after another, and the creator's
// row form with AVX2 where the processor has it. CPU time is that of the
// whole process, so a shared machine shows the work apart from the waiting.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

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

OPTRA_T Params(std::uint32_t sourceWidth = kSourceWidth, std::uint32_t sourceHeight = kSourceHeight,
               std::uint32_t outputWidth = kOutputWidth, std::uint32_t outputHeight = kOutputHeight) {
  DefaultLensClip clip;
  clip.lens = kLens1;
  clip.width = sourceWidth;
  clip.height = sourceHeight;
  OPTRA_T p{};
  MakeDefaultLensParams(clip, SensorArea, p);
  p.output_width = static_cast<std::int32_t>(outputWidth);
  p.output_height = static_cast<std::int32_t>(outputHeight);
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

// The 4K export's rows of elements.
constexpr std::uint32_t kExportWidth = 4096;
constexpr std::uint32_t kExportHeight = 2048;

void RowsOfElements(benchmark::State& state, bool rowForm) {
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  HLXQueueThread pool(workers, workers);
  HLXOptraMapCreator creator(kOutputTwoEyeEquirect, 1, kLens1);
  creator.Initialize(Params(3840, 2160, kExportWidth, kExportHeight));
  class Task final : public MyThreadTask {
   public:
    Task(const HLXOptraMapCreator& creator, bool rowForm) : creator(creator), rowForm(rowForm) {}
    int GetTotalCount() override { return static_cast<int>(kExportHeight); }
    void RunSlice(int begin, int end) override {
      std::vector<CoordMapElement> row(kExportWidth);
      for (auto y = static_cast<std::uint32_t>(begin); y < static_cast<std::uint32_t>(end); ++y) {
        if (rowForm) {
          creator.FullMapRow(y, kExportWidth, kExportWidth, kExportHeight, row.data(), true);
        } else {
          for (std::uint32_t x = 0; x < kExportWidth; ++x)
            row[x] = creator.FullMapElement(x, y, kExportWidth, kExportHeight);
        }
        benchmark::DoNotOptimize(row.data());
        benchmark::ClobberMemory();
      }
    }

   private:
    const HLXOptraMapCreator& creator;
    bool rowForm;
  };
  Task task(creator, rowForm);
  for (auto _ : state) pool.Run(task);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kExportWidth) * kExportHeight);
  state.counters["workers"] = workers;
}

void BM_FullMapElementRows(benchmark::State& state) { RowsOfElements(state, false); }
void BM_FullMapRows(benchmark::State& state) { RowsOfElements(state, true); }

BENCHMARK(BM_CreateFullMap)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_BuildFullMap)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CreateAndBuildFullMap)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FullMapElementRows)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FullMapRows)->Apply(Workers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
