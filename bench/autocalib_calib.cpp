// The calibration's three costly steps on a 7680 x 3840 side-by-side pair
// rendered through the calibration's lens model (right pan +0.4 degrees,
// right offset_y -3 pixels: text A corrects the right lens), with the optical transform's calibration text A.
// Argument: threads (1, 2, all). Conversion runs beside libswscale's RGB24
// to GRAYF32 at the same thread count ("x_swscale": the conversion's time
// over swscale's); the search carries its speed-up over its one-thread run
// of the same process ("x_one_thread") and that over the thread count
// ("efficiency").
#include <benchmark/benchmark.h>
#include <omp.h>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libs/autocalib/CalibEntry.h"
#include "libs/autocalib/CalibParams.h"
#include "libs/autocalib/CalibSearch.h"
#include "libs/autocalib/tests/CalibTestFrames.h"
#include "libs/kpmatch/KpEngine.h"
#include "libs/optra/core/CalibYaml.h"
#include "platform/fs/WorkFolder.h"

namespace {

using namespace hlx::autocalib;
using Clock = std::chrono::steady_clock;

// Times colour conversion, detection with matching, and the parameter search, each on the same
// scene. The first benchmark to call scene() builds it: a lens record is written and loaded, a
// frame is rendered from it with a known error, and the matches are collected. Conversion and
// detection start again from the frame, while the search starts from the stored matches and cell
// count, so it does not depend on the other two having run. A scene that failed to build makes
// each benchmark skip. Search keeps its one-thread time in a global, so its runs must start with
// one thread.
constexpr int kWidth = 7680;
constexpr int kHeight = 3840;

// The constructor returns early on the first failure and leaves ready false, so nothing else here
// may be relied on until ready has been checked. The image points into frame's bytes, so a copied
// Scene would still refer to the original's frame.
struct Scene {
  std::string lensPath;
  std::string text = hlx::optra::CalibYamlText(hlx::optra::CalibYamlKind::kA);
  CalibLensRecord record;
  std::vector<uint8_t> frame;
  CalibImage image;
  std::vector<CalibMatch> matches;
  int64_t cells = 0;
  bool ready = false;

  Scene() {
    std::string folder;
    if (!hlx::fs::GetWorkFolder(folder)) return;
    lensPath = folder + "/bench-lens.txt";
    // The temporary stream is closed at the end of the statement, so LoadCalibLens finds the
    // complete file.
    std::ofstream(lensPath, std::ios::binary) << test::LensSection(kWidth, kHeight, 1700.0);
    if (!LoadCalibLens(lensPath.c_str(), record)) return;
    // The angle is given in radians: 0.4 degrees is about 0.00698.
    const double truth[kCalibValues] = {0.4 * 3.14159265358979323846 / 180.0, 0, 0, 0, -3.0, 0, 0, 0, 0, 0};
    frame = test::RenderPair(record, truth, kWidth, kHeight, 36.0);
    // The row step is in bytes, three for each RGB pixel: 7680 * 3 = 23040.
    image = CalibImage{kWidth, kHeight, kWidth * 3, 0, frame.data(), 0};
    ready = CollectMatches();
  }
  ~Scene() { std::remove(lensPath.c_str()); }

