// The decode thread over the scripted decoder library, delivering through
// a real output pin to the recording renderer: how times and headers meet
// frames through the decoder's delay, preroll and late frames, segments,
// flushes and failures.
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/CDecodeThread.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/tests/decoder/FilterFixtures.h"
#include "libs/filters/tests/decoder/ScriptedDecoder.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::testing;
using namespace hlx::dshow;
using hlx::testing::CRecordingRenderer;
using hlx::testing::RecordedSample;
using namespace std::chrono_literals;

namespace {

// Drives a CDecodeThread through the scripted decoder and checks what reaches the recording
// renderer. A test pushes samples made by Unit into the thread's queue; decoded frames leave
// through a CDeliverThread on FramePin, and an end-of-stream marker queued last tells the test
// that the renderer has everything. The fixture runs the graph before the decode thread exists and
// destroys that thread before the graph goes. The scripted decoder and the failure count are
// shared by the whole process, so SetUp resets both for each test.
constexpr CLSID kFrameSource = MakeGuid("{7E3A0051-0000-4000-8000-00000000DEC0}");

// The decoder filter's output pin, reduced to what the decode thread uses.
class FramePin final : public CBaseOutputPin {
 public:
  FramePin(CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* hr)
      : CBaseOutputPin(u"FramePin", filter, lock, hr, u"Out") {}
  HRESULT CheckMediaType(const MediaType& type) override {
    // The major type alone decides; the subtype is left to the other pin.
    return type.majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    // A success code: it ends the enumeration after the single type without reporting an error.
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = MediaType(MEDIATYPE_Video, MEDIASUBTYPE_NV12, FORMAT_None);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    // One buffer, so while the renderer holds a sample the next frame has to wait for it. The test
    // with the paused renderer depends on this.
    request->cBuffers = 1;
    request->cbBuffer = static_cast<LONG>(kFrameDataHeaderSize + ScriptedDecoder::kFrameBytes);
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
};

class FrameSource final : public CBaseFilter {
 public:
  FrameSource() : CBaseFilter(u"Frame source", kFrameSource) {
    HRESULT hr = S_OK;
    pin_ = new FramePin(this, StateLock(), &hr);
  }
  // The filter owns its pin, so a pointer from Pin() is good for as long as the filter lives.
  ~FrameSource() override { delete pin_; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
  FramePin* Pin() { return pin_; }

 private:
  FramePin* pin_;
};

// Atomic because the test polls it while the decode thread is at work.
std::atomic<int> g_failures{0};
void CountFailures(std::int32_t code, std::int64_t context) {
  // The context must be the 77 that Start registers, so a callback that arrives with another
  // context is not counted.
  if (code == kNotifyFrameFailed && context == 77) ++g_failures;
}

// The first byte behind the header carries the unit's id; 0 stands for a sample that has no frame
// bytes.
std::uint8_t IdOf(const RecordedSample& s) { return s.bytes.size() > kFrameDataHeaderSize ? s.bytes[kFrameDataHeaderSize] : 0; }
std::uint32_t HeaderFrameOf(const RecordedSample& s) { return FrameDataHeader::ReadFrom(s.bytes.data()).frame; }

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 5s) {
  // A steady clock keeps the limit right when the system time is changed. The condition is tested
  // before the limit, so one that turns true during the last sleep still counts.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class DecodeThreadGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before a decoder is created, so that CMCH264Decoder works on the scripted library.
    SetDecoderCreateFunctions(&ScriptedDecoder::CreateAvc, &ScriptedDecoder::CreateHevc);
    // The first number is the decoder's delay in frames, the second the bytes it takes per call,
    // with 0 for the whole unit. Tests that need other values call Reset again before Start.
    ScriptedDecoder::Get().Reset(0, 0);
    g_failures = 0;
    RegisterBuiltInClasses();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph_.ReleaseAndGetVoidAddress()),
              S_OK);
    source_ = new FrameSource;
    renderer_ = CRecordingRenderer::Create();
    ASSERT_EQ(graph_->AddFilter(source_, u"source"), S_OK);
    ASSERT_EQ(graph_->AddFilter(renderer_, u"renderer"), S_OK);
    renderer_->SetSyncSource(nullptr);  // renders at once, whatever the times
    std::vector<ComPtr<IPin>> pins;
    renderer_->EnumPins(&pins);
    // No media type is given, so the pins settle on the NV12 type that FramePin offers.
    ASSERT_EQ(graph_->ConnectDirect(source_->Pin(), pins.at(0).Get(), nullptr), S_OK);
    ASSERT_EQ(graph_.As(IID_IMediaControl, control_), S_OK);
    ASSERT_TRUE(SUCCEEDED(control_->Run()));
  }
  void TearDown() override {
    // The deliver thread uses the source's pin, so the decode thread goes while the graph still
    // holds both filters.
    thread_.reset();
    // Null when SetUp failed before it got the interface.
    if (control_) control_->Stop();
    control_.Reset();
    graph_.Reset();
    CoUninitialize();
  }
  // A decode thread with a deliver thread on the source's pin, opened by
  // its first segment.
  void Start(bool withDeliverThread = true) {
    info_.outputKind = kFrameNV12;
    thread_.reset(new CDecodeThread(new CMCH264Decoder, &info_));
    // Set before the first sample can be queued, so no failure goes uncounted.
    thread_->SetNotifyCallback(&CountFailures, 77);
    if (withDeliverThread) thread_->SetDeliverThread(new CDeliverThread(source_->Pin()));
    ASSERT_TRUE(thread_->NewSegment(0, 1'000'000'000, 1.0));
  }
  void Push(IMediaSample* sample) { thread_->Queue().Push(sample); }
  void EndAndWait() {
    // The marker queues behind the samples, so it reaches the renderer after their frames and
    // after those the decoder still held back.
    thread_->Queue().PushEndOfStream();
    ASSERT_TRUE(renderer_->WaitForEndOfStream(1, 5s));
  }
  std::vector<std::uint8_t> Ids() {
    std::vector<std::uint8_t> ids;
    for (const RecordedSample& s : renderer_->Samples()) ids.push_back(IdOf(s));
    return ids;
  }

  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  // Plain pointers: the graph's references keep both filters alive until TearDown resets graph_.
  FrameSource* source_ = nullptr;
  CRecordingRenderer* renderer_ = nullptr;
  // The decode thread is given this object's address, so it is a member declared before thread_
  // and outlives it.
  DecodeStreamInfo info_;
  std::unique_ptr<CDecodeThread> thread_;
};

TEST_F(DecodeThreadGraph, FramesCarryTheTimesAndHeadersOfTheirSamples) {
  Start();
  for (std::uint8_t id = 1; id <= 4; ++id) Push(Unit(id, 1000 * id));
  EndAndWait();
  const std::vector<RecordedSample> samples = renderer_->Samples();
  ASSERT_EQ(samples.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto id = static_cast<std::uint8_t>(i + 1);
    // The id comes from the pixels, the frame number from the header and the times from the sample
    // itself. All three must name the same unit: for i = 2 that is id 3, frame 3 and 3000 to 4000.
    EXPECT_EQ(IdOf(samples[i]), id);
    EXPECT_EQ(HeaderFrameOf(samples[i]), id);
    EXPECT_EQ(samples[i].bytes.size(), kFrameDataHeaderSize + ScriptedDecoder::kFrameBytes);
    ASSERT_TRUE(samples[i].hasTime);
    EXPECT_EQ(samples[i].start, 1000 * id);
    EXPECT_EQ(samples[i].stop, 1000 * id + 1000);
    EXPECT_EQ(samples[i].typeSpecificFlags, 1u);
  }
  // The drain ends silently: no failure through a whole stream.
  EXPECT_EQ(g_failures.load(), 0);
  EXPECT_EQ(renderer_->NewSegmentCount(), 1);
}

TEST_F(DecodeThreadGraph, ASampleTakenInTwoCallsCountsOnce) {
  // The decoder takes half a unit per call, so a sample needs two calls.
  ScriptedDecoder::Get().Reset(0, kUnitBytes / 2);
  Start();
  Push(Unit(1, 100));
  Push(Unit(2, 200));
  EndAndWait();
  // Two units of two calls each.
  EXPECT_EQ(ScriptedDecoder::Get().Feeds(), 4);
  const std::vector<RecordedSample> samples = renderer_->Samples();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(IdOf(samples[0]), 1);
  EXPECT_EQ(samples[0].start, 100);
  // Had the first sample been counted once per call, frame 2 would carry the header and times of
  // sample 1.
  EXPECT_EQ(HeaderFrameOf(samples[1]), 2u);
  EXPECT_EQ(samples[1].start, 200);
  EXPECT_EQ(thread_->PendingFrames(), 0u);
  EXPECT_EQ(g_failures.load(), 0);
}

TEST_F(DecodeThreadGraph, ADelayOfThreeFramesShiftsNothing) {
  ScriptedDecoder::Get().Reset(3, 0);
  Start();
  for (std::uint8_t id = 1; id <= 3; ++id) Push(Unit(id, 1000 * id));
  // The worker decodes on its own thread. That nothing has come out means something only once all
  // three units are inside the decoder.
  ASSERT_TRUE(WaitFor([&] { return thread_->PendingFrames() == 3; }));
  EXPECT_TRUE(renderer_->Samples().empty());
  Push(Unit(4, 4000));
  ASSERT_TRUE(renderer_->WaitForSamples(1, 5s));
  // Feeding unit 4 pushes out frame 1, which must bear 1000, the time of its own sample, and not
  // 4000.
  EXPECT_EQ(IdOf(renderer_->Samples()[0]), 1);
  EXPECT_EQ(HeaderFrameOf(renderer_->Samples()[0]), 1u);
  EXPECT_EQ(renderer_->Samples()[0].start, 1000);
  Push(Unit(5, 5000));
  EndAndWait();  // the drain gives the last three
  const std::vector<RecordedSample> samples = renderer_->Samples();
  ASSERT_EQ(samples.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(IdOf(samples[i]), i + 1);
    EXPECT_EQ(HeaderFrameOf(samples[i]), i + 1);
    EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(1000 * (i + 1)));
  }
  EXPECT_EQ(g_failures.load(), 0);
}

