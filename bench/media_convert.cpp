// RGB24 to NV12 and RGB48 to 10-bit 4:4:4 at 7680 x 3840, per path (scalar,
// SSE4.1, AVX2) and per worker count (1, 2 and every processor). The path is
// chosen the way users choose it, through the two registry switches in a
// private settings home. Counter Mpx/s: megapixels converted per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "platform/registry/Registry.h"

namespace {

constexpr uint64_t kWidth = 7680;
constexpr uint64_t kHeight = 3840;
constexpr char kKey[] = "SOFTWARE\\Tovin_Inc_IC\\Halvista";

enum Path { kScalar = 0, kSSE41 = 1, kAVX2 = 2 };

// The switches go into a registry of the run's own, in a folder removed
// when the run ends.
struct ConfigHome {
  // The process id in the name gives two runs at the same time separate folders, so neither
  // overwrites or removes the other's switches.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("hlx-media-bench-" + std::to_string(::getpid()));
  ConfigHome() {
    std::filesystem::create_directories(folder);
    ::setenv("HALVISTA_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ConfigHome() {
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor that runs at program exit.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// Returns false before writing either switch if the processor lacks the path, so callers must skip
// the run: the previous run's switches are still in place. The static home is built on the first
// call, ahead of any registry write.
bool UsePath(int path) {
  static const ConfigHome home;
  if (path == kAVX2 && !__builtin_cpu_supports("avx2")) return false;
  if (path == kSSE41 && !__builtin_cpu_supports("sse4.1")) return false;
  using hlx::registry::Hive;
  // The two switches as (AVX2, SSE4.1), 1 meaning disabled: scalar writes (1, 1), SSE4.1 (1, 0)
  // and AVX2 (0, 0).
  hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_AVX2", path != kAVX2);
  hlx::registry::SetDword(Hive::CurrentUser, kKey, "DisableRGBtoYCbCrSIMD_SSE4_1",
                          path == kScalar);
  ReloadRGBtoYCbCrSIMDSwitches();
  return true;
}

// A fixed seed gives every run the same bytes, the first being 220. Bits 16 to 23 are taken
// because the lowest bits of such a generator repeat quickly; bit 0 merely alternates.
std::vector<uint8_t> Frame(uint64_t bytes) {
  std::vector<uint8_t> v(bytes);
  uint32_t x = 12345;
  for (auto& b : v) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 16);
  }
  return v;
}

void SetRate(benchmark::State& state) {
  // Each iteration counts 29.4912 megapixels, so 100 iterations in 2 seconds report 1474.56.
  state.counters["Mpx/s"] = benchmark::Counter(double(kWidth * kHeight) / 1e6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RGB24toNV12(benchmark::State& state) {
  if (!UsePath(int(state.range(0)))) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  const uint32_t workers = uint32_t(state.range(1));
  static const std::vector<uint8_t> src = Frame(kWidth * kHeight * 3);
  // A full-size luma plane and a half-size interleaved chroma plane: 44,236,800 bytes.
  std::vector<uint8_t> dst(kWidth * kHeight * 3 / 2);
  // Created after UsePath, so the switches are already set. One worker takes the plain converter.
  std::unique_ptr<HLXRGBtoYCbCrConverter> c(
      workers > 1 ? CreateRGBtoYCbCrThreadConverter(workers, kWidth, kHeight, 1, true, false)
                  : CreateRGBtoYCbCrConverter(kWidth, kHeight, 1, true, false));
  for (auto _ : state) {
    c->ConvertRGBtoNV12Buffer(src.data(), kWidth * 3, dst.data());
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state);
}

void BM_RGB48toYCbCr444_10(benchmark::State& state) {
  if (!UsePath(int(state.range(0)))) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  const uint32_t workers = uint32_t(state.range(1));
  static const std::vector<uint8_t> src = Frame(kWidth * kHeight * 6);
  // Six bytes a pixel, 16 bits for each of three samples, with no chroma subsampling.
  std::vector<uint8_t> dst(kWidth * kHeight * 6);
  std::unique_ptr<HLXRGBtoYCbCrConverter2> c(
      workers > 1 ? CreateRGBtoYCbCrThreadConverter2(workers, kWidth, kHeight, 2, true, false)
                  : CreateRGBtoYCbCrConverter2(kWidth, kHeight, 2, true, false));
  for (auto _ : state) {
    c->ConvertRGB48toYCbCr444_10(src.data(), kWidth * 6, dst.data());
    benchmark::DoNotOptimize(dst.data());
  }
  SetRate(state);
}

void PathsAndWorkers(benchmark::internal::Benchmark* b) {
  // hardware_concurrency may return 0 when the count is unknown.
  const int all = int(std::max(1u, std::thread::hardware_concurrency()));
  b->ArgNames({"path", "workers"});
  for (int path : {kScalar, kSSE41, kAVX2})
    for (int workers : {1, 2, all})
      if (workers != 2 || all > 2) b->Args({path, workers});
  // Wall time, because the calling thread's processor time would leave out work done on other
  // threads.
  b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_RGB24toNV12)->Apply(PathsAndWorkers);
BENCHMARK(BM_RGB48toYCbCr444_10)->Apply(PathsAndWorkers);

}  // namespace
