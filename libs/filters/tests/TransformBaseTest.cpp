// The base of the queueing transform filters: what it does with samples,
// the end of the stream, flushes, new segments and quality messages, on a
// filter of the tests' own whose worker records every call the base makes;
// and the program's queueing transform filters, each built on that base.
#include <atomic>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "libs/filters/CMovieDecodeFilter.h"
#include "libs/filters/CRawDecompressFilter.h"
#include "libs/filters/CRawDevelopFilter.h"
#include "libs/filters/QueuedTransformFilter.h"
#include "libs/filters/TVRLUTFilter.h"
#include "libs/filters/TVROptraFilter.h"
#include "libs/filters/tests/TestSamples.h"

using namespace tvrflts;
using namespace tvrflts::testing;

namespace {

constexpr CLSID kTestFilter = MakeGuid("{7E3A0051-0000-4000-8000-00000000A133}");

// What the base did, in order, with the state the worker saw at each step.
using CallLog = std::vector<std::string>;

std::string EventState(CUManualResetEvent& event) {
  return event.WaitWithTimeout(0) ? "done set" : "done reset";
}

// The deliver thread's two flush calls, with the worker queue's last entry
// at the time of the call.
class RecordingDeliverer {
 public:
  RecordingDeliverer(CallLog& log, CMediaSampleQueue& queue) : log_(log), queue_(queue) {}
  void BeginFlush() { log_.push_back("deliverer begins flush, queued " + std::to_string(queue_.Count())); }
  void EndFlush() { log_.push_back("deliverer ends flush"); }

 private:
  CallLog& log_;
  CMediaSampleQueue& queue_;
};

// The worker surface the base asks for, over a real queue and flush event;
// nothing runs on a thread of its own, so the test reads the queue itself.
class RecordingWorker {
 public:
  explicit RecordingWorker(bool withDeliverer) {
    if (withDeliverer) deliverer_ = std::make_unique<RecordingDeliverer>(log, queue_);
  }
  ~RecordingWorker() { queue_.Drain(); }

  CMediaSampleQueue& Queue() { return queue_; }
  CUManualResetEvent& FlushDone() { return flushDone_; }
  void SetFlushing(bool on) {
    log.push_back(std::string(on ? "flushing on, " : "flushing off, ") + EventState(flushDone_));
  }
  RecordingDeliverer* DeliverThread() { return deliverer_.get(); }
  void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) { queue_.PushNewSegment(start, stop, rate); }
  void RemoveLateSample(REFERENCE_TIME limit) { log.push_back("remove before " + std::to_string(limit)); }

  CallLog log;

 private:
  CMediaSampleQueue queue_;
  CUManualResetEvent flushDone_{false};
  std::unique_ptr<RecordingDeliverer> deliverer_;
};

// An output pin of a filter's own kind, to see the base make it.
class OwnOutputPin final : public CTransformOutputPin {
 public:
  OwnOutputPin(CTransformFilter* filter, HRESULT* result)
      : CTransformOutputPin(u"Own output pin", filter, result, u"Own Out") {}
};

class TestTransformFilter final : public QueuedTransformFilter<RecordingWorker> {
 public:
  template <class OutputPin = void>
  static TestTransformFilter* Make(HRESULT* result) {
    return static_cast<TestTransformFilter*>(
        static_cast<CBaseFilter*>(CreateWithPins<TestTransformFilter, OutputPin>(result)));
  }

  HRESULT CheckInputType(const MediaType&) override { return S_OK; }
  HRESULT CheckTransform(const MediaType&, const MediaType&) override { return S_OK; }
  HRESULT GetMediaType(int, MediaType*) override { return VFW_S_NO_MORE_ITEMS; }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_UNEXPECTED; }

  // The worker the filter would make on connection.
  RecordingWorker& MakeWorker(bool withDeliverer = true) {
    worker_ = std::make_unique<RecordingWorker>(withDeliverer);
    return *worker_;
  }
  CBasePin* OutputPin() { return m_pOutput; }

 private:
  friend class QueuedTransformFilter<RecordingWorker>;
  TestTransformFilter() : QueuedTransformFilter(u"TestTransformFilter", kTestFilter) {}
  RecordingWorker* QueueThread() override { return worker_.get(); }
  void WaitForFlushDone(RecordingWorker& worker) override {
    worker.log.push_back("wait for flush done, " + EventState(worker.FlushDone()));
  }

  std::unique_ptr<RecordingWorker> worker_;
};