TEST_F(DecodeThreadGraph, PrerollAndFailedFramesAreCountedButNotDelivered) {
  // With a delay, the frame that leaves belongs to an earlier sample than the one just fed. A
  // preroll or failed sample left out of the count would give its neighbours the wrong times.
  ScriptedDecoder::Get().Reset(2, 0);
  Start();
  Push(Unit(1, std::nullopt, true));  // preroll, without times
  Push(Unit(2, std::nullopt, true));
  Push(Unit(3, 0));
  Push(Unit(ScriptedDecoder::kFailingId, 1000));
  Push(Unit(5, 2000));
  EndAndWait();
  EXPECT_EQ(Ids(), (std::vector<std::uint8_t>{3, 5}));
  EXPECT_EQ(renderer_->Samples().at(1).start, 2000);
  EXPECT_EQ(g_failures.load(), 1);  // the failed unit, once
}

TEST_F(DecodeThreadGraph, TimesGoingBackFailOnlyThatFrame) {
  Start();
  Push(Unit(1, 5000));
  Push(Unit(2, 6000));
  // Makes sure 6000 is the last delivered start before the earlier one arrives.
  ASSERT_TRUE(renderer_->WaitForSamples(2, 5s));
  // Without a new segment an earlier start fails; the next frame is fine.
  Push(Unit(3, 5500));
  Push(Unit(4, 7000));
  // The third sample is unit 4, so unit 3 has been dealt with by now.
  ASSERT_TRUE(renderer_->WaitForSamples(3, 5s));
  ASSERT_TRUE(WaitFor([] { return g_failures.load() == 1; }));
  // A new segment resets the last start: time 0 is accepted again.
  ASSERT_TRUE(thread_->NewSegment(0, 1'000'000, 1.0));
  Push(Unit(5, 0));
  EndAndWait();
  EXPECT_EQ(Ids(), (std::vector<std::uint8_t>{1, 2, 4, 5}));
  EXPECT_EQ(renderer_->Samples().back().start, 0);
  EXPECT_EQ(renderer_->NewSegmentCount(), 2);
  EXPECT_EQ(g_failures.load(), 1);
}

