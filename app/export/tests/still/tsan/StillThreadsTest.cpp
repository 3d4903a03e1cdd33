// The still export thread's start, cancel, restart and destruction from
// the user-interface thread while it runs; also run under ThreadSanitizer.
// The stills cannot be decoded, so every export ends quickly with code 7
// unless the cancel comes first.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/export/VRStillExportThread.h"

namespace {

// Keeps only the latest report, as a kind and code pair. The export's callback writes it and the
// test reads it through Last, both under one lock; -1, -1 stands until the first report.
class Observer final : public VRImageExportObserver {
 public:
  void ImgExportProgressCallback(const VRStillExportProgressInfo& info, const std::vector<std::u16string>&,
                                 std::int32_t code) override {
    std::lock_guard<std::mutex> hold(lock);
    last = {info.kind, code};
    ++reports;
  }
  void ImgExportDoneCallback() override {}
  std::pair<int, int> Last() {
    std::lock_guard<std::mutex> hold(lock);
    return last;
  }
  std::mutex lock;
  std::pair<int, int> last{-1, -1};
  int reports = 0;
};

// Each item names a still in a folder that does not exist, so reading it fails at once and no real
// picture is needed.
std::vector<VRImageExportItem> Undecodable(std::size_t count) {
  std::vector<VRImageExportItem> items(count);
  for (VRImageExportItem& item : items) {
    item.outputName = u"X";
    item.outputFolder = u"/tmp";
    item.setting.path = u"/nonexistent-still-folder/STILL.JPG";
    item.setting.skipCalibration1 = false;  // the calibration pass tries it too
    item.outputWidth = 64;
    item.weight = 0.5f;
  }
  return items;
}

// Polls every millisecond and gives up after 60 seconds, so an export that hangs fails the test
// instead of blocking it.
bool WaitIdle(VRImageExportThread& thread) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (thread.IsBusy()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(StillExportThreads, ExportsRunOneAtATimeAndEndWithTheirCodeOrTheCancel) {
  CUSharedPtr<VRImageExportThread> thread = VRImageExportThread::Create();
  ASSERT_TRUE(thread);
  Observer observer;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(thread->StartExport(Undecodable(3), VRImageProcessorValues(), &observer));
    // Odd rounds cancel right after the start. The cancel can come before or after the first still
    // fails, so both endings are accepted below.
    if (round % 2 == 1) thread->Cancel();
    ASSERT_TRUE(WaitIdle(*thread));
    const auto [kind, code] = observer.Last();
    // Ended by the failure of the first still or by the cancel.
    EXPECT_TRUE((kind == 0 && code == 7) || (kind == 10 && code == 0)) << kind << " " << code;
    // Even rounds never cancel, so only the failure can end them.
    if (round % 2 == 0) {
      EXPECT_EQ(kind, 0);
    }
  }
  // One report in each of the 20 rounds would give exactly 20, so some round has to report more
  // than once.
  EXPECT_GT(observer.reports, 20);
}

// Holds the export in its first report until opened.
class Gate final : public VRImageExportObserver {
 public:
  void ImgExportProgressCallback(const VRStillExportProgressInfo& info, const std::vector<std::u16string>&,
                                 std::int32_t code) override {
    std::unique_lock<std::mutex> hold(lock);
    entered = true;
    changed.notify_all();
    // The wait gives the lock back while it sleeps, so WaitEntered and Open can take it. The flag
    // stays set once opened, so later reports pass straight through.
    changed.wait(hold, [this] { return open; });
    last = {info.kind, code};
  }
  void ImgExportDoneCallback() override {}
  void WaitEntered() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(60), [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    // Set under the lock, so the notification cannot fall between the waiter's test of the flag
    // and its sleep.
    open = true;
    changed.notify_all();
  }
  std::mutex lock;
  std::condition_variable changed;
  bool entered = false, open = false;
  std::pair<int, int> last{-1, -1};
};

TEST(StillExportThreads, ASecondStartWhileRunningIsRefused) {
  CUSharedPtr<VRImageExportThread> thread = VRImageExportThread::Create();
  ASSERT_TRUE(thread);
  Gate gate;
  ASSERT_TRUE(thread->StartExport(Undecodable(2), VRImageProcessorValues(), &gate));
  // From here the export is held inside its first report, so the second start is certain to meet a
  // running one.
  gate.WaitEntered();
  EXPECT_FALSE(thread->StartExport(Undecodable(1), VRImageProcessorValues(), &gate));
  gate.Open();
  ASSERT_TRUE(WaitIdle(*thread));
  EXPECT_EQ(thread->GetItems().size(), 2u);  // the refused start changed nothing
  // The gate is still open, so this export runs through without being held.
  EXPECT_TRUE(thread->StartExport(Undecodable(1), VRImageProcessorValues(), &gate));
  ASSERT_TRUE(WaitIdle(*thread));
  EXPECT_EQ(thread->GetItems().size(), 1u);
}

TEST(StillExportThreads, DestructionWaitsForTheExportInWork) {
  // Declared before the thread handle, so it is destroyed after it and outlives the export that
  // reports to it.
  Gate gate;
  CUSharedPtr<VRImageExportThread> thread = VRImageExportThread::Create();
  ASSERT_TRUE(thread);
  ASSERT_TRUE(thread->StartExport(Undecodable(2), VRImageProcessorValues(), &gate));
  gate.WaitEntered();
  // The gate is opened from another thread because this one is expected to block in the release
  // below until the export has ended.
  std::thread opener([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Open();
  });
  thread = {};
  opener.join();
  std::lock_guard<std::mutex> hold(gate.lock);
  EXPECT_EQ(gate.last, (std::pair<int, int>{0, 7}));  // the export ran to its end before the thread went
}

}  // namespace
