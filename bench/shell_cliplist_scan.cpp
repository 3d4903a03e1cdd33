// A folder scan of the clip list over 100 to 500 fixture clips: three MP4s
// around an ffmpeg-encoded stream for every raw movie and still. The stages
// (the walk, the main-property analysis on two workers, which also reads the
// raw movies' codec headers, the stabilisation status, the raw capabilities)
// are timed one by one in "Stages"; "FullScan"
// is handleFolderSelected on two workers, and its peer "BareLoop" the
// main-property loop over the same files on one thread. The stage
// counters are milliseconds per clip, the others clips per second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "app/shell/services/VRServiceManager.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"

namespace fs = std::filesystem;

namespace {

// Measures a folder scan as separate stages, as one call, and against a plain loop over the same
// files. ClipFolders writes the fixture clips on first use and hands out a folder of links for
// each size; a case gives up if its ok flag is false. Program then sets up the application objects
// around a real clip list controller, which Stages and FullScan drive. BareLoop needs no
// controller and calls the main-property reader itself.
constexpr int kMaxClips = 500;

// The clips once per process, and a folder per size holding hard links to
// the first clips.
class ClipFolders {
 public:
  // Built on the first call, so the first case to run pays for the encoding before its timed loop
  // starts. The destructor removes the whole tree when the process exits.
  static ClipFolders& Get() {
    static ClipFolders folders;
    return folders;
  }
  ~ClipFolders() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Folder(100) makes "n100" with links to the first 100 clips, and later calls reuse it. The
  // count must not exceed the number of clips written, since all_ is indexed unchecked. Links need
  // one file system, which holds because both folders lie under root_.
  std::u16string Folder(int count) {
    const fs::path folder = root_ / ("n" + std::to_string(count));
    if (!fs::exists(folder)) {
      fs::create_directories(folder);
      for (int i = 0; i < count; ++i) fs::create_hard_link(all_[i], folder / all_[i].filename());
    }
    return folder.u16string();
  }
  // Set only after the last clip is written. While it is false, all_ may be empty or short and
  // Folder must not be called.
  bool ok = false;