// A new segment (a restart, or a seek) may come while the worker holds a
// sample of the old run that it has not decoded yet, here because the
// paused renderer keeps the only output sample. That sample is decoded with
// the decoder state it belongs to; the decoder starts afresh after it.
TEST_F(DecodeThreadGraph, ANewSegmentWhileTheWorkerHoldsAnOldSampleGivesNoFailure) {
  // The paused renderer keeps frame 1 and with it the pin's single buffer.
  ASSERT_TRUE(SUCCEEDED(control_->Pause()));
  Start();
  Push(Unit(1, 1000));
  ASSERT_TRUE(renderer_->WaitForFirstSamples(1, 5s));
  Push(Unit(ScriptedDecoder::kDependentId, 2000));
  // Taken by the worker, which now waits for an output sample.
  ASSERT_TRUE(WaitFor([&] { return thread_->Queue().Count() == 0; }));
  ASSERT_TRUE(thread_->NewSegment(0, 1'000'000, 1.0));
  // Running lets go of the held buffer, and the worker can finish the old sample.
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  Push(Unit(3, 0));
  EndAndWait();
  EXPECT_EQ(g_failures.load(), 0);
  // Just the last id is checked; whether the old sample's frame is delivered too is left open.
  EXPECT_EQ(Ids().back(), 3);
}

