// The sample queue and the deliver threads on a real output pin connected
// to the recording renderer in a graph.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/moviekit/KrxSdkFunc.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "libs/filters/CDeliverThread.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/tests/TestSamples.h"
#include "platform/com/Runtime.h"
#include "platform/dshow/Graph.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/recording/RecordingRenderer.h"

using namespace tvrflts;
using namespace tvrflts::testing;
using hlx::testing::CRecordingRenderer;
using namespace std::chrono_literals;

namespace {

constexpr CLSID kPushSource = MakeGuid("{7E3A0051-0000-4000-8000-00000000A050}");
constexpr LONG kBufferBytes = 256;

const MediaType& Offered() {
  static const MediaType type(MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_None);
  return type;
}

// An output pin driven only by the deliver thread; it logs the calls that
// reach it and can hold a delivery until the deliver thread is told to stop.
class PushPin final : public CBaseOutputPin {
 public:
  PushPin(CBaseFilter* filter, std::recursive_mutex* lock, HRESULT* hr)
      : CBaseOutputPin(u"PushPin", filter, lock, hr, u"Out") {}

  HRESULT CheckMediaType(const MediaType& type) override {
    return type.majortype == MEDIATYPE_Video ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int position, MediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    if (position > 0) return VFW_S_NO_MORE_ITEMS;
    *type = Offered();
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
    request->cBuffers = 2;
    request->cbBuffer = kBufferBytes;
    ALLOCATOR_PROPERTIES actual;
    return allocator->SetProperties(request, &actual);
  }
  HRESULT Deliver(IMediaSample* sample) override {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    Log("sample " + std::string(reinterpret_cast<const char*>(bytes), 1));
    {
      std::unique_lock hold(mutex_);
      entered_ = true;
      changed_.notify_all();
    }
    // A held delivery ends once the deliver thread's queue is stopped.
    for (CMediaSampleQueue* q = holdQueue_.load(); q && !q->IsStopped(); q = holdQueue_.load()) std::this_thread::sleep_for(1ms);
    return CBaseOutputPin::Deliver(sample);
  }
  HRESULT DeliverEndOfStream() override {
    Log("end of stream");
    return CBaseOutputPin::DeliverEndOfStream();
  }
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
    Log("segment " + std::to_string(start) + " " + std::to_string(stop) + " " + std::to_string(rate).substr(0, 3));
    return CBaseOutputPin::DeliverNewSegment(start, stop, rate);
  }
  HRESULT DeliverBeginFlush() override {
    Log("begin flush");
    return CBaseOutputPin::DeliverBeginFlush();
  }
  HRESULT DeliverEndFlush() override {
    Log("end flush");
    return CBaseOutputPin::DeliverEndFlush();
  }

  void HoldUntilStopped(CMediaSampleQueue* queue) { holdQueue_ = queue; }
  bool WaitForDelivery(std::chrono::milliseconds timeout) {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, timeout, [&] { return entered_; });
  }
  bool WaitForLog(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, timeout, [&] { return log_.size() >= count; });
  }
  std::vector<std::string> LogLines() {
    std::lock_guard hold(mutex_);
    return log_;
  }

 private:
  void Log(std::string line) {
    std::lock_guard hold(mutex_);
    log_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> log_;
  bool entered_ = false;
  std::atomic<CMediaSampleQueue*> holdQueue_{nullptr};
};

class PushSource final : public CBaseFilter {
 public:
  PushSource() : CBaseFilter(u"Push source", kPushSource) {
    HRESULT hr = S_OK;
    pin_ = new PushPin(this, StateLock(), &hr);
  }
  ~PushSource() override { delete pin_; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override { return index == 0 ? pin_ : nullptr; }
  PushPin* Pin() { return pin_; }

 private:
  PushPin* pin_;
};

std::vector<BYTE> Bytes(char first) {
  std::vector<BYTE> bytes(16, 0);
  bytes[0] = static_cast<BYTE>(first);
  return bytes;
}

class DeliverGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBuiltInClasses();
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               graph_.ReleaseAndGetVoidAddress()),
              S_OK);
    source_ = new PushSource;
    renderer_ = CRecordingRenderer::Create();
    ASSERT_EQ(graph_->AddFilter(source_, u"source"), S_OK);
    ASSERT_EQ(graph_->AddFilter(renderer_, u"renderer"), S_OK);
    std::vector<ComPtr<IPin>> pins;
    renderer_->EnumPins(&pins);
    ASSERT_EQ(pins.size(), 1u);
    ASSERT_EQ(graph_->ConnectDirect(source_->Pin(), pins[0].Get(), nullptr), S_OK);
    ASSERT_EQ(graph_.As(IID_IMediaControl, control_), S_OK);
  }
  void TearDown() override {
    if (control_) control_->Stop();
    control_.Reset();
    graph_.Reset();
    CoUninitialize();
  }
  PushPin* Pin() { return source_->Pin(); }

  ComPtr<IGraphBuilder> graph_;
  ComPtr<IMediaControl> control_;
  PushSource* source_ = nullptr;          // owned by the graph
  CRecordingRenderer* renderer_ = nullptr;
};

