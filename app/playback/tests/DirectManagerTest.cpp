#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "app/playback/CUIEVRDirectManager.h"
#include "app/playback/CUIEVRRenderThread.h"
#include "app/playback/tests/PresenterFakes.h"

using namespace hlx::playback;
using namespace hlx::playback::testing;
namespace mf = hlx::mf;

namespace {

constexpr LONGLONG kStart = 1'000'000;   // 0.1 s
constexpr LONGLONG kDuration = 400'000;  // 40 ms

// Waits (at most ten seconds, against a hang) until `done` holds.
template <typename Predicate>
bool WaitFor(Predicate done) {
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return done();
}

struct ManagerFixture : ::testing::Test {
  void SetUp() override { MakeManager(); }
  void MakeManager() {
    if (manager) manager->SetRenderWake(nullptr);
    manager.Reset();
    mixer = new FakeMixer;
    clock = new FakeClock;
    sink = new FakeSink;
    manager.Attach(CUIEVRDirectManager::Create(3));
    ASSERT_TRUE(manager);
    manager->SetServices(mixer.Get(), clock.Get(), sink.Get());
    manager->SetRenderWake([this] { ++renderWakes; });
  }
  void TearDown() override {
    if (manager) manager->SetRenderWake(nullptr);
  }
  void Negotiate(std::uint32_t width, std::uint32_t height) {
    auto type = VideoType(mf::MFVideoFormat_RGB32, width, height);
    mixer->SetOutputType(0, type.get(), 0);
    ASSERT_EQ(manager->SetMediaType(type.get()), S_OK);
    ASSERT_EQ(manager->FreeCount(), 3u);
  }
  // Queues one mixed frame of the given time. The drawing thread pulls
  // pending input itself when a present that held back a sample ends, so
  // the frame may be taken there first: then this call finds no input, and
  // the mixer holds no frame.
  void Pull(LONGLONG time) {
    mixer->Queue(time, kDuration);
    manager->AddPendingInput();
    const HRESULT hr = manager->UpdatePresentSampleQueue();
    if (hr == S_OK) return;
    ASSERT_EQ(hr, MF_E_TRANSFORM_NEED_MORE_INPUT);
    std::lock_guard guard(mixer->mutex);
    ASSERT_TRUE(mixer->frames.empty()) << "the frame of " << time << " was not taken";
  }
  LONG Schedule() {
    LONG wait = -2;
    manager->UpdateCurrentSample(&wait);
    return wait;
  }
  // Schedules as the render thread does, again after each wait, until the
  // frame of `time` is on screen: a due frame may wait for the present of
  // the frame before it.
  void ShowFrameOf(LONGLONG time) {
    LONGLONG current = -1;
    for (int i = 0; i < 400 && !(manager->CurrentSampleTime(&current) && current == time); ++i) {
      const LONG wait = Schedule();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
    ASSERT_TRUE(manager->CurrentSampleTime(&current) && current == time) << time;
  }
  int Dropped() {
    int n = -1;
    manager->get_FramesDroppedInRenderer(&n);
    return n;
  }
  int Drawn() {
    int n = -1;
    manager->get_FramesDrawn(&n);
    return n;
  }
  // Shows the frame of kStart on `surface`, whose presents of a frame are
  // held until it is released, and waits until the drawing thread is in
  // that present.
  void HoldThePresentOfTheFirstFrame(FakeSurface& surface) {
    surface.Hold();
    manager->SetVideoWindow(&surface);
    Negotiate(64, 32);
    manager->SetRunning(true);
    clock->Set(kStart);
    Pull(kStart);
    Schedule();
    if (surface.WaitUntilHeld()) return;
    surface.Release();
    FAIL() << "the frame's present did not begin";
  }
  // Runs `steps` on a thread of their own while the present is held, then
  // releases it; true when they ended before that.
  static bool EndWhileHeld(FakeSurface& surface, const std::function<void()>& steps) {
    std::atomic<bool> done{false};
    std::thread other([&] {
      steps();
      done = true;
    });
    const bool ended = WaitFor([&] { return done.load(); });
    surface.Release();
    other.join();
    return ended;
  }
  // The first byte of each frame presented, a repaint counted once.
  static std::vector<BYTE> FramesPresented(FakeSurface& surface) {
    std::vector<BYTE> bytes;
    for (const FakeSurface::Shown& s : surface.Presents())
      if (s.hasFrame && (bytes.empty() || bytes.back() != s.firstByte)) bytes.push_back(s.firstByte);
    return bytes;
  }
  // The byte the mixer fills the frame of `time` with.
  static BYTE ByteOf(LONGLONG time) { return static_cast<BYTE>(time / 1000 & 0xFF); }

  std::atomic<int> renderWakes{0};
  ComPtr<FakeMixer> mixer;
  ComPtr<FakeClock> clock;
  ComPtr<FakeSink> sink;
  ComPtr<CUIEVRDirectManager> manager;
};

TEST(SampleCount, FollowsPhysicalMemory) {
  constexpr std::uint64_t GiB = 1ull << 30;
  EXPECT_EQ(SampleCountForMemory(4 * GiB), 3);
  EXPECT_EQ(SampleCountForMemory(8 * GiB), 3);
  EXPECT_EQ(SampleCountForMemory(8 * GiB + 4096), 4);
  EXPECT_EQ(SampleCountForMemory(64 * GiB), 4);
}

// A frame at t with duration d against the clock at c while running.
TEST_F(ManagerFixture, RunningFramesAreShownKeptOrDroppedByLateness) {
  Negotiate(64, 32);
  struct Case {
    const char* name;
    LONGLONG clock;
    bool shown;
    bool dropped;
    LONG wait;
  };
  const Case cases[] = {
      {"early waits (t-c)/10000 ms", kStart - 250'000, false, false, 25},
      {"due", kStart, true, false, -1},
      {"ten durations late", kStart + 10 * kDuration, true, false, -1},
      {"twelve durations late", kStart + 12 * kDuration, false, true, -1},
      {"thirty durations late", kStart + 30 * kDuration, false, true, -1},
      {"thirty-one durations late", kStart + 31 * kDuration, true, false, -1},
  };
  manager->SetRunning(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    manager->Flush();
    manager->ReturnCurrentSample();
    const int droppedBefore = Dropped();
    Pull(kStart);
    clock->Set(c.clock);
    const LONG wait = Schedule();
    LONGLONG current = -1;
    const bool shown = manager->CurrentSampleTime(&current) && current == kStart;
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(Dropped() - droppedBefore, c.dropped ? 1 : 0);
    EXPECT_EQ(manager->QueuedCount(), c.shown || c.dropped ? 0u : 1u);
    EXPECT_EQ(wait, c.wait);
  }
}

TEST_F(ManagerFixture, ADroppedFrameFreesItsSampleForWaitingInput) {
  Negotiate(64, 32);
  manager->SetRunning(true);
  for (int i = 0; i < 3; ++i) Pull(kStart + i * kDuration);
  // A fourth frame waits in the mixer: every sample is queued.
  mixer->Queue(kStart + 3 * kDuration, kDuration);
  manager->AddPendingInput();
  EXPECT_EQ(manager->UpdatePresentSampleQueue(), MF_E_TRANSFORM_NEED_MORE_INPUT);
  clock->Set(kStart + 12 * kDuration);
  Schedule();  // the first frame is dropped
  EXPECT_EQ(Dropped(), 1);
  EXPECT_EQ(manager->QueuedCount(), 3u);
  EXPECT_TRUE(mixer->frames.empty());
}

TEST_F(ManagerFixture, PausedShowsOnlyAFrameStampedZero) {
  Negotiate(64, 32);
  clock->Set(5 * kStart);
  Pull(kStart);
  EXPECT_EQ(Schedule(), -1);
  LONGLONG current = -1;
  EXPECT_FALSE(manager->CurrentSampleTime(&current));
  EXPECT_EQ(manager->QueuedCount(), 1u);

  // A frame stamped 0 starts a new segment: the queue is flushed first.
  Pull(0);
  EXPECT_EQ(manager->QueuedCount(), 1u);
  Schedule();
  ASSERT_TRUE(manager->CurrentSampleTime(&current));
  EXPECT_EQ(current, 0);
}

TEST_F(ManagerFixture, AFrameShownWithoutEverBeingDrawnCountsAsDropped) {
  Negotiate(64, 32);
  manager->SetRunning(true);
  clock->Set(kStart + kDuration);
  Pull(kStart);
  Pull(kStart + kDuration);
  Schedule();  // no surface: nothing is drawn
  Schedule();
  EXPECT_EQ(Dropped(), 1);
}

TEST_F(ManagerFixture, WithoutAClockFramesAreShownWhileRunning) {
  Negotiate(64, 32);
  clock->readable = false;
  Pull(kStart);
  Schedule();
  LONGLONG current = -1;
  EXPECT_FALSE(manager->CurrentSampleTime(&current));
  manager->SetRunning(true);
  Schedule();
  EXPECT_TRUE(manager->CurrentSampleTime(&current));
}

TEST_F(ManagerFixture, PendingInputWhilePausedPullsTheFirstPicture) {
  Negotiate(64, 32);
  mixer->Queue(0, kDuration);
  manager->AddPendingInput();
  EXPECT_EQ(Schedule(), 0);
  EXPECT_EQ(manager->QueuedCount(), 1u);
}

TEST_F(ManagerFixture, EndOfStreamCompletesOnceTheQueueIsEmpty) {
  Negotiate(64, 32);
  manager->SetRunning(true);
  clock->Set(0);
  Pull(kStart);
  manager->SetEndOfStream();
  Schedule();
  EXPECT_EQ(sink->Count(EC_COMPLETE), 0);
  clock->Set(kStart);
  Schedule();
  EXPECT_EQ(sink->Count(EC_COMPLETE), 1);
  Schedule();
  EXPECT_EQ(sink->Count(EC_COMPLETE), 1);
}

TEST_F(ManagerFixture, AFrameStampedZeroFlushesTheQueueAndTheMixer) {
  Negotiate(64, 32);
  Pull(kStart);
  // The new segment's first frame, and a frame of the old one behind it in
  // the mixer with an input still counted for it.
  mixer->Queue(0, kDuration);
  mixer->Queue(kStart + kDuration, kDuration);
  manager->AddPendingInput();
  manager->AddPendingInput();
  ASSERT_EQ(manager->UpdatePresentSampleQueue(), S_OK);
  EXPECT_EQ(manager->QueuedCount(), 1u);
  EXPECT_TRUE(mixer->frames.empty());
  EXPECT_EQ(manager->UpdatePresentSampleQueue(), MF_E_TRANSFORM_NEED_MORE_INPUT);
  Schedule();
  LONGLONG current = -1;
  ASSERT_TRUE(manager->CurrentSampleTime(&current));
  EXPECT_EQ(current, 0);
}

TEST_F(ManagerFixture, FlushReturnsQueuedFramesAndDrainsTheMixer) {
  Negotiate(64, 32);
  Pull(kStart);
  Pull(kStart + kDuration);
  mixer->Queue(kStart + 2 * kDuration, kDuration);
  manager->Flush();
  EXPECT_EQ(manager->QueuedCount(), 0u);
  EXPECT_EQ(manager->FreeCount(), 3u);
  EXPECT_TRUE(mixer->frames.empty());
  // No pending inputs are left: nothing is pulled.
  mixer->Queue(kStart, kDuration);
  EXPECT_EQ(manager->UpdatePresentSampleQueue(), MF_E_TRANSFORM_NEED_MORE_INPUT);
}

TEST_F(ManagerFixture, MixerErrorsReachTheCallerAndTheSampleGoesBack) {
  Negotiate(64, 32);
  mixer->SetOutputType(0, nullptr, 0);
  manager->AddPendingInput();
  // The warm-up sets the negotiated type again, so only a missing type on the
  // manager's side leaves the mixer without one.
  mixer->streamChange = true;
  EXPECT_EQ(manager->UpdatePresentSampleQueue(), MF_E_TRANSFORM_STREAM_CHANGE);
  EXPECT_EQ(manager->FreeCount(), 3u);
}

// After the warm-up of N samples the mixer scales to a smaller surface; a
// larger surface keeps the native size.
TEST_F(ManagerFixture, MixerOutputFollowsASmallerSurfaceAfterTheWarmUp) {
  struct Case {
    LONG surfaceW, surfaceH;
    std::int32_t wantW, wantH;
    bool native;
  };
  const Case cases[] = {{32, 16, 32, 16, false}, {200, 100, 64, 32, true}, {64, 32, 64, 32, true},
                       // a narrow window letterboxes the picture to 32 x 16
                       {32, 100, 32, 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surfaceW);
    FakeSurface surface(c.surfaceW, c.surfaceH);
    manager->SetVideoWindow(&surface);
    Negotiate(64, 32);
    manager->Flush();
    manager->SetRunning(true);
    mixer->outputApertures.clear();
    for (int i = 0; i < 5; ++i) {
      clock->Set(kStart + i * kDuration);
      Pull(kStart + i * kDuration);
      ShowFrameOf(kStart + i * kDuration);
    }
    ASSERT_EQ(mixer->outputApertures.size(), 5u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mixer->outputApertures[i].cx, 0) << i;  // negotiated type, no aperture
    EXPECT_EQ(mixer->outputApertures[3].cx, c.native ? 0 : c.wantW);
    EXPECT_EQ(mixer->outputApertures[4].cy, c.native ? 0 : c.wantH);
    EXPECT_EQ(manager->Aperture().native, c.native ? 1 : 0);
    manager->SetVideoWindow(nullptr);
  }
}

TEST_F(ManagerFixture, DrawsLetterboxedInTheBorderColour) {
  FakeSurface surface(400, 300);
  manager->SetBorderColor(0x00242424);
  manager->SetVideoWindow(&surface);
  EXPECT_TRUE(manager->HasDevice());
  EXPECT_EQ(sink->Count(EC_DISPLAY_CHANGED), 1);
  Negotiate(256, 128);
  manager->SetRunning(true);
  clock->Set(kStart);
  Pull(kStart);
  Schedule();
  ASSERT_TRUE(surface.WaitForPresents(1));
  auto shown = [&] { return surface.FramesShown() > 0; };
  for (int i = 0; i < 200 && !shown(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(shown());
  const auto presents = surface.Presents();
  const auto& last = presents.back();
  EXPECT_TRUE(last.hasFrame);
  EXPECT_EQ(last.border, 0xFF242424u);
  EXPECT_EQ(last.destination, (RECT{0, 50, 400, 250}));
  EXPECT_EQ(last.source, (RECT{0, 0, 256, 128}));
  int drawn = 0;
  manager->get_FramesDrawn(&drawn);
  EXPECT_EQ(drawn, 1);

  // RepaintVideo draws the current frame again.
  const std::size_t before = surface.Presents().size();
  manager->RepaintVideo();
  ASSERT_TRUE(surface.WaitForPresents(before + 1));
  EXPECT_TRUE(surface.Presents().back().hasFrame);
  manager->get_FramesDrawn(&drawn);
  EXPECT_EQ(drawn, 1);
  manager->SetVideoWindow(nullptr);
}

// Composing and presenting a frame run with the lock released: the
// surface's present is held while another thread goes through the paths that
// take the lock.

TEST_F(ManagerFixture, ThreadsThatNeedTheLockGoOnWhileAFrameIsPresented) {
  FakeSurface surface(400, 300);
  HoldThePresentOfTheFirstFrame(surface);
  EXPECT_TRUE(EndWhileHeld(surface, [&] {
    // The mixer's input, the render thread's scheduling, the graph's
    // position, border and size questions, the clock's stop and a flush.
    Pull(kStart + kDuration);
    clock->Set(kStart + kDuration);
    Schedule();
    const mf::MFVideoNormalizedRect whole{};
    manager->SetVideoPosition(&whole, nullptr);
    manager->SetBorderColor(0x00101010);
    SIZE size;
    manager->GetNativeVideoSize(&size, nullptr);
    manager->SetRunning(false);
    manager->ReturnCurrentSample();
    manager->Flush();
  }));
  manager->SetVideoWindow(nullptr);
}

TEST_F(ManagerFixture, AFrameGivenBackDuringItsPresentIsMixedIntoOnlyAfterIt) {
  FakeSurface surface(64, 32);
  HoldThePresentOfTheFirstFrame(surface);
  HRESULT waitingInput = S_OK;
  std::size_t freeDuring = 99;
  ASSERT_TRUE(EndWhileHeld(surface, [&] {
    Pull(kStart + kDuration);
    clock->Set(kStart + kDuration);
    Schedule();  // the second frame is shown: the first one's sample is given back
    Pull(kStart + 2 * kDuration);  // the last free sample
    mixer->Queue(kStart + 3 * kDuration, kDuration);
    manager->AddPendingInput();
    waitingInput = manager->UpdatePresentSampleQueue();
    freeDuring = manager->FreeCount();
  }));
  // The sample being presented was not handed to the mixer: its pixels
  // stayed the first frame's.
  EXPECT_EQ(waitingInput, MF_E_TRANSFORM_NEED_MORE_INPUT);
  EXPECT_EQ(freeDuring, 0u);
  EXPECT_EQ(surface.Overwritten(), 0);
  // Once the present ended, the input that waited was pulled into it and the
  // render thread told; the frame shown meanwhile was presented next.
  ASSERT_TRUE(WaitFor([&] { return renderWakes > 0 && FramesPresented(surface).size() >= 2; }));
  EXPECT_EQ(manager->QueuedCount(), 2u);
  EXPECT_EQ(FramesPresented(surface), (std::vector<BYTE>{ByteOf(kStart), ByteOf(kStart + kDuration)}));
  manager->SetVideoWindow(nullptr);
}

TEST_F(ManagerFixture, AFrameDueWhileTheOneShownWaitsForThePresentIsKeptForIt) {
  FakeSurface surface(64, 32);
  HoldThePresentOfTheFirstFrame(surface);
  LONG waitDuring = -2;
  LONGLONG currentDuring = -1;
  std::size_t queuedDuring = 99;
  ASSERT_TRUE(EndWhileHeld(surface, [&] {
    Pull(kStart + kDuration);
    Pull(kStart + 2 * kDuration);
    clock->Set(kStart + kDuration);
    Schedule();  // the second frame is shown and waits for the drawing thread
    clock->Set(kStart + 2 * kDuration);
    waitDuring = Schedule();  // the third is due
    manager->CurrentSampleTime(&currentDuring);
    queuedDuring = manager->QueuedCount();
  }));
  EXPECT_EQ(currentDuring, kStart + kDuration);  // the second stayed
  EXPECT_EQ(queuedDuring, 1u);                   // the third, kept
  EXPECT_GT(waitDuring, 0);                      // a bounded wait, not a spin
  ASSERT_TRUE(WaitFor([&] { return renderWakes > 0; }));
  ShowFrameOf(kStart + 2 * kDuration);
  ASSERT_TRUE(WaitFor([&] { return FramesPresented(surface).size() >= 3; }));
  EXPECT_EQ(Drawn(), 3);
  EXPECT_EQ(Dropped(), 0);
  EXPECT_EQ(FramesPresented(surface),
            (std::vector<BYTE>{ByteOf(kStart), ByteOf(kStart + kDuration), ByteOf(kStart + 2 * kDuration)}));
  manager->SetVideoWindow(nullptr);
}

// What returns only once the present in progress has ended: a window taken
// back may be destroyed, a terminated manager draws no more, and a count of
// frames drawn never runs ahead of the window.
TEST_F(ManagerFixture, TakingTheWindowBackTerminatingAndTheFrameCountsWaitForThePresent) {
  struct Case {
    const char* name;
    std::function<void(CUIEVRDirectManager&)> action;
  };
  std::atomic<int> drawnRead{-1};
  const Case cases[] = {
      {"window taken back", [](CUIEVRDirectManager& m) { m.SetVideoWindow(nullptr); }},
      {"terminated", [](CUIEVRDirectManager& m) { m.SetTerminate(); }},
      {"frames drawn", [&](CUIEVRDirectManager& m) {
         int n = -1;
         m.get_FramesDrawn(&n);
         drawnRead = n;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeManager();
    FakeSurface surface(64, 32);
    HoldThePresentOfTheFirstFrame(surface);
    std::atomic<bool> returned{false};
    std::atomic<std::size_t> shownAtReturn{99};
    std::thread other([&] {
      c.action(*manager.Get());
      shownAtReturn = surface.FramesShown();
      returned = true;
    });
    const bool waits = WaitFor([&] { return returned || manager->PresentWaiters() == 1; });
    EXPECT_TRUE(waits && !returned);
    surface.Release();
    other.join();
    EXPECT_GE(shownAtReturn.load(), 1u);  // not before the held present ended
    if (c.name == std::string("frames drawn")) {
      EXPECT_EQ(drawnRead.load(), 1);
    }
    manager->SetVideoWindow(nullptr);
  }
}

TEST_F(ManagerFixture, ReleasingTheManagerWhileAFrameIsPresentedEndsWithThePresent) {
  FakeSurface surface(64, 32);
  HoldThePresentOfTheFirstFrame(surface);
  manager->SetRenderWake(nullptr);
  std::atomic<bool> released{false};
  std::thread other([&] {
    manager->SetTerminate();
    manager.Reset();  // the last reference: the drawing thread is joined
    released = true;
  });
  ASSERT_TRUE(WaitFor([&] { return released || manager->PresentWaiters() == 1; }));
  surface.Release();
  other.join();
  EXPECT_TRUE(released);
  EXPECT_EQ(surface.FramesShown(), 1u);
}

TEST_F(ManagerFixture, AResizeResetsTheBackBufferOnTheNextDraw) {
  FakeSurface surface(400, 300);
  manager->SetVideoWindow(&surface);
  manager->RepaintVideo();
  ASSERT_TRUE(surface.WaitForPresents(1));
  EXPECT_EQ(manager->BackBufferResets(), 0);
  surface.Resize(200, 100);
  const std::size_t before = surface.Presents().size();
  manager->RepaintVideo();
  ASSERT_TRUE(surface.WaitForPresents(before + 1));
  EXPECT_EQ(manager->BackBufferResets(), 1);
  manager->SetVideoWindow(nullptr);
}

std::atomic<int> lostCalls{0};
std::atomic<std::int64_t> lostUser{0};
void OnLost(std::int64_t code, std::int64_t user) {
  if (code == 4) ++lostCalls;
  lostUser = user;
}

TEST_F(ManagerFixture, ALostSurfaceIsReportedAndRebuiltWithItsSamples) {
  lostCalls = 0;
  manager->SetEventCallback(&OnLost, 77);
  FakeSurface surface(100, 50);
  manager->SetVideoWindow(&surface);
  Negotiate(64, 32);
  surface.FailNext(D3DERR_DEVICELOST);
  manager->RepaintVideo();
  for (int i = 0; i < 400 && (lostCalls == 0 || manager->FreeCount() != 3u || !manager->HasDevice()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(lostCalls, 1);
  EXPECT_EQ(lostUser, 77);
  EXPECT_TRUE(manager->HasDevice());
  EXPECT_EQ(manager->FreeCount(), 3u);
  EXPECT_EQ(sink->Count(EC_DISPLAY_CHANGED), 2);
  manager->SetVideoWindow(nullptr);
}

TEST_F(ManagerFixture, DisplayControlAndStatisticsAnswers) {
  SIZE size;
  EXPECT_EQ(manager->GetNativeVideoSize(&size, nullptr), MF_E_SHUTDOWN);
  Negotiate(64, 32);
  EXPECT_EQ(manager->GetNativeVideoSize(&size, nullptr), S_OK);
  EXPECT_EQ(size.cx, 64);
  EXPECT_EQ(size.cy, 32);
  SIZE ratio;
  EXPECT_EQ(manager->GetNativeVideoSize(&size, &ratio), E_NOTIMPL);
  EXPECT_EQ(manager->SetVideoPosition(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(manager->GetVideoWindow(nullptr), E_POINTER);
  EXPECT_EQ(manager->GetIdealVideoSize(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(manager->GetCurrentImage(), E_NOTIMPL);
  int value = 0;
  EXPECT_EQ(manager->get_FramesDrawn(nullptr), E_POINTER);
  EXPECT_EQ(manager->get_Jitter(&value), E_NOTIMPL);
  EXPECT_EQ(manager->get_Jitter(nullptr), E_POINTER);
  void* object = nullptr;
  EXPECT_EQ(manager->QueryInterface(IID_IDirect3DDeviceManager9, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ManagerFixture, AverageFrameRateInHundredthsFromTheClock) {
  FakeSurface surface(64, 32);
  manager->SetVideoWindow(&surface);
  Negotiate(64, 32);
  manager->SetRunning(true);
  for (int i = 0; i < 4; ++i) {
    clock->Set(kStart + i * kDuration);
    Pull(kStart + i * kDuration);
    Schedule();
    for (int k = 0; k < 200; ++k) {
      int drawn = 0;
      manager->get_FramesDrawn(&drawn);
      if (drawn == i + 1) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Four frames drawn by clock time 0.22 s: 18.18 frames per second.
  clock->Set(2'200'000);
  int rate = 0;
  EXPECT_EQ(manager->get_AvgFrameRate(&rate), S_OK);
  EXPECT_EQ(rate, 1818);
  manager->SetVideoWindow(nullptr);
}

TEST(RenderThread, DestroyingASleepingThreadEndsItAtOnce) {
  ComPtr<CUIEVRDirectManager> manager;
  manager.Attach(CUIEVRDirectManager::Create(3));
  const auto start = std::chrono::steady_clock::now();
  {
    CUIEVRRenderThread thread(manager.Get());
    thread.Start(nullptr);
    thread.Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
