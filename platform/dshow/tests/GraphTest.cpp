// Graphs of toy filters: running, pausing with preroll, seeking paused and
// running, completion, stopping a waiting producer, quality and reconnection.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dshow/tests/GraphFixture.h"
#include "platform/dshow/tests/ToyFilters.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/recording/RecordingRenderer.h"
#include "tests/support/tools/OutsideTools.h"

using namespace hlx::dshow;
using namespace hlx::dshow::testing;
using hlx::testing::CRecordingRenderer;
using hlx::testing::RecordedSample;
using namespace std::chrono_literals;

namespace {

constexpr int kGraphFps = 100;  // 10 ms frames keep the tests short
// In 100-ns units: 10,000,000 / 100 = 100,000 a frame.
constexpr REFERENCE_TIME kGraphFrame = kUnitsPerSecond / kGraphFps;

// The toy source's frame number, read from the first four bytes of the sample. A sample shorter
// than that gives 0, the same answer as frame 0.
std::uint32_t FrameNumber(const RecordedSample& s) {
  std::uint32_t n = 0;
  if (s.bytes.size() >= 4) std::memcpy(&n, s.bytes.data(), 4);
  return n;
}

// A graph made through CoCreateInstance, as the program makes it.
class Graph : public GraphFixture<> {
 protected:
  // Takes a filter fresh from its Create, gets a counted reference to it and puts it in the graph.
  // The tests go on using the raw pointer to reach the toy's own members, which holds good while
  // the returned reference or the graph keeps the filter.
  template <class F>
  ComPtr<IBaseFilter> Add(F* filter, const char16_t* name) {
    ComPtr<IBaseFilter> base;
    EXPECT_EQ(filter->NonDelegatingQueryInterface(IID_IBaseFilter, base.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(builder->AddFilter(base.Get(), name), S_OK);
    return base;
  }
  // Connects to pin 0 of the lower filter, which is the input of the toy transform as well as of
  // the renderers. The transform's output is its pin 1, so a link leaving a transform passes 1 as
  // `outIndex`.
  HRESULT Link(IBaseFilter* up, int outIndex, IBaseFilter* down) {
    return builder->Connect(PinOf(up, outIndex).Get(), PinOf(down, 0).Get());
  }

  // A source, a toy transform and a renderer, added and connected in a line.
  struct Chain {
    // Borrowed: `t` holds the reference.
    ToyTransform* transform = nullptr;
    ComPtr<IBaseFilter> s, t, r;
    bool connected = false;
  };
  Chain Connect(ToySource* source, CRecordingRenderer* renderer) {
    Chain chain;
    chain.transform = ToyTransform::Create();
    chain.s = Add(source, u"source");
    chain.t = Add(chain.transform, u"transform");
    chain.r = Add(renderer, u"renderer");
    // The order matters: the transform has no type to offer on its output until its input is
    // connected. If the first link fails, the second is not tried, and `connected` stays false for
    // the caller to assert on.
    chain.connected = Link(chain.s.Get(), 0, chain.t.Get()) == S_OK && Link(chain.t.Get(), 1, chain.r.Get()) == S_OK;
    return chain;
  }

  // Events until none comes within `quiet`.
  std::vector<LONG> DrainEvents(std::chrono::milliseconds quiet) {
    // The wait begins anew after each event. With `quiet` at 200 ms and events after 0 and 150 ms,
    // the call returns at about 350 ms.
    std::vector<LONG> codes;
    LONG code;
    LONG_PTR p1, p2;
    while (events->GetEvent(&code, &p1, &p2, static_cast<LONG>(quiet.count())) == S_OK) codes.push_back(code);
    return codes;
  }
  // True once the wanted event comes. Events of other codes met on the way are taken off the queue
  // and lost, so a later DrainEvents does not see them. Waiting in steps of 50 ms, it may overrun
  // the timeout by about one step.
  bool WaitForEvent(LONG wanted, std::chrono::milliseconds timeout) {
    LONG code;
    LONG_PTR p1, p2;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (events->GetEvent(&code, &p1, &p2, 50) == S_OK && code == wanted) return true;
    }
    return false;
  }

};

TEST_F(Graph, RunsEveryFrameInOrderNoEarlierThanItsTime) {
  ToySource* source = ToySource::Create(8, kGraphFps, 16, 8);
  CRecordingRenderer* renderer = CRecordingRenderer::Create(MEDIATYPE_Video);
  const Chain chain = Connect(source, renderer);
  ASSERT_TRUE(chain.connected);

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  const auto samples = renderer->Samples();
  ASSERT_EQ(samples.size(), 8u);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(FrameNumber(samples[i]), i);
    EXPECT_TRUE(samples[i].hasTime);
    // Times run on without a gap: frame 3 goes from 300,000 to 400,000.
    EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * kGraphFrame);
    EXPECT_EQ(samples[i].stop, static_cast<REFERENCE_TIME>(i + 1) * kGraphFrame);
    // Only the first frame after the start is marked as a break in the stream.
    EXPECT_EQ(samples[i].discontinuity, i == 0);
    EXPECT_TRUE(samples[i].renderedRunning);
    // Only the early side is checked: a busy machine may render a frame late, but the renderer
    // must never do so before the frame's time.
    EXPECT_GE(samples[i].renderedAt, samples[i].start) << "frame " << i << " was rendered early";
  }
  EXPECT_EQ(renderer->EndOfStreamCount(), 1);
  OAFilterState state;
  // Completion does not stop the graph; it stays running until Stop is called.
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

TEST_F(Graph, PauseIsIntermediateUntilTheRendererHoldsAFrameAndPrerollIsDropped) {
  ToySource* source = ToySource::Create(20, kGraphFps, 8, 4);
  CRecordingRenderer* renderer = CRecordingRenderer::Create();
  const Chain chain = Connect(source, renderer);
  ASSERT_TRUE(chain.connected);
  {
    // Set before the graph leaves the stopped state, so the first frame sent already follows these
    // values.
    std::lock_guard lock(source->mutex);
    source->start = 5;
    source->prerollFrames = 3;  // frames 2, 3 and 4 come first, untimed, as preroll
  }
  // The gate is shut before Pause. If a frame could reach the renderer first, Pause might complete
  // at once and the intermediate state would not be seen.
  source->SetGate(false);

  // S_FALSE says the change of state is under way. GetState then waits its 20 ms in vain, yet
  // already names State_Paused, the state being entered.
  EXPECT_EQ(control->Pause(), S_FALSE);
  OAFilterState state;
  EXPECT_EQ(control->GetState(20, &state), VFW_S_STATE_INTERMEDIATE);
  EXPECT_EQ(state, State_Paused);
  source->SetGate(true);
  EXPECT_EQ(control->GetState(5000, &state), S_OK);

  const auto first = renderer->FirstSamples();
  // The preroll frames neither complete the pause nor count as the first sample: the frame held is
  // 5, and stream time 0 belongs to it.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(FrameNumber(first[0]), 5u);
  EXPECT_FALSE(first[0].preroll);
  EXPECT_EQ(first[0].start, 0);
  EXPECT_TRUE(renderer->Samples().empty());  // held, not rendered, while paused
  EXPECT_EQ(control->Pause(), S_OK);          // already complete

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  const auto samples = renderer->Samples();
  // Frames 5 to 19. The frame held during the pause is rendered first, not skipped or sent twice.
  ASSERT_EQ(samples.size(), 15u);
  EXPECT_EQ(FrameNumber(samples.front()), 5u);
  EXPECT_EQ(samples.front().start, 0);
  for (const auto& sample : samples) EXPECT_FALSE(sample.preroll);
}

TEST_F(Graph, SeekWhilePausedFlushesAndShowsTheNewFrameAtTimeZero) {
  ToySource* source = ToySource::Create(12, kGraphFps, 8, 4);
  CRecordingRenderer* renderer = CRecordingRenderer::Create();
  auto s = Add(source, u"source");
  auto r = Add(renderer, u"renderer");
  ASSERT_EQ(Link(s.Get(), 0, r.Get()), S_OK);
  // From here the positions given to and read from `seeking` count frames, which is why the
  // duration is 12.
  EXPECT_EQ(seeking->SetTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  EXPECT_EQ(seeking->IsUsingTimeFormat(&TIME_FORMAT_FRAME), S_OK);
  LONGLONG duration = 0;
  EXPECT_EQ(seeking->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 12);

  control->Pause();
  OAFilterState state;
  ASSERT_EQ(control->GetState(5000, &state), S_OK);
  // The renderer holds frame 0 now, so the seek below has something to flush.
  ASSERT_EQ(renderer->FirstSamples().size(), 1u);
  // Noted before the seek, since starting the graph may already have caused some; only the
  // increase counts.
  const int flushes = renderer->FlushCount();
  const int segments = renderer->NewSegmentCount();

  LONGLONG target = 7;
  // With no stop position and NoPositioning the stop stays where it was, at the end: 12, as read
  // back below.
  ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  EXPECT_EQ(control->GetState(5000, &state), S_OK);
  EXPECT_EQ(state, State_Paused);
  EXPECT_GT(renderer->FlushCount(), flushes);
  EXPECT_GT(renderer->NewSegmentCount(), segments);
  // The seek was made in frames, but the renderer is told of the segment in media time: 7 *
  // 100,000 = 700,000.
  EXPECT_EQ(renderer->LastSegmentStart(), 7 * kGraphFrame);
  // The first of the two is from the first pause and the second from after the flush, so `back()`
  // below is the frame sought.
  ASSERT_TRUE(renderer->WaitForFirstSamples(2, 5s));
  const auto first = renderer->FirstSamples();
  EXPECT_EQ(FrameNumber(first.back()), 7u);
  // Sample times count from the sought position, so frame 7 starts at 0 and not at 700,000.
  EXPECT_EQ(first.back().start, 0);
  EXPECT_TRUE(first.back().discontinuity);
  LONGLONG current = -1, stop = -1;
  EXPECT_EQ(seeking->GetPositions(&current, &stop), S_OK);
  EXPECT_EQ(current, 7);
  EXPECT_EQ(stop, 12);

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  const auto samples = renderer->Samples();
  // Frame 0 was held when the seek flushed it and never rendered, so it is missing here.
  ASSERT_EQ(samples.size(), 5u);  // frames 7 to 11
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(FrameNumber(samples[i]), 7 + i);
    EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i) * kGraphFrame);
    EXPECT_GE(samples[i].renderedAt, samples[i].start);
  }
}

