// A whole movie export through the controller and the real export manager:
// two fixture clips encoded by ffmpeg, one exported as VR and one as
// side-by-side 3D, each trimmed by its side-car, judged with ffprobe and
// ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/export/VRExportManager.h"
#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/shell/program/VRExportVideoProgram.h"
#include "app/exportui/tests/VideoExportRig.h"
#include "app/shell/services/VRHLXMediaInfor.h"
#include "tests/support/movies/MakerClips.h"

namespace exporttest {
namespace {

namespace fs = std::filesystem;

// The main frame as the manager reaches it: 40802 waits for the test's
// loop, which continues the export there.
class FramePoster final : public VRMainWindowPoster {
 public:
  void Post(std::uint32_t message, std::unique_ptr<VRMainWindowRecord>) override {
    std::lock_guard hold(lock);
    messages.push_back(message);
  }
  bool Take(std::uint32_t& message) {
    std::lock_guard hold(lock);
    if (messages.empty()) return false;
    message = messages.front();
    messages.pop_front();
    return true;
  }
  std::mutex lock;
  std::deque<std::uint32_t> messages;
};

std::string Probe(const std::string& file, const std::string& entries, bool* ok = nullptr) {
  return hlx::testmovies::RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries " + entries +
                                         " -of default=nw=1 " + ShellQuote(file) + " 2>&1",
                                     ok);
}

TEST(VideoExportRun, TwoClipsThroughTheRealManager) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  std::string error;
  ASSERT_TRUE(BindLibraries(HLX_BIN_DIR, &error)) << error;

  Rig rig;
  const std::string output = HLX_MOVIE_EXPORT_OUTPUT;
  fs::remove_all(output);
  fs::create_directories(output);
  ExportClipPlan plan;
  plan.frames = 30;
  plan.source = "testsrc2";
  for (const char* name : {"A001.MP4", "A002.MP4"})
    ASSERT_TRUE(WriteExportClip(plan, rig.clips + "/" + name, &error)) << error;

  // The clip list's records. The fixture's maker box names a camera the
  // information manager does not pass as supported (the transform takes its
  // lens from a still of the same camera, see BindLibraries), so the
  // records carry what the fixture was made with.
  const auto fixtureRecord = [&](const std::u16string& path, MediaFileInfo& record) {
    VRHLXMediaInfor::GetVRMediaMainProperty(path, record);
    if (record.isSupported) return;
    record.isSupported = true;
    record.isUnsupported = false;
    record.width = static_cast<std::uint32_t>(plan.width);
    record.height = static_cast<std::uint32_t>(plan.height);
    record.frameCount = static_cast<std::uint32_t>(plan.frames);
    record.frameRateNumerator = 30000;
    record.frameRateDenominator = 1001;
    record.isDropFrame = true;
    record.startTimecode = HalvistaCommon::ConvertTimecodeTextToFrame(u"01:00:00:00", true, 30000, 1001);
    record.clipCategory = 1;
  };
  for (const char16_t* name : {u"A001.MP4", u"A002.MP4"}) {
    MediaFileInfo record = MediaFileInfo::MediaFileInfoFromPath(name, 0, 0, u"");
    fixtureRecord(U16(rig.clips + "/") + name, record);
    // Frames 5 to 20 of the clip's time code, which starts at 01:00:00;00.
    SideCarValues sideCar{{u"InPoint", u"01:00:00:05"}, {u"OutPoint", u"01:00:00:20"}};
    if (std::u16string(name) == u"A001.MP4") {
      sideCar[u"ExportFormat"] = u"VR";
    } else {
      sideCar[u"ExportFormat"] = u"3DSBS";
      sideCar[u"Crop"] = u"16_9";
    }
    rig.AddClip(record, sideCar);
  }
  rig.SelectAll();
  VRExportVideoModel& m = *rig.app->exportVideoModel;
  m.VideoSelecFolder = U16(output);
  m.ExportVideoTypeFormat = 2;       // MP4, H.264
  m.ExportVideoTypeTheater = 2;
  m.ExportVideoResolutionType = 6;   // 1920 x 1080
  m.ExportVideoResolutionSBS = 6;
  m.ExportVideoImageType = 0;        // VR180

