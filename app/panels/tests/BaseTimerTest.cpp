// The panes' timer base: ids per owner class, the one-shot rule, the trace
// of unknown ids, the 10 ms minimum on an injected clock, and a real tick
// through the owner window's timers.
#include "app/panels/BaseTimer.h"
#include "platform/debug/Debug.h"
#include "platform/ui/TickClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Window timers on the injected tick clock: Advance fires every timer that
// is due, in time order, each with its own period.
class ClockHost final : public VRPanelTimerHost {
 public:
  explicit ClockHost(std::function<void(std::uint32_t)> tick) : tick_(std::move(tick)) {}
  bool SetTimer(std::uint32_t id, int ms) override {
    timers_[id] = {ms, hlx::ui::GetTickCount64() + static_cast<std::uint64_t>(ms)};
    periods.push_back(ms);
    return accept;
  }
  void KillTimer(std::uint32_t id) override {
    timers_.erase(id);
    ++kills;
  }
  void FireDue() {
    const std::uint64_t now = hlx::ui::GetTickCount64();
    for (;;) {
      auto next = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->second.due <= now && (next == timers_.end() || it->second.due < next->second.due)) next = it;
      if (next == timers_.end()) return;
      const std::uint32_t id = next->first;
      next->second.due += static_cast<std::uint64_t>(next->second.period);
      tick_(id);
    }
  }
  std::vector<int> periods;
  int kills = 0;
  bool accept = true;

 private:
  struct Timer {
    int period;
    std::uint64_t due;
  };
  std::function<void(std::uint32_t)> tick_;
  std::map<std::uint32_t, Timer> timers_;
};

template <typename Self>
class Pane : public QObject, public BaseTimer<Self> {
 public:
  // Ticks reach OnTimer, which dispatches as the panes' handlers do.
  void OnTimer(std::uint32_t id) { this->OnTimerTrigered(id); }
  void Record(std::uint32_t id) { calls.push_back(id); }
  ClockHost* UseClock() {
    auto host = std::make_unique<ClockHost>([this](std::uint32_t id) { OnTimer(id); });
    ClockHost* raw = host.get();
    this->SetTimerHost(std::move(host));
    return raw;
  }
  std::vector<std::uint32_t> calls;
};

class PaneA : public Pane<PaneA> {
 public:
  static constexpr const char* kTimerOwnerName = "PaneA";
  VRUITimer first{*this, "first", &PaneA::Record};
  VRUITimer second{*this, "second", &PaneA::Record};
};

class PaneB : public Pane<PaneB> {
 public:
  static constexpr const char* kTimerOwnerName = "PaneB";
  VRUITimer first{*this, "first", &PaneB::Record};
  VRUITimer second{*this, "second", &PaneB::Record};
};

// A one-shot timer whose callback starts it again the first time.
class OneShotPane : public Pane<OneShotPane> {
 public:
  static constexpr const char* kTimerOwnerName = "OneShotPane";
  void Again(std::uint32_t id) {
    Record(id);
    if (calls.size() == 1) timer.StartTimer();
  }
  VRUITimer timer{*this, "again", &OneShotPane::Again, 30, true};
};

class ZeroPane : public Pane<ZeroPane> {
 public:
  static constexpr const char* kTimerOwnerName = "ZeroPane";
  VRUITimer timer{*this, "zero", &ZeroPane::Record};
};

class RealPane : public Pane<RealPane> {
 public:
  static constexpr const char* kTimerOwnerName = "RealPane";
  VRUITimer timer{*this, "real", &RealPane::Record};
};

class Clocked : public ::testing::Test {
 protected:
  void SetUp() override {
    hlx::ui::SetTickSource([this] { return now; });
    hlx::debug::SetCapture([this](std::string_view text) { traces.emplace_back(text); });
  }
  void TearDown() override {
    hlx::debug::SetCapture({});
    hlx::ui::SetTickSource({});
  }
  std::uint64_t now = 1000;
  std::vector<std::string> traces;
};

