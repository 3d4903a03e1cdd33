// One 3840x2160 development of the raw SDK stand-in, as the preview's
// developer asks for it (8 bits) and as a 10-bit export does (16 bits):
// every control at its default beside brightness +1, a chosen speed of
// twice the recorded one, sharpness 10 and noise reduction 3, in the same
// run, so the ratio of the two is the cost of the controls.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "outside/krxsdk/KrxDevelop.h"

namespace {

constexpr std::uint32_t kWidth = 3840, kHeight = 2160;

// A Bayer plane with gradients, edges and noise, levels 256..61440.
const std::vector<std::uint16_t>& Plane() {
  static const std::vector<std::uint16_t> plane = [] {
    std::vector<std::uint16_t> p(std::size_t(kWidth) * kHeight);
    std::uint32_t seed = 1;
    for (std::uint32_t y = 0; y < kHeight; ++y)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t base = ((x / 64 + y / 64) & 1) ? 30000 : 12000;
        p[std::size_t(y) * kWidth + x] = std::uint16_t(256 + base + x * 4 + (seed >> 20));
      }
    return p;
  }();
  return plane;
}

krx::DevelopSettings Settings(bool controlsOn) {
  krx::DevelopSettings s;
  s.kelvin = 5200;
  s.gamma = 258;  // BT.709
  s.colourSpace = 2;
  if (!controlsOn) return s;
  s.exposure = 1.0f;
  s.isoSetting = 2;
  s.isoSpeed = 1600;
  s.sharpness = 10;
  s.fineness = 5;
  s.threshold = 2;
  s.noise = 4;  // level 3
  return s;
}

void Develop(benchmark::State& state) {
  const bool on = state.range(0) != 0;
  const bool sixteen = state.range(1) != 0;
  const krx::OutputForm form = sixteen ? krx::OutputForm::kRgb48 : krx::OutputForm::kRgb24;
  const std::size_t pitch = std::size_t(kWidth) * (sixteen ? 6 : 3);
  std::vector<std::uint8_t> out(pitch * kHeight);
  krx::ClipGeometry clip;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.black = 256;
  clip.white = 61440;
  const krx::DevelopSettings settings = Settings(on);
  const std::vector<std::uint16_t>& plane = Plane();
  krx::WhiteBalance measured;
  for (auto _ : state) {
    if (krx::DevelopPlane(plane.data(), kWidth, kHeight, clip, settings, form, out.data(), pitch, measured) !=
        krx::kOk)
      state.SkipWithError("the development failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(on ? "controls on" : "controls off") + (sixteen ? ", 16 bits" : ", 8 bits"));
  state.SetItemsProcessed(state.iterations() * std::int64_t(kWidth) * kHeight);
}

BENCHMARK(Develop)
    ->ArgNames({"controls", "sixteen"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