TEST_F(DeliverGraph, MarkersKeepTheirPlaceBehindSamples) {
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  std::atomic<int> ended{0};
  {
    CConvertDeliverThread deliver(Pin());
    deliver.Push(CountedSample::Make(Bytes('a'), &ended));
    deliver.Push(CountedSample::Make(Bytes('b'), &ended));
    deliver.DeliverNewSegment(5, 900, 1.5);
    deliver.Push(nullptr);  // only wakes the worker
    deliver.Push(CountedSample::Make(Bytes('c'), &ended));
    deliver.DeliverEndOfStream();
    deliver.DeliverEndOfStream();
    ASSERT_TRUE(Pin()->WaitForLog(6, 5s));
  }
  EXPECT_EQ(Pin()->LogLines(), (std::vector<std::string>{"sample a", "sample b", "segment 5 900 1.5", "sample c",
                                                         "end of stream", "end of stream"}));
  EXPECT_EQ(ended.load(), 3);
  EXPECT_EQ(renderer_->Samples().size(), 3u);
  EXPECT_EQ(renderer_->EndOfStreamCount(), 2);
  EXPECT_EQ(renderer_->LastSegmentStart(), 5);
}

TEST_F(DeliverGraph, BeginFlushReleasesWaitingSamplesAtOnceAndEndFlushFollowsTheMarker) {
  // Paused, the renderer holds the first sample: the worker waits inside
  // that delivery and what comes after it stays queued.
  control_->Pause();
  std::atomic<int> ended{0};
  CDeliverThread deliver(Pin());
  deliver.Push(CountedSample::Make(Bytes('1')));
  ASSERT_TRUE(renderer_->WaitForFirstSamples(1, 5s));
  for (char c : {'x', 'y', 'z'}) deliver.Push(CountedSample::Make(Bytes(c), &ended));
  EXPECT_EQ(deliver.Queue().Count(), 3u);

  deliver.BeginFlush();
  EXPECT_EQ(ended.load(), 3);  // released before begin-flush went downstream
  deliver.EndFlush();
  EXPECT_EQ(deliver.Queue().Count(), 0u);
  EXPECT_EQ(Pin()->LogLines(), (std::vector<std::string>{"sample 1", "begin flush", "end flush"}));
  EXPECT_EQ(renderer_->FlushCount(), 1);
}

// A producer may finish a frame, or pass on an end of stream, that it took
// before the flush began: pushed during the flush, it is from before it and
// must not reach downstream once the flush has ended there (a paused
// renderer given a stale end of stream refuses every frame of the seek).
TEST_F(DeliverGraph, WhatIsPushedDuringAFlushIsDiscardedAndWhatComesAfterItIsDelivered) {
  control_->Pause();
  std::atomic<int> ended{0};
  CDeliverThread deliver(Pin());
  deliver.Push(CountedSample::Make(Bytes('1')));
  ASSERT_TRUE(renderer_->WaitForFirstSamples(1, 5s));

  deliver.BeginFlush();
  deliver.Push(CountedSample::Make(Bytes('s'), &ended));
  deliver.DeliverNewSegment(7, 70, 1.0);
  deliver.DeliverEndOfStream();
  EXPECT_EQ(ended.load(), 1);  // released at once
  deliver.EndFlush();

  deliver.Push(CountedSample::Make(Bytes('2'), &ended));
  ASSERT_TRUE(Pin()->WaitForLog(4, 5s));
  EXPECT_EQ(Pin()->LogLines(), (std::vector<std::string>{"sample 1", "begin flush", "end flush", "sample 2"}));
  EXPECT_EQ(renderer_->EndOfStreamCount(), 0);
  EXPECT_TRUE(renderer_->WaitForFirstSamples(2, 5s));
  control_->Stop();  // the worker waits inside the paused renderer's Receive
}

