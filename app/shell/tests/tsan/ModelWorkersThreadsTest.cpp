// Workers report a playback position, the calibration state and the
// white-balance pick while the GUI thread reads the members: the writes
// reach the members only on the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/shell/models/AppModel.h"
#include "app/shell/models/SettingModel.h"
#include "app/shell/tests/ModelTestSupport.h"

namespace {

TEST(ModelWorkers, ReportsFromWorkersAreStoredOnTheGuiThread) {
  const std::unique_ptr<AppModel> app = MakeBareAppModel();
  ScopedPayloadPoster poster;
  SettingModel& setting = *app->settingModel;
  app->RegisterMonitorAllModel(1);
  setting.RegisterMonitorAllModel(2);

  constexpr int kReports = 2000;
  std::atomic<int> running{2};
  std::thread player([&] {
    for (int i = 1; i <= kReports; ++i) app->PostPosition(i);
    app->PostCalibCalculating(true);
    --running;
  });
  std::thread tracker([&] {
    for (int i = 1; i <= kReports; ++i) setting.PostWhiteBalancePick(i, -i, 10 * i);
    --running;
  });

  // The GUI thread: runs what was handed over and reads as the panes do.
  std::int64_t seen = 0;
  while (running > 0) {
    poster->RunTasks();
    seen += app->position + setting.WBXValue + setting.WBYValue;
  }
  player.join();
  tracker.join();
  poster->RunTasks();
  EXPECT_GE(seen, 0);
  EXPECT_EQ(app->position, kReports);
  EXPECT_TRUE(app->IsCalibCalculating);
  EXPECT_EQ(setting.WBXValue, kReports);
  EXPECT_EQ(setting.WBYValue, -kReports);
  EXPECT_EQ(setting.whiteBalancePick, 10 * kReports);
}

}  // namespace
