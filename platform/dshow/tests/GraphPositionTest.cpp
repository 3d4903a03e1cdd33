// The graph's current position: the sought position plus the stream time
// played on the graph's clock, in frames or media time, no further than
// the stop position; frozen while paused, the sought position when stopped.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/tests/GraphFixture.h"
#include "platform/dshow/tests/ToyFilters.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace hlx::dshow;
using namespace hlx::dshow::testing;
using hlx::testing::CRecordingRenderer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPositionFps = 50;  // 20 ms frames
constexpr REFERENCE_TIME kPositionFrame = kUnitsPerSecond / kPositionFps;
// The graph starts stream time this long after Run is called.
constexpr REFERENCE_TIME kStartDelay = 10 * 10'000;

// 100-ns units, rounded down.
REFERENCE_TIME Units(Clock::duration d) { return std::chrono::duration_cast<std::chrono::nanoseconds>(d).count() / 100; }

struct Format {
  const char* name;
  GUID guid;
  // A stream time as a position advance in this format.
  LONGLONG (*advance)(REFERENCE_TIME);
  // A frame number as a position in this format.
  LONGLONG (*at)(std::int64_t);
};

const Format kFormats[] = {
    {"Frames", TIME_FORMAT_FRAME, [](REFERENCE_TIME t) -> LONGLONG { return t / kPositionFrame; },
     [](std::int64_t f) -> LONGLONG { return f; }},
    {"MediaTime", TIME_FORMAT_MEDIA_TIME, [](REFERENCE_TIME t) -> LONGLONG { return t; },
     [](std::int64_t f) -> LONGLONG { return f * kPositionFrame; }},
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

// A toy source of `frames` frames and a recording renderer in a graph made
// as the program makes it.
class GraphPosition : public GraphFixture<::testing::TestWithParam<Format>> {
 protected:
  void Build(int frames) {
    ToySource* source = ToySource::Create(frames, kPositionFps, 8, 4);
    CRecordingRenderer* renderer = CRecordingRenderer::Create();
    ComPtr<IBaseFilter> s, r;
    ASSERT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, s.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(renderer->NonDelegatingQueryInterface(IID_IBaseFilter, r.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(builder->AddFilter(s.Get(), u"source"), S_OK);
    ASSERT_EQ(builder->AddFilter(r.Get(), u"renderer"), S_OK);
    ASSERT_EQ(builder->Connect(PinOf(s.Get()).Get(), PinOf(r.Get()).Get()), S_OK);
    ASSERT_EQ(seeking->SetTimeFormat(&GetParam().guid), S_OK);
  }
  void Settle() {
    OAFilterState state;
    ASSERT_EQ(control->GetState(5000, &state), S_OK);
  }
  // The current position by GetPositions, then by GetCurrentPosition.
  std::pair<LONGLONG, LONGLONG> Both() {
    LONGLONG current = -1, stop = -1;
    EXPECT_EQ(seeking->GetPositions(&current, &stop), S_OK);
    LONGLONG alone = -2;
    EXPECT_EQ(seeking->GetCurrentPosition(&alone), S_OK);
    return {current, alone};
  }
  // Where the clock stands still (paused, stopped) both agree.
  LONGLONG Current() {
    const auto [current, alone] = Both();
    EXPECT_EQ(alone, current) << "GetCurrentPosition and GetPositions differ";
    return current;
  }
  // The position advance the graph may report for stream time between
  // `low` and `high` (clamped at 0), with one unit either side for the
  // clock readings each rounded down to 100 ns.
  std::pair<LONGLONG, LONGLONG> Bounds(REFERENCE_TIME low, REFERENCE_TIME high) {
    return {GetParam().advance(std::max<REFERENCE_TIME>(low - 1, 0)),
            GetParam().advance(std::max<REFERENCE_TIME>(high + 1, 0))};
  }

};

TEST_P(GraphPosition, AdvancesWithTheClockWhileRunningAndStopsAtTheStopPosition) {
  const Format& f = GetParam();
  Build(40);
  ASSERT_GE(control->Pause(), S_OK);
  Settle();
  LONGLONG start = f.at(5), stop = f.at(20);
  ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, &stop, AM_SEEKING_AbsolutePositioning),
            S_OK);
  Settle();
  // Paused at the sought frame: it stays there.
  EXPECT_EQ(Current(), f.at(5));
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(Current(), f.at(5));

  // Every reading lies within what the clock allows between the calls
  // around it: stream time 0 comes the start delay after Run was called.
  const auto runCalled = Clock::now();
  ASSERT_GE(control->Run(), S_OK);
  const auto runReturned = Clock::now();
  bool advanced = false;
  const REFERENCE_TIME playable = 15 * kPositionFrame;  // frames 5 to 19
  for (;;) {
    const auto before = Clock::now();
    const auto [current, alone] = Both();
    LONGLONG atStop = -1;
    ASSERT_EQ(seeking->GetStopPosition(&atStop), S_OK);
    const auto after = Clock::now();
    ASSERT_EQ(atStop, f.at(20));
    const REFERENCE_TIME low = Units(before - runReturned) - kStartDelay;
    const REFERENCE_TIME high = Units(after - runCalled) - kStartDelay;
    const auto [least, most] = Bounds(low, high);
    EXPECT_GE(current, std::min(f.at(5) + least, f.at(20)));
    EXPECT_LE(current, std::min(f.at(5) + most, f.at(20)));
    EXPECT_GE(alone, current);
    EXPECT_LE(alone, std::min(f.at(5) + most, f.at(20)));
    if (current > f.at(5)) advanced = true;
    if (low > playable) {
      // Past the stop position while still running: the end is reported.
      OAFilterState state;
      EXPECT_EQ(control->GetState(0, &state), S_OK);
      EXPECT_EQ(state, State_Running);
      EXPECT_EQ(current, f.at(20));
      EXPECT_EQ(alone, f.at(20));
      break;
    }
    std::this_thread::sleep_for(7ms);
  }
  EXPECT_TRUE(advanced) << "the position never moved while running";

  // Paused at the end it stays at the stop position.
  ASSERT_GE(control->Pause(), S_OK);
  EXPECT_EQ(Current(), f.at(20));
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(Current(), f.at(20));
}

TEST_P(GraphPosition, PausingFreezesThePlayedPositionAndStoppingGoesBackToTheSoughtOne) {
  const Format& f = GetParam();
  Build(60);
  LONGLONG start = f.at(4);
  ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  EXPECT_EQ(Current(), f.at(4));  // stopped: the sought position

  const auto runCalled = Clock::now();
  ASSERT_GE(control->Run(), S_OK);
  const auto runReturned = Clock::now();
  std::this_thread::sleep_for(120ms);
  const auto pauseCalled = Clock::now();
  ASSERT_GE(control->Pause(), S_OK);
  const auto pauseReturned = Clock::now();
  const LONGLONG paused = Current();
  const auto [least, most] =
      Bounds(Units(pauseCalled - runReturned) - kStartDelay, Units(pauseReturned - runCalled) - kStartDelay);
  EXPECT_GE(paused, f.at(4) + least);
  EXPECT_LE(paused, f.at(4) + most);
  EXPECT_GT(paused, f.at(4));
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(Current(), paused) << "the position moved while paused";

  // Running on continues from the paused position.
  ASSERT_GE(control->Run(), S_OK);
  std::this_thread::sleep_for(60ms);
  const LONGLONG resumed = Both().first;
  EXPECT_GT(resumed, paused);
  EXPECT_LT(resumed, f.at(60));

  // A seek while running restarts from the new position.
  LONGLONG target = f.at(50);
  const auto seekCalled = Clock::now();
  ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  const LONGLONG afterSeek = Both().first;
  const auto read = Clock::now();
  EXPECT_GE(afterSeek, f.at(50));
  EXPECT_LE(afterSeek, f.at(50) + Bounds(0, Units(read - seekCalled)).second);

  // Stopped: the sought position again, as the next run starts there.
  ASSERT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(Current(), f.at(50));
}

INSTANTIATE_TEST_SUITE_P(EachFormat, GraphPosition, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace
