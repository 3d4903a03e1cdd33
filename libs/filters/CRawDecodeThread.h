#pragma once
// The raw decompress filter's worker: takes the compressed reference-form
// payloads and stream markers from its queue in order, decompresses each
// frame through the decompressor into an output sample of the filter's
// pin, and hands the samples to its raw deliver thread. Every compressed
// buffer it takes, drops or discards goes back to the SDK exactly once.
#include <atomic>
#include <cstdint>
#include <memory>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "libs/filters/CDeliverThread.h"
#include "libs/filters/CMediaSampleQueue.h"
#include "libs/filters/CRawDecompressor.h"
#include "libs/filters/FilterNotifier.h"

namespace tvrflts {

using hlx::com::HRESULT;

class CRawDecodeThread : public CUThread {
 public:
  // Takes over the decompressor; starts the worker.
  CRawDecodeThread(RawDecodeContext* context, CRawDecompressor* decompressor);
  ~CRawDecodeThread() override;

  // Given by the filter right after construction (owned).
  void SetDeliverThread(CDeliverThread* deliver);
  CDeliverThread* DeliverThread() { return deliver_.get(); }
  CRawDecompressor* Decompressor() { return decompressor_.get(); }
  void SetErrorCallback(FilterNotifyCallback callback, std::int64_t context) { notifier_.Set(callback, context); }

  virtual std::uint32_t ThreadFunc();
  HRESULT Decode(IMediaSample* input, IMediaSample* output);

  // Empties the queue, resets the deliver thread and queues the segment,
  // all under the queue's lock.
  void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // With the queue's lock held: drops queued samples starting before
  // timeStamp + 2.5 x late. True when it stopped at a marker or a sample in
  // time, false when the queue ran empty.
  bool DropFrameNormal(std::int64_t late, std::int64_t timeStamp);
  // Stops the worker (waiting for it once) and empties the queue.
  void StopDecoding();
  void ClearQueue();

  CMediaSampleQueue& Queue() { return queue_; }
  CUManualResetEvent& FlushDone() { return *flushDone_; }
  // The end of a flush: waits until the worker has taken the flush marker,
  // not at all once the thread is stopped.
  void WaitForFlushDone();
  void SetFlushing(bool flushing) { flushing_.store(flushing ? 1 : 0); }

 protected:
  std::uint32_t Run() override { return ThreadFunc(); }

 private:
  bool Flushing() const { return flushing_.load() != 0; }
  bool Stopping() const { return stop_.load() != 0; }
  void DecodeAndDeliver(IMediaSample* input, IMediaSample* output);

  std::unique_ptr<CDeliverThread> deliver_;
  CMediaSampleQueue queue_;
  CUSharedPtr<CUManualResetEvent> flushDone_;
  std::atomic<std::int32_t> flushing_{0};
  std::atomic<std::int32_t> stop_{0};
  std::atomic<bool> joined_{false};
  CURecursiveLock decodeLock_;
  RawDecodeContext* context_;
  std::unique_ptr<CRawDecompressor> decompressor_;
  FilterNotifier notifier_;
};

}  // namespace tvrflts
