// One frame through the transform core's remap: an 8192 x 4320 RGB24
// dual-fisheye source (the first dual-fisheye lens's built-in model) to an
// 8192 x 4096 side-by-side half-equirectangular output, bicubic, through the
// compact coordinate map, on the conversion pool; and the movie export's own
// sizes, a 3840 x 2160 source to 4096 x 2048 and to 1920 x 960 (the
// "BM_RemapExportFrame" cases, AVX2 only). Arguments: instruction-set
// level (0 portable, 1 SSE4.1, 2 AVX2) and active workers. The map is built
// once, before the timing. Beside it, a plain copy of the output frame's
// bytes on the same number of workers: what the memory allows at most. Each
// remap figure carries its ratio to that copy, timed in the same run
// ("x_copy"). Each remap figure also carries the benchmark's peak resident
// memory so far ("peak_MB": maps, frames and all) and the size of the
// compact map the remap reads ("compact_MB").
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/core/HLXOptraCore.h"
#include "libs/optra/core/HLXOptraQueueThread.h"
#include "libs/optra/core/tests/CoreTestSupport.h"

namespace {

using namespace hlx::optra;

struct Sizes {
  std::uint32_t sourceWidth, sourceHeight, outputWidth, outputHeight;
};
constexpr Sizes kSizes[] = {{8192, 4320, 8192, 4096}, {3840, 2160, 4096, 2048}, {3840, 2160, 1920, 960}};

class Frame final : public HLXOptraRemapTarget {
 public:
  explicit Frame(const Sizes& frameSizes) : sizes(frameSizes) {
    const std::uint32_t sourceWidth = sizes.sourceWidth, sourceHeight = sizes.sourceHeight;
    const std::uint32_t outputWidth = sizes.outputWidth, outputHeight = sizes.outputHeight;
    const std::uint32_t workers = GetWorkerThreadCount();
    clip = std::make_unique<test::FakeClipSource>(kLens1, sourceWidth, sourceHeight);
    clip->metadata = test::DefaultRecordFor(*clip);
    core = std::make_unique<HLXOptraCore>(u"/bench/clip.jpg", nullptr, workers, workers, false, true, clip.get());
    core->SetOutputKind(kOutputTwoEyeEquirect, 1);
    core->SetOutputSize(outputWidth, outputHeight);
    ready = core->BuildMaps(ePackedPixelFormat_RGB24, false, false) && core->RemapCompactMap(0, outputWidth) != nullptr;
    // At least the output's bytes: the copy beside the remap reads them.
    sourceBytes.resize(std::max(std::size_t(sourceWidth) * 3 * sourceHeight,
                                std::size_t(outputWidth) * 3 * outputHeight));
    for (std::size_t i = 0; i < sourceBytes.size(); ++i) sourceBytes[i] = std::uint8_t((i * 2654435761u) >> 24);
    destinationBytes.resize(std::size_t(outputWidth) * 3 * outputHeight);
    source.Attach(sourceBytes.data(), sourceWidth, sourceHeight, sourceWidth * 3);
    destination.Attach(destinationBytes.data(), outputWidth, outputHeight, outputWidth * 3);
    pool = std::make_unique<HLXOptraQueueThread>(workers, workers, this);
    copyPool = std::make_unique<HLXFastSwapLeftRightQueueThread>(workers, workers, this);
    // One untimed frame, so that no measurement pays for first touches.
    if (ready) pool->Run();
  }

  void GetRemapOutputInfo(std::uint32_t& w, std::uint32_t& h, std::uint32_t& l) const override {
    w = sizes.outputWidth;
    h = sizes.outputHeight;
    l = 1;
  }
  std::uint32_t GetRemapInputFormat() const override { return ePackedPixelFormat_RGB24; }
  std::uint32_t GetRemapInputSubFormat() const override { return 0; }
  CPackedImage* GetRemapSourceImage() override { return &source; }
  CPackedImage* GetRemapDestinationImage() override { return &destination; }
  const HLXRemapPointSource* GetRemapPointSource() const override { return core.get(); }

