#pragma once
// The movie decoder filter's worker: takes the compressed samples (each a
// FrameDataHeader and the bytes of one access unit) and the stream markers
// from its queue, decodes them into output samples of the filter's output
// pin, stamps each frame with the times of the sample it came from, and
// hands the frames to its deliver thread.
//
// Times and headers are matched to frames in arrival order: the n-th frame
// out of the decoder gets the times and the header of the n-th input
// sample that was completely consumed.
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "libs/filters/CDeliverThread.h"
#include "libs/filters/CMCDecoder.h"
#include "libs/filters/CMediaSampleQueue.h"
#include "libs/filters/FilterNotifier.h"
#include "libs/filters/MP4StreamManager.h"

namespace tvrflts {

using hlx::dshow::HRESULT;

// Filled by the decoder filter while its pins connect, read while streaming.
struct DecodeStreamInfo {
  std::uint32_t inputFourCC = 0;
  std::uint32_t outputKind = 0;   // FrameKind 5 (NV12) or 6 (X210)
  std::uint32_t dropMode = 0;     // the clip's video kind code
  std::uint32_t codedWidth = 0;
  std::uint32_t codedHeight = 0;
  bool hevc = false;
};

// The times of one input sample whose frame has not come out yet.
struct FrameInfo {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool timed = false;  // the sample carried times
  bool skip = false;   // preroll or late: decoded, not delivered
};

class CDecodeThread : public CUThread {
 public:
  // Takes over the decoder; starts the worker.
  CDecodeThread(CMCDecoderBase* decoder, DecodeStreamInfo* info);
  ~CDecodeThread() override;

  // Given by the filter right after construction (owned).
  void SetDeliverThread(CDeliverThread* deliver);
  CDeliverThread* DeliverThread() { return deliver_.get(); }
  void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) { notifier_.Set(callback, context); }

  virtual std::uint32_t ThreadFunc();
  // One decode step of `input` (null: a drain step) into `output`.
  HRESULT Decode(IMediaSample* input, IMediaSample* output, bool* morePending);
  // Drains the decoder at the end of the stream.
  void DeliverAllSample();
  // On the filter's thread: clears the queues and queues the segment
  // (true). The worker, on taking it, forgets the pending frames and reopens
  // the decoder, so a sample of the old run that it holds is finished first.
  bool NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // Quality control, with the queue's lock held: drops queued samples that
  // are too late and marks pending frames late. 1 when the oldest queued
  // entry is a marker or in time, else 0.
  int DropFrameNormal(std::int64_t late, std::int64_t timeStamp);
  void ClearQueue();

  CMediaSampleQueue& Queue() { return queue_; }
  CUManualResetEvent& FlushDone() { return *flushDone_; }
  void SetFlushing(bool flushing) { flushing_.store(flushing ? 1 : 0); }
  // Frames whose times wait for a frame of the decoder.
  std::size_t PendingFrames();

 protected:
  std::uint32_t Run() override { return ThreadFunc(); }

 private:
  bool Flushing() const { return flushing_.load() != 0; }
  bool Stopping() const { return stop_.load() != 0; }
  // The decode of one input sample under the delivery lock: E_FAIL is
  // reported, the output pushed when it holds a frame.
  void DecodeAndDeliver(IMediaSample* input, IMediaSample* output, bool* morePending);
  // Closes the decoder and opens it again for the output kind (on the
  // worker, under the delivery lock).
  bool ReopenDecoder();

  std::unique_ptr<CDeliverThread> deliver_;
  CMediaSampleQueue queue_;
  CUSharedPtr<CUManualResetEvent> flushDone_;
  std::atomic<std::int32_t> flushing_{0};
  std::atomic<std::int32_t> stop_{0};
  CURecursiveLock deliveryLock_;
  std::unique_ptr<CMCDecoderBase> decoder_;
  FrameDataHeader currentHeader_;
  const std::uint32_t outputKind_;
  DecodeStreamInfo* info_;
  REFERENCE_TIME lastStart_ = -1;
  // The frame list is also marked by quality control on another thread.
  std::mutex framesLock_;
  std::deque<FrameInfo> frames_;
  std::deque<FrameDataHeader> headers_;
  std::int32_t consumedOffset_ = 0;
  FilterNotifier notifier_;
};

}  // namespace tvrflts
