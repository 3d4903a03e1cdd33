// The still export controller with the real still export thread: three
// fixture stills with side-cars exported into build/test-output/still-export
// and judged by ffprobe; a cancel mid-run, a folder that goes after the
// checks, and the ends on the UI thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/export/tests/exporter/ExportClips.h"
#include "app/export/tests/exporter/ExportRun.h"
#include "app/exportui/VRExportImageThreadPort.h"
#include "app/exportui/tests/StillExportRig.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "tests/support/jpeg/Exiftool.h"

namespace {

namespace fs = std::filesystem;
using stilltest::Rig;
using stilltest::SideCarValues;
using stilltest::StillRecord;
using stilltest::U16;
using Shown = std::vector<std::string>;

// Read but not applied: the still counts as calibrated and the thread's
// calibration pass leaves it alone.
SideCarValues SideCar(std::u16string format, std::u16string crop = u"") {
  SideCarValues v{{u"Status", u"OFF"}, {u"Result", u"0"}};
  for (int i = 1; i <= 8; ++i) v[u"Param" + U16(std::to_string(i))] = u"0";
  if (!format.empty()) v[u"ExportFormat"] = std::move(format);
  if (!crop.empty()) v[u"Crop"] = std::move(crop);
  return v;
}

std::string Size(const std::string& file) {
  return hlx::testjpeg::RunCommand("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " +
                                   exporttest::ShellQuote(file));
}

class StillExportRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(exporttest::BindLibraries(HLX_BIN_DIR, &error)) << error;
    port_ = MakeOwnStillExportPort();
    ASSERT_TRUE(port_);
    rig_.port = port_.get();
    mi_clips::ClipPlan plan;
    plan.kind = mi_clips::ClipKind::Jpeg;
    // A.JPG (VR), B.jpeg (side by side, no crop), C.JPEG (no format: VR).
    const std::pair<std::u16string, SideCarValues> stills[] = {
        {u"A.JPG", SideCar(u"VR")}, {u"B.jpeg", SideCar(u"3DSBS", u"None")}, {u"C.JPEG", SideCar(u"")}};
    for (const auto& [name, sideCar] : stills) {
      ASSERT_TRUE(mi_clips::WriteClip(plan, rig_.stills + "/" + stilltest::Utf8(name)));
      rig_.AddStill(StillRecord(name, plan.width, plan.height), sideCar);
    }
    VRExportImageModel& m = rig_.Model();
    m.ImgResolutionValue = 4;     // 4096 x 2048
    m.ImgResolutionSBSValue = 6;  // 1920 wide
    rig_.SelectAll();
  }
  // The UI thread's turn until the controller is idle again: posted tasks,
  // the main window's 40799, and the progress dialog's own end at phase 9.
  void RunToTheEnd(const std::function<void(const VRExportProgressInfo&)>& onUpdate = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    std::size_t seen = 0;
    while (rig_.Controller().HasProgressDialog() && std::chrono::steady_clock::now() < deadline) {
      rig_.DeliverMainWindowMessages();
      for (; seen < rig_.progress.updates.size(); ++seen) {
        const VRExportProgressInfo info = rig_.progress.updates[seen];
        if (onUpdate) onUpdate(info);
        if (info.phase == 9) rig_.progress.owner->ImageExportController()->HandleExportFinished();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(rig_.Controller().HasProgressDialog());
    while (port_->IsBusy() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    rig_.DeliverMainWindowMessages();
  }

  // The port outlives the controller, which detaches from it when it goes.
  std::unique_ptr<VRStillExportPort> port_;
  Rig rig_;
};

TEST_F(StillExportRun, ThreeStillsAreWrittenAtTheSizesOfTheTable) {
  const std::string out = HLX_STILL_EXPORT_OUTPUT;
  fs::remove_all(out);
  fs::create_directories(out);
  rig_.Model().ImgSelectFolderPath = U16(out);
  ASSERT_TRUE(rig_.Controller().DoExportImages()) << ::testing::PrintToString(rig_.shown);
  RunToTheEnd();
  EXPECT_EQ(rig_.shown, Shown{"m21"});
  EXPECT_EQ(*rig_.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
  EXPECT_EQ(rig_.view.cancels, 1);
  EXPECT_EQ(rig_.progress.destroyed, 1);
  // Phases: 7 before the first still, 0 before each further one, 8 after
  // each but the last, 9 after the last.
  std::vector<std::uint32_t> phases;
  for (const VRExportProgressInfo& info : rig_.progress.updates)
    if (info.phase == 7 || info.phase == 0 || info.phase == 8 || info.phase == 9) phases.push_back(info.phase);
  EXPECT_EQ(phases, (std::vector<std::uint32_t>{7, 8, 0, 8, 0, 9}));
  EXPECT_EQ(rig_.usage.counts, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Size(out + "/A.JPG"), "4096,2048\n");
  EXPECT_EQ(Size(out + "/B.jpeg.JPG"), "1920,1080\n");
  EXPECT_EQ(Size(out + "/C.JPG"), "4096,2048\n");

  // Once more with one still: A.JPG is there, so A_2.JPG.
  rig_.Select({0});
  rig_.Model().ImgSelectFileNameImage = u"A";
  rig_.progress = {};
  ASSERT_TRUE(rig_.Controller().DoExportImages()) << ::testing::PrintToString(rig_.shown);
  RunToTheEnd();
  EXPECT_EQ(Size(out + "/A_2.JPG"), "4096,2048\n");
  EXPECT_EQ(*rig_.keepAwakeLog, (std::vector<std::string>{"on", "off", "on", "off"}));
}

TEST_F(StillExportRun, CancelMidRunClosesBothDialogsAndKeepsTheSavedStills) {
  rig_.Model().ImgSelectFolderPath = U16(rig_.out);
  ASSERT_TRUE(rig_.Controller().DoExportImages());
  bool cancelled = false;
  RunToTheEnd([&](const VRExportProgressInfo& info) {
    // The first still is saved: the progress dialog's cancel button.
    if (info.phase == 8 && !cancelled) {
      cancelled = true;
      rig_.progress.owner->ImageExportController()->HandleCancelExportNotify();
    }
  });
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(rig_.delivered, (std::vector<std::uint32_t>{40799}));
  EXPECT_TRUE(rig_.shown.empty());
  EXPECT_EQ(rig_.view.cancels, 1);
  EXPECT_EQ(rig_.progress.destroyed, 1);
  EXPECT_EQ(*rig_.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
  EXPECT_TRUE(fs::exists(rig_.out + "/A.JPG"));
  EXPECT_FALSE(fs::exists(rig_.out + "/C.JPG"));
}

TEST_F(StillExportRun, AFolderRemovedAfterTheChecksEndsWithText9749) {
  const std::string folder = rig_.root + "/going";
  fs::create_directories(folder);
  rig_.Model().ImgSelectFolderPath = U16(folder);
  ASSERT_TRUE(rig_.Controller().DoExportImages());
  fs::remove_all(folder);
  RunToTheEnd();
  EXPECT_EQ(rig_.shown, Shown{"t9749"});
  EXPECT_EQ(rig_.view.cancels, 1);
  EXPECT_EQ(rig_.progress.destroyed, 1);
  EXPECT_EQ(*rig_.keepAwakeLog, (std::vector<std::string>{"on", "off"}));
}

}  // namespace