  const Sizes sizes;
  std::unique_ptr<test::FakeClipSource> clip;
  std::unique_ptr<HLXOptraCore> core;
  std::unique_ptr<HLXOptraQueueThread> pool;
  std::unique_ptr<HLXFastSwapLeftRightQueueThread> copyPool;
  std::vector<std::uint8_t> sourceBytes, destinationBytes;
  CPackedImage_8bitRGB source, destination;
  bool ready = false;
};

// One frame of each size, made when first asked for.
Frame& SharedFrame(std::size_t size = 0) {
  static std::unique_ptr<Frame> frames[std::size(kSizes)];
  if (!frames[size]) frames[size] = std::make_unique<Frame>(kSizes[size]);
  return *frames[size];
}

// Rows [begin, end) of the output frame's size copied from the source
// buffer into the destination.
void CopyRows(HLXOptraRemapTarget* owner, std::uint32_t begin, std::uint32_t end) {
  auto& frame = static_cast<Frame&>(*owner);
  const std::size_t row = std::size_t(frame.sizes.outputWidth) * 3;
  std::memcpy(frame.destinationBytes.data() + begin * row, frame.sourceBytes.data() + begin * row,
              (end - begin) * row);
}

// The fastest of a few copies of the output frame on `workers` workers, in
// seconds.
double CopySeconds(Frame& frame, std::uint32_t workers) {
  if (!frame.copyPool->SetActiveThreadCount(workers)) return 0.0;
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    frame.copyPool->RunFunction(CopyRows, frame.sizes.outputHeight);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void BM_CopyOutputFrame(benchmark::State& state) {
  const auto workers = static_cast<std::uint32_t>(state.range(0));
  Frame& frame = SharedFrame();
  if (!frame.copyPool->SetActiveThreadCount(workers)) {
    state.SkipWithError("too many workers");
    return;
  }
  for (auto _ : state) {
    frame.copyPool->RunFunction(CopyRows, frame.sizes.outputHeight);
    benchmark::DoNotOptimize(frame.destinationBytes.data());
  }
  state.SetBytesProcessed(state.iterations() * std::int64_t(frame.sizes.outputWidth) * 3 * frame.sizes.outputHeight);
  state.counters["workers"] = workers;
}

// A frame of kSizes[size] remapped.
void RemapFrame(benchmark::State& state, std::size_t size) {
  const auto level = static_cast<int>(state.range(0));
  const auto workers = static_cast<std::uint32_t>(state.range(1));
  if ((level == 1 && !__builtin_cpu_supports("sse4.1")) || (level == 2 && !__builtin_cpu_supports("avx2"))) {
    state.SkipWithError("instruction set not available");
    return;
  }
  Frame& frame = SharedFrame(size);
  if (!frame.ready || !frame.pool->SetActiveThreadCount(workers)) {
    state.SkipWithError("no map or too many workers");
    return;
  }
  const double copy = CopySeconds(frame, workers);
  SetOptraSIMDFlags(level == 2, level >= 1);
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    frame.pool->Run();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(frame.destinationBytes.data());
  }
  SetOptraSIMDFlags(false, false);
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) state.counters["peak_MB"] = double(usage.ru_maxrss) * 1024.0 / 1e6;
  if (const HLXCompactMap* compact = frame.core->RemapCompactMap(0, frame.sizes.outputWidth))
    state.counters["compact_MB"] = double(compact->GetByteSize()) / 1e6;
  if (copy > 0.0 && state.iterations() > 0) state.counters["x_copy"] = total / double(state.iterations()) / copy;
  state.SetItemsProcessed(state.iterations() * std::int64_t(frame.sizes.outputWidth) * frame.sizes.outputHeight);
  state.counters["workers"] = workers;
}

void BM_RemapFrame(benchmark::State& state) { RemapFrame(state, 0); }
// The export's sizes: a 3840 x 2160 source to 4096 x 2048 ("_4K") and to
// 1920 x 960 ("_1080p").
void BM_RemapExportFrame_4K(benchmark::State& state) { RemapFrame(state, 1); }
void BM_RemapExportFrame_1080p(benchmark::State& state) { RemapFrame(state, 2); }

void Levels(benchmark::internal::Benchmark* b) {
  const auto all = static_cast<int>(GetWorkerThreadCount());
  for (int level : {2, 1, 0}) {
    b->Args({level, 1})->Args({level, 2});
    if (all > 2) b->Args({level, all});
  }
}

void Avx2Workers(benchmark::internal::Benchmark* b) {
  const auto all = static_cast<int>(GetWorkerThreadCount());
  b->Args({2, 1});
  if (all > 2) b->Args({2, all});
}

void Workers(benchmark::internal::Benchmark* b) {
  const auto all = static_cast<int>(GetWorkerThreadCount());
  b->Arg(1)->Arg(2);
  if (all > 2) b->Arg(all);
}

BENCHMARK(BM_RemapFrame)->Apply(Levels)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RemapExportFrame_4K)->Apply(Avx2Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_RemapExportFrame_1080p)->Apply(Avx2Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_CopyOutputFrame)->Apply(Workers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);

}  // namespace
