// The raw decode thread's queue on samples of the tests' own, each over a
// real block of the stand-in SDK: late-frame drops, markers, new segments
// and stopping. The queue's lock is held while a case looks at the queue,
// so the worker cannot take anything meanwhile.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/CRawDecodeThread.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/tests/rawdev/RawDevFixtures.h"

using namespace tvrflts;
using namespace tvrflts::rawdevtest;
using namespace std::chrono_literals;

namespace {

class RawDecodeThreadQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SdkReady()) GTEST_SKIP() << "no raw SDK stand-in in " << HLX_BIN_DIR;
    KRXStatic::GetInstance().SetSdkTable(TheSdk().table);
    baseline_ = TheSdk().live();
    thread_ = std::make_unique<CRawDecodeThread>(&context_, new CRawDecompressor(&context_));
  }
  void TearDown() override {
    if (!thread_) return;
    thread_->StopDecoding();
    thread_->StopDecoding();
    thread_.reset();
    EXPECT_EQ(TheSdk().live(), baseline_);
  }
  // A sample of frame k at `start`, over a fresh SDK block.
  TimedSample* Sample(std::uint64_t k, REFERENCE_TIME start) {
    return TimedSample::Make(PayloadWithBlock(k), start, &ended_);
  }
  // Waits until every sample made has ended and every block is back.
  bool Drained(int made) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (ended_.load() == made && TheSdk().live() == baseline_) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }

  RawDecodeContext context_;
  std::unique_ptr<CRawDecodeThread> thread_;
  std::atomic<int> ended_{0};
  std::size_t baseline_ = 0;
};

TEST_F(RawDecodeThreadQueue, AThresholdBetweenTwoSamplesDropsOnlyTheEarlier) {
  CMediaSampleQueue& queue = thread_->Queue();
  {
    CUAutoLock hold(&queue.Lock());
    thread_->Queue().Push(Sample(0, 0));
    thread_->Queue().Push(Sample(1, 1000));
    // Late 100 at 500: samples before 750 go.
    EXPECT_TRUE(thread_->DropFrameNormal(100, 500));
    ASSERT_EQ(queue.Count(), 1u);
    REFERENCE_TIME start = 0, stop = 0;
    queue.PeekFront().sample->GetTime(&start, &stop);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(ended_.load(), 1);
    EXPECT_EQ(TheSdk().live(), baseline_ + 1);
    // Everything late: the queue runs empty.
    EXPECT_FALSE(thread_->DropFrameNormal(1000, 10000));
    EXPECT_EQ(queue.Count(), 0u);
  }
  EXPECT_TRUE(Drained(2));
}

TEST_F(RawDecodeThreadQueue, AMarkerAtTheFrontStopsTheDrop) {
  CMediaSampleQueue& queue = thread_->Queue();
  {
    CUAutoLock hold(&queue.Lock());
    thread_->Queue().PushEndOfStream();
    thread_->Queue().Push(Sample(0, 0));
    EXPECT_TRUE(thread_->DropFrameNormal(1000, 10000));
    EXPECT_EQ(queue.Count(), 2u);
    EXPECT_EQ(ended_.load(), 0);
  }
  EXPECT_TRUE(Drained(1));
}

TEST_F(RawDecodeThreadQueue, ANewSegmentDiscardsQueuedFramesAndGoesBeforeLaterOnes) {
  CMediaSampleQueue& queue = thread_->Queue();
  {
    CUAutoLock hold(&queue.Lock());
    thread_->Queue().Push(Sample(0, 0));
    thread_->Queue().Push(Sample(1, 100));
    thread_->NewSegment(500, 900, 1.0);
    thread_->Queue().Push(Sample(5, 500));
    EXPECT_EQ(ended_.load(), 2);
    ASSERT_EQ(queue.Count(), 2u);
    const QueueEntry first = queue.PopFront();
    EXPECT_EQ(first.kind, QueueEntry::Kind::kNewSegment);
    EXPECT_EQ(first.segment.start, 500);
    EXPECT_EQ(first.segment.stop, 900);
    EXPECT_EQ(queue.PeekFront().kind, QueueEntry::Kind::kSample);
  }
  EXPECT_TRUE(Drained(3));
}

TEST_F(RawDecodeThreadQueue, StoppingReturnsEveryQueuedBuffer) {
  {
    CUAutoLock hold(&thread_->Queue().Lock());
    for (int k = 0; k < 4; ++k) thread_->Queue().Push(Sample(static_cast<std::uint64_t>(k), k * 100));
    thread_->Queue().PushEndOfStream();
  }
  thread_->StopDecoding();
  EXPECT_TRUE(Drained(4));
}

TEST_F(RawDecodeThreadQueue, ASampleWhoseLengthWasResetStillGivesItsBufferBack) {
  // A stage that took a frame's data and set the sample's length to 0 left
  // the SDK pointer in the payload: whoever discards the sample returns it.
  {
    CUAutoLock hold(&thread_->Queue().Lock());
    for (int k = 0; k < 3; ++k) {
      TimedSample* sample = Sample(static_cast<std::uint64_t>(k), k * 100);
      ASSERT_EQ(sample->SetActualDataLength(0), S_OK);
      thread_->Queue().Push(sample);
    }
  }
  thread_->StopDecoding();
  EXPECT_TRUE(Drained(3));
}

}  // namespace
