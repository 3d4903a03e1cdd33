/*
 * Builds a working clip-list controller on top of fakes that only record, so a test can run a real
 * scan and then read what it caused. Fixture makes the application model, hands its factories to
 * VRAppControl and, once the controller exists, plugs in the recorders and fixed answers. A test
 * puts files into the temporary folder with Write or Touch, drives the controller through list,
 * and reads the outcome from Shown and the recorders' vectors. InitializeMetadataCore is separate
 * from Fixture, so a test that needs the metadata library calls it itself.
 */
#pragma once
// What the clip list tests share: an application controller whose clip list
// is the real controller, with recording seams (usage statistics, the
// stabilisation side, the pane, messages, player and still service) over a
// temporary working folder, and clips made at test time by the information
// manager's clip writer (ffmpeg encodes the streams).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/clips/VRThumbnailThread.h"
#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"
#include "app/shell/controllers/VRAppControl.h"
#include "app/shell/controllers/VRClipListController.h"
#include "app/shell/services/VRServiceManager.h"
#include "app/shell/tests/ModelTestSupport.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "platform/text/Text.h"

namespace cliplist_test {

namespace fs = std::filesystem;
using hlx::text::Utf16ToUtf8;
using hlx::text::Utf8ToUtf16;

// One object stands in for both interfaces, so list counts, texts and processor modes end up in
// one place, each vector in call order.
class RecordingUsage final : public VRUsageSurveyControl, public VRClipListUsage {
 public:
  void Initialize(bool) override {}
  void SetSurveyProgramPath(std::u16string_view) override {}
  void WriteReportIfMissing() override {}
  void SendSurveyData() override {}
  void SetListCounts(const VRClipListCounts& c) override { counts.push_back(c); }
  void CountTextOccurrence(const std::u16string& text) override { texts.push_back(Utf16ToUtf8(text)); }
  void CountProcessorSetting(std::int32_t mode) override { modes.push_back(mode); }
  std::vector<VRClipListCounts> counts;
  std::vector<std::string> texts;
  std::vector<std::int32_t> modes;
};

// Answers by the clip's file name; a name without an answer gets no object.
class ScriptedStab final : public VRClipStabQueue {
 public:
  // Membership alone decides: a file name present as a key in the map is compatible, and the
  // mapped value is not read.
  bool IsClipStabCompatible(const std::u16string& clipPath) override {
    return compatible.count(fs::path(clipPath).filename().string()) != 0;
  }
  // The lookup key is the clip's name with its own extension. For "/tmp/x/A.MP4.XML" and mode 2,
  // stem() removes just the last extension, so "A.MP4:2" is recorded and answers is searched for
  // "A.MP4".
  std::optional<std::uint32_t> CreateOptraAndAskStab(const std::u16string& sideCarPath, std::int32_t mode) override {
    const std::string clip = fs::path(sideCarPath).stem().string();  // the side-car's ".XML" goes
    // Recorded before the lookup, so questions that get no answer are listed too.
    asked.push_back(clip + ":" + std::to_string(mode));
    const auto it = answers.find(clip);
    if (it == answers.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, bool> compatible;
  std::map<std::string, std::uint32_t> answers;
  std::vector<std::string> asked;
};

// The events vector shows the order of reloads, row clears and cell selections, while rows and
// cellSelection hold the present state.
class RecordingPanel final : public VRClipListPanel {
 public:
  void SetCellViewReloadFlag() override { events.push_back("reload"); }
  void ClearListViewSelectedRows() override {
    events.push_back("clearRows");
    rows.clear();
  }
  // Leaves no entry in events; rows holds what was added since the last clear.
  void AddListViewSelectedRow(std::int32_t row) override { rows.push_back(row); }
  // Matches the whole path exactly, so a test must insert the path in the form the controller
  // passes.
  bool IsFileBeingWritten(const std::u16string& path) const override { return beingWritten.count(path) != 0; }
  std::set<std::u16string> beingWritten;
  void SetCellViewSelectedIndexes(CUSharedPtr<CUIndexSet> set) override {
    // Emptied before the null check, so a null set leaves no selection instead of the previous
    // one. The event is recorded in both cases.
    cellSelection.clear();
    if (set)
      for (std::int32_t i : *set) cellSelection.push_back(i);
    events.push_back("cellSelection");
  }
  std::vector<std::string> events;
  std::vector<std::int32_t> rows;
  std::vector<std::int32_t> cellSelection;
};

struct RecordingPlayback final : VRMoviePlayback {
  void SetVideoAgent(VideoAgent*) override {}
  void TearDownGraph() override {}
  // Nothing is loaded: the path is kept and the request is answered with false.
  bool PushLoadRequest(const VRMovieLoadRequest& request) override {
    opened.push_back(Utf16ToUtf8(request.path));
    return false;
  }
  void WakeLoader() override {}
  std::vector<std::string> opened;
};

struct RecordingStills final : VRStillService {
  bool GetWindowWidth(std::int32_t& width) override {
    width = 800;
    return true;
  }
  // The agent is never called back, so a test sees which still was requested but no rendered
  // result.
  void AddRenderTask(const VRImageSetting& setting, ImageAgent*) override {
    opened.push_back(Utf16ToUtf8(setting.path));
  }
  std::vector<std::string> opened;
};

inline void InitializeMetadataCore() {
  // A function-local static is initialised once per process, so later tests reuse the first
  // result. A failed assertion leaves just this function; the calling test runs on unless it
  // checks for fatal failures.
  static const bool done =
      PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
  ASSERT_TRUE(done);
}

// An application model with the raw-movie SDK of build/bin.
inline std::unique_ptr<AppModel> MakeAppModelWithSdk() {
  // The guard stays in scope until the model is constructed, so the folder it sets up is in force
  // throughout the constructor.
  ScopedOutsideFolder folder(HLX_BIN_DIR);
  return std::make_unique<AppModel>();
}

// The factories and hooks capture this, so the fixture has to stay at one address; its unique_ptr
// members and its declared destructor rule out copying and implicit moving.
struct Fixture {
  explicit Fixture(bool withSdk = false) {
    app = withSdk ? MakeAppModelWithSdk() : MakeBareAppModel();
    VRAppControlNeighbours neighbours;
    neighbours.makeUsageSurvey = [this](VRAppControl&) {
      auto made = std::make_unique<RecordingUsage>();
      // The control takes ownership of the recorder. This raw pointer is for reading the counts
      // and is valid only while the control keeps the recorder alive.
      usage = made.get();
      return made;
    };
    neighbours.makeClipList = [](VRAppControl& owner) -> std::shared_ptr<VRClipListControl> {
      return VRCategorizeListController::Create(&owner);
    };
    control = std::make_unique<VRAppControl>(app.get(), &services, std::move(neighbours));
    // Null if the control holds another kind of clip list, so tests assert list before using it.
    list = std::dynamic_pointer_cast<VRCategorizeListController>(control->categorizeListController);
    // Each message number is kept and answered with 1 at once, so no test waits for a user.
    control->showMessage = [this](int n) {
      messages.push_back(n);
      return 1;
    };
    // These three hooks give fixed answers without looking at the clip: version 0, no
    // stabilisation parameters, not compatible. A test that needs another answer replaces the hook
    // after construction.
    control->calibrationVersionOf = [](const std::u16string&) { return 0; };
    control->hasStabParams = [](const std::u16string&, std::int32_t) { return false; };
    control->isStabCompatible = [](const std::u16string&) { return false; };
    control->moviePlayback = &playback;
    control->stillService = &stills;
    if (list) {
      list->stabQueue = stab;
      list->panel = &panel;
      list->clearMoviePicture = [this] { ++picturesCleared; };
    }
  }

  // The thumbnail thread may still write thumbnail files into the folder
  // for clips the view showed: it finishes before the folder goes.
  ~Fixture() {
    // The destructor body runs before any member is destroyed, so temp still exists during the
    // wait. Without a thread instance there is nothing to wait for.
    if (CUSharedPtr<VRThumbnailThread> thread = VRThumbnailThread::GetInstance()) thread->WaitUntilIdle(60000);
  }

  CategorizeListModel& lists() const { return *app->categorizeListModel; }
  std::string Root() const { return temp.Path(); }
  std::string File(const std::string& relative) const { return temp.Path() + "/" + relative; }
  std::u16string Folder(const std::string& relative = {}) const {
    return Utf8ToUtf16(relative.empty() ? temp.Path() : File(relative));
  }
  // Relative paths of the shown movie or still list.
  std::vector<std::string> Shown(bool stills = false) const {
    std::vector<std::string> names;
    // Here stills is the parameter, which hides the member of the same name.
    for (const MediaFileInfo& r : stills ? lists().listJPEG : lists().listMP4) names.push_back(Utf16ToUtf8(r.GetFullPath()));
    return names;
  }
  void Touch(const std::string& relative, std::size_t bytes = 16) const {
    fs::create_directories(fs::path(File(relative)).parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a scan starts. An existing file is replaced, and a size of 0 gives an empty file.
    std::ofstream(File(relative), std::ios::binary) << std::string(bytes, 'x');
  }

  // Members are destroyed in reverse order, so the poster and the temporary folder outlast the
  // model and the control.
  ScopedPayloadPoster poster;
  ScopedTempFolder temp;
  std::unique_ptr<AppModel> app;
  VRServiceManager services;
  RecordingUsage* usage = nullptr;
  std::unique_ptr<VRAppControl> control;
  std::shared_ptr<VRCategorizeListController> list;
  std::shared_ptr<ScriptedStab> stab = std::make_shared<ScriptedStab>();
  RecordingPanel panel;
  RecordingPlayback playback;
  RecordingStills stills;
  std::vector<int> messages;
  int picturesCleared = 0;
};

// Clip plans of the information manager's fixtures.
inline mi_clips::ClipPlan MoviePlan(ELensID lens = kLens1) {
  // Everything but model and lens keeps the plan's defaults. The lens decides whether a scan
  // accepts the clip: the worker test passes kLens2 to get one that is refused.
  mi_clips::ClipPlan plan;
  plan.model = kModelA;
  plan.lens = lens;
  return plan;
}
inline mi_clips::ClipPlan RawPlan() {
  mi_clips::ClipPlan plan;
  plan.kind = mi_clips::ClipKind::Krx;
  plan.model = kModelG;
  plan.width = 8192;
  plan.height = 4320;
  plan.brandText = "TovinKRX0002_fixture";
  // Replaces the plan's audio list with this single entry.
  plan.audio = {{"twos", 2, 16, 48000}};
  return plan;
}
inline mi_clips::ClipPlan StillPlan() {
  mi_clips::ClipPlan plan;
  plan.kind = mi_clips::ClipKind::Jpeg;
  plan.model = kModelQ;
  plan.lens = kLens3;
  plan.width = 2400;
  plan.height = 1600;
  return plan;
}

// Writes the clip at the relative path (folders made as needed).
inline bool Write(const Fixture& f, const std::string& relative, const mi_clips::ClipPlan& plan) {
  fs::create_directories(fs::path(f.File(relative)).parent_path());
  // The writer's result is passed on, so callers should assert it; otherwise a clip that failed to
  // encode would look like one the scan dropped.
  return mi_clips::WriteClip(plan, f.File(relative));
}

}  // namespace cliplist_test