TEST_F(Graph, SeekWhileRunningRestartsStreamTime) {
  ToySource* source = ToySource::Create(40, kGraphFps, 8, 4);
  CRecordingRenderer* renderer = CRecordingRenderer::Create();
  auto s = Add(source, u"source");
  auto r = Add(renderer, u"renderer");
  ASSERT_EQ(Link(s.Get(), 0, r.Get()), S_OK);
  seeking->SetTimeFormat(&TIME_FORMAT_FRAME);

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(renderer->WaitForSamples(15, 5s));  // 150 ms of stream time have passed
  // Frame 30 lies well ahead of the 15 awaited above, so the first sample with that number can
  // mark where the new run begins.
  LONGLONG target = 30;
  ASSERT_EQ(seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
  OAFilterState state;
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Running);
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));

  const auto samples = renderer->Samples();
  // Some frames of the old run were rendered before the seek, and how many depends on timing. Find
  // frame 30 and check the two parts on either side of it separately.
  std::size_t at = 0;
  while (at < samples.size() && FrameNumber(samples[at]) != 30) ++at;
  ASSERT_LT(at, samples.size());
  ASSERT_EQ(samples.size() - at, 10u);  // frames 30 to 39
  for (std::size_t i = at; i < samples.size(); ++i) {
    EXPECT_EQ(FrameNumber(samples[i]), 30 + (i - at));
    // Times begin at 0 again with the seek: frame 32 starts at 200,000.
    EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(i - at) * kGraphFrame);
    EXPECT_GE(samples[i].renderedAt, samples[i].start);
  }
  // Stream time began again at the seek: the first frame after it is not a
  // whole old run late.
  EXPECT_LT(samples[at].renderedAt - samples[at].start, 100 * 10'000);
  for (std::size_t i = 0; i < at; ++i) EXPECT_LT(FrameNumber(samples[i]), 30u);
}

