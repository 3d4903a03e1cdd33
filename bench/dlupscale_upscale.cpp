// Upscale of a 3840 x 2160 RGB48 frame on the host device, beside its peer
// in the same run: the fifteen model runs of that frame alone, on two threads
// with a model core each, as the two pipelines run them. The counter
// "x_models" gives the frame as a multiple of the model runs alone (kernels,
// copies and tiling on top of the network). The stages of one tile are timed
// one by one as well.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "libs/dlupscale/core/HLXDLUpscaleImpl.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"

namespace {

struct Frame {
  std::vector<std::uint16_t> samples;
  std::unique_ptr<HLXImageObject> image;
  Frame(std::uint64_t w, std::uint64_t h) : samples(w * h * 3) {
    image = std::make_unique<HLXImageObject>(nullptr, eMemoryType_Host, eImagePixelFormat_RGB48, w, h, w * 6,
                                             samples.size() * 2, eStereoscopicImage_Single, samples.data());
    image->colorMatrix = eColorMatrix_BT709;
  }
};

struct Setup {
  Setup() : source(3840, 2160), destination(7680, 4320) {
    HLXSetCudaRuntimeTable(&HLXHostCudaRuntime());
    for (std::size_t i = 0; i < source.samples.size(); ++i)
      source.samples[i] = std::uint16_t(32768 + 20000 * std::sin(double(i % 11520) * 0.01 + double(i / 11520) * 0.02));
    up = std::make_unique<HLXDLUpscale_impl>(0, HLXDLUpscalerModel());
    up->BuildPipelines();
  }
  Frame source, destination;
  std::unique_ptr<HLXDLUpscale_impl> up;
};

Setup& Shared() {
  static Setup s;
  return s;
}

double g_modelsSeconds = 0;

void BM_ModelRunsAlone(benchmark::State& state) {
  Setup& s = Shared();
  HLXDLPatchProcess& a = *s.up->pipelines[0];
  HLXDLPatchProcess& b = *s.up->pipelines[1];
  auto input = a.pre->GetModelInput();
  auto inputB = b.pre->GetModelInput();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::thread other([&] {
      for (int t = 1; t < 15; t += 2) b.core->Evaluate(inputB, 800);
    });
    for (int t = 0; t < 15; t += 2) a.core->Evaluate(input, 800);
    other.join();
    g_modelsSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
}

void BM_Upscale3840x2160RGB48(benchmark::State& state) {
  Setup& s = Shared();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!s.up->Upscale(s.source.image.get(), nullptr, s.destination.image.get())) state.SkipWithError("failed");
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (g_modelsSeconds > 0) state.counters["x_models"] = seconds / g_modelsSeconds;
}

// One tile's stages on one pipeline.
void BM_TilePreProcess(benchmark::State& state) {
  HLXDLPatchProcess& p = *Shared().up->pipelines[0];
  for (auto _ : state) p.pre->Process(p.patch, 16, false, true);
}

void BM_TileModel(benchmark::State& state) {
  HLXDLPatchProcess& p = *Shared().up->pipelines[0];
  for (auto _ : state) p.core->Evaluate(p.pre->GetModelInput(), 800);
}

void BM_TilePostProcess(benchmark::State& state) {
  HLXDLPatchProcess& p = *Shared().up->pipelines[0];
  p.post->params = HLXDLUpscalePostParams();
  for (auto _ : state) p.post->Process(p.pre->GetLuma(), p.pre->GetChroma(), p.core->GetOutput(), 16, false, true);
}

BENCHMARK(BM_ModelRunsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Upscale3840x2160RGB48)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TilePreProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TileModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TilePostProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
