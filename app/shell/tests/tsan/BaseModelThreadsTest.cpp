// Notifications from workers while the GUI thread registers and
// unregisters windows, and worker changes handed to the GUI thread.
#include "app/shell/models/BaseModel.h"
#include "app/shell/tests/RecordingPoster.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Both members are declared by address, and the same addresses later tell NotifyDataChanged and
// PostChange which member is meant.
struct SettingModel : BaseModel {
  SettingModel() : BaseModel(nullptr, "SettingModel") {
    DeclareData(&wbx, "WBXValue");
    DeclareData(&wby, "WBYValue");
  }
  int wbx = 0;
  int wby = 0;
};

TEST(BaseModelThreads, WorkersNotifyWhileTheGuiThreadRegisters) {
  ScopedRecordingPoster poster;
  SettingModel model;
  std::atomic<bool> stop{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      while (!stop) {
        // The workers never write the members, so what they contend for with the main thread is
        // the registrations.
        model.NotifyDataChanged(&model.wbx);
        model.NotifyDataChanged(&model.wby);
      }
    });
  }
  for (int round = 0; round < 2000; ++round) {
    // Windows run from 100 to 106, and the list registrations use 1100 to 1106, so the same
    // windows keep coming and going.
    const hlx::ui::WindowId window = 100 + round % 7;
    model.RegisterMonitorAllModel(window);
    model.RegisterMonitorModelList(window + 1000, {39780, 39781});
    model.UnregisterMonitorModel(window, 39780);
    model.UnregisterMonitorAllModel(window + 1000);
    if (round % 3 == 0) model.UnregisterMonitorAllModel(window);
  }
  // Must precede the joins, or the workers would loop for ever.
  stop = true;
  for (auto& t : workers) t.join();
  // Every post names a declared number and its record.
  for (const RecordedPost& post : poster->Posts()) {
    const auto* record = reinterpret_cast<const ModelDataRecord*>(post.lParam);
    ASSERT_EQ(record, model.RecordOfMessage(post.message));
    EXPECT_EQ(post.wParam, post.target);
  }
}

TEST(BaseModelThreads, WorkerChangesRunOnTheGuiThread) {
  ScopedRecordingPoster poster;
  SettingModel model;
  model.RegisterMonitorModel(5, 39780);
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&, w] {
      // The task copies w and i because it runs after the worker's loop has moved on. The member
      // is written inside RunTasks, hence without a lock.
      for (int i = 0; i < 100; ++i) model.PostChange(&model.wbx, [&model, w, i] { model.wbx = w * 1000 + i; });
    });
  }
  for (auto& t : workers) t.join();
  poster->RunTasks();  // the GUI thread's turn: writes and notifications
  EXPECT_EQ(poster->PostCount(), 400u);
  // Workers interleave freely, but each one's changes keep their order, so the last task run is
  // some worker's i = 99: 2099 from worker 2, for example.
  EXPECT_EQ(model.wbx % 1000, 99);
}

}  // namespace