TEST_F(DecodeThreadGraph, DropFrameNormalDropsLateSamplesAndMarksLateFrames) {
  ScriptedDecoder::Get().Reset(3, 0);
  Start();
  std::atomic<int> ended{0};
  Push(Unit(1, 1'050'000));
  Push(Unit(2, 1'120'000));
  // Both samples must be pending before the gate unit stops the worker; with a delay of three
  // neither frame has left.
  ASSERT_TRUE(WaitFor([&] { return thread_->PendingFrames() == 2; }));
  // The worker waits inside the decoder while the queue fills.
  Push(Unit(ScriptedDecoder::kGateId, 1'130'000));
  // While the worker stands at the gate it takes nothing from the queue, so the counts below are
  // exact.
  ASSERT_TRUE(ScriptedDecoder::Get().WaitAtGate(5s));
  Push(Unit(10, 1'000'000, false, &ended));
  Push(Unit(11, 1'099'999, false, &ended));
  Push(Unit(12, 1'100'000, false, &ended));
  Push(Unit(13, 1'200'000, false, &ended));
  {
    // The lock is held over the drop and the count, so both see the same queue.
    CUAutoLock hold(&thread_->Queue().Lock());
    // The limit falls at 1,100,000: the samples at 1,000,000 and 1,099,999 go, the one at exactly
    // 1,100,000 stays. The result is 1 because an entry is left at the front.
    EXPECT_EQ(thread_->DropFrameNormal(40'000, 1'000'000), 1);
    EXPECT_EQ(thread_->Queue().Count(), 2u);
  }
  // The dropped samples are released by the drop itself, before the gate opens.
  EXPECT_EQ(ended.load(), 2);
  ScriptedDecoder::Get().Open();
  EndAndWait();
  // Frames 1 (before 1,100,000) and 2 (before 1,140,000) were marked late.
  EXPECT_EQ(Ids(), (std::vector<std::uint8_t>{ScriptedDecoder::kGateId, 12, 13}));
  EXPECT_EQ(g_failures.load(), 0);
}

TEST_F(DecodeThreadGraph, DropFrameNormalStopsAtAMarkerAndEmptiesALateQueue) {
  ScriptedDecoder::Get().Reset(0, 0);
  Start();
  Push(Unit(ScriptedDecoder::kGateId, 10));
  ASSERT_TRUE(ScriptedDecoder::Get().WaitAtGate(5s));
  Push(Unit(1, 20));
  thread_->Queue().PushEndOfStream();
  Push(Unit(2, 30));
  {
    CUAutoLock hold(&thread_->Queue().Lock());
    // Unit 1 goes. Unit 2 is late as well but stands behind the marker, so the marker and unit 2
    // remain.
    EXPECT_EQ(thread_->DropFrameNormal(40'000, 1'000'000), 1);  // stopped at the marker
    EXPECT_EQ(thread_->Queue().Count(), 2u);
    // Removes the first end-of-stream marker too, so the wait at the end is met by the second one.
    thread_->ClearQueue();
    Push(Unit(3, 40));
    EXPECT_EQ(thread_->DropFrameNormal(40'000, 1'000'000), 0);  // every entry late
    EXPECT_EQ(thread_->Queue().Count(), 0u);
  }
  ScriptedDecoder::Get().Open();
  thread_->Queue().PushEndOfStream();
  ASSERT_TRUE(renderer_->WaitForEndOfStream(1, 5s));
  EXPECT_EQ(Ids(), (std::vector<std::uint8_t>{ScriptedDecoder::kGateId}));
}

TEST_F(DecodeThreadGraph, AFlushMarkerWithoutDeliverThreadStillEndsTheFlush) {
  Start(false);
  std::atomic<int> ended{0};
  // Reset before the flush begins, so an earlier signal cannot satisfy the wait below.
  thread_->FlushDone().Reset();
  thread_->SetFlushing(true);
  Push(Unit(1, 0, false, &ended));
  // Queued behind unit 1, so the worker has to get past that sample before it can signal the end
  // of the flush.
  thread_->Queue().PushFlush();
  EXPECT_TRUE(thread_->FlushDone().WaitWithTimeout(5000));
  thread_->SetFlushing(false);
  // Without a deliver thread there is no output sample: the sample goes undecoded.
  Push(Unit(2, 0, false, &ended));
  ASSERT_TRUE(WaitFor([&] { return ended.load() == 2; }));
  EXPECT_EQ(ScriptedDecoder::Get().Feeds(), 0);
}

TEST_F(DecodeThreadGraph, StoppingWithQueuedSamplesReleasesThemAll) {
  ScriptedDecoder::Get().Reset(0, 0);
  Start();
  std::atomic<int> ended{0};
  Push(Unit(ScriptedDecoder::kGateId, 10, false, &ended));
  ASSERT_TRUE(ScriptedDecoder::Get().WaitAtGate(5s));
  for (std::uint8_t id = 1; id <= 3; ++id) Push(Unit(id, 10 + id, false, &ended));
  // Opened before the thread is destroyed: a worker still held at the gate could not finish.
  ScriptedDecoder::Get().Open();
  thread_.reset();
  // The gate unit and the three behind it, whether they were decoded or discarded.
  EXPECT_EQ(ended.load(), 4);
}

}  // namespace
