// Opening, closing and switching clips thousands of times in random order,
// as a person clicking through a card folder does, with the troubles of
// such a folder mixed in: a clip deleted or unreadable while it opens, a
// build that takes long to notice its cancel or asks the user meanwhile, a
// calibration of an export that never ends, a rescan or a selection's
// notification that closes and reopens from posted work while a close
// waits, a still between movies. Every close ends, none on its bound, and
// once things settle the player shows what was asked for last.
// Also run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/playback/VRPlayer.h"
#include "app/playback/tests/player/tsan/QueuedPoster.h"
#include "platform/debug/Debug.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"
#include "tests/support/EndsWithin.h"

using namespace hlx::playback;
using namespace std::chrono_literals;

namespace {
namespace stress {

std::atomic<int> g_alive{0};

// What a clip's build does; the clip's number chooses it.
enum class Build { Quick, Unreadable, SlowToCancel, AsksTheUser };
constexpr Build kBuilds[] = {Build::Quick, Build::Unreadable, Build::SlowToCancel, Build::AsksTheUser, Build::Quick};
constexpr int kClips = static_cast<int>(std::size(kBuilds));

Build BuildOf(const std::u16string& path) {
  const char16_t digit = path.empty() ? u'0' : path[path.size() - 5];  // ".../clip-N.MP4"
  const int index = digit >= u'0' && digit <= u'9' ? digit - u'0' : 0;
  return kBuilds[index % kClips];
}

class StressGraph final : public VRDirectShowGraph {
 public:
  explicit StressGraph(const VRDSLoadRequest& request)
      : VRDirectShowGraph(request, VRVideoWindow{}, hlx::ui::kNoWindow) {
    ++g_alive;
  }
  ~StressGraph() override { --g_alive; }

