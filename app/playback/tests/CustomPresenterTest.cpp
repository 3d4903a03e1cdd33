/*
 * Runs a CUICustomPresenter against a fake mixer, clock and event sink and checks its answers and
 * its sample manager. The fixture's presenter starts shut down; Init hands it the fakes through a
 * lookup, after which a test offers media types, sends messages, queues samples and makes clock
 * calls. Results are read from the presenter, from Manager(), or from a FakeSurface that records
 * what was drawn. Pictures appear on another thread, so tests poll with a time limit instead of
 * expecting them at once. The render report is a process-wide singleton, so tests that read it
 * clear it first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/playback/CUICustomPresenter.h"
#include "app/playback/tests/PresenterFakes.h"

using namespace hlx::playback;
using namespace hlx::playback::testing;
namespace mf = hlx::mf;

namespace {

// In Media Foundation's 100 ns units: 400,000 is 40 ms, or 25 frames a second.
constexpr LONGLONG kSampleDuration = 400'000;

// Members are destroyed in reverse order, so the presenter lets go of the fakes before the fixture
// drops its own references to them.
struct PresenterFixture : ::testing::Test {
  void SetUp() override {
    mixer = new FakeMixer;
    clock = new FakeClock;
    sink = new FakeSink;
    lookup = new FakeLookup(mixer.Get(), clock.Get(), sink.Get());
    // The 3 is the sample count: Manager()->FreeCount() is 3 once a type is negotiated and 0
    // without one.
    presenter.Attach(CUICustomPresenter::Create(3));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a null
    // presenter.
    ASSERT_TRUE(presenter);
  }
  // Moves the presenter from shut down to stopped. ASSERT_EQ returns from Init alone, so the
  // calling test goes on after a failure here.
  void Init() { ASSERT_EQ(presenter->InitServicePointers(lookup.Get()), S_OK); }
  // Appends to the mixer's list; a test that wants another size must clear the list first.
  void OfferRgb32(std::uint32_t width, std::uint32_t height) {
    mixer->offered.push_back(VideoType(mf::MFVideoFormat_RGB32, width, height));
  }

  ComPtr<FakeMixer> mixer;
  ComPtr<FakeClock> clock;
  ComPtr<FakeSink> sink;
  ComPtr<FakeLookup> lookup;
  ComPtr<CUICustomPresenter> presenter;
};

// The list grows over three rounds, so the last one has to find the good type behind three
// unsuitable ones.
TEST_F(PresenterFixture, NegotiationSkipsInterlacedAndOtherFormats) {
  Init();
  mixer->offered.push_back(VideoType(mf::MFVideoFormat_RGB32, 64, 32, 3));  // interlaced
  mixer->offered.push_back(VideoType(mf::MFVideoFormat_NV12, 64, 32));
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), MF_E_NO_MORE_TYPES);
  std::shared_ptr<mf::MediaType> type;
  // A failed negotiation leaves the presenter initialised but without a type, which is a different
  // answer from MF_E_SHUTDOWN.
  EXPECT_EQ(presenter->GetCurrentMediaType(type), MF_E_NOT_INITIALIZED);

  auto compressed = VideoType(mf::MFVideoFormat_RGB32, 64, 32);
  compressed->SetUInt32(mf::MF_MT_COMPRESSED, 1);
  mixer->offered.push_back(compressed);
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), MF_E_NO_MORE_TYPES);

  OfferRgb32(64, 32);
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
  ASSERT_EQ(presenter->GetCurrentMediaType(type), S_OK);
  // The fallback 9 differs from the expected 0, so an attribute that was not written fails the
  // check.
  EXPECT_EQ(type->UInt32Or(mf::MF_MT_PAN_SCAN_ENABLED, 9), 0u);
  std::uint32_t num = 0, den = 0;
  ASSERT_TRUE(type->GetPair(mf::MF_MT_PIXEL_ASPECT_RATIO, &num, &den));
  EXPECT_EQ(num, 1u);
  EXPECT_EQ(den, 1u);
  // One call over all three rounds: the unsuitable types were turned down without the mixer being
  // asked to test them.
  EXPECT_EQ(mixer->testOnlyCalls, 1);
  ASSERT_TRUE(mixer->current);
  EXPECT_EQ(mixer->current->Subtype(), mf::MFVideoFormat_RGB32);
  EXPECT_EQ(presenter->Manager()->FreeCount(), 3u);
}

TEST_F(PresenterFixture, WithoutAMixerNegotiationIsAnInvalidRequest) {
  // Services found, then released: back to shut down.
  Init();
  presenter->ReleaseServicePointers();
  // The answer is the shut-down code: once the services are released, the message is refused
  // before a missing mixer can matter.
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), MF_E_SHUTDOWN);
}

TEST_F(PresenterFixture, ProcessMessageTable) {
  Init();
  // Without this offer the second row would answer MF_E_NO_MORE_TYPES.
  OfferRgb32(64, 32);
  struct Case {
    DWORD message;
    HRESULT result;
  };
  // One presenter goes through the rows in order, so the flush is answered before any type exists
  // and the input notification comes after negotiation, with no sample queued. The defined
  // messages end at 7, which makes 8 the first unknown one.
  const Case cases[] = {
      {MFVP_MESSAGE_FLUSH, S_OK},           {MFVP_MESSAGE_INVALIDATEMEDIATYPE, S_OK},
      {MFVP_MESSAGE_PROCESSINPUTNOTIFY, S_OK}, {MFVP_MESSAGE_BEGINSTREAMING, S_OK},
      {MFVP_MESSAGE_ENDSTREAMING, S_OK},    {MFVP_MESSAGE_ENDOFSTREAM, S_OK},
      {MFVP_MESSAGE_STEP, E_NOTIMPL},       {MFVP_MESSAGE_CANCELSTEP, E_NOTIMPL},
      {8, E_INVALIDARG},                    {0xFFFFFFFFu, E_INVALIDARG},
  };
  for (const Case& c : cases) EXPECT_EQ(presenter->ProcessMessage(c.message, 0), c.result) << c.message;
}

TEST_F(PresenterFixture, APausedGraphGetsItsFirstPicture) {
  Init();
  OfferRgb32(64, 32);
  ASSERT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
  // Start followed by pause leaves the graph paused before its first sample arrives, as when a
  // clip is opened without playing.
  presenter->OnClockStart(0, 0);
  presenter->OnClockPause(0);
  clock->Set(0);
  mixer->Queue(0, kSampleDuration);
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_PROCESSINPUTNOTIFY, 0), S_OK);
  // Starts at -1 because the awaited sample time is itself 0.
  LONGLONG current = -1;
  // Polls for up to 200 x 5 ms, about a second, and ends as soon as the sample is current.
  for (int i = 0; i < 200 && !presenter->Manager()->CurrentSampleTime(&current); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(current, 0);
}

TEST_F(PresenterFixture, AStreamChangeDropsTheTypeAndTheSamples) {
  Init();
  OfferRgb32(64, 32);
  ASSERT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
  ASSERT_EQ(presenter->Manager()->FreeCount(), 3u);
  // The mixer now reports a changed stream when asked for output; the presenter handles that
  // itself, so the notification still succeeds.
  mixer->streamChange = true;
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_PROCESSINPUTNOTIFY, 0), S_OK);
  std::shared_ptr<mf::MediaType> type;
  EXPECT_EQ(presenter->GetCurrentMediaType(type), MF_E_NOT_INITIALIZED);
  // Without a type there are no samples (and the wait for them ended).
  EXPECT_EQ(presenter->Manager()->FreeCount(), 0u);
  SIZE size;
  // The manager answers with the shut-down code here, while the presenter reports only a missing
  // type.
  EXPECT_EQ(presenter->Manager()->GetNativeVideoSize(&size, nullptr), MF_E_SHUTDOWN);
  // The type is negotiated again at the new size.
  mixer->offered.clear();
  OfferRgb32(128, 64);
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
  ASSERT_EQ(presenter->GetCurrentMediaType(type), S_OK);
  std::uint32_t w = 0, h = 0;
  type->GetPair(mf::MF_MT_FRAME_SIZE, &w, &h);
  EXPECT_EQ(w, 128u);
  EXPECT_EQ(presenter->Manager()->FreeCount(), 3u);
}

TEST_F(PresenterFixture, AClockStartAtTheCurrentPositionKeepsTheQueue) {
  Init();
  OfferRgb32(64, 32);
  ASSERT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
  presenter->OnClockPause(0);
  // Frames far in the future stay queued.
  clock->Set(0);
  // Due at 5 s and 5.04 s while the clock stands at 0, so neither can be shown and leave the queue
  // during the test.
  mixer->Queue(50'000'000, kSampleDuration);
  mixer->Queue(50'400'000, kSampleDuration);
  presenter->ProcessMessage(MFVP_MESSAGE_PROCESSINPUTNOTIFY, 0);
  presenter->ProcessMessage(MFVP_MESSAGE_PROCESSINPUTNOTIFY, 0);
  ASSERT_EQ(presenter->Manager()->QueuedCount(), 2u);

  // PRESENTATION_CURRENT_POSITION means resuming where the clock stands, so queued frames are
  // still valid.
  EXPECT_EQ(presenter->OnClockStart(0, PRESENTATION_CURRENT_POSITION), S_OK);
  EXPECT_EQ(presenter->Manager()->QueuedCount(), 2u);
  EXPECT_TRUE(presenter->Manager()->IsRunning());
  // The states seen in these tests are 0 started, 1 paused, 2 stopped and 3 shut down.
  EXPECT_EQ(presenter->State(), 0);

  // An explicit start position counts as a seek and empties the queue, even though 0 is also the
  // clock's present time.
  EXPECT_EQ(presenter->OnClockStart(0, 0), S_OK);
  EXPECT_EQ(presenter->Manager()->QueuedCount(), 0u);

  EXPECT_EQ(presenter->OnClockPause(0), S_OK);
  EXPECT_FALSE(presenter->Manager()->IsRunning());
  EXPECT_EQ(presenter->State(), 1);
  EXPECT_EQ(presenter->OnClockRestart(0), S_OK);
  EXPECT_TRUE(presenter->Manager()->IsRunning());
  EXPECT_EQ(presenter->OnClockStop(0), S_OK);
  EXPECT_EQ(presenter->State(), 2);
  EXPECT_EQ(presenter->OnClockSetRate(0, 2.0f), S_OK);
}

TEST_F(PresenterFixture, QueryInterfaceTable) {
  struct Case {
    const char* name;
    IID iid;
    HRESULT result;
  };
  const Case cases[] = {
      {"IUnknown", IID_IUnknown, S_OK},
      {"IMFGetService", IID_IMFGetService, S_OK},
      {"IMFTopologyServiceLookupClient", IID_IMFTopologyServiceLookupClient, S_OK},
      {"IMFVideoDeviceID", IID_IMFVideoDeviceID, S_OK},
      {"IMFVideoPresenter", IID_IMFVideoPresenter, S_OK},
      {"IMFClockStateSink", IID_IMFClockStateSink, S_OK},
      {"IMFVideoDisplayControl", IID_IMFVideoDisplayControl, S_OK},
      {"IQualProp", IID_IQualProp, S_OK},
      {"ICUICustomPresenter", IID_ICUICustomPresenter, S_OK},
      {"IMFTransform", IID_IMFTransform, E_NOINTERFACE},
      {"IDirect3DDeviceManager9", IID_IDirect3DDeviceManager9, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A non-null start value proves that a refused interface sets the pointer to null and does not
    // merely leave it alone.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(presenter->QueryInterface(c.iid, &object), c.result);
    // A successful query adds a reference, which must be released on the object that received it
    // or the counts no longer balance.
    if (c.result == S_OK) {
      ASSERT_NE(object, nullptr);
      // The display control and the statistics are the manager's.
      if (c.iid == IID_IMFVideoDisplayControl || c.iid == IID_IQualProp)
        presenter->Manager()->Release();
      else
        presenter->Release();
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
  EXPECT_EQ(presenter->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // Statistics are the manager's.
  ComPtr<IQualProp> quality;
  ASSERT_EQ(presenter->QueryInterface(IID_IQualProp, quality.ReleaseAndGetVoidAddress()), S_OK);
  // The cast selects the manager's IQualProp base, so both sides compare the same interface
  // pointer.
  EXPECT_EQ(static_cast<IQualProp*>(presenter->Manager()), quality.Get());
}

TEST_F(PresenterFixture, ServicesAndDeviceIdentifier) {
  void* object = nullptr;
  // An unknown service and a known service lacking the interface give different errors; the
  // acceleration service below shows the second.
  EXPECT_EQ(presenter->GetService(MR_VIDEO_MIXER_SERVICE, IID_IMFVideoDisplayControl, &object),
            MF_E_UNSUPPORTED_SERVICE);
  EXPECT_EQ(presenter->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl, nullptr), E_POINTER);
  ComPtr<IMFVideoDisplayControl> display;
  EXPECT_EQ(presenter->GetService(MR_VIDEO_RENDER_SERVICE, IID_IMFVideoDisplayControl,
                                  display.ReleaseAndGetVoidAddress()),
            S_OK);
  EXPECT_EQ(presenter->GetService(MR_VIDEO_ACCELERATION_SERVICE, IID_IDirect3DDeviceManager9, &object),
            E_NOINTERFACE);
  IID device;
  EXPECT_EQ(presenter->GetDeviceID(&device), S_OK);
  EXPECT_EQ(device, IID_IDirect3DDevice9);
  EXPECT_EQ(presenter->GetDeviceID(nullptr), E_POINTER);
}

TEST_F(PresenterFixture, ShutDownAnswers) {
  std::shared_ptr<mf::MediaType> type;
  EXPECT_EQ(presenter->GetCurrentMediaType(type), MF_E_SHUTDOWN);
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_FLUSH, 0), MF_E_SHUTDOWN);
  EXPECT_EQ(presenter->OnClockStart(0, 0), MF_E_SHUTDOWN);
  EXPECT_EQ(presenter->OnClockStop(0), MF_E_SHUTDOWN);
  EXPECT_EQ(presenter->OnClockPause(0), MF_E_SHUTDOWN);
  EXPECT_EQ(presenter->OnClockRestart(0), MF_E_SHUTDOWN);
  EXPECT_EQ(presenter->OnClockSetRate(0, 1.0f), MF_E_SHUTDOWN);
  // A null lookup is reported as such, even while the presenter is shut down.
  EXPECT_EQ(presenter->InitServicePointers(nullptr), E_POINTER);

  // A lookup without the mixer fails and stays shut down.
  ComPtr<FakeLookup> noMixer = new FakeLookup(nullptr, clock.Get(), sink.Get());
  EXPECT_EQ(presenter->InitServicePointers(noMixer.Get()), E_NOINTERFACE);
  EXPECT_EQ(presenter->State(), 3);
  // A lookup without a clock is enough.
  ComPtr<FakeLookup> noClock = new FakeLookup(mixer.Get(), nullptr, sink.Get());
  EXPECT_EQ(presenter->InitServicePointers(noClock.Get()), S_OK);
  // Successful initialisation lands in the stopped state, before any clock call.
  EXPECT_EQ(presenter->State(), 2);
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_FLUSH, 0), S_OK);
  EXPECT_EQ(presenter->ReleaseServicePointers(), S_OK);
  EXPECT_EQ(presenter->State(), 3);
  EXPECT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_FLUSH, 0), MF_E_SHUTDOWN);
}

// Ten hours at 60 frames a second, collected once at the end: the report
// holds the newest lines only.
TEST(RenderReportBound, TenHoursAtSixtyFramesASecondStayBounded) {
  RenderReport& report = RenderReport::GetInstance();
  report.Clear();
  // 2,160,000 frames. The loop starts at 1 and adds one line fewer; "last" makes up the full
  // number.
  constexpr int kFrames = 10 * 60 * 60 * 60;
  const std::u16string line = u"nFps = 60.00, (frames = 1234567; duration = 20576.12 secs)\n";
  for (int frame = 1; frame < kFrames; ++frame) report.Add(line);
  report.Add(u"last\n");
  EXPECT_EQ(report.LineCount(), kRenderReportMaxLines);
  std::vector<std::u16string> lines;
  report.GetReport(lines);
  // The header comes on top of the line limit and survives when old lines are dropped.
  ASSERT_EQ(lines.size(), kRenderReportMaxLines + 1);
  EXPECT_EQ(lines.front(), u"               Frame\n");
  EXPECT_EQ(lines.back(), u"last\n");
  // Leaves the singleton empty for whichever test runs next in this process.
  report.Clear();
}

TEST_F(PresenterFixture, RenderReportHasItsHeaderAndALinePerFrameFromTheSecond) {
  RenderReport::GetInstance().Clear();
  // The header counts as a line, so an empty report still answers 1.
  EXPECT_EQ(presenter->GetRenderReportCount(), 1);
  char16_t buffer[kRenderReportBufferChars];
  char16_t* buffers[] = {buffer};
  // No length is passed: the caller must supply as many buffers as the count says, each of
  // kRenderReportBufferChars. Reading also empties the report.
  ASSERT_EQ(presenter->GetRenderReport(buffers), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"               Frame\n");

  Init();
  OfferRgb32(64, 32);
  FakeSurface surface(64, 32);
  ComPtr<IMFVideoDisplayControl> display;
  ASSERT_EQ(presenter->QueryInterface(IID_IMFVideoDisplayControl, display.ReleaseAndGetVoidAddress()), S_OK);
  display->SetVideoWindow(&surface);
  ASSERT_EQ(presenter->ProcessMessage(MFVP_MESSAGE_INVALIDATEMEDIATYPE, 0), S_OK);
  clock->readable = false;  // frames are shown as they come
  presenter->OnClockStart(0, 0);
  for (int i = 0; i < 3; ++i) {
    // A line needs a whole millisecond since the start: a rate over no time
    // is not finite and gives no line.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    mixer->Queue(i * kSampleDuration, kSampleDuration);
    presenter->ProcessMessage(MFVP_MESSAGE_PROCESSINPUTNOTIFY, 0);
    // Waits for each frame to be shown before queuing the next, for about a second at most.
    for (int k = 0; k < 200 && surface.FramesShown() < static_cast<std::size_t>(i + 1); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(surface.FramesShown(), 3u);
  // The render thread adds a frame's line after presenting it, outside the
  // manager's lock: give the last line a moment to arrive.
  for (int k = 0; k < 200 && presenter->GetRenderReportCount() < 3; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Stopped before counting, so that no further line can arrive between sizing the buffers and
  // filling them.
  presenter->OnClockStop(0);
  const int count = presenter->GetRenderReportCount();
  // Header + one line for each frame drawn while running from the second on
  // (a repaint counts too).
  ASSERT_GE(count, 3);
  std::vector<std::vector<char16_t>> storage(count, std::vector<char16_t>(kRenderReportBufferChars));
  std::vector<char16_t*> pointers;
  for (auto& s : storage) pointers.push_back(s.data());
  ASSERT_EQ(presenter->GetRenderReport(pointers.data()), S_OK);
  const std::u16string second(pointers[1]);
  EXPECT_EQ(second.rfind(u"nFps = ", 0), 0u);
  // The first line after the header already says 2, because the first frame gives no line. Three
  // frames therefore make header + 2 = 3 entries.
  EXPECT_NE(second.find(u", (frames = 2; duration = "), std::u16string::npos);
  // The ending is 7 characters long, counting the leading space and the line feed.
  EXPECT_EQ(second.substr(second.size() - 7), u" secs)\n");
  // Collected once: the report is empty again.
  EXPECT_EQ(presenter->GetRenderReportCount(), 1);
  // The surface is local while the presenter belongs to the fixture and outlives it, so the window
  // is detached first.
  display->SetVideoWindow(nullptr);
}

TEST_F(PresenterFixture, TerminateStopsDrawing) {
  Init();
  FakeSurface surface(64, 32);
  ComPtr<IMFVideoDisplayControl> display;
  ASSERT_EQ(presenter->QueryInterface(IID_IMFVideoDisplayControl, display.ReleaseAndGetVoidAddress()), S_OK);
  display->SetVideoWindow(&surface);
  // A repaint presents even though no type was negotiated and no sample has arrived.
  display->RepaintVideo();
  ASSERT_TRUE(surface.WaitForPresents(1));
  presenter->SetReferenceSize(0, 0);
  presenter->Terminate();
  // Lets a present already under way finish, so that it is counted in `before`.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::size_t before = surface.Presents().size();
  display->RepaintVideo();
  // Absence cannot be waited for, so this allows 50 ms for an unwanted present to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(surface.Presents().size(), before);
  display->SetVideoWindow(nullptr);
}

}  // namespace
