// Bicubic sampling of a 24-bit RGB source: scalar samples one position a
// call, the SSE4.1 and AVX2 group samplers four and eight. Counter Mpx/s:
// million positions sampled per second on one thread.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "libs/optra/sampling/HLXBicubic.h"

namespace {

// Feeds one fixed set of random pixels and slightly scattered positions to the scalar and group
// samplers, so that their rates can be compared. The source is built on first use and shared
// read-only by the benchmarks, and each loop folds results into a sum that the compiler must keep.
constexpr uint32_t kWidth = 3840, kHeight = 1920;
constexpr size_t kPositions = 1 << 16;

struct Source {
  std::vector<uint8_t> bytes;
  CPackedImage_8bitRGB image;
  std::vector<float> xs, ys;
  Source() : bytes(size_t(kWidth) * kHeight * 3) {
    std::mt19937 rng(1);
    for (auto& b : bytes) b = uint8_t(rng());
    image.Attach(bytes.data(), kWidth, kHeight, kWidth * 3);
    // Positions along a gently curving path, as a remap visits the source.
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    // Each run of 3832 positions stays near one row and the next run moves 37 rows down: i = 3832
    // gives x near 2 and y near 39. With the jitter x stays within about 1.5 to 3833.5, which
    // leaves room for a 4 x 4 neighbourhood inside the image.
    for (size_t i = 0; i < kPositions; ++i) {
      xs.push_back(float(i % (kWidth - 8)) + 2.0f + jitter(rng));
      ys.push_back(float((i / (kWidth - 8)) * 37 % (kHeight - 8)) + 2.0f + jitter(rng));
    }
  }
};

const Source& TheSource() {
  static const Source source;
  return source;
}

void SetRate(benchmark::State& state) {
  state.counters["Mpx/s"] = benchmark::Counter(double(kPositions) / 1e6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SampleBicubicScalar(benchmark::State& state) {
  const Source& s = TheSource();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (size_t i = 0; i < kPositions; ++i) {
      uint32_t c0, c1, c2;
      SampleBicubic_8bitRGB(s.image, s.xs[i], s.ys[i], &c0, &c1, &c2);
      sum += c0 + c1 + c2;
    }
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state);
}

template <int kLanes>
void BM_SampleBicubicGroup(benchmark::State& state) {
  if (kLanes == 8 ? !__builtin_cpu_supports("avx2") : !__builtin_cpu_supports("sse4.1")) {
    state.SkipWithError("instruction set not available on this processor");
    return;
  }
  const Source& s = TheSource();
  for (auto _ : state) {
    float sum = 0;
    // 65536 divides by both 4 and 8, so the last group is full and no read passes the end of xs or
    // ys.
    for (size_t i = 0; i < kPositions; i += kLanes) {
      // Eight slots serve both widths, because both calls below are compiled for either value of
      // kLanes.
      float c0[8], c1[8], c2[8];
      if (kLanes == 8)
        SampleBicubic8_8bitRGB(s.image, &s.xs[i], &s.ys[i], c0, c1, c2);
      else
        SampleBicubic4_8bitRGB(s.image, &s.xs[i], &s.ys[i], c0, c1, c2);
      sum += c0[0] + c1[kLanes - 1] + c2[1];
    }
    benchmark::DoNotOptimize(sum);
  }
  SetRate(state);
}

BENCHMARK(BM_SampleBicubicScalar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleBicubicGroup<4>)->Name("BM_SampleBicubicSSE41")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SampleBicubicGroup<8>)->Name("BM_SampleBicubicAVX2")->Unit(benchmark::kMicrosecond);

}  // namespace
