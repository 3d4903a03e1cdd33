// The export manager with exporters that notify from threads of their own,
// as the chains' sinks do, while the main thread continues and cancels the
// job; also run under ThreadSanitizer. Waits are on conditions with
// generous deadlines, never on timing.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/export/tests/manager/ManagerFakes.h"

namespace {

using namespace managertest;

// Progress from a thread of its own, then the end; a stop ends the thread
// and reports on the caller's thread.
class ThreadedExporter final : public VRMovieExporter {
 public:
  explicit ThreadedExporter(int frames) : m_frames(frames) {}
  ~ThreadedExporter() override { Join(); }
  void Start() override {
    m_worker = std::thread([this] {
      for (int i = 0; i != m_frames && !m_stop.load(); ++i) {
        Notify(SinkProgress, 100);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      if (!m_stop.load()) Notify(SinkFinished, 0);
    });
  }
  void Stop() override {
    m_stop.store(true);
    Join();
    Notify(SinkAborted, 0);
  }
  void Drain() override { Join(); }
  std::u16string GetOutputFolder() override { return u"/out"; }
  std::u16string GetOutputFileName() override { return u"F.vr.MP4"; }

 private:
  void Join() {
    if (m_worker.joinable() && m_worker.get_id() != std::this_thread::get_id()) m_worker.join();
  }
  const int m_frames;
  std::atomic<bool> m_stop{false};
  std::thread m_worker;
};

class ThreadedFactory final : public VRExportExporterFactory {
 public:
  explicit ThreadedFactory(int frames) : m_frames(frames) {}
  CUSharedPtr<VRMovieExporter> MakeMovieExporter(const CUSharedPtr<VRExportParam>&) override {
    ++made;
    return CUSharedPtr<VRMovieExporter>(new ThreadedExporter(m_frames));
  }
  CUSharedPtr<VRMovieExporter> MakeFourStreamMovieExporter(const CUSharedPtr<VRExportParam>& job) override {
    return MakeMovieExporter(job);
  }
  CUSharedPtr<VRMovieExporter> MakeRawExporter(const CUSharedPtr<VRExportParam>& job) override {
    return MakeMovieExporter(job);
  }
  CUSharedPtr<VRMovieExporter> MakeFourStreamRawExporter(const CUSharedPtr<VRExportParam>& job) override {
    return MakeMovieExporter(job);
  }
  std::int32_t AudioStreamCount(const std::u16string&) override { return 2; }
  std::atomic<int> made{0};

 private:
  const int m_frames;
};

VRExportQueueItem Item(const std::u16string& path) {
  VRExportQueueItem item;
  item.param = VRExportParam::Create();
  item.param->sourcePath = CUStringWin::CreateWithText(path);
  item.param->formatCode = 2;
  item.param->endFrame = 9;
  item.param->outputWidth = 100;
  item.param->outputHeight = 50;
  return item;
}

int Count(const std::vector<std::string>& sequence, const std::string& report) {
  int n = 0;
  for (const std::string& r : sequence) n += r == report;
  return n;
}

// Waits until the condition holds, for at most a minute.
template <class Condition>
bool WaitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(ExportManagerThreads, FilesFinishOnTheirThreadsAndTheMainThreadContinues) {
  FakeAgent agent;
  ThreadedFactory factory(20);
  VRExportVideoManager manager;
  manager.SetServices({nullptr, nullptr, nullptr, &factory});
  manager.SetupExportVideo(&agent, {Item(u"A.MP4"), Item(u"B.MP4"), Item(u"C.MP4")}, {}, {});
  std::size_t delivered = 0;
  // The main window's loop.
  ASSERT_TRUE(WaitFor([&] {
    if (agent.window.Count() > delivered) {
      ++delivered;
      manager.ContinueExportVideo();
    }
    return Count(agent.Sequence(), "9/2") == 1;
  }));
  const auto sequence = agent.Sequence();
  EXPECT_EQ(sequence.front(), "7/0");
  EXPECT_EQ(Count(sequence, "8/0"), 3 * 20 + 2);  // progress of three files and two file starts
  EXPECT_EQ(factory.made, 3);
  EXPECT_EQ(manager.GetOutputPaths().size(), 3u);
  EXPECT_EQ(agent.survey.counted, 2);
}

TEST(ExportManagerThreads, CancelWhileTheSinkReportsGivesOneStop) {
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    FakeAgent agent;
    ThreadedFactory factory(-1);  // runs until stopped
    VRExportVideoManager manager;
    manager.SetServices({nullptr, nullptr, nullptr, &factory});
    manager.SetupExportVideo(&agent, {Item(u"A.MP4"), Item(u"B.MP4")}, {}, {});
    ASSERT_TRUE(WaitFor([&] { return agent.Sequence().size() > 5; }));
    manager.CancelExport();
    const auto sequence = agent.Sequence();
    EXPECT_EQ(Count(sequence, "10/3"), 1);
    EXPECT_EQ(sequence.back(), "10/3");
    EXPECT_EQ(Count(sequence, "9/2"), 0);
    EXPECT_FALSE(manager.GetCurrentExporter());
    EXPECT_EQ(manager.GetQueueLength(), 0u);
  }
}

}  // namespace