// A new segment on the producer's side: what waits for the worker and for
// its deliver thread is the old segment's and goes; the marker is then the
// only entry, so nothing of the old segment can follow it.
TEST_F(DeliverGraph, ANewSegmentEmptiesTheWorkersAndTheDeliverersQueuesBeforeItsMarker) {
  control_->Pause();
  std::atomic<int> ended{0};
  CDeliverThread deliver(Pin());
  deliver.Push(CountedSample::Make(Bytes('1')));
  ASSERT_TRUE(renderer_->WaitForFirstSamples(1, 5s));
  for (char c : {'x', 'y'}) deliver.Push(CountedSample::Make(Bytes(c), &ended));
  CMediaSampleQueue worker;
  for (char c : {'a', 'b'}) worker.Push(CountedSample::Make(Bytes(c), &ended));
  worker.PushEndOfStream();

  QueueNewSegment(worker, &deliver, [&] { worker.Drain(); }, 10, 20, 1.5);
  EXPECT_EQ(ended.load(), 4);
  EXPECT_EQ(deliver.Queue().Count(), 0u);
  ASSERT_EQ(worker.Count(), 1u);
  const QueueEntry marker = worker.PopFront();
  EXPECT_EQ(marker.kind, QueueEntry::Kind::kNewSegment);
  EXPECT_EQ(marker.segment.start, 10);
  EXPECT_EQ(marker.segment.stop, 20);
  EXPECT_EQ(marker.segment.rate, 1.5);
  control_->Stop();  // the worker waits inside the paused renderer's Receive
}

TEST_F(DeliverGraph, GetDeliveryBufferFailsWithoutACommittedAllocator) {
  CDeliverThread deliver(Pin());
  IMediaSample* sample = reinterpret_cast<IMediaSample*>(1);
  EXPECT_FALSE(deliver.GetDeliveryBuffer(&sample));  // never committed
  EXPECT_EQ(sample, nullptr);
  EXPECT_FALSE(deliver.GetDeliveryBuffer(nullptr));

  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  ASSERT_TRUE(deliver.GetDeliveryBuffer(&sample));
  EXPECT_EQ(sample->GetSize(), kBufferBytes);
  sample->Release();

  ASSERT_EQ(control_->Stop(), S_OK);  // decommits
  sample = reinterpret_cast<IMediaSample*>(1);
  EXPECT_FALSE(deliver.GetDeliveryBuffer(&sample));
  EXPECT_EQ(sample, nullptr);

  CDeliverThread pinless(nullptr);
  EXPECT_FALSE(pinless.GetDeliveryBuffer(&sample));
}

// The raw-movie SDK stand-in, loaded as the program loads it; its block
// count tells how many SDK buffers are alive.
struct Sdk {
  Sdk() {
    VRSetOutsideLibraryFolder(HLX_BIN_DIR);
    loaded = KrxSdkFunc::LoadSdk(table);
    if (loaded && blocks.Open(std::string(HLX_BIN_DIR) + "/libcudart64_110.so"))
      count = blocks.Function<std::size_t (*)()>("KrxBlockCount");
  }
  // The SDK stays loaded for the rest of the process: its block table is
  // made once and meant to outlive every block.
  std::size_t Live() const { return count ? count() : 0; }
  KrxSdkFunc table;
  bool loaded = false;
  hlx::dynlib::Library blocks;
  std::size_t (*count)() = nullptr;
};

CountedSample* RawSample(const KrxSdkFunc& sdk, char tag, std::atomic<int>* ended) {
  void* block = nullptr;
  if (sdk.KrxAllocate(&block, 4096, kKrxMemoryKindHost) != 0) return nullptr;
  const std::vector<BYTE> metadata = {1, 2, 3, 4, 5};
  std::vector<BYTE> payload(ReferencePayloadSize(5));
  RawFrameHeader header;
  header.metadataSize = 5;
  header.dataSize = 4096;
  WriteReferencePayload(payload.data(), payload.size(), header, metadata.data(), block);
  payload[16] = static_cast<BYTE>(tag);  // a reserved byte, so the log can tell samples apart
  return CountedSample::Make(payload, ended);
}