TEST_F(Clocked, EveryOwnerClassNumbersItsTimersFromOne) {
  // B is made before A: the counters are per class, not per construction.
  PaneB b;
  PaneA a;
  EXPECT_EQ(b.first.Id(), 1u);
  EXPECT_EQ(b.second.Id(), 2u);
  EXPECT_EQ(a.first.Id(), 1u);
  EXPECT_EQ(a.second.Id(), 2u);
  // Each tick reaches the callback of its own id.
  ClockHost* clock = a.UseClock();
  a.second.StartTimer();
  EXPECT_TRUE(a.second.IsRunning());
  EXPECT_FALSE(a.first.IsRunning());
  now += 10;
  clock->FireDue();
  EXPECT_EQ(a.calls, std::vector<std::uint32_t>({2}));
  a.second.StopTimer();
  EXPECT_FALSE(a.second.IsRunning());
  now += 100;
  clock->FireDue();
  EXPECT_EQ(a.calls.size(), 1u);
}

TEST_F(Clocked, AOneShotTimerIsStoppedBeforeItsCallbackSoItMayStartAgain) {
  OneShotPane pane;
  ClockHost* clock = pane.UseClock();
  pane.timer.StartTimer();
  now += 30;
  clock->FireDue();  // the callback restarts it
  EXPECT_EQ(pane.calls.size(), 1u);
  EXPECT_EQ(clock->kills, 1);
  EXPECT_TRUE(pane.timer.IsRunning()) << "the restart from inside the callback is kept";
  now += 30;
  clock->FireDue();  // this time it stays stopped
  EXPECT_EQ(pane.calls.size(), 2u);
  EXPECT_FALSE(pane.timer.IsRunning());
  now += 300;
  clock->FireDue();
  EXPECT_EQ(pane.calls.size(), 2u);
}

TEST_F(Clocked, APeriodOfZeroTicksAtTheTenMillisecondMinimum) {
  ZeroPane pane;
  ClockHost* clock = pane.UseClock();
  pane.timer.StartTimer();
  EXPECT_EQ(clock->periods, std::vector<int>({10}));
  now += 9;
  clock->FireDue();
  EXPECT_TRUE(pane.calls.empty());
  now += 1;
  clock->FireDue();
  EXPECT_EQ(pane.calls.size(), 1u);
  now += 20;
  clock->FireDue();
  EXPECT_EQ(pane.calls.size(), 3u);
}

TEST_F(Clocked, UnknownIdsAndRefusedTimersAreOnlyTraced) {
  ZeroPane pane;
  ClockHost* clock = pane.UseClock();
  pane.OnTimer(77);  // as if set directly on the window
  EXPECT_TRUE(pane.calls.empty());
  ASSERT_EQ(traces.size(), 1u);
  EXPECT_EQ(traces[0], "BaseTimer<class ZeroPane>::OnTimerTrigered[77]\n");

  pane.CreateTimer(pane.timer.Id(), &ZeroPane::Record);  // already there
  EXPECT_EQ(traces.back(), "BaseTimer<class ZeroPane>::CreateTimer[" + std::to_string(pane.timer.Id()) + "]\n");

  // A window timer that cannot be set reports not running.
  clock->accept = false;
  pane.timer.StartTimer();
  EXPECT_FALSE(pane.timer.IsRunning());
  EXPECT_EQ(traces.back(), "BaseTimer<class ZeroPane>::StartTimer[" + std::to_string(pane.timer.Id()) + "]\n");
}

TEST(BaseTimerWindow, TicksArriveThroughTheOwnersWindowTimers) {
  RealPane pane;
  pane.timer.StartTimer();
  EXPECT_TRUE(pane.timer.IsRunning());
  QElapsedTimer clock;
  clock.start();
  while (pane.calls.size() < 2 && clock.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_GE(pane.calls.size(), 2u);
  EXPECT_EQ(pane.calls.front(), pane.timer.Id());
  pane.timer.StopTimer();
}

}  // namespace
