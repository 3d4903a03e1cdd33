// The movie export's start (HanderExportVideo) over 200 fixture MP4s, each
// with a side-car that sets a trim, a calibration, stabilisation and a
// development value, the export manager faked: "Start". Its peer "Peer" does
// what the start cannot do without for each clip: one main-property read
// through the information manager and one side-car parse. Both in one run;
// the counter is clips per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/exportui/tests/VideoExportRig.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"

namespace fs = std::filesystem;
using namespace exporttest;

namespace {

// Prepares one shared set of clips, side-cars and a wired export controller, then times two loops
// over it. The set is built by the first benchmark that asks for it, ahead of its timed loop, and
// lives until the process ends. Start drives the controller, which finds the clips through the
// rig's selected list; Peer walks the stored paths and calls the readers directly. A set-up that
// stops early leaves its flag false, and both benchmarks then report an error instead of a figure.
constexpr int kClips = 200;

// Keeps no desktop request: the benchmark measures the controller.
class NoKeepAwake final : public hlx::ui::KeepAwakeBackend {
 public:
  // Answers true so the caller goes on as if the request had been granted.
  bool Inhibit() override { return true; }
  void Uninhibit() override {}
};

struct Bench {
  Bench() {
    PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    if (!mi_clips::HaveFfmpeg()) return;
    for (int i = 0; i < kClips; ++i) {
      // Five digits throughout: C10000.MP4 for the first clip, C10199.MP4 for the last.
      const std::string name = "C" + std::to_string(10000 + i) + ".MP4";
      const std::string path = rig.clips + "/" + name;
      mi_clips::ClipPlan plan;
      if (!mi_clips::WriteClip(plan, path)) return;
      MediaFileInfo record = MediaFileInfo::MediaFileInfoFromPath(U16(name), 0, 0, u"");
      // The record starts from the bare name; this read fills it from the file, so isSupported is
      // tested only afterwards.
      VRHLXMediaInfor::GetVRMediaMainProperty(U16(path), record);
      if (!record.isSupported) return;
      SideCarValues sideCar{{u"InPoint", u"00:00:00:02"}, {u"OutPoint", u"00:00:00:09"}, {u"Status", u"ON"},
                            {u"Result", u"1"},          {u"STAB_Status", u"ON"},     {u"Mode", u"1"},
                            {u"Mode2", u"2"},           {u"ExportFormat", u"VR"}};
      for (int p = 1; p <= 8; ++p) sideCar[u"Param" + U16(std::to_string(p))] = u"12.5";
      rig.AddClip(record, sideCar);
      paths.push_back(U16(path));
    }
    rig.SelectAll();
    rig.app->exportVideoModel->ExportVideoTypeFormat = 2;
    rig.app->exportVideoModel->ExportVideoResolutionType = 4;
    hlx::ui::SetKeepAwakeBackend(std::make_unique<NoKeepAwake>());
    // The environment holds plain pointers into the rig, which owns their targets and the
    // controller too, so they stay valid while the controller is in use.
    VRExportVideoEnvironment env;
    env.appModel = rig.app.get();
    env.clipList = rig.app->categorizeListModel.get();
    env.exportModel = rig.app->exportVideoModel.get();
    env.menuModel = rig.app->menuModel.get();
    env.collection = rig.app->collectionModel.get();
    env.capability = &rig.capability;
    env.manager = &rig.manager;
    env.usage = &rig.usage;
    env.poster = rig.poster;
    env.readMainProperty = [](const std::u16string& path, MediaFileInfo& record) {
      VRHLXMediaInfor::GetVRMediaMainProperty(path, record);
    };
    // Both stabilisation questions are answered yes at once, so their real lookups add nothing to
    // the measured time.
    env.isStabCompatible = [](const std::u16string&) { return true; };
    env.hasStabParams = [](const std::u16string&, std::int32_t) { return true; };
    // Captures this, so the Bench must stay at one address; the static in Get() sees to that.
    env.makeProgressDialog = [this] { return std::make_unique<FakeProgress>(rig.progress, true); };
    rig.controller = std::make_unique<VRExportVideoController>(nullptr, std::move(env));
    // Set last, so true means that every clip was written, read and added.
    ok = true;
  }
  Rig rig;
  std::vector<std::u16string> paths;
  bool ok = false;
};

Bench& Get() {
  static Bench bench;
  return bench;
}

void Start(benchmark::State& state) {
  Bench& b = Get();
  if (!b.ok) {
    state.SkipWithError("the fixture clips could not be made");
    return;
  }
  for (auto _ : state) {
    if (!b.rig.controller->HanderExportVideo()) {
      state.SkipWithError("the export did not start");
      return;
    }
    // Ends the export just started before the next iteration starts another; it sits inside the
    // loop, so its cost is part of the figure.
    b.rig.controller->HandleExportFinished();
    b.rig.usage.durations.clear();
  }
  // The library multiplies by the iterations and divides by the time: 200 clips in iterations of
  // 50 ms give 4000 clips/s.
  state.counters["clips/s"] = benchmark::Counter(static_cast<double>(kClips), benchmark::Counter::kIsIterationInvariantRate);
}

void Peer(benchmark::State& state) {
  Bench& b = Get();
  if (!b.ok) {
    state.SkipWithError("the fixture clips could not be made");
    return;
  }
  for (auto _ : state) {
    for (const std::u16string& path : b.paths) {
      // A new record and a new side-car object for each clip, so nothing parsed for one is carried
      // to the next.
      MediaFileInfo record;
      VRHLXMediaInfor::GetVRMediaMainProperty(path, record);
      CUSharedPtr<VRAnalyzeClipMetaData> sideCar = VRAnalyzeClipMetaData::Create();
      benchmark::DoNotOptimize(sideCar->ReadFile(CUStringWin::CreateWithText(path + u".XML")));
      benchmark::DoNotOptimize(record.frameCount);
    }
  }
  state.counters["clips/s"] = benchmark::Counter(static_cast<double>(kClips), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(Peer)->Unit(benchmark::kMillisecond);
BENCHMARK(Start)->Unit(benchmark::kMillisecond);
