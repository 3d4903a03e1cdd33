// The reader's frames per second on a 3840 x 2160 HEVC 10-bit 4:2:2 clip
// that Debian's ffmpeg encodes at set-up, beside `ffmpeg -i clip -f null -`
// decoding the same clip in the same run. Run by hand; the reader's timing
// records (decode, luma conversion, waiting) are reported as counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "libs/kpmatch/XMat.h"
#include "libs/stabreader/HLXReaderForStab.h"
#include "libs/stabreader/tests/ReaderClipsLocal.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

namespace st = stabreader_test;
// Both the length of the clip and the number of reads per iteration; the per-frame counters divide
// by it.
constexpr int kFrames = 30;

// Keeps the library open for as long as the function pointer taken from it is in use. A failed
// step leaves create null or clip empty, which the benchmarks test before they run.
struct Setup {
  hlx::dynlib::Library module;
  CreateHLXReaderW_fn create = nullptr;
  std::string clip;
  std::string error;
  Setup() {
    if (!module.Open(HLX_BIN_DIR "/libHLXReaderForStab.so")) {
      error = module.LastError();
      return;
    }
    auto init = module.Function<InitializeHLXReaderDLL_fn>("InitializeHLXReaderDLL");
    create = module.Function<CreateHLXReaderW_fn>("CreateHLXReaderW");
    // The empty u"" literals turn the narrow HLX_BIN_DIR strings next to them into char16_t ones
    // through literal concatenation. This call comes before any reader is created.
    init(u"" HLX_BIN_DIR "/libipTovinMXK.so", u"" HLX_BIN_DIR "/Halvista", nullptr, u"" HLX_BIN_DIR "/libPNXLUTUtil.so",
         u"" HLX_BIN_DIR "/libKrxSdk.so");
    // The .mp4 extension selects the MP4 player, and 10-bit 4:2:2 leads it to ask the decoder for
    // X210 output.
    clip = st::EncodeClip("bench4k.mp4", "testsrc2=size=3840x2160:rate=30000/1001", kFrames,
                          "-c:v libx265 -tag:v hvc1 -preset ultrafast -pix_fmt yuv422p10le "
                          "-x265-params log-level=none:keyint=30",
                          3840, 2160, &error);
  }
};

// The encode runs once, on the first call and outside the timed loops, and both benchmarks then
// decode the same file.
Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_ReaderFrames(benchmark::State& state) {
  Setup& s = Shared();
  if (s.clip.empty() || s.create == nullptr) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  double decodeNs = 0, convertNs = 0, waitNs = 0;
  for (auto _ : state) {
    // Opening and releasing the reader are inside the timed loop, as process start is for ffmpeg.
    HLXReader* reader = s.create(std::filesystem::path(s.clip).u16string().c_str());
    if (reader == nullptr || !reader->isOpened()) {
      state.SkipWithError("the reader did not open the clip");
      // A reader that exists but did not open still has to be released.
      if (reader) reader->release();
      return;
    }
    reader->setStartFrame(1);
    zve::XMatM image;
    image.XMat::type = zve::makeType(zve::kDepthF32, 1);
    // Frames are asked for in rising order because the worker decodes ahead and taking a frame
    // drops the earlier ones.
    for (int k = 0; k < kFrames; ++k)
      if (reader->readFrame(k, &image) != 0) state.SkipWithError("a frame did not read");
    // The timing records belong to the reader, so they are added up before it is released.
    decodeNs += double(reader->getDecodeTiming()->totalTicks);
    convertNs += double(reader->getConvertTiming()->totalTicks);
    waitNs += double(reader->getImageTiming()->totalTicks);
    reader->release();
  }
  const double frames = double(state.iterations()) * kFrames;
  state.SetItemsProcessed(std::int64_t(frames));
  // The ticks are treated as nanoseconds: over 3 iterations of 30 frames, a total of 900,000,000
  // gives 900,000,000 / 90 / 1e6 = 10 ms. Decoding runs ahead on another thread, so the three
  // counters can overlap and need not add up to the elapsed time.
  state.counters["decode_ms_per_frame"] = decodeNs / frames / 1e6;
  state.counters["convert_ms_per_frame"] = convertNs / frames / 1e6;
  state.counters["wait_ms_per_frame"] = waitNs / frames / 1e6;
}
BENCHMARK(BM_ReaderFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FfmpegNull(benchmark::State& state) {
  Setup& s = Shared();
  if (s.clip.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  for (auto _ : state) {
    bool ok = false;
    // The null output discards the decoded frames, -nostdin keeps ffmpeg off the terminal, and the
    // single quotes keep a path with spaces in one piece.
    st::tm::RunCommand("ffmpeg -nostdin -v error -i '" + s.clip + "' -f null - 2>&1", &ok);
    if (!ok) state.SkipWithError("ffmpeg failed");
  }
  // The same frame count as the reader's, so the two items-per-second figures compare directly.
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFrames);
}
// The work happens in a child process, so only wall time shows its cost.
BENCHMARK(BM_FfmpegNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
