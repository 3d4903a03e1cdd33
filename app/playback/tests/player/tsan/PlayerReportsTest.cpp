// The loader building and reporting graphs, and their filters reporting
// statuses, while the test thread (the user-interface thread) opens,
// closes, changes settings and moves the clips, and a picker thread maps
// points: every graph is either installed or deleted, every report reaches
// the sink on the test thread.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/playback/tests/player/PlayerFakes.h"
#include "app/playback/tests/player/tsan/QueuedPoster.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

using namespace hlx::playback;
using namespace playertest;
using namespace std::chrono_literals;

namespace {

std::atomic<int> g_alive{0};

// The recording interfaces of one graph. They stay until the end of the
// test: the picker's copies of them may outlive their graph (real filters
// are kept alive by their references).
struct FakeSet {
  Journal journal;
  FakeFilters fakes{journal};
};
std::mutex g_setsLock;
std::vector<std::shared_ptr<FakeSet>> g_sets;

// A graph built at once whose filters report three decode failures while
// it is built, driven through recording interfaces of its own.
class FakeGraph final : public VRDirectShowGraph {
 public:
  explicit FakeGraph(const VRDSLoadRequest& request)
      : VRDirectShowGraph(request, VRVideoWindow{}, hlx::ui::kNoWindow), set(std::make_shared<FakeSet>()) {
    std::lock_guard hold(g_setsLock);
    g_sets.push_back(set);
    ++g_alive;
  }
  ~FakeGraph() override { --g_alive; }
  bool LoadMovie(const std::atomic<bool>*, VRDSStatusCallback callback, void* user) override {
    for (int i = 0; i < 3; ++i)
      if (callback) callback(4, user);
    return true;
  }
  HRESULT Unload() override { return hlx::com::S_OK; }
  std::shared_ptr<FakeSet> set;
};

class FakeGraphPlayer final : public VRPlayer {
 protected:
  VRPlayerInterfaces InterfacesOf(const VRDirectShowGraph& graph) override {
    return static_cast<const FakeGraph&>(graph).set->fakes.Interfaces();
  }
  HRESULT ReconnectOptraFilter() override { return hlx::com::S_OK; }
};

class ThreadSink final : public VideoAgent {
 public:
  void VideoCallBackStatus(const std::u16string&, std::int32_t code, std::int32_t, const double*,
                           std::int32_t) override {
    Note();
    ++loads[code];
  }
  void RecordPlaybackError(const std::u16string&, std::int32_t code, std::int64_t, std::int64_t) override {
    Note();
    errors += code == 4;
  }
  void Note() { elsewhere += std::this_thread::get_id() != home; }
  std::thread::id home = std::this_thread::get_id();
  int loads[5] = {};
  int errors = 0;
  int elsewhere = 0;
};

TEST(PlayerReports, LoaderReportsWhileTheUserInterfaceChangesSettingsStayOnItsThread) {
  std::string temp;
  ASSERT_TRUE(hlx::fs::GetUserTemporaryFolder(temp));
  const std::string clip = temp + "/player-reports-" + std::to_string(::getpid()) + ".MP4";
  std::ofstream(clip) << "clip";
  auto poster = std::make_shared<QueuedPoster>(QueuedPoster::Pumping::WhatIsQueued);
  hlx::ui::SetMessagePoster(poster);
  ThreadSink sink;
  {
    FakeGraphPlayer player;
    ASSERT_TRUE(player.Initialize([](const VRDSLoadRequest& request, VRVideoWindow, hlx::ui::WindowId) {
      return std::make_unique<FakeGraph>(request);
    }));
    VRDSLoadRequest request;
    request.clipPath = hlx::text::Utf8ToUtf16(clip);
    // The movie view's picker maps points and sets the white-balance point
    // from its own thread meanwhile.
    std::atomic<bool> stopPicker{false};
    std::atomic<int> mapped{0};
    std::thread picker([&] {
      while (!stopPicker.load()) {
        std::int64_t frame = 0;
        double x = 0, y = 0;
        std::int32_t cx = 0, cy = 0;
        std::uint32_t w = 0, h = 0;
        if (player.ConvertPointerCoordinates(frame, 10, 20, x, y) &&
            player.TransformPoint(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), cx, cy))
          ++mapped;
        player.SetWBPointFilter(frame, cx, cy);
        player.GetOptralImageSize(w, h);
        std::this_thread::sleep_for(1ms);
      }
    });
    int installed = 0;
    for (int round = 0; round < 12; ++round) {
      VRDSLoadRequest copy = request;
      copy.doneEvent = CUSharedPtr<CUManualResetEvent>(new CUManualResetEvent(false));
      player.OpenVideo(copy, &sink);
      // Settings and moves while the load runs and after it came in.
      const auto end = std::chrono::steady_clock::now() + 150ms;
      while (std::chrono::steady_clock::now() < end) {
        player.SetColorTempFilter(3000 + round);
        player.SetManualHorizontalCorrectionParams({round, 0, 0});
        player.SetLUTMode(round % 2);
        player.SeekMovie(3, 0);
        std::int64_t current = 0, stop = 0;
        player.GetPositions(current, stop);
        poster->Pump();
        std::this_thread::sleep_for(1ms);
      }
      installed += player.HasGraph();
      if (round % 4 == 3) player.CloseMovie();
    }
    stopPicker.store(true);
    picker.join();
    EXPECT_GT(installed, 0);
    EXPECT_GT(mapped.load(), 0);
    player.CloseMovie();
    poster->Pump();
    EXPECT_FALSE(player.HasGraph());
  }
  // What is left for a player that is gone deletes its graphs.
  poster->Pump();
  hlx::ui::SetMessagePoster(nullptr);
  EXPECT_EQ(g_alive.load(), 0);
  EXPECT_EQ(sink.elsewhere, 0);
  EXPECT_GT(sink.loads[3], 0);
  EXPECT_GT(sink.errors, 0);
  std::filesystem::remove(clip);
}