TEST_F(Graph, StopWhenReadyStopsOnceTheRendererHoldsAFrame) {
  // 50 frames last 500 ms, so the source still has frames to send when the stop is asked for after
  // two.
  ToySource* source = ToySource::Create(50, kGraphFps, 8, 4);
  CRecordingRenderer* renderer = CRecordingRenderer::Create();
  auto s = Add(source, u"source");
  auto r = Add(renderer, u"renderer");
  ASSERT_EQ(Link(s.Get(), 0, r.Get()), S_OK);
  OAFilterState state;
  EXPECT_EQ(control->StopWhenReady(), S_OK);  // stopped already: nothing to do
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(renderer->WaitForSamples(2, 5s));
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(control->StopWhenReady(), S_OK);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
  // Asked with no wait: the graph must already be stopped when StopWhenReady returns.
  EXPECT_EQ(control->GetState(0, &state), S_OK);
  EXPECT_EQ(state, State_Stopped);
}

// Counts a notification only if the window, message and instance are the ones given to
// SetNotifyWindow, so a mixed-up argument shows as a count too low. The counter is atomic, so
// calls from other threads are counted too.
void CountNotify(void* context, LONG_PTR window, LONG message, LONG_PTR instance) {
  auto* seen = static_cast<std::atomic<int>*>(context);
  if (window == 0x1234 && message == 40808 && instance == 7) ++*seen;
}

