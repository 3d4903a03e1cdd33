// The stabiliser's frame processing over 300 frames of a rendered stereo
// sphere (the test scene: a textured sphere round a 190-degree stereo camera
// that pans, tilts and rolls a little every frame), with the system's
// image-only parameters, at one, four and all threads. Each figure carries
// the time per frame of every step (read, detect, match, estimate), the
// speed-up over the one-thread run of the same process ("x_one_thread") and
// the one-minute load average when the run ended ("load1"); a run whose
// motions differ from one thread's in any bit fails. The frames are rendered
// once, before the first run, so reading hands over a kept frame.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "libs/stabcore/Stabilizer.h"
#include "libs/stabcore/tests/StabRunParams.h"
#include "libs/stabcore/tests/StereoScene.h"

namespace {

using gorvin::Mat3;
using gorvin::StabCtrlParams;
using gorvin::Triple;

constexpr int kFrames = 300;
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kFps = 30000.0 / 1001.0;

unsigned processors() { return std::max(1u, std::thread::hardware_concurrency()); }

// The image-only control record the stabiliser tests use (sub-pixel
// keypoints, no long-period correction) on the given threads.
StabCtrlParams Params(int threads) {
  StabCtrlParams p = gorvin::test::RunParams();
  p.max_thread = threads;
  return p;
}

struct Scene {
  gorvin::STEREO_FISHEYE_T lens;
  std::vector<zve::XMatM> frames;

  Scene() {
    gorvin::test::MakeSceneLens(lens);
    std::vector<Mat3> cameras;
    Mat3 camera = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < kFrames; ++i) {
      if (i > 0) {
        Mat3 r;
        gorvin::rotationFromAngles(0.4 * kDeg * std::sin(i / 9.0), 0.25 * kDeg * std::cos(i / 7.0),
                                   0.15 * kDeg * std::sin(i / 13.0), 2, r);
        camera = gorvin::matMul3(r, camera);
      }
      cameras.push_back(camera);
    }
    frames.resize(kFrames);
    std::vector<std::thread> team;
    const unsigned n = processors();
    for (unsigned t = 0; t < n; ++t) {
      team.emplace_back([&, t] {
        for (size_t i = t; i < frames.size(); i += n) frames[i] = gorvin::test::RenderScene(lens, cameras[i]);
      });
    }
    for (std::thread& th : team) th.join();
  }
};

const Scene& scene() {
  static const Scene s;
  return s;
}

std::vector<Triple> g_oneThreadMotions;
double g_oneThreadSeconds = 0.0;

void ProcessFrames(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const Scene& s = scene();
  const std::string text = gorvin::test::KeypointText();
  const gorvin::FrameSource source = [&s](int frame, zve::XMatM& image) {
    if (frame >= static_cast<int>(s.frames.size())) return 1;
    image = s.frames[static_cast<size_t>(frame)];
    return 0;
  };
  gorvin::Stabilizer::StageSeconds stages;
  std::vector<Triple> motions;
  double seconds = 0.0;
  for (auto _ : state) {
    gorvin::Stabilizer stab;
    if (stab.initialize(source, kFps, nullptr, s.lens, Params(threads), text.c_str()) != 0) {
      state.SkipWithError("the stabiliser could not be set up");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      if (stab.processNextFrame() != 0) {
        state.SkipWithError("a frame was not processed");
        return;
      }
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const gorvin::Stabilizer::StageSeconds& st = stab.stageSeconds();
    stages.read += st.read, stages.detect += st.detect, stages.match += st.match, stages.estimate += st.estimate;
    motions = stab.relativeMotions();
  }
  const double runs = static_cast<double>(state.iterations());
  const double perRun = seconds / runs;
  if (threads == 1) {
    g_oneThreadMotions = motions;
    g_oneThreadSeconds = perRun;
  } else if (g_oneThreadMotions.size() != motions.size() ||
             std::memcmp(g_oneThreadMotions.data(), motions.data(), motions.size() * sizeof(Triple)) != 0) {
    state.SkipWithError("the motions differ from one thread's");
  }
  const double perFrame = 1000.0 / (runs * kFrames);
  state.counters["read_ms"] = stages.read * perFrame;
  state.counters["detect_ms"] = stages.detect * perFrame;
  state.counters["match_ms"] = stages.match * perFrame;
  state.counters["estimate_ms"] = stages.estimate * perFrame;
  state.counters["frames_per_second"] = kFrames / perRun;
  if (g_oneThreadSeconds > 0.0) state.counters["x_one_thread"] = g_oneThreadSeconds / perRun;
  double load[1] = {0.0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
}

BENCHMARK(ProcessFrames)
    ->Arg(1)
    ->Arg(4)
    ->Arg(static_cast<int64_t>(processors()))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