  // The valid matches of the pair, as calib collects them.
  bool CollectMatches() {
    zve::XMatM luma;
    ImageFormatConverter converter;
    if (!converter.Convert(luma, image)) return false;
    // Clearing the low four bits rounds down to a multiple of 16: 3850 would become 3840, while
    // 3840 stays as it is. DetectionAndMatching repeats this sizing and has to be kept in step
    // with it.
    const int w = (record.fullWidth / 2) & ~15;
    const int h = record.height & ~15;
    KeypointEngineHandle* e = fpu::engine::create(text.c_str(), w, h, 0, -1);
    if (e == nullptr || fpu::engine::setup(e) != 0) return false;
    KeypointSetHandle* a = fpu::engine::createKeypoints(e);
    KeypointSetHandle* b = fpu::engine::createKeypoints(e);
    MatchSetHandle* m = fpu::engine::createMatches(e, 0);
    auto* base = static_cast<uint8_t*>(luma.data());
    // Both views look into the one converted picture without copying, so luma must outlive the
    // detection. The right view starts halfWidth floats of four bytes into the row, 15360 bytes
    // for a half width of 3840, and both step by the full row of the pair.
    const fpu::KeypointImageView left{base, h, w, zve::kDepthF32, luma.step(true)};
    const fpu::KeypointImageView right{base + record.halfWidth * 4, h, w, zve::kDepthF32, luma.step(true)};
    fpu::engine::detect(a, &left);
    fpu::engine::detect(b, &right);
    const int n = fpu::engine::match(a, b, m, 0, nullptr, nullptr);
    // A negative result from match would turn into a huge size when cast, so it is raised to zero
    // first.
    std::vector<fpu::MatchRecord> records(static_cast<size_t>(std::max(n, 0)));
    if (n > 0) fpu::engine::matchRecords(m, records.data(), n, sizeof(fpu::MatchRecord));
    for (const fpu::MatchRecord& r : records) {
      // Matches marked unreliable are dropped here, so the search never sees them.
      if (r.reliable == 0) continue;
      matches.push_back(CalibMatch{r.xA, r.yA, r.xB, r.yB, r.rank, r.reliable, 0.0});
    }
    int32_t rows = 0, columns = 0;
    // The grid size comes from the engine itself and so follows the calibration text. The product
    // of rows and columns is later handed to SolveCalibration.
    fpu::engine::getInfo(e, "num_vert_cell", &rows, sizeof rows, 2);
    fpu::engine::getInfo(e, "num_horz_cell", &columns, sizeof columns, 2);
    cells = static_cast<int64_t>(rows) * columns;
    // The sets were created from the engine, so they are released before it.
    fpu::engine::releaseMatches(m);
    fpu::engine::releaseKeypoints(b);
    fpu::engine::releaseKeypoints(a);
    fpu::engine::release(e);
    // A pair without one reliable match counts as a failed scene, since the search would have
    // nothing to work on.
    return !matches.empty();
  }
};

// The static is built once, on the first call. The benchmarks call this before their loops, so
// building the scene is not timed.
const Scene& scene() {
  static const Scene s;
  return s;
}

int ThreadsOf(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

void Conversion(benchmark::State& state) {
  const Scene& s = scene();
  if (!s.ready) return state.SkipWithError("no scene");
  const int threads = ThreadsOf(state);
  ImageFormatConverter converter(std::thread::hardware_concurrency());
  converter.setThreads(threads);
  SwsContext* sws = sws_alloc_context();
  av_opt_set_int(sws, "srcw", kWidth, 0);
  av_opt_set_int(sws, "srch", kHeight, 0);
  // The options, the thread count among them, must be set before sws_init_context, which prepares
  // the conversion from them.
  av_opt_set_int(sws, "src_format", AV_PIX_FMT_RGB24, 0);
  av_opt_set_int(sws, "dstw", kWidth, 0);
  av_opt_set_int(sws, "dsth", kHeight, 0);
  av_opt_set_int(sws, "dst_format", AV_PIX_FMT_GRAYF32, 0);
  // Source and destination have the same size, so no filter is needed and point sampling leaves
  // just the format conversion.
  av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
  av_opt_set_int(sws, "threads", threads, 0);
  if (sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_freeContext(sws);
    return state.SkipWithError("swscale cannot convert RGB24 to GRAYF32");
  }
  std::vector<float> grey(static_cast<size_t>(kWidth) * kHeight);
  double ours = 0, theirs = 0;
  zve::XMatM luma;  // reused, as swscale's output is
  // One conversion outside the timing gives luma its storage, so the loop measures repeated use,
  // as it does for swscale's ready buffer.
  converter.Convert(luma, s.image);
  for (auto _ : state) {
    // Both converters run in every iteration, so the time the benchmark itself reports is their
    // sum. The three clock readings split it for the counters.
    const auto t0 = Clock::now();
    converter.Convert(luma, s.image);
    const auto t1 = Clock::now();
    const uint8_t* src[4] = {s.frame.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {kWidth * 3, 0, 0, 0};
    uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(grey.data()), nullptr, nullptr, nullptr};
    const int dstStride[4] = {kWidth * 4, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
    const auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    theirs += std::chrono::duration<double>(t2 - t1).count();
    benchmark::DoNotOptimize(luma.data());
  }
  sws_freeContext(sws);
  const double n = static_cast<double>(state.iterations());
  state.counters["convert_ms"] = 1000 * ours / n;
  state.counters["swscale_ms"] = 1000 * theirs / n;
  // A value below 1 means this converter is the faster one: 5 ms against 10 ms gives 0.5.
  state.counters["x_swscale"] = ours / theirs;
}

void DetectionAndMatching(benchmark::State& state) {
  const Scene& s = scene();
  if (!s.ready) return state.SkipWithError("no scene");
  zve::XMatM luma;
  ImageFormatConverter converter;
  converter.Convert(luma, s.image);
  const int w = (s.record.fullWidth / 2) & ~15;
  const int h = s.record.height & ~15;
  // The engine gets the thread count of this run, where the scene's own engine was created with
  // -1. It is set up once before the loop, so the timing covers detection on both halves and the
  // match, without conversion or set-up.
  KeypointEngineHandle* e = fpu::engine::create(s.text.c_str(), w, h, 0, ThreadsOf(state));
  if (e == nullptr || fpu::engine::setup(e) != 0) return state.SkipWithError("no engine");
  KeypointSetHandle* a = fpu::engine::createKeypoints(e);
  KeypointSetHandle* b = fpu::engine::createKeypoints(e);
  MatchSetHandle* m = fpu::engine::createMatches(e, 0);
  auto* base = static_cast<uint8_t*>(luma.data());
  const fpu::KeypointImageView left{base, h, w, zve::kDepthF32, luma.step(true)};
  const fpu::KeypointImageView right{base + s.record.halfWidth * 4, h, w, zve::kDepthF32, luma.step(true)};
  int matches = 0;
  for (auto _ : state) {
    fpu::engine::detect(a, &left);
    fpu::engine::detect(b, &right);
    matches = fpu::engine::match(a, b, m, 0, nullptr, nullptr);
  }
  state.counters["matches"] = matches;
  fpu::engine::releaseMatches(m);
  fpu::engine::releaseKeypoints(b);
  fpu::engine::releaseKeypoints(a);
  fpu::engine::release(e);
}

// Seconds for one search on one thread. Zero means that run has not taken place.
double g_oneThreadSearch = 0.0;

void Search(benchmark::State& state) {
  const Scene& s = scene();
  if (!s.ready) return state.SkipWithError("no scene");
  const int threads = ThreadsOf(state);
  // The OpenMP thread count outlives this function, so it is put back after the loop to keep it
  // from reaching later benchmarks.
  const int previous = omp_get_max_threads();
  omp_set_num_threads(threads);
  const fpu::ParamDocument document = LoadCalibYaml(s.text.c_str());
  CalibResult result;
  int32_t code = 0;
  double seconds = 0;
  for (auto _ : state) {
    // Each run gets newly read parameters and its own copy of the matches, so it starts from the
    // same input. The pause keeps that preparation out of the reported time.
    state.PauseTiming();
    auto params = std::make_unique<CalibParams>();
    ReadCalibParams(*params, document, s.record.fullWidth);
    std::vector<CalibMatch> matches = s.matches;
    state.ResumeTiming();
    const auto t0 = Clock::now();
    code = SolveCalibration(*params, s.record, matches, s.cells, false, result);
    seconds += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  omp_set_num_threads(previous);
  const double perRun = seconds / static_cast<double>(state.iterations());
  if (threads == 1) g_oneThreadSearch = perRun;
  state.counters["code"] = code;
  // When a filter leaves out the one-thread run there is nothing to compare with, and both
  // counters are omitted. With 8 s on one thread and 2 s on eight, the speed-up is 4 and the
  // efficiency 0.5.
  if (g_oneThreadSearch > 0) {
    state.counters["x_one_thread"] = g_oneThreadSearch / perRun;
    state.counters["efficiency"] = g_oneThreadSearch / perRun / threads;
  }
}

// hardware_concurrency may return 0 when the count is unknown, and a run needs at least one
// thread.
const int64_t kAll = static_cast<int64_t>(std::max(1u, std::thread::hardware_concurrency()));

// Real time is needed because the work is spread over threads, whose share the main thread's CPU
// time would miss.
BENCHMARK(Conversion)->Arg(1)->Arg(2)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(DetectionAndMatching)->Arg(1)->Arg(2)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime();
// The argument 1 must stay first, because the later runs divide by the time it stores.
BENCHMARK(Search)->Arg(1)->Arg(2)->Arg(kAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