TEST_F(Graph, TwoRenderersEndWithOneCompleteAndTheCallbackTellsOfEveryEvent) {
  ToySource* source = ToySource::Create(5, kGraphFps, 8, 4, /*pins=*/2);
  CRecordingRenderer* video = CRecordingRenderer::Create();
  CRecordingRenderer* second = CRecordingRenderer::Create();
  auto s = Add(source, u"source");
  auto v = Add(video, u"video");
  auto c = Add(second, u"second");
  ASSERT_EQ(Link(s.Get(), 0, v.Get()), S_OK);
  ASSERT_EQ(Link(s.Get(), 1, c.Get()), S_OK);
  std::atomic<int> notified{0};
  // Both are set before Run, so that no event of the run goes unnotified.
  events->SetNotifyCallback(&CountNotify, &notified);
  events->SetNotifyWindow(0x1234, 40808, 7);

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Waits on the renderers and not on the event queue: WaitForEvent would take events off it, and
  // the comparison of notifications with drained events below would no longer hold.
  ASSERT_TRUE(video->WaitForEndOfStream(1, 5s));
  ASSERT_TRUE(second->WaitForEndOfStream(1, 5s));
  std::this_thread::sleep_for(30ms);  // both have rendered their last frame
  const auto codes = DrainEvents(200ms);
  // Each renderer reaches its own end of stream, but the graph reports completion once, for both.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_COMPLETE), 1);
  EXPECT_EQ(notified.load(), static_cast<int>(codes.size()));
  EXPECT_EQ(video->Samples().size(), 5u);
  EXPECT_EQ(second->Samples().size(), 5u);

  // Running again from the start completes once more.
  LONGLONG zero = 0;
  seeking->SetTimeFormat(&TIME_FORMAT_FRAME);
  control->Stop();
  ASSERT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EC_COMPLETE), 1);
  // WaitForEvent took the second run's EC_COMPLETE off the queue, so one found here would be a
  // second for the same run.
  const auto more = DrainEvents(100ms);
  EXPECT_EQ(std::count(more.begin(), more.end(), EC_COMPLETE), 0);
}