TEST_F(DeliverGraph, DestroyingARawDeliverThreadReturnsEverySdkBufferStillQueued) {
  Sdk sdk;
  ASSERT_TRUE(sdk.loaded && sdk.count);
  KRXStatic::GetInstance().SetSdkTable(sdk.table);
  const std::size_t before = sdk.Live();
  ASSERT_TRUE(SUCCEEDED(control_->Run()));
  std::atomic<int> ended{0};
  {
    CRawDeliverThread deliver(Pin());
    Pin()->HoldUntilStopped(&deliver.Queue());
    // A payload without an SDK buffer is held in delivery, three wait.
    std::vector<BYTE> empty(ReferencePayloadSize(0), 0);
    empty[0] = '0';
    deliver.Push(CountedSample::Make(empty, &ended));
    ASSERT_TRUE(Pin()->WaitForDelivery(5s));
    for (char c : {'p', 'q', 'r'}) {
      CountedSample* sample = RawSample(sdk.table, c, &ended);
      ASSERT_NE(sample, nullptr);
      deliver.Push(sample);
    }
    EXPECT_EQ(sdk.Live(), before + 3);
  }
  Pin()->HoldUntilStopped(nullptr);
  EXPECT_EQ(ended.load(), 4);
  EXPECT_EQ(sdk.Live(), before);
  KRXStatic::GetInstance().SetSdkTable(KrxSdkFunc());
}

TEST(RawDeliverWithoutPin, DiscardsWhatItCannotDeliverWithItsSdkBuffer) {
  Sdk sdk;
  ASSERT_TRUE(sdk.loaded && sdk.count);
  KRXStatic::GetInstance().SetSdkTable(sdk.table);
  const std::size_t before = sdk.Live();
  std::atomic<int> ended{0};
  {
    CRawConvertDeliverThread deliver(nullptr);
    for (char c : {'s', 't'}) deliver.Push(RawSample(sdk.table, c, &ended));
    deliver.DeliverEndOfStream();
  }
  EXPECT_EQ(ended.load(), 2);
  EXPECT_EQ(sdk.Live(), before);
  KRXStatic::GetInstance().SetSdkTable(KrxSdkFunc());
}

TEST(SampleQueue, DrainKeepsOneFlushMarkerAndReleasesEverySample) {
  CMediaSampleQueue queue;
  EXPECT_FALSE(queue.Drain());  // empty
  std::atomic<int> ended{0};
  queue.Push(CountedSample::Make(Bytes('a'), &ended));
  queue.PushEndOfStream();
  queue.PushEndOfStream();
  queue.PushFlush();
  queue.Push(CountedSample::Make(Bytes('b'), &ended));
  queue.PushNewSegment(1, 2, 1.0);
  queue.Push(nullptr);
  EXPECT_EQ(queue.Count(), 6u);
  int discarded = 0;
  EXPECT_TRUE(queue.Drain([&](IMediaSample*) { ++discarded; }));
  EXPECT_EQ(discarded, 2);
  EXPECT_EQ(ended.load(), 2);
  ASSERT_EQ(queue.Count(), 1u);
  EXPECT_EQ(queue.PopFront().kind, QueueEntry::Kind::kFlush);
  EXPECT_EQ(queue.PopFront().kind, QueueEntry::Kind::kNone);

  queue.PushNewSegment(7, 8, 2.0);
  const QueueEntry segment = queue.PopFront();
  EXPECT_EQ(segment.kind, QueueEntry::Kind::kNewSegment);
  EXPECT_EQ(segment.segment.start, 7);
  EXPECT_EQ(segment.segment.rate, 2.0);
}

TEST(SampleQueue, StopWakesAWaitingConsumer) {
  CMediaSampleQueue queue;
  std::thread consumer([&] {
    while (!queue.IsStopped()) {
      if (queue.Count() == 0) queue.Event().Wait();
    }
  });
  queue.Push(nullptr);
  queue.Stop();
  consumer.join();
  EXPECT_TRUE(queue.IsStopped());
}

}  // namespace