  VRExportVideoManager& manager = VRExportVideoManager::GetInstance();
  manager.SetServices(VRExportManagerServices{});
  VRExportVideoManagerPort port(manager);
  auto frame = std::make_shared<FramePoster>();
  // The controller over the real manager and information manager.
  {
    VRExportVideoEnvironment real;
    real.appModel = rig.app.get();
    real.clipList = rig.app->categorizeListModel.get();
    real.exportModel = rig.app->exportVideoModel.get();
    real.menuModel = rig.app->menuModel.get();
    real.collection = rig.app->collectionModel.get();
    real.capability = &rig.capability;
    real.manager = &port;
    real.usage = &rig.usage;
    real.poster = rig.poster;
    real.mainFramePoster = frame;
    real.showMessage = [&](int n) {
      rig.messages.push_back(n);
      return 0;
    };
    real.showText = [&](int n) {
      rig.texts.push_back(n);
      return 0;
    };
    real.readMainProperty = fixtureRecord;
    real.makeProgressDialog = [&] { return std::make_unique<FakeProgress>(rig.progress, true); };
    rig.controller = std::make_unique<VRExportVideoController>(nullptr, std::move(real));
    rig.controller->SetMainFrameWindow(kMainWindow);
    rig.controller->SetViewObject(&rig.view);
  }
  ASSERT_TRUE(rig.controller->HanderExportVideo()) << ::testing::PrintToString(rig.messages);

  // The UI thread's loop until the progress dialog sees phase 9 (then it
  // hands the end over) or the export ends otherwise.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  bool finished = false;
  while (rig.controller->HasProgressDialog() && std::chrono::steady_clock::now() < deadline) {
    std::uint32_t message = 0;
    while (frame->Take(message))
      if (message == kVRMsgContinueExportVideo) manager.ContinueExportVideo();
    rig.DeliverMainWindowMessages();
    for (const VRExportProgressInfo& info : rig.progress.updates)
      if (info.phase == 9) finished = true;
    if (finished && rig.controller->HasProgressDialog()) rig.controller->HandleExportFinished();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(finished) << "messages " << ::testing::PrintToString(rig.messages) << " texts "
                        << ::testing::PrintToString(rig.texts) << " delivered "
                        << ::testing::PrintToString(rig.delivered);
  EXPECT_EQ(rig.messages, std::vector<int>{21});
  EXPECT_EQ(*rig.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
  // One count per file: the manager counts each file but the last, the
  // finished export counts the last.
  EXPECT_EQ(rig.usage.counts, (std::vector<bool>{true, true}));

  const std::string vr = output + "/A001.vr.MP4";
  const std::string sbs = output + "/A002.sbs.MP4";
  ASSERT_TRUE(fs::exists(vr));
  ASSERT_TRUE(fs::exists(sbs));
  bool ok = false;
  // The size table's 1920 x 1080; the side-by-side crop 16:9 halves it.
  EXPECT_EQ(Probe(vr, "stream=width,height,nb_read_frames", &ok), "width=1920\nheight=1080\nnb_read_frames=16\n");
  EXPECT_TRUE(ok);
  EXPECT_EQ(Probe(sbs, "stream=width,height,nb_read_frames", &ok), "width=1920\nheight=540\nnb_read_frames=16\n");
  const std::string vrSide = Probe(vr, "stream_side_data=side_data_type");
  const std::string sbsSide = Probe(sbs, "stream_side_data=side_data_type");
  EXPECT_NE(vrSide.find("Stereo 3D"), std::string::npos) << vrSide;
  EXPECT_NE(vrSide.find("Spherical Mapping"), std::string::npos) << vrSide;
  EXPECT_NE(sbsSide.find("Stereo 3D"), std::string::npos) << sbsSide;
  EXPECT_EQ(sbsSide.find("Spherical Mapping"), std::string::npos) << sbsSide;
  for (const std::string& file : {vr, sbs}) {
    const std::string decoded =
        hlx::testmovies::RunCommand("ffmpeg -v error -i " + ShellQuote(file) + " -f null - 2>&1", &ok);
    EXPECT_TRUE(ok) << file;
    EXPECT_EQ(decoded, "") << file;
  }
}

}  // namespace
}  // namespace exporttest
