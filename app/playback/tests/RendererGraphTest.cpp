// A real graph: an RGB32 source, the built-in video renderer with our
// presenter, and a surface that records what it is given.
#include <gtest/gtest.h>

#include <thread>

#include "app/playback/CUICustomPresenter.h"
#include "app/playback/tests/RecordingSurface.h"
#include "app/playback/tests/Rgb32TestSource.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/Source.h"
#include "platform/dshow/VideoRenderer.h"
#include "platform/dshow/tests/GraphFixture.h"

using namespace hlx::playback;
using namespace hlx::dshow;
using namespace hlx::dshow::testing;

namespace {

// Puts a graph together by hand, pauses it, runs it to its end, and then compares what the surface
// kept with frames computed afresh. The source's fill function and the final loop both take their
// bytes from FrameByte, so the test needs no stored reference pictures. The surface is declared
// outside the block that holds the graph, so its frames can still be read once the filters are
// released. Timing is measured on the steady clock from a point taken just before Run.
constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr int kFrames = 6;
// REFERENCE_TIME counts units of 100 ns, so 400,000 is the 40 ms that the timing checks below
// write as a plain 40.
constexpr REFERENCE_TIME kFrameDuration = 400'000;  // 25 frames per second

// Each frame shifts every byte by 41 modulo 256: byte 0 is 0, 41, 82, 123, 164 and 205 for frames
// 0 to 5. Neighbours must differ, because the surface drops a frame whose pixels equal the last
// one it kept.
BYTE FrameByte(int frame, std::size_t i) { return static_cast<BYTE>((frame * 41 + i * 7) & 0xFF); }

inline constexpr CLSID CLSID_Rgb32Source = MakeGuid("{7E3A0011-0000-4000-8000-00000000A048}");

test::Rgb32Frames Frames() {
  test::Rgb32Frames frames{kWidth, kHeight, kFrames, kFrameDuration, true, {}};
  frames.fill = [](int index, BYTE* data) {
    for (std::size_t i = 0; i < std::size_t(kWidth) * kHeight * 4; ++i) data[i] = FrameByte(index, i);
  };
  return frames;
}

TEST(RendererGraph, PresentsTheInputFramesUnchangedAtTheirClockTimes) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  RegisterBuiltInClasses();
  test::RecordingSurface surface(kWidth, kHeight);
  std::chrono::steady_clock::time_point started;
  {
    // The block releases every COM pointer before CoUninitialize is called at the end of the test.
    ComPtr<IGraphBuilder> builder;
    ASSERT_EQ(CreateGraph(builder), S_OK);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(CreateVideoRenderer(renderer), S_OK);
    ComPtr<IBaseFilter> source;
    ASSERT_EQ(test::Rgb32TestSource::Create(CLSID_Rgb32Source, Frames())->NonDelegatingQueryInterface(IID_IBaseFilter, source.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(builder->AddFilter(source.Get(), u"Source"), S_OK);
    ASSERT_EQ(builder->AddFilter(renderer.Get(), u"Video renderer"), S_OK);

    ComPtr<CUICustomPresenter> presenter;
    presenter.Attach(CUICustomPresenter::Create());
    ASSERT_TRUE(presenter);
    auto setup = Ask<IMFVideoRenderer>(renderer.Get(), IID_IMFVideoRenderer);
    ASSERT_EQ(setup->InitializeRenderer(nullptr, presenter.Get()), S_OK);
    presenter->OnClockStart(0, 0);
    auto services = Ask<IMFGetService>(renderer.Get(), IID_IMFGetService);
    ComPtr<IMFVideoDisplayControl> display;
    ASSERT_EQ(services->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                                   display.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(display->SetVideoWindow(&surface), S_OK);
    auto config = Ask<IEVRFilterConfig>(renderer.Get(), IID_IEVRFilterConfig);
    EXPECT_EQ(config->SetNumberOfStreams(1), S_OK);
    EXPECT_EQ(config->SetNumberOfStreams(2), E_INVALIDARG);

    ASSERT_EQ(builder->Connect(PinOf(source.Get()).Get(), PinOf(renderer.Get()).Get()), S_OK);
    std::shared_ptr<hlx::mf::MediaType> type;
    ASSERT_EQ(presenter->GetCurrentMediaType(type), S_OK);

    auto control = Ask<IMediaControl>(builder.Get(), IID_IMediaControl);
    auto events = Ask<IMediaEventEx>(builder.Get(), IID_IMediaEventEx);
    // Paused first: the held frame 0 is shown while paused, before the
    // clock starts.
    ASSERT_GE(control->Pause(), S_OK);
    OAFilterState state = State_Stopped;
    EXPECT_EQ(control->GetState(2000, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    // Polls for up to 400 × 5 ms, about two seconds, since reaching the paused state does not by
    // itself show that the surface has been given the frame.
    for (int i = 0; i < 400 && surface.Frames().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(surface.Frames().size(), 1u) << "the paused graph did not show its first frame";
    // Taken before Run, so it is never later than the graph's own start. Taken after it, a
    // punctual frame could seem to come before f × 40 ms.
    started = std::chrono::steady_clock::now();
    ASSERT_GE(control->Run(), S_OK);
    bool complete = false;
    for (int i = 0; i < 60 && !complete; ++i) {
      LONG code;
      LONG_PTR p1, p2;
      // Other events are read and dropped. Sixty waits of 50 ms limit the loop to about three
      // seconds if the end is never reported.
      if (events->GetEvent(&code, &p1, &p2, 50) == S_OK && code == EC_COMPLETE) complete = true;
    }
    EXPECT_TRUE(complete);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // The last frame is due at 5 × 40 = 200 ms, so a graph that pushed its frames out without
    // heeding the clock would get here too soon.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(5 * 40));

    auto quality = Ask<IQualProp>(renderer.Get(), IID_IQualProp);
    int drawn = 0;
    quality->get_FramesDrawn(&drawn);
    // Counted from the run on: frame 0 was drawn before it and is not
    // drawn again.
    EXPECT_EQ(drawn, kFrames - 1);
    control->Stop();
    presenter->Terminate();
    display->SetVideoWindow(nullptr);
  }
  const auto frames = surface.Frames();
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
  EXPECT_LT(frames[0].at, started);
  // How late frame 1 came. If it came at 55 ms, this is 15, and frame 5 may then arrive between
  // 200 and 200 + 15 + 100 = 315 ms. The cap of 500 below keeps the allowance at 600 ms at most,
  // however slow the start was.
  const auto firstLate =
      std::chrono::duration_cast<std::chrono::milliseconds>(frames[1].at - started).count() - 40;
  for (int f = 0; f < kFrames; ++f) {
    SCOPED_TRACE(f);
    std::vector<BYTE> expected(std::size_t(kWidth) * kHeight * 4);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = FrameByte(f, i);
    EXPECT_EQ(frames[f].pixels, expected);
    EXPECT_EQ(frames[f].source, (RECT{0, 0, kWidth, kHeight}));
    EXPECT_EQ(frames[f].destination, (RECT{0, 0, kWidth, kHeight}));
    // Frame f is due 40 ms × f after the graph starts running, never before. A
    // slow start (a loaded machine, an instrumented build) delays them all alike;
    // what must not happen is lateness that grows from frame to frame.
    if (f == 0) continue;
    const auto offset = std::chrono::duration_cast<std::chrono::milliseconds>(frames[f].at - started).count();
    EXPECT_GE(offset, f * 40);
    EXPECT_LE(offset - f * 40, (firstLate < 500 ? firstLate : 500) + 100);
  }
  CoUninitialize();
}

}  // namespace
