// Timers by logical id, and the replaceable tick clock.
#include "platform/ui/TickClock.h"
#include "platform/ui/Timers.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>

namespace hlx::ui {
namespace {

// Runs the event loop until `done` or a generous time-out.
template <typename F>
bool RunUntil(F done, int timeoutMs = 2000) {
  // The condition is tested before each round of events, so one that already holds returns true
  // without running the loop. Timers fire only while events are processed here.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

TEST(TimerSet, TicksCarryTheLogicalIdAndStopWhenKilled) {
  std::map<std::uint32_t, int> ticks;
  TimerSet timers([&](std::uint32_t id) { ++ticks[id]; });
  timers.SetTimer(7, 1);
  timers.SetTimer(40000, 1);
  EXPECT_TRUE(timers.IsActive(7));
  // Indexing the map creates entries for 7 and 40000 at most, so a size of 2 below proves that no
  // other id ticked.
  ASSERT_TRUE(RunUntil([&] { return ticks[7] >= 2 && ticks[40000] >= 2; }));
  EXPECT_EQ(ticks.size(), 2u) << "a tick arrived under an id nobody set";

  EXPECT_TRUE(timers.KillTimer(7));
  // A second kill, like a kill of an id never set, returns false.
  EXPECT_FALSE(timers.KillTimer(7));
  EXPECT_FALSE(timers.KillTimer(8));
  EXPECT_FALSE(timers.IsActive(7));
  const int before = ticks[7];
  // The timer still running serves as the clock: its further ticks give the killed one time to
  // show itself.
  ASSERT_TRUE(RunUntil([&] { return ticks[40000] >= 6; }));
  EXPECT_EQ(ticks[7], before);
}

TEST(TimerSet, SettingARunningIdRestartsIt) {
  int ticks = 0;
  TimerSet timers([&](std::uint32_t) { ++ticks; });
  // A minute is far beyond the 2 second bound of RunUntil, so the ticks can come only from the
  // second call.
  timers.SetTimer(1, 60000);
  timers.SetTimer(1, 0);  // now every millisecond
  ASSERT_TRUE(RunUntil([&] { return ticks >= 3; }));
}

TEST(TimerSet, ACallbackMayKillItsOwnTimer) {
  int ticks = 0;
  // The callback is built before the set exists, so it reaches it through this pointer, filled in
  // before the first timer is set.
  TimerSet* self = nullptr;
  TimerSet timers([&](std::uint32_t id) {
    ++ticks;
    self->KillTimer(id);
  });
  self = &timers;
  timers.SetTimer(3, 1);
  ASSERT_TRUE(RunUntil([&] { return ticks == 1 && !timers.IsActive(3); }));
  // The condition never holds: this just runs events for 30 ms, in which a surviving 1 ms timer
  // would tick again.
  RunUntil([] { return false; }, 30);
  EXPECT_EQ(ticks, 1);
}

TEST(TickClock, IsSteadyAndReplaceable) {
  const std::uint64_t a = GetTickCount64();
  const std::uint64_t b = GetTickCount64();
  EXPECT_LE(a, b);
  // Captured by reference, so changing it moves the clock without installing a new source.
  std::uint64_t fake = 5000;
  SetTickSource([&] { return fake; });
  EXPECT_EQ(GetTickCount64(), 5000u);
  fake += 250;
  EXPECT_EQ(GetTickCount64(), 5250u);
  // An empty source brings back the real clock. It must happen before the test ends, since the
  // lambda refers to the local `fake`.
  SetTickSource({});
  EXPECT_GE(GetTickCount64(), b);
}

}  // namespace
}  // namespace hlx::ui