// A build that shows the user a message and waits for the answer, as a
// worker's question does: it needs the user-interface thread to run it.
class AskingGraph final : public VRDirectShowGraph {
 public:
  AskingGraph(const VRDSLoadRequest& request, std::atomic<int>& stage)
      : VRDirectShowGraph(request, VRVideoWindow{}, hlx::ui::kNoWindow), stage_(stage) {}
  bool LoadMovie(const std::atomic<bool>*, VRDSStatusCallback, void*) override {
    auto answered = std::make_shared<std::atomic<bool>>(false);
    hlx::ui::GetMessagePoster()->PostTask([answered] { answered->store(true); });
    stage_.store(1);
    // Bounded, so that a user-interface thread that never serves it lets
    // the test end too.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!answered->load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
    stage_.store(answered->load() ? 2 : 3);
    return true;
  }
  HRESULT Unload() override { return hlx::com::S_OK; }

 private:
  std::atomic<int>& stage_;
};

TEST(PlayerReports, ClosingWhileTheBuildAsksTheUserEndsWithinTheCloseBound) {
  std::string temp;
  ASSERT_TRUE(hlx::fs::GetUserTemporaryFolder(temp));
  const std::string clip = temp + "/player-asks-" + std::to_string(::getpid()) + ".MP4";
  std::ofstream(clip) << "clip";
  auto poster = std::make_shared<QueuedPoster>(QueuedPoster::Pumping::WhatIsQueued);
  hlx::ui::SetMessagePoster(poster);
  std::atomic<int> stage{0};
  {
    FakeGraphPlayer player;
    ASSERT_TRUE(player.Initialize([&stage](const VRDSLoadRequest& request, VRVideoWindow, hlx::ui::WindowId) {
      return std::make_unique<AskingGraph>(request, stage);
    }));
    VRDSLoadRequest request;
    request.clipPath = hlx::text::Utf8ToUtf16(clip);
    ThreadSink sink;
    player.OpenVideo(request, &sink);
    const auto asked = std::chrono::steady_clock::now() + 10s;
    while (stage.load() == 0 && std::chrono::steady_clock::now() < asked) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(stage.load(), 1);
    // The close waits for the build; the build waits for its question.
    const auto start = std::chrono::steady_clock::now();
    player.CloseMovie();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(stage.load(), 2);  // the question was served during the wait
    poster->Pump();
    EXPECT_FALSE(player.HasGraph());
  }
  poster->Pump();
  hlx::ui::SetMessagePoster(nullptr);
  std::filesystem::remove(clip);
}

}  // namespace
