#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/playback/CUIEVRDirectManager.h"
#include "app/playback/CUIEVRRenderThread.h"
#include "app/playback/tests/PresenterFakes.h"

using namespace hlx::playback;
using namespace hlx::playback::testing;
namespace mf = hlx::mf;

namespace {

constexpr LONGLONG kStart = 1'000'000;   // 0.1 s
constexpr LONGLONG kDuration = 400'000;  // 40 ms

struct ManagerFixture : ::testing::Test {
  void SetUp() override {
    mixer = new FakeMixer;
    clock = new FakeClock;
    sink = new FakeSink;
    manager.Attach(CUIEVRDirectManager::Create(3));
    ASSERT_TRUE(manager);
    manager->SetServices(mixer.Get(), clock.Get(), sink.Get());
  }
  void Negotiate(std::uint32_t width, std::uint32_t height) {
    auto type = VideoType(mf::MFVideoFormat_RGB32, width, height);
    mixer->SetOutputType(0, type.get(), 0);
    ASSERT_EQ(manager->SetMediaType(type.get()), S_OK);
    ASSERT_EQ(manager->FreeCount(), 3u);
  }
  // Queues one mixed frame of the given time.
  void Pull(LONGLONG time) {
    mixer->Queue(time, kDuration);
    manager->AddPendingInput();
    ASSERT_EQ(manager->UpdatePresentSampleQueue(), S_OK);
  }
  LONG Schedule() {
    LONG wait = -2;
    manager->UpdateCurrentSample(&wait);
    return wait;
  }
  int Dropped() {
    int n = -1;
    manager->get_FramesDroppedInRenderer(&n);
    return n;
  }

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
      Schedule();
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
