// The manager's threads report while the UI thread ends exports and starts
// new ones: progress, write failures that drop items from the export list,
// finished files and stops, against the end handlers that destroy the
// progress dialog and replace the list.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/exportui/tests/VideoExportRig.h"

namespace exporttest {
namespace {

TEST(VideoExportThreads, CallbacksRaceTheEndHandlers) {
  Rig rig;
  for (int i = 0; i < 6; ++i) rig.AddClip(ClipRecord(u"A00" + U16(std::to_string(i)) + u".MP4"));
  rig.SelectAll();
  rig.app->exportVideoModel->ExportVideoTypeFormat = 2;
  {
    std::lock_guard hold(rig.manager.lock);
    rig.manager.outputPath = U16(rig.out);
  }
  VRExportVideoController& controller = rig.Controller();
  ASSERT_TRUE(controller.HanderExportVideo());

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      CUSharedPtr<VRExportParam> param = VRExportParam::Create();
      VRExportClipEntry entry;
      for (int n = 0; !stop.load(); ++n) {
        switch ((n + t) % 5) {
          case 0: controller.VRVideoExportCallBack(param, u"/o/A001.vr.MP4", n % 100, 10, 8, 0, 0); break;
          case 1: controller.VRVideoExportCallBack(param, u"", 0, 0, 8, 1, 6.0); break;
          case 2: controller.VRVideoExportCallBack(param, u"/o/A001.vr.MP4", 100, 0, 9, 2, 0); break;
          case 3: controller.VRVideoExportCallBack(param, u"", 0, 0, 10, 3, 0); break;
          case 4:
            controller.GetUsageSurveyController()->FindClip(U16(rig.clips + "/A001.MP4"), entry);
            controller.GetUsageSurveyController()->CountExport(true);
            break;
        }
      }
    });
  }
  // The UI thread: its turns, each end handler, and new exports.
  for (int round = 0; round < 60; ++round) {
    rig.DeliverMainWindowMessages();
    switch (round % 4) {
      case 0: controller.HandleExportFinished(); break;
      case 1: controller.HandleExportError(std::make_unique<std::int32_t>(5)); break;
      case 2: controller.HandleCancelExportNotify(); break;
      case 3: controller.HandleCancelExportProgress(); break;
    }
    rig.DeliverMainWindowMessages();
    if (!controller.HasProgressDialog()) controller.HanderExportVideo();
  }
  stop = true;
  for (std::thread& thread : threads) thread.join();
  rig.DeliverMainWindowMessages();
  controller.HandleExportCanceled(nullptr);
  EXPECT_FALSE(controller.HasProgressDialog());
  EXPECT_FALSE(controller.KeepAwakeHeld());
  EXPECT_EQ(rig.progress.created, rig.progress.destroyed);
  EXPECT_EQ(hlx::ui::KeepAwakeHoldCount(), 0);
}

}  // namespace
}  // namespace exporttest
