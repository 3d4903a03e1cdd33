// Analysis of 200 small clips per kind through the information manager:
// Analyze and IsSupportedFile for each clip. The counter "time_per_clip" is
// the time of one clip's analysis and "opens_per_analysis" how many times the
// clip's file was opened for it (the metadata core, the container parser
// and the support checks each open it on their own).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "libs/mediainfo/manager/InformationManagerFactory.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/hlx_export.h"

namespace fs = std::filesystem;

namespace {

// Writes a set of clips per kind, then times a new information manager on each of them while
// counting how often the clips are opened. The counting works by interposition: open, open64,
// fopen and fopen64 are defined here, note the path and pass the call on to the next definition in
// the library search order. Clips are recognised by a mark in their folder's name, so other files
// the libraries open leave the counter alone. AnalyzeClips ties the two together by comparing the
// counter before and after its loop.
constexpr int kClipCount = 200;
constexpr const char* kClipFolderMark = "mediainfo_bench_";
// Atomic because the interposed functions may be entered from whichever thread opens a file.
std::atomic<long> clipOpens{0};

void CountIfClip(const char* path) {
  if (path != nullptr && std::strstr(path, kClipFolderMark) != nullptr) clipOpens.fetch_add(1);
}

}  // namespace

// Every way the libraries open a file ends in one of these.
extern "C" HLX_EXPORT int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  // RTLD_NEXT finds the definition after this one; a plain call to open here would call itself
  // without end. The static keeps the lookup to the first call.
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  CountIfClip(path);
  return next(path, flags, mode);
}

extern "C" HLX_EXPORT int open64(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open64"));
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  CountIfClip(path);
  return next(path, flags, mode);
}

// Counted apart from open because the C library's own fopen does not come back through the
// exported open, so one fopen adds one to the counter.
extern "C" HLX_EXPORT FILE* fopen(const char* path, const char* mode) {
  using Fopen = FILE* (*)(const char*, const char*);
  static const auto next = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen"));
  CountIfClip(path);
  return next(path, mode);
}

extern "C" HLX_EXPORT FILE* fopen64(const char* path, const char* mode) {
  using Fopen = FILE* (*)(const char*, const char*);
  static const auto next = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen64"));
  CountIfClip(path);
  return next(path, mode);
}

namespace {

// 200 clips of one kind, written once per run and removed at exit.
class ClipSet {
 public:
  explicit ClipSet(mi_clips::ClipKind kind) {
    // If this fails, the loop below writes no clip and ready() stays false, which AnalyzeClips
    // reports as a skipped benchmark.
    ready_ = PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
    // The process id keeps runs at the same time apart and the kind keeps the sets of one run
    // apart. The mark must stay in the name, or CountIfClip would count nothing.
    folder_ = fs::temp_directory_path() / (kClipFolderMark + std::to_string(::getpid()) + "_" +
                                           std::to_string(static_cast<int>(kind)));
    fs::create_directories(folder_);
    mi_clips::ClipPlan plan;
    plan.kind = kind;
    plan.frames = 30;
    if (kind == mi_clips::ClipKind::Krx) {
      plan.model = kModelG;
      plan.width = 8192;
      plan.height = 4320;
      plan.brandText = "TovinKRX0002_bench";
      plan.audio = {{"twos", 2, 16, 48000}};
    }
    if (kind == mi_clips::ClipKind::Jpeg) {
      plan.model = kModelQ;
      plan.lens = kLens3;
      plan.width = 160;
      plan.height = 120;
    }
    const char* extension = kind == mi_clips::ClipKind::Mp4 ? ".MP4" : kind == mi_clips::ClipKind::Krx ? ".KRX" : ".JPG";
    for (int i = 0; i < kClipCount && ready_; ++i) {
      // Frame counts run from 30 for C1000 to 229 for C1199.
      plan.frames = 30 + static_cast<std::uint32_t>(i);  // each clip of its own length
      const fs::path path = folder_ / ("C" + std::to_string(1000 + i) + extension);
      ready_ = mi_clips::WriteClip(plan, path.string());
      // The path is added even when its write failed, so paths() is of use only while ready() is
      // true.
      paths_.push_back(path.u16string());
    }
  }
  ~ClipSet() { fs::remove_all(folder_); }
  bool ready() const { return ready_; }
  const std::vector<std::u16string>& paths() const { return paths_; }

 private:
  bool ready_ = false;
  fs::path folder_;
  std::vector<std::u16string> paths_;
};

void AnalyzeClips(benchmark::State& state, mi_clips::ClipKind kind) {
  // The library may call a benchmark function several times while it settles the number of
  // iterations; keeping the set per kind means the clips are written only once. The kind's value
  // is the index, so it must lie between 0 and 2.
  static ClipSet* sets[3] = {};
  ClipSet*& set = sets[static_cast<int>(kind)];
  if (set == nullptr) set = new ClipSet(kind);  // kept to the end of the run
  if (!set->ready()) {
    state.SkipWithError("the clips could not be written (is ffmpeg installed?)");
    return;
  }
  long analyses = 0;
  // Read after the set exists, so that the opens made in writing the clips stay out of the figure.
  const long opensBefore = clipOpens.load();
  for (auto _ : state) {
    for (const std::u16string& path : set->paths()) {
      // A new manager for each path, so its creation and destruction are part of the measured
      // time.
      std::unique_ptr<HLXInformationManager4> manager(hlx::mediainfo::CreateInformationManager(path.c_str(), nullptr));
      const bool analyzed = manager && manager->Analyze();
      if (!analyzed) {
        state.SkipWithError("a clip was not analysed");
        return;
      }
      benchmark::DoNotOptimize(manager->IsSupportedFile());
      ++analyses;
    }
  }
  // The rate is analyses per second and kInvert turns it over: 400 analyses in 2 s give 0.005 s
  // per clip.
  state.counters["time_per_clip"] =
      benchmark::Counter(static_cast<double>(analyses), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // 600 opens over 200 analyses give 3. The divisor falls back to 1 so that a run without analyses
  // gives no division by zero.
  state.counters["opens_per_analysis"] =
      static_cast<double>(clipOpens.load() - opensBefore) / static_cast<double>(analyses == 0 ? 1 : analyses);
}

void BM_AnalyzeMp4(benchmark::State& state) { AnalyzeClips(state, mi_clips::ClipKind::Mp4); }
void BM_AnalyzeKrx(benchmark::State& state) { AnalyzeClips(state, mi_clips::ClipKind::Krx); }
void BM_AnalyzeJpeg(benchmark::State& state) { AnalyzeClips(state, mi_clips::ClipKind::Jpeg); }

BENCHMARK(BM_AnalyzeMp4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeKrx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