class TransformBase : public ::testing::Test {
 protected:
  void SetUp() override {
    HRESULT hr = E_FAIL;
    filter_ = TestTransformFilter::Make(&hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(filter_->NonDelegatingQueryInterface(IID_IBaseFilter, hold_.ReleaseAndGetVoidAddress()), S_OK);
  }

  TestTransformFilter* filter_ = nullptr;
  ComPtr<IBaseFilter> hold_;
};

std::vector<QueueEntry::Kind> Drain(CMediaSampleQueue& queue) {
  std::vector<QueueEntry::Kind> kinds;
  for (QueueEntry entry = queue.PopFront(); entry.kind != QueueEntry::Kind::kNone; entry = queue.PopFront()) {
    kinds.push_back(entry.kind);
    if (entry.sample) entry.sample->Release();
  }
  return kinds;
}

TEST_F(TransformBase, WithoutAWorkerEveryCallIsANoOpAndKeepsNoSample) {
  std::atomic<int> ended = 0;
  IMediaSample* sample = CountedSample::Make({1, 2, 3}, &ended);
  EXPECT_EQ(filter_->Receive(sample), S_OK);
  sample->Release();
  EXPECT_EQ(ended.load(), 1);
  EXPECT_EQ(filter_->EndOfStream(), S_OK);
  EXPECT_EQ(filter_->BeginFlush(), S_OK);
  EXPECT_EQ(filter_->EndFlush(), S_OK);
  EXPECT_EQ(filter_->NewSegment(0, 100, 1.0), S_OK);
  Quality famine;
  famine.Late = 10;
  EXPECT_EQ(filter_->AlterQuality(famine), S_FALSE);
}

TEST_F(TransformBase, SamplesSegmentsAndTheEndReachTheQueueInArrivalOrder) {
  RecordingWorker& worker = filter_->MakeWorker();
  std::atomic<int> ended = 0;
  IMediaSample* first = CountedSample::Make({1}, &ended);
  IMediaSample* second = CountedSample::Make({2}, &ended);
  EXPECT_EQ(filter_->Receive(first), S_OK);
  EXPECT_EQ(filter_->NewSegment(400, 900, 1.5), S_OK);
  EXPECT_EQ(filter_->Receive(second), S_OK);
  EXPECT_EQ(filter_->Receive(nullptr), S_OK);
  EXPECT_EQ(filter_->EndOfStream(), S_OK);
  first->Release();
  second->Release();
  // The queue holds a reference of its own on each sample.
  EXPECT_EQ(ended.load(), 0);

  CMediaSampleQueue& queue = worker.Queue();
  ASSERT_EQ(queue.Count(), 4u);
  {
    CUAutoLock hold(&queue.Lock());
    queue.PopFront().sample->Release();
    const QueueEntry segment = queue.PeekFront();
    ASSERT_EQ(segment.kind, QueueEntry::Kind::kNewSegment);
    EXPECT_EQ(segment.segment.start, 400);
    EXPECT_EQ(segment.segment.stop, 900);
    EXPECT_EQ(segment.segment.rate, 1.5);
  }
  using Kind = QueueEntry::Kind;
  EXPECT_EQ(Drain(queue), (std::vector<Kind>{Kind::kNewSegment, Kind::kSample, Kind::kEndOfStream}));
  EXPECT_EQ(ended.load(), 2);
  EXPECT_TRUE(worker.log.empty());
}

// A flush begins with the worker's flush-done event reset before the flag
// goes up, queues its marker behind what waits, and only then reaches the
// deliver thread; it ends by waiting for the worker, lowering the flag and
// then telling the deliver thread.
TEST_F(TransformBase, AFlushReachesTheWorkerThenItsDelivererInOrder) {
  RecordingWorker& worker = filter_->MakeWorker();
  worker.FlushDone().Set();
  worker.Queue().Push(CountedSample::Make({1}));
  EXPECT_EQ(filter_->BeginFlush(), S_OK);
  EXPECT_EQ(worker.log, (CallLog{"flushing on, done reset", "deliverer begins flush, queued 2"}));
  using Kind = QueueEntry::Kind;
  EXPECT_EQ(Drain(worker.Queue()), (std::vector<Kind>{Kind::kSample, Kind::kFlush}));

  worker.log.clear();
  worker.FlushDone().Set();  // as the worker does on taking the marker
  EXPECT_EQ(filter_->EndFlush(), S_OK);
  EXPECT_EQ(worker.log, (CallLog{"wait for flush done, done set", "flushing off, done set", "deliverer ends flush"}));
}

TEST_F(TransformBase, AFlushWithoutADelivererStillReachesTheWorker) {
  RecordingWorker& worker = filter_->MakeWorker(false);
  EXPECT_EQ(filter_->BeginFlush(), S_OK);
  EXPECT_EQ(filter_->EndFlush(), S_OK);
  EXPECT_EQ(worker.log, (CallLog{"flushing on, done reset", "wait for flush done, done reset",
                                 "flushing off, done reset"}));
  using Kind = QueueEntry::Kind;
  EXPECT_EQ(Drain(worker.Queue()), (std::vector<Kind>{Kind::kFlush}));
}

struct QualityCase {
  const char* name;
  QualityMessageType type;
  REFERENCE_TIME late;
  REFERENCE_TIME timeStamp;
  CallLog expected;
  friend void PrintTo(const QualityCase& c, std::ostream* out) { *out << c.name; }
};

class TransformBaseQuality : public TransformBase, public ::testing::WithParamInterface<QualityCase> {};

// Only a famine message at least one unit late drops queued samples, those
// starting before its time stamp plus its lateness; every message goes on
// upstream.
TEST_P(TransformBaseQuality, OnlyALateFamineRemovesQueuedSamplesAndEveryMessageGoesUpstream) {
  RecordingWorker& worker = filter_->MakeWorker();
  Quality quality;
  quality.Type = GetParam().type;
  quality.Late = GetParam().late;
  quality.TimeStamp = GetParam().timeStamp;
  EXPECT_EQ(filter_->AlterQuality(quality), S_FALSE);
  EXPECT_EQ(worker.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TransformBaseQuality,
    ::testing::Values(QualityCase{"FamineLate", Famine, 300, 1000, {"remove before 1300"}},
                      QualityCase{"FamineOneUnitLate", Famine, 1, 50, {"remove before 51"}},
                      QualityCase{"FamineInTime", Famine, 0, 1000, {}},
                      QualityCase{"FamineEarly", Famine, -20, 1000, {}},
                      QualityCase{"FloodLate", Flood, 300, 1000, {}}),
    [](const ::testing::TestParamInfo<QualityCase>& info) { return std::string(info.param.name); });

TEST(TransformBasePins, TheBaseMakesTheFiltersOwnOutputPinWhenGivenOne) {
  HRESULT hr = E_FAIL;
  TestTransformFilter* plain = TestTransformFilter::Make(&hr);
  ComPtr<IBaseFilter> holdPlain;
  ASSERT_EQ(plain->NonDelegatingQueryInterface(IID_IBaseFilter, holdPlain.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(dynamic_cast<OwnOutputPin*>(plain->OutputPin()), nullptr);
  ASSERT_NE(plain->GetPin(0), nullptr);

  hr = E_FAIL;
  TestTransformFilter* own = TestTransformFilter::Make<OwnOutputPin>(&hr);
  ComPtr<IBaseFilter> holdOwn;
  ASSERT_EQ(own->NonDelegatingQueryInterface(IID_IBaseFilter, holdOwn.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(hr, S_OK);
  EXPECT_NE(dynamic_cast<OwnOutputPin*>(own->OutputPin()), nullptr);
  EXPECT_EQ(own->GetPin(1), own->OutputPin());
  ASSERT_NE(own->GetPin(0), nullptr);
}

// The program's queueing transform filters, each with its worker class.
template <class Filter, class Worker>
struct Queueing {
  using FilterType = Filter;
  using Base = QueuedTransformFilter<Worker>;
};
using QueueingFilters = ::testing::Types<Queueing<CMovieDecodeFilter, CDecodeThread>,
                                         Queueing<TVRLUTFilter, CLUTApplyThread>,
                                         Queueing<CRawDecompressFilter, CRawDecodeThread>,
                                         Queueing<CRawDevFilter, CRawDevApplyThread>,
                                         Queueing<TVROptraFilter, TVROptraApplyThread>>;

class QueueingFilterNames {
 public:
  template <class T>
  static std::string GetName(int) {
    if (std::is_same_v<typename T::FilterType, CMovieDecodeFilter>) return "MovieDecoder";
    if (std::is_same_v<typename T::FilterType, TVRLUTFilter>) return "Lut";
    if (std::is_same_v<typename T::FilterType, CRawDecompressFilter>) return "RawDecompress";
    if (std::is_same_v<typename T::FilterType, CRawDevFilter>) return "RawDevelop";
    return "Optra";
  }
};

template <class T>
class QueueingTransformFilter : public ::testing::Test {};
TYPED_TEST_SUITE(QueueingTransformFilter, QueueingFilters, QueueingFilterNames);

// Made by its factory function and not yet connected (no worker), the
// filter answers the stream calls through the base: each a no-op.
TYPED_TEST(QueueingTransformFilter, IsBuiltOnTheBaseAndIdlesThroughItUnconnected) {
  using Filter = typename TypeParam::FilterType;
  HRESULT hr = E_FAIL;
  CUnknown* made = Filter::CreateInstance(nullptr, &hr);
  ASSERT_EQ(hr, S_OK);
  ComPtr<IBaseFilter> hold;
  ASSERT_EQ(made->NonDelegatingQueryInterface(IID_IBaseFilter, hold.ReleaseAndGetVoidAddress()), S_OK);
  auto* filter = static_cast<Filter*>(static_cast<CBaseFilter*>(made));
  auto* base = dynamic_cast<typename TypeParam::Base*>(static_cast<CTransformFilter*>(filter));
  ASSERT_NE(base, nullptr);
  ASSERT_NE(filter->GetPin(0), nullptr);
  ASSERT_NE(filter->GetPin(1), nullptr);
  std::atomic<int> ended = 0;
  IMediaSample* sample = CountedSample::Make({1}, &ended);
  EXPECT_EQ(base->Receive(sample), S_OK);
  sample->Release();
  EXPECT_EQ(ended.load(), 1);
  EXPECT_EQ(base->EndOfStream(), S_OK);
  EXPECT_EQ(base->BeginFlush(), S_OK);
  EXPECT_EQ(base->EndFlush(), S_OK);
  EXPECT_EQ(base->NewSegment(0, 100, 1.0), S_OK);
}

}  // namespace
