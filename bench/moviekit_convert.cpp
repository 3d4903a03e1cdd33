// The pixel converter's two conversions at 3840 x 1920, NV12 -> RGB48 and
// X210 -> RGB48 (BT.709, video range in, full range out), on 1, 2 and all
// workers, beside libswscale converting the same frame to RGB48 with the
// same number of threads in the same run. "x_swscale" is libswscale's time
// over ours: 1 or more means at least as fast.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/moviekit/HLXYCbCrToRGBConverter.h"

namespace {

// Times the converter on synthetic frames and sets its mean time against a libswscale time
// measured on the same bytes. The frames are generated once and shared, and the libswscale figure
// is taken before the timed loop and cached, so repeated calls for one worker count reuse it.
// Workers registers the counts, and Convert reads its count back from the benchmark's argument and
// uses it for both sides.
constexpr int kWidth = 3840;
constexpr int kHeight = 1920;

// Advances the caller's state modulo 2^32. Callers take the top bits, since the low bits of such a
// generator repeat after short periods.
std::uint32_t Lcg(std::uint32_t& s) { return s = s * 1664525u + 1013904223u; }

// The frames in the converter's layouts (one block each).
const std::vector<std::uint8_t>& Nv12Frame() {
  static const std::vector<std::uint8_t> frame = [] {
    std::vector<std::uint8_t> f(std::size_t(kWidth) * kHeight * 3 / 2);
    std::uint32_t s = 1;
    // The top byte modulo 220 plus 16 gives 16 to 235, the video range of 8-bit luma.
    for (auto& b : f) b = static_cast<std::uint8_t>(16 + (Lcg(s) >> 24) % 220);
    return f;
  }();
  return frame;
}

const std::vector<std::uint8_t>& X210Frame() {
  static const std::vector<std::uint8_t> frame = [] {
    std::vector<std::uint8_t> f(std::size_t(kWidth) * kHeight * 4);
    std::uint32_t s = 7;
    for (std::size_t i = 0; i + 1 < f.size(); i += 2) {
      // Ten bits modulo 877 plus 64 give 64 to 940, the video range of 10-bit luma. The low byte
      // is stored first: 940 is 0x3AC and becomes AC 03.
      const std::uint32_t v = 64 + (Lcg(s) >> 22) % 877;
      f[i] = static_cast<std::uint8_t>(v);
      f[i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return f;
  }();
  return frame;
}

std::vector<int> WorkerCounts() {
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. A machine
  // with one or two threads gets just 1 and 2, without a duplicate.
  const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<int> counts = {1, 2};
  if (all > 2) counts.push_back(all);
  return counts;
}

// Seconds of one libswscale conversion of the frame with `threads` threads
// (best of five), cached per format and count.
double SwscaleSeconds(bool x210, int threads) {
  static std::map<std::pair<bool, int>, double> cache;
  const auto key = std::make_pair(x210, threads);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  SwsContext* ctx = sws_alloc_context();
  const AVPixelFormat from = x210 ? AV_PIX_FMT_YUV422P10LE : AV_PIX_FMT_NV12;
  av_opt_set_int(ctx, "srcw", kWidth, 0);
  av_opt_set_int(ctx, "srch", kHeight, 0);
  av_opt_set_int(ctx, "src_format", from, 0);
  av_opt_set_int(ctx, "dstw", kWidth, 0);
  av_opt_set_int(ctx, "dsth", kHeight, 0);
  av_opt_set_int(ctx, "dst_format", AV_PIX_FMT_RGB48LE, 0);
  av_opt_set_int(ctx, "sws_flags", SWS_POINT, 0);
  av_opt_set_int(ctx, "threads", threads, 0);
  // Stays 0 if the context cannot be initialised; Convert then leaves out the ratio.
  double best = 0.0;
  if (sws_init_context(ctx, nullptr, nullptr) >= 0) {
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    // The 0 after the first table marks the source as video range and the 1 after the second marks
    // the output as full range. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, leave
    // the picture unadjusted.
    sws_setColorspaceDetails(ctx, coefficients, 0, coefficients, 1, 0, 1 << 16, 1 << 16);
    AVFrame* src = av_frame_alloc();
    AVFrame* dst = av_frame_alloc();
    src->format = from;
    src->width = kWidth;
    src->height = kHeight;
    const std::vector<std::uint8_t>& frame = x210 ? X210Frame() : Nv12Frame();
    // The converter's block, seen as libswscale's planes.
    auto* base = const_cast<std::uint8_t*>(frame.data());
    const std::size_t plane = std::size_t(kWidth) * kHeight;
    // The planes point into the shared vector and carry no buffer reference, so av_frame_free
    // below releases the frame structure but not the pixels.
    src->data[0] = base;
    // X210 luma takes two bytes a sample, so Cb starts after 2 * plane bytes. Each chroma plane
    // has half the width at two bytes a sample, which is one more plane, so Cr starts at 3 *
    // plane.
    src->data[1] = x210 ? base + 2 * plane : base + plane;
    src->data[2] = x210 ? base + 3 * plane : nullptr;
    src->linesize[0] = x210 ? 2 * kWidth : kWidth;
    // Both formats come to kWidth bytes a chroma row: NV12 interleaves 1920 pairs of single bytes,
    // and X210 has 1920 two-byte samples in each plane.
    src->linesize[1] = kWidth;
    src->linesize[2] = x210 ? kWidth : 0;
    dst->format = AV_PIX_FMT_RGB48LE;
    dst->width = kWidth;
    dst->height = kHeight;
    av_frame_get_buffer(dst, 64);
    best = 1e9;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      sws_scale_frame(ctx, dst, src);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    av_frame_free(&src);
    av_frame_free(&dst);
  }
  sws_freeContext(ctx);
  cache[key] = best;
  return best;
}

void Convert(benchmark::State& state, bool x210) {
  const int workers = static_cast<int>(state.range(0));
  auto converter = HLXYCbCrToRGBThreadConverterImpl::Create(static_cast<std::uint32_t>(workers));
  if (!converter || !converter->Setup(0, false, false, kWidth, kHeight, 1, true, 0)) {
    state.SkipWithError("no converter");
    return;
  }
  const std::vector<std::uint8_t>& frame = x210 ? X210Frame() : Nv12Frame();
  // Three 16-bit channels make 6 bytes a pixel, or 23040 a row.
  std::vector<std::uint8_t> out(std::size_t(kWidth) * 6 * kHeight);
  const double swscale = SwscaleSeconds(x210, workers);
  double seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = x210 ? converter->ConvertX210(frame.data(), out.data()) : converter->ConvertNV12(frame.data(), out.data());
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double mean = seconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["Mpx/s"] =
      benchmark::Counter(double(kWidth) * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["swscale_ms"] = swscale * 1e3;
  // This divides libswscale's best of five by the converter's mean, so noise tends to lower the
  // ratio. With 12 ms against 8 ms it is 1.5.
  if (swscale > 0.0 && mean > 0.0) state.counters["x_swscale"] = swscale / mean;
}

void BM_NV12ToRGB48(benchmark::State& state) { Convert(state, false); }
void BM_X210ToRGB48(benchmark::State& state) { Convert(state, true); }

void Workers(benchmark::internal::Benchmark* b) {
  for (int n : WorkerCounts()) b->Arg(n);
  // Wall-clock time is needed here: the calling thread's CPU time would miss work done on other
  // threads.
  b->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_NV12ToRGB48)->Apply(Workers);
BENCHMARK(BM_X210ToRGB48)->Apply(Workers);

}  // namespace
