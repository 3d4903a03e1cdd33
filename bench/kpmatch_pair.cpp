// A 1920 x 1920 linear float frame pair, the second shifted by (+16, -8),
// through bof_detect_kp, bof_convert_kp and bof_match_kps with the system's
// parameter text for image-only stabilisation. Argument: the thread count
// given to bof_create (1, 4, all). Each figure carries its speed-up over the
// one-thread run of the same process ("x_one_thread"), the time of each
// step and the machine's one-minute load average when the run ended
// ("load1"), since other work on the machine takes processors from the
// thread team; a run whose match records differ from one thread's fails.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "libs/kpmatch/kpmatch2.h"
#include "libs/kpmatch/tests/KpSystemText.h"
#include "libs/kpmatch/tests/KpTestImages.h"

namespace {

constexpr int kSide = 1920;

struct Frames {
  zve::XMatM first = fpu::test::LinearTexture(kSide, kSide);
  zve::XMatM second = fpu::test::LinearTexture(kSide, kSide, 16, -8);
};

const Frames& frames() {
  static const Frames f;
  return f;
}

fpu::KeypointImageView ViewOf(const zve::XMatM& m) {
  return fpu::KeypointImageView{const_cast<void*>(m.data()), m.rows(), m.cols(), m.type(), m.step(true)};
}

// What a caller's conversion does: the position as a direction.
void toDirection(const float* xy, void* converted, void*) {
  const float x = xy[0] / kSide - 0.5f;
  const float y = xy[1] / kSide - 0.5f;
  const float n = std::sqrt(x * x + y * y + 1.0f);
  const float d[3] = {x / n, y / n, 1.0f / n};
  std::memcpy(converted, d, sizeof d);
}

std::vector<fpu::MatchRecord> g_oneThreadRecords;
double g_oneThreadSeconds = 0.0;

void FramePair(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  const std::string text = fpu::test::SystemText();
  KeypointEngineHandle* engine = bof_create(text.c_str(), kSide, kSide, 0, threads);
  if (engine == nullptr || bof_setup(engine) != 0) {
    state.SkipWithError("the engine could not be set up");
    bof_release(engine);
    return;
  }
  KeypointSetHandle* a = bof_create_kp(engine);
  KeypointSetHandle* b = bof_create_kp(engine);
  MatchSetHandle* matches = bof_create_match(engine, 0);
  const fpu::KeypointImageView va = ViewOf(frames().first);
  const fpu::KeypointImageView vb = ViewOf(frames().second);
  using Clock = std::chrono::steady_clock;
  double detect = 0, convert = 0, match = 0;
  int records = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    bof_detect_kp(a, &va);
    bof_detect_kp(b, &vb);
    const auto t1 = Clock::now();
    bof_convert_kp(a, toDirection, nullptr);
    bof_convert_kp(b, toDirection, nullptr);
    const auto t2 = Clock::now();
    records = bof_match_kps(a, b, matches, 0, nullptr, nullptr);
    const auto t3 = Clock::now();
    detect += std::chrono::duration<double>(t1 - t0).count();
    convert += std::chrono::duration<double>(t2 - t1).count();
    match += std::chrono::duration<double>(t3 - t2).count();
  }
  std::vector<fpu::MatchRecord> out(static_cast<size_t>(std::max(records, 0)));
  if (records > 0) bof_get_data_matches(matches, out.data(), records, sizeof(fpu::MatchRecord));
  const double perPair = (detect + convert + match) / static_cast<double>(state.iterations());
  if (threads == 1) {
    g_oneThreadRecords = out;
    g_oneThreadSeconds = perPair;
  } else if (g_oneThreadRecords.size() != out.size() ||
             std::memcmp(g_oneThreadRecords.data(), out.data(), out.size() * sizeof(fpu::MatchRecord)) != 0) {
    state.SkipWithError("the match records differ from one thread's");
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["records"] = records;
  state.counters["detect_ms"] = 1000.0 * detect / n;
  state.counters["convert_ms"] = 1000.0 * convert / n;
  state.counters["match_ms"] = 1000.0 * match / n;
  if (g_oneThreadSeconds > 0.0) state.counters["x_one_thread"] = g_oneThreadSeconds / perPair;
  double load[1] = {0.0};
  if (getloadavg(load, 1) == 1) state.counters["load1"] = load[0];
  bof_release_match(matches);
  bof_release_kp(b);
  bof_release_kp(a);
  bof_release(engine);
}

BENCHMARK(FramePair)
    ->Arg(1)
    ->Arg(4)
    ->Arg(static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

}  // namespace