  bool LoadMovie(const std::atomic<bool>* cancel, VRDSStatusCallback callback, void* user) override {
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };
    switch (BuildOf(Request().clipPath)) {
      case Build::Quick:
        return true;
      case Build::Unreadable:
        // The parser finds no track: the build fails, its filters say so.
        if (callback) callback(3, user);
        return false;
      case Build::SlowToCancel: {
        // Looks at the cancel only now and then.
        const auto until = std::chrono::steady_clock::now() + 8ms;
        while (!cancelled() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
        if (cancelled()) std::this_thread::sleep_for(1ms);
        return true;
      }
      case Build::AsksTheUser: {
        // A question answered on the user-interface thread, bounded so that
        // a thread that never serves it cannot keep the test.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        const std::shared_ptr<hlx::ui::MessagePoster> poster = hlx::ui::GetMessagePoster();
        if (poster) poster->PostTask([answered] { answered->store(true); });
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (!answered->load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(200us);
        return true;
      }
    }
    return true;
  }
  bool CalibOptra(VRCalibValues& values, HLXOptraCalibResult& record, const std::atomic<bool>*) override {
    values = VRCalibValues{};
    record.status = 0;
    return true;
  }
  HRESULT Unload() override { return hlx::com::S_OK; }
};

class StressSink final : public VideoAgent {
 public:
  void VideoCallBackStatus(const std::u16string&, std::int32_t code, std::int32_t, const double*,
                           std::int32_t) override {
    elsewhere += std::this_thread::get_id() != home;
    if (code >= 0 && code < 5) ++loads[code];
  }
  void RecordPlaybackError(const std::u16string&, std::int32_t, std::int64_t, std::int64_t) override {
    elsewhere += std::this_thread::get_id() != home;
  }
  std::thread::id home;
  int loads[5] = {};
  int elsewhere = 0;
};

// The trace lines of waits that ended on their bound.
class BoundTrace {
 public:
  BoundTrace() {
    hlx::debug::SetCapture([this](std::string_view text) {
      if (text.find("WaitForEnd: no end") == std::string_view::npos) return;
      std::lock_guard hold(lock_);
      lines_.emplace_back(text);
    });
  }
  ~BoundTrace() { hlx::debug::SetCapture({}); }
  std::vector<std::string> Lines() {
    std::lock_guard hold(lock_);
    return lines_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

class Folder {
 public:
  Folder() {
    std::string temp;
    if (!hlx::fs::GetUserTemporaryFolder(temp)) return;
    root_ = std::filesystem::path(temp) / ("player-stress-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root_);
    for (int i = 0; i < kClips; ++i) Restore(i);
  }
  ~Folder() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  bool Made() const { return !root_.empty(); }
  std::filesystem::path Clip(int i) const { return root_ / ("clip-" + std::to_string(i) + ".MP4"); }
  void Remove(int i) {
    std::error_code ec;
    std::filesystem::remove(Clip(i), ec);
  }
  void Restore(int i) { std::ofstream(Clip(i)) << "clip"; }
  bool Exists(int i) const {
    std::error_code ec;
    return std::filesystem::exists(Clip(i), ec);
  }

 private:
  std::filesystem::path root_;
};

struct StressOutcome {
  std::string failure;  // empty when every check held
  int cycles = 0;
  int closesThatWaited = 0;
  int nested = 0;
  int installed = 0;
};

// One seeded run of `cycles` random steps on the calling thread, which
// stands for the user-interface thread.
void StressRun(std::uint32_t seed, int cycles, StressOutcome& run) {
  Folder folder;
  if (!folder.Made()) {
    run.failure = "no temporary folder";
    return;
  }
  auto poster = std::make_shared<playertest::QueuedPoster>(playertest::QueuedPoster::Pumping::UntilEmpty);
  hlx::ui::SetMessagePoster(poster);
  StressSink sink;
  sink.home = std::this_thread::get_id();
  std::mt19937 random(seed);
  const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };

  // The open queue's calibrations of an export: some end at once, some a
  // moment later on the movie's thread, some never (the export failed and
  // left the movie); the loader's bound or a cancel ends the wait.
  std::mutex helpersLock;
  std::vector<std::thread> helpers;
  std::atomic<std::uint32_t> handOverDraw{seed};
  const VRDSLoader::HandOverSource handOver = [&](const std::u16string&, CUSharedPtr<CUEventWaitHandle> event) {
    const std::uint32_t draw = handOverDraw.fetch_add(2654435761u) % 4;
    if (draw == 0) return std::shared_ptr<VRCalibrationHandOver>();
    auto given = std::make_shared<VRCalibrationHandOver>();
    given->event = event;
    given->code = 0;
    if (draw == 1) {
      event->Set();
    } else if (draw == 2) {
      std::lock_guard hold(helpersLock);
      helpers.emplace_back([event] {
        std::this_thread::sleep_for(1ms);
        event->Set();
      });
    }
    return given;
  };

  {
    VRPlayer player;
    if (!player.Initialize([](const VRDSLoadRequest& request, VRVideoWindow,
                              hlx::ui::WindowId) { return std::make_unique<StressGraph>(request); },
                           handOver)) {
      run.failure = "the player's threads were not made";
      hlx::ui::SetMessagePoster(nullptr);
      return;
    }
    player.Loader()->SetSettleTime(0ms);
    player.Loader()->SetCalibrationBound(15ms);
    // Far above any close here: a close that reaches it waited for an end
    // nobody was going to signal.
    player.SetCloseBound(4s);

    // What the last open or close asked for, in the order the calls began:
    // a call begun by posted work during a close's wait comes after it.
    int wanted = -1;        // the clip, -1 for none
    bool wantedGone = false;  // its file went missing since it was asked for
    int depth = 0;
    std::string lastSteps;
    CUSharedPtr<CUManualResetEvent> lastDone;
    const auto open = [&](int clip, bool calibrate) {
      wanted = clip;
      wantedGone = !folder.Exists(clip);
      VRDSLoadRequest request;
      request.clipPath = folder.Clip(clip).u16string();
      request.calibrate = calibrate ? 1 : 0;
      lastDone = request.doneEvent;
      player.OpenVideo(request, &sink);
    };
    const auto close = [&] {
      wanted = -1;
      run.nested += depth > 0;
      ++depth;
      const auto start = std::chrono::steady_clock::now();
      player.CloseMovie();
      const auto took = std::chrono::steady_clock::now() - start;
      if (took > 1ms) ++run.closesThatWaited;
      --depth;
    };
    // Until the player shows what was asked for last, pumping meanwhile.
    const auto settle = [&](int step) {
      const auto until = std::chrono::steady_clock::now() + 10s;
      const auto shows = [&] {
        const VRDirectShowGraph* graph = player.CurrentGraph();
        const bool showsWanted =
            wanted >= 0 && graph != nullptr && graph->Request().clipPath == folder.Clip(wanted).u16string();
        if (wanted < 0) return graph == nullptr;
        // A clip deleted (and maybe copied back) since it was asked for
        // shows, or shows nothing, by when the loader looked.
        if (wantedGone) return showsWanted || graph == nullptr;
        return showsWanted;
      };
      // Posted work may still open or close; it is done when a pump a
      // moment after the player shows it finds nothing left to run.
      for (;;) {
        while (!shows() && std::chrono::steady_clock::now() < until) {
          poster->Pump();
          std::this_thread::sleep_for(200us);
        }
        std::this_thread::sleep_for(2ms);
        if (poster->Pump() == 0 || std::chrono::steady_clock::now() >= until) break;
      }
      if (!shows() && run.failure.empty()) {
        run.failure = "step " + std::to_string(step) + ": asked for " +
                      (wanted < 0 ? std::string("no clip") : "clip " + std::to_string(wanted)) +
                      (wantedGone ? " (its file gone)" : "") + ", the player shows " +
                      (player.CurrentGraph() ? hlx::text::Utf16ToUtf8(player.CurrentGraph()->Request().clipPath)
                                             : std::string("nothing")) +
                      "; reports " + std::to_string(sink.loads[0]) + "," + std::to_string(sink.loads[1]) + "," +
                      std::to_string(sink.loads[2]) + "," + std::to_string(sink.loads[3]) + "," +
                      std::to_string(sink.loads[4]) + "; its load " + (lastDone && lastDone->WaitWithTimeout(0) ? "ended" : "still runs") +
                      "; the last steps (action:clip) " + lastSteps;
      }
      run.installed += player.HasGraph();
    };

    for (int step = 0; step < cycles && run.failure.empty(); ++step) {
      const int clip = static_cast<int>(random() % kClips);
      const int action = static_cast<int>(random() % 9);
      lastSteps += std::to_string(action) + ":" + std::to_string(clip) + " ";
      if (lastSteps.size() > 120) lastSteps.erase(0, lastSteps.size() - 120);
      switch (action) {
        case 0:
        case 1:
        case 2:  // a click on a clip
          open(clip, chance(30));
          break;
        case 3:  // leaving the clip: a close
          close();
          break;
        case 4: {  // a rescan: its notifications close and reopen from posted work
          const int again = wanted >= 0 ? wanted : clip;
          poster->PostTask([&, again] {
            close();
            open(again, false);
          });
          break;
        }
        case 5:  // a selection's notification: a close from posted work
          poster->PostTask([&] { close(); });
          break;
        case 6:  // a still between movies: the movie is left, the still service takes over
          close();
          poster->Pump();
          break;
        case 7:  // the card: a clip deleted, or copied back
          if (folder.Exists(clip)) {
            folder.Remove(clip);
            if (clip == wanted) wantedGone = true;
          } else {
            folder.Restore(clip);
          }
          break;
        default:
          poster->Pump();
          break;
      }
      if (step % 97 == 96) settle(step);
      ++run.cycles;
    }
    // The last close ends the run: nothing stays shown.
    close();
    settle(cycles);
  }
  // What a player that is gone left behind deletes its graphs.
  poster->Pump();
  {
    std::lock_guard hold(helpersLock);
    for (std::thread& helper : helpers) helper.join();
  }
  hlx::ui::SetMessagePoster(nullptr);
  if (run.failure.empty() && g_alive.load() != 0)
    run.failure = std::to_string(g_alive.load()) + " graphs were never deleted";
  if (run.failure.empty() && sink.elsewhere != 0)
    run.failure = std::to_string(sink.elsewhere) + " reports reached the sink off its thread";
}

TEST(PlayerStress, ThousandsOfOpensClosesAndSwitchesEndAndShowWhatWasAskedForLast) {
  BoundTrace bound;
  constexpr std::uint32_t kSeeds[] = {1, 126, 2026};
  for (const std::uint32_t seed : kSeeds) {
    auto run = std::make_shared<StressOutcome>();
    const bool ended = hlx::testing::EndsWithin(240s, [run, seed] { StressRun(seed, 1500, *run); });
    ASSERT_TRUE(ended) << "seed " << seed << ": the run hung after " << run->cycles << " steps";
    EXPECT_EQ(run->failure, "") << "seed " << seed;
    EXPECT_EQ(run->cycles, 1500) << "seed " << seed;
    // The run did meet what it is about.
    EXPECT_GT(run->closesThatWaited, 0) << "seed " << seed;
    EXPECT_GT(run->nested, 0) << "seed " << seed;
    EXPECT_GT(run->installed, 0) << "seed " << seed;
  }
  const std::vector<std::string> lines = bound.Lines();
  EXPECT_TRUE(lines.empty()) << "a wait ended on its bound: " << (lines.empty() ? std::string() : lines.front());
}

}  // namespace stress
}  // namespace