TEST_F(Graph, StopWakesAProducerWaitingForABufferWhichThenFails) {
  // Two buffers, and a filter downstream that keeps each sample it gets: the source's third
  // request for a buffer has to wait.
  ToySource* source = ToySource::Create(50, 1000, 8, 4, 1, /*buffers=*/2);
  Hoarder* hoarder = Hoarder::Create();
  auto s = Add(source, u"source");
  auto h = Add(hoarder, u"hoarder");
  ASSERT_EQ(Link(s.Get(), 0, h.Get()), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Both conditions are needed: the hoarder may hold two samples a moment before the source starts
  // waiting for the next buffer.
  while (!(hoarder->Kept() == 2 && source->Pin(0)->waitingForBuffer) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_EQ(hoarder->Kept(), 2u);
  ASSERT_TRUE(source->Pin(0)->waitingForBuffer);

  // Stop runs on another thread, so that this one can put a limit of 5 s on it.
  auto stopped = std::async(std::launch::async, [&] { return control->Stop(); });
  ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready) << "Stop hangs on the waiting producer";
  EXPECT_EQ(stopped.get(), S_OK);
  EXPECT_FALSE(source->Pin(0)->waitingForBuffer);
  // The waiting request is not given a buffer, as the hoarder still keeps both; it is woken and
  // fails because the allocator is no longer committed.
  EXPECT_EQ(source->Pin(0)->lastBufferResult, VFW_E_NOT_COMMITTED);
  // At least one, as the number of failed requests is not fixed.
  EXPECT_GE(source->Pin(0)->bufferFailures.load(), 1);
  hoarder->Drop();  // the buffers come back to a decommitted allocator
}

TEST_F(Graph, QualityReachesTheSourceThroughTransformsThatPassIt) {
  ToySource* source = ToySource::Create(6, kGraphFps, 8, 4);
  ToyTransform* first = ToyTransform::Create();
  ToyTransform* second = ToyTransform::Create();
  CRecordingRenderer* renderer = CRecordingRenderer::Create();
  auto s = Add(source, u"source");
  auto a = Add(first, u"first");
  auto b = Add(second, u"second");
  auto r = Add(renderer, u"renderer");
  ASSERT_EQ(Link(s.Get(), 0, a.Get()), S_OK);
  ASSERT_EQ(Link(a.Get(), 1, b.Get()), S_OK);
  ASSERT_EQ(Link(b.Get(), 1, r.Get()), S_OK);

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  const auto samples = renderer->Samples();
  ASSERT_EQ(samples.size(), 6u);
  // Messages travel against the stream: renderer, second, first, source. Six at each stop shows
  // that neither transform keeps one back or sends it twice.
  EXPECT_EQ(first->qualityMessages.load(), 6);
  EXPECT_EQ(second->qualityMessages.load(), 6);
  ToyPin* pin = source->Pin(0);
  EXPECT_EQ(pin->qualityMessages.load(), 6);  // one Famine message per rendered frame
  EXPECT_EQ(pin->lastQualityType.load(), Famine);
  // The message carries the start time of the frame it speaks of: 500,000 for the last one, frame
  // 5.
  EXPECT_EQ(pin->lastTimeStamp.load(), samples.back().start);
  // Late is the stream time at rendering minus the frame's start; the message
  // reads the clock a little after the renderer noted the time (allow 50 ms,
  // far less than any mix-up of clocks would give, even under a sanitizer).
  EXPECT_GE(pin->lastLate.load(), 0);
  // With the last frame starting at 500,000 and rendered at 512,000, for example, Late may be
  // anything from 0 to 512,000.
  EXPECT_LE(pin->lastLate.load(), samples.back().renderedAt - samples.back().start + 500'000);
}

TEST_F(Graph, ReconnectRenegotiatesTheFrameSizeAndTheAllocator) {
  ToySource* source = ToySource::Create(3, kGraphFps, 16, 8);
  CRecordingRenderer* renderer = CRecordingRenderer::Create();
  const Chain chain = Connect(source, renderer);
  ASSERT_TRUE(chain.connected);
  ToyTransform* transform = chain.transform;
  // The format block holds the width at byte 0 and the height at byte 4, each as a 32-bit number.
  EXPECT_EQ(renderer->ConnectedType().Read<std::int32_t>(0), 16);
  ALLOCATOR_PROPERTIES before;
  ASSERT_NE(transform->OutputPin()->Allocator(), nullptr);
  transform->OutputPin()->Allocator()->GetProperties(&before);
  // The header and three bytes a pixel: 16 * 8 * 3 = 384 bytes of picture.
  EXPECT_EQ(before.cbBuffer, kHeader + 16 * 8 * 3);

  ComPtr<IPin> rendererInput = PinOf(chain.r.Get(), 0);
  control->Pause();
  // Paused is not enough: reconnecting needs a stopped graph.
  EXPECT_EQ(builder->Reconnect(rendererInput.Get()), VFW_E_NOT_STOPPED);
  control->Stop();
  // Set while stopped and ahead of Reconnect, as the new size reaches the renderer when the types
  // are negotiated again: 16x8 becomes 8x4.
  transform->divisor = 2;
  ASSERT_EQ(builder->Reconnect(rendererInput.Get()), S_OK);
  EXPECT_EQ(renderer->ConnectedType().Read<std::int32_t>(0), 8);
  EXPECT_EQ(renderer->ConnectedType().Read<std::int32_t>(4), 4);
  ALLOCATOR_PROPERTIES after;
  // The allocator is fetched from the pin again, since the reconnection may have settled on
  // another one. The picture now takes 8 * 4 * 3 = 96 bytes.
  transform->OutputPin()->Allocator()->GetProperties(&after);
  EXPECT_EQ(after.cbBuffer, kHeader + 8 * 4 * 3);

  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  const auto samples = renderer->Samples();
  ASSERT_EQ(samples.size(), 3u);
  for (const auto& sample : samples) {
    // An assertion and not an expectation, because the lines below read at fixed places in the
    // sample.
    ASSERT_EQ(sample.bytes.size(), static_cast<std::size_t>(kHeader + 8 * 4 * 3));
    // Every other pixel of every other row of the source frame.
    const std::uint32_t frame = FrameNumber(sample);
    // Pixel 1 of the small picture's first row comes from pixel 2 of the source row, at byte 6 of
    // the source picture.
    EXPECT_EQ(sample.bytes[kHeader + 3 * 1], PatternByte(frame, (0 * 16 + 2) * 3));
    // Pixel 8 is the first of the small picture's second row, 8 pixels being one row. It comes
    // from the start of source row 2: 2 * 16 * 3 = byte 96.
    EXPECT_EQ(sample.bytes[kHeader + 3 * 8], PatternByte(frame, (2 * 16 + 0) * 3));
  }
}

TEST_F(Graph, ConnectionsAreCheckedAndStateChangesNeedAStoppedGraph) {
  ToySource* source = ToySource::Create(3, kGraphFps, 8, 4);
  ToyTransform* transform = ToyTransform::Create();
  // Takes audio only, so each video type offered to it is turned down.
  CRecordingRenderer* picky = CRecordingRenderer::Create(MEDIATYPE_Audio);
  auto s = Add(source, u"source");
  auto t = Add(transform, u"transform");
  auto p = Add(picky, u"picky");
  // Output to output, and a transform output before its input.
  EXPECT_EQ(builder->Connect(PinOf(s.Get(), 0).Get(), PinOf(t.Get(), 1).Get()), VFW_E_INVALID_DIRECTION);
  // Nothing to offer before the input is connected.
  EXPECT_EQ(builder->Connect(PinOf(t.Get(), 1).Get(), PinOf(p.Get(), 0).Get()), VFW_E_NO_ACCEPTABLE_TYPES);
  ASSERT_EQ(Link(s.Get(), 0, t.Get()), S_OK);
  // Being connected is reported as such, before any question of types.
  EXPECT_EQ(Link(s.Get(), 0, t.Get()), VFW_E_ALREADY_CONNECTED);
  // Connect tries the types the output lists and, when none is taken, says that there was none
  // acceptable.
  EXPECT_EQ(Link(t.Get(), 1, p.Get()), VFW_E_NO_ACCEPTABLE_TYPES);
  const MediaType offered = VideoType(8, 4);
  // Given one type, ConnectDirect passes on the refusal of that type instead.
  EXPECT_EQ(builder->ConnectDirect(PinOf(t.Get(), 1).Get(), PinOf(p.Get(), 0).Get(), &offered),
            VFW_E_TYPE_NOT_ACCEPTED);
  ComPtr<IPin> peer;
  // A failed attempt leaves neither end connected.
  EXPECT_EQ(PinOf(p.Get(), 0)->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(PinOf(t.Get(), 1)->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  ComPtr<IBaseFilter> found;
  EXPECT_EQ(builder->FindFilterByName(u"transform", found.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(found.Get(), t.Get());
  // Taking a filter out of the graph also breaks its connections: the source's pin, at the other
  // end, is free afterwards.
  EXPECT_EQ(builder->RemoveFilter(t.Get()), S_OK);
  EXPECT_EQ(PinOf(s.Get(), 0)->ConnectedTo(peer.ReleaseAndGetAddressOf()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(builder->FindFilterByName(u"transform", found.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);
  // The error is again about types and not VFW_E_ALREADY_CONNECTED, which shows that the source's
  // pin can be connected anew.
  ASSERT_EQ(Link(s.Get(), 0, p.Get()), VFW_E_NO_ACCEPTABLE_TYPES);
  control->Pause();
  CRecordingRenderer* late = CRecordingRenderer::Create();
  auto l = Add(late, u"late");
  // A renderer of this kind takes the source's video in the other tests, so only the paused state
  // can be the reason here.
  EXPECT_EQ(Link(s.Get(), 0, l.Get()), VFW_E_NOT_STOPPED);
}

// The recording renderer's framemd5 lines against ffmpeg's over the same frames.
TEST_F(Graph, RecordedFramesHashLikeFfmpegFramemd5) {
  if (!hlx::testtools::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is missing";
  constexpr int kWidth = 16, kHeight = 8, kFrames = 5;
  ToySource* source = ToySource::Create(kFrames, kGraphFps, kWidth, kHeight);
  CRecordingRenderer* renderer = CRecordingRenderer::Create();
  auto s = Add(source, u"source");
  auto r = Add(renderer, u"renderer");
  ASSERT_EQ(Link(s.Get(), 0, r.Get()), S_OK);
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  const auto samples = renderer->Samples();
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(kFrames));

  std::string folder;
  ASSERT_TRUE(hlx::fs::GetUserTemporaryFolder(folder));
  const std::string raw = folder + "/dshow-frames.rgb";
  {
    std::ofstream out(raw, std::ios::binary);
    for (const auto& sample : samples)
      out.write(reinterpret_cast<const char*>(sample.bytes.data()) + kHeader, sample.bytes.size() - kHeader);
  }
  std::string text;
  {
    // Raw video says nothing of its own layout, so the size and rate are spelled out. They repeat
    // kWidth, kHeight and kGraphFps and must be changed along with them.
    const std::string command = "ffmpeg -v error -f rawvideo -pix_fmt rgb24 -s 16x8 -r 100 -i '" + raw +
                                "' -f framemd5 - 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  // Removed ahead of the comparisons, so that a mismatch does not leave the file behind.
  std::filesystem::remove(raw);
  const auto theirs = hlx::testing::FrameMd5DataLines(text);
  // The header is skipped here too; otherwise the hashes would cover bytes that ffmpeg was not
  // given.
  const auto ours = hlx::testing::FrameMd5Lines(samples, kHeader, std::string::npos, 1, kGraphFps);
  ASSERT_EQ(theirs.size(), static_cast<std::size_t>(kFrames)) << text;
  EXPECT_EQ(ours, theirs);
}

}  // namespace

namespace {

constexpr CLSID kRejecting = MakeGuid("{7E3A0041-0000-4000-8000-00000000A048}");

// An input pin that answers quality messages itself: S_OK with a sender, E_POINTER without. The
// test uses the second answer to tell that the call arrived at this override.
class QuietInputPin final : public CRendererInputPin {
 public:
  QuietInputPin(CBaseRenderer* renderer, HRESULT* hr) : CRendererInputPin(renderer, hr, u"Input") {}
  HRESULT Notify(IBaseFilter* sender, Quality) override { return sender ? S_OK : E_POINTER; }
};

// A renderer with a pin of its own that turns preroll samples away.
class RejectingRenderer final : public CBaseRenderer {
 public:
  static RejectingRenderer* Create() {
    HRESULT hr = S_OK;
    return new RejectingRenderer(&hr);
  }
  HRESULT CheckMediaType(const MediaType&) override { return S_OK; }
  // Preroll is turned away before the base class prepares the sample, so it does not get as far as
  // DoRenderSample. Other samples take the usual way.
  HRESULT PrepareReceive(IMediaSample* sample) override {
    if (sample->IsPreroll() == S_OK) return VFW_E_SAMPLE_REJECTED;
    return CBaseRenderer::PrepareReceive(sample);
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The frame number at the start of the data, copied out before the lock is taken.
    std::uint32_t n;
    std::memcpy(&n, data, 4);
    std::lock_guard lock(mutex_);
    frames_.push_back(n);
    return S_OK;
  }
  // Returns a copy made under the lock, as DoRenderSample may be adding to the list on another
  // thread.
  std::vector<std::uint32_t> Frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  explicit RejectingRenderer(HRESULT* hr) : CBaseRenderer(kRejecting, u"Rejecting", nullptr, hr) {
    // Put in place during construction, so the filter has its own pin before it is asked for one.
    // The test then finds it both by the name Input and as pin 0.
    m_pInputPin = new QuietInputPin(this, hr);
  }
  std::mutex mutex_;
  std::vector<std::uint32_t> frames_;
};

TEST_F(Graph, RejectedSamplesAreDroppedAndTheStreamGoesOn) {
  ToySource* source = ToySource::Create(8, kGraphFps, 8, 4);
  RejectingRenderer* renderer = RejectingRenderer::Create();
  auto s = Add(source, u"source");
  auto r = Add(renderer, u"renderer");
  ComPtr<IPin> input;
  ASSERT_EQ(r->FindPin(u"Input", input.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(PinOf(r.Get(), 0).Get(), input.Get());
  // The whole name must match; a leading part of it is not enough.
  EXPECT_EQ(r->FindPin(u"In", input.ReleaseAndGetAddressOf()), VFW_E_NOT_FOUND);
  ASSERT_EQ(Link(s.Get(), 0, r.Get()), S_OK);
  {
    std::lock_guard lock(source->mutex);
    // Starting at 4 with 4 frames of preroll, the source sends frames 0 to 3 first, marked as
    // preroll, and then 4 to 7.
    source->start = 4;
    source->prerollFrames = 4;
  }
  ASSERT_TRUE(SUCCEEDED(control->Run()));
  // Completion shows that the source carried on after its first samples were rejected, and did not
  // take the rejection for an error that ends the stream.
  ASSERT_TRUE(WaitForEvent(EC_COMPLETE, 5s));
  EXPECT_EQ(renderer->Frames(), (std::vector<std::uint32_t>{4, 5, 6, 7}));
  // Its pin's own quality answer.
  ComPtr<IQualityControl> quality;
  ASSERT_EQ(PinOf(r.Get(), 0).As(IID_IQualityControl, quality), S_OK);
  EXPECT_EQ(quality->Notify(nullptr, Quality{}), E_POINTER);
  EXPECT_EQ(quality->Notify(s.Get(), Quality{}), S_OK);
}

}  // namespace