 private:
  ClipFolders() {
    root_ = fs::temp_directory_path() / ("cliplist_bench_" + std::to_string(::getpid()));
    const fs::path source = root_ / "all";
    fs::create_directories(source);
    if (!mi_clips::HaveFfmpeg()) return;
    for (int i = 0; i < kMaxClips; ++i) {
      mi_clips::ClipPlan plan;
      std::string name = "C" + std::to_string(10000 + i);
      // Every run of five clips has three MP4s, one raw movie and one still, so 100 clips are 60,
      // 20 and 20. Clip 3 becomes C10003.KRX and clip 4 becomes P10004.JPG.
      if (i % 5 == 3) {
        plan.kind = mi_clips::ClipKind::Krx;
        plan.model = kModelG;
        plan.width = 8192;
        plan.height = 4320;
        plan.brandText = "TovinKRX0002_fixture";
        plan.audio = {{"twos", 2, 16, 48000}};
        name += ".KRX";
      } else if (i % 5 == 4) {
        plan.kind = mi_clips::ClipKind::Jpeg;
        plan.model = kModelQ;
        plan.lens = kLens3;
        plan.width = 2400;
        plan.height = 1600;
        name = "P" + name.substr(1) + ".JPG";
      } else {
        name += ".MP4";
      }
      const fs::path path = source / name;
      if (!mi_clips::WriteClip(plan, path.string())) return;
      all_.push_back(path);
    }
    ok = true;
  }
  fs::path root_;
  std::vector<fs::path> all_;
};

// The member order matters: control is given pointers to app and services, so it is declared after
// both and destroyed before them.
struct Program {
  Program() {
    PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    app = std::make_unique<AppModel>();
    VRAppControlNeighbours neighbours;
    neighbours.makeClipList = [](VRAppControl& owner) -> std::shared_ptr<VRClipListControl> {
      return VRCategorizeListController::Create(&owner);
    };
    control = std::make_unique<VRAppControl>(app.get(), &services, std::move(neighbours));
    // The cast yields null for any other controller type, so the factory above has to supply this
    // one before the worker count is set.
    list = std::dynamic_pointer_cast<VRCategorizeListController>(control->categorizeListController);
    list->analysisWorkers = 2;
  }
  std::unique_ptr<AppModel> app;
  VRServiceManager services;
  std::unique_ptr<VRAppControl> control;
  std::shared_ptr<VRCategorizeListController> list;
};

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void Stages(benchmark::State& state) {
  ClipFolders& folders = ClipFolders::Get();
  if (!folders.ok) return state.SkipWithError("no fixture clips (ffmpeg missing?)");
  const int count = static_cast<int>(state.range(0));
  const std::u16string folder = folders.Folder(count);
  Program program;
  VRCategorizeListController& list = *program.list;
  double walk = 0, analyse = 0, stab = 0, raw = 0;
  // Each stage works on the lists the earlier ones filled, so their order is fixed. The lists are
  // new in every iteration, and t is restarted before each stage.
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    std::vector<MediaFileInfo> movies, stills;
    for (std::u16string_view e : {u"MP4", u"KRX"}) list.EnumerateMediaFiles(folder, e, movies, 1);
    for (std::u16string_view e : {u"JPG", u"JPEG"}) list.EnumerateMediaFiles(folder, e, stills, 1);
    walk += Since(t);
    t = std::chrono::steady_clock::now();
    list.AnalyzeNewFiles(folder, movies);
    list.AnalyzeNewFiles(folder, stills);
    analyse += Since(t);
    t = std::chrono::steady_clock::now();
    list.UpdateStabStatus(movies, folder, kVRMovieList);
    list.UpdateStabStatus(stills, folder, kVRStillList);
    stab += Since(t);
    t = std::chrono::steady_clock::now();
    list.ReadRawImageInfo(movies, folder);
    raw += Since(t);
    benchmark::DoNotOptimize(movies.data());
  }
  // Divides by all clips, stills included: 200 ms of walking over 4 iterations of 100 clips gives
  // 0.5 ms. The raw stage gets the same divisor although it is handed the movies only.
  const double per = static_cast<double>(state.iterations()) * count;
  state.counters["walk_ms_per_clip"] = walk / per;
  state.counters["analyse_ms_per_clip"] = analyse / per;
  state.counters["stab_ms_per_clip"] = stab / per;
  state.counters["raw_ms_per_clip"] = raw / per;
}

void FullScan(benchmark::State& state) {
  ClipFolders& folders = ClipFolders::Get();
  if (!folders.ok) return state.SkipWithError("no fixture clips (ffmpeg missing?)");
  const int count = static_cast<int>(state.range(0));
  const std::u16string folder = folders.Folder(count);
  Program program;
  // One Program serves all iterations, so its setup is not timed, and a later scan starts from the
  // controller state the previous one left.
  for (auto _ : state) benchmark::DoNotOptimize(program.list->handleFolderSelected(folder));
  // The library multiplies the count by the iterations and divides by the elapsed time: 5 scans of
  // 100 clips in 2 s give 250.
  state.counters["clips_per_second"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void BareLoop(benchmark::State& state) {
  ClipFolders& folders = ClipFolders::Get();
  if (!folders.ok) return state.SkipWithError("no fixture clips (ffmpeg missing?)");
  const int count = static_cast<int>(state.range(0));
  const fs::path folder(folders.Folder(count));
  // Done here as well because this case makes no Program, whose constructor otherwise does it.
  PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  std::vector<std::u16string> paths;
  // The paths are gathered before the timed loop, so the figure leaves out the directory walk.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) paths.push_back(entry.path().u16string());
  for (auto _ : state) {
    for (const std::u16string& path : paths) {
      MediaFileInfo record;
      VRHLXMediaInfor::GetVRMediaMainProperty(path, record);
      benchmark::DoNotOptimize(record.isSupported);
    }
  }
  state.counters["clips_per_second"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// Real time is needed because the analysis runs on worker threads, whose work the default CPU time
// of the main thread would miss. No size may exceed kMaxClips.
BENCHMARK(Stages)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FullScan)->Arg(100)->Arg(300)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareLoop)->Arg(100)->Arg(300)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
