#pragma once
// The deliver threads: the second worker of every frame-producing stage.
// The producing stage pushes finished output samples (each with one
// reference the deliver thread then owns) and stream markers; the deliver
// thread makes every downstream call of the filter's output pin, so the
// producer can start the next frame while downstream is busy.
//
// One worker under four names: CDeliverThread (movie decoder),
// CRawDeliverThread (raw decode thread), CConvertDeliverThread (LUT filter,
// Optra filter with movie input) and CRawConvertDeliverThread (raw
// developer, Optra filter with raw input). The raw ones return the SDK
// buffer of every sample they discard before releasing it.
//
// Each class starts its thread at the end of its own constructor and
// stops and joins it at the start of its own destructor, so the thread
// never runs while the object is only partly built or partly destroyed.
#include <atomic>
#include <cstdint>
#include <functional>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "libs/filters/CMediaSampleQueue.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "platform/dshow/BaseFilter.h"

namespace tvrflts {

using hlx::dshow::CBaseOutputPin;

class CDeliverThread : public CUThread {
 public:
  // `pin` may be null (a stage without an output pin delivers nothing).
  explicit CDeliverThread(CBaseOutputPin* pin);
  ~CDeliverThread() override;

  // The delivery loop.
  virtual std::uint32_t ThreadFunc();
  // A new empty sample of the pin's allocator; false (and *sample null when
  // given) without an out pointer, without a pin, or when the allocator
  // refuses (decommitted). The caller owns the sample.
  virtual bool GetDeliveryBuffer(IMediaSample** sample);
  // Releases every queued sample (raw classes: after returning its SDK
  // buffer), drops segments and end-of-stream markers, keeps one flush
  // marker when one was queued.
  virtual void ClearQueue();

  // Producer side. Between BeginFlush and EndFlush whatever is pushed is
  // from before the flush (a producer may still finish a frame or pass on
  // an end of stream it took before the flush began): it is discarded, so
  // it can never reach downstream after the flush has ended there.
  void Push(IMediaSample* sample);
  void DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  void DeliverEndOfStream();
  // Resets the flush-done event, queues the flush marker, drops what waits
  // behind it and passes begin-flush downstream.
  void BeginFlush();
  // Waits until the worker has taken the flush marker, then passes
  // end-flush downstream; pushes are taken again.
  void EndFlush();

  CMediaSampleQueue& Queue() { return queue_; }

 protected:
  enum class Payloads { kPlain, kRaw };
  // Does not start the thread: the most-derived constructor does.
  CDeliverThread(CBaseOutputPin* pin, Payloads payloads);
  std::uint32_t Run() override { return ThreadFunc(); }
  // Stops the worker, waits for it and drains the queue; called by each
  // class's destructor (again by the bases: then it finds nothing to do).
  void Shutdown();
  void StartWorker() { Start(nullptr); }

 private:
  CBaseOutputPin* pin_;
  const Payloads payloads_;
  CMediaSampleQueue queue_;
  std::atomic<std::int32_t> stop_{0};
  CUSharedPtr<CUManualResetEvent> flushDone_;
  bool flushing_ = false;  // under the queue's lock
};

// What a worker thread makes of the entry it took from its queue.
enum class QueueStep { kSample, kNext, kStopped };

// The entries the decode, development and LUT workers treat alike. With
// nothing queued, a flush under way is finished (the queue emptied through
// `clear`, `flushDone` set) and the worker waits for the next entry; kStopped
// when the queue was stopped meanwhile. A flush marker sets `flushDone`; the
// end of the stream and a new segment go on through the deliverer `deliver`
// holds, read under `lock` (it may be replaced or empty). kSample for a
// sample, which the worker handles itself.
template <class DeliverHolder>
QueueStep ForwardQueueEntry(const QueueEntry& entry, CMediaSampleQueue& queue,
                            const std::function<bool()>& flushing, CUManualResetEvent& flushDone,
                            CURecursiveLock& lock, const DeliverHolder& deliver,
                            const std::function<void()>& clear) {
  using Kind = QueueEntry::Kind;
  switch (entry.kind) {
    case Kind::kNone:
      {
        // The flag is read under the queue's lock: a flush that ended after
        // the queue was found empty may already have queued the next
        // segment and its samples, which are not the flush's to drop.
        CUAutoLock hold(&queue.Lock());
        if (flushing()) {
          clear();
          flushDone.Set();
        }
      }
      queue.Event().Wait();
      if (queue.IsStopped()) {
        clear();
        return QueueStep::kStopped;
      }
      return QueueStep::kNext;
    case Kind::kEndOfStream: {
      CUAutoLock hold(&lock);
      if (deliver) deliver->DeliverEndOfStream();
      return QueueStep::kNext;
    }
    case Kind::kFlush:
      flushDone.Set();
      return QueueStep::kNext;
    case Kind::kNewSegment: {
      CUAutoLock hold(&lock);
      if (deliver) deliver->DeliverNewSegment(entry.segment.start, entry.segment.stop, entry.segment.rate);
      return QueueStep::kNext;
    }
    case Kind::kSample:
      break;
  }
  return QueueStep::kSample;
}

// A new segment, on the filter's thread, under the worker queue's lock:
// what waits for the worker (emptied through `clear`) and for its deliver
// thread `deliver` (may be null; set once, before streaming) is the old
// segment's and goes, then the segment marker is queued, so no sample of
// the old segment follows it.
void QueueNewSegment(CMediaSampleQueue& queue, CDeliverThread* deliver, const std::function<void()>& clear,
                     REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

class CRawDeliverThread : public CDeliverThread {
 public:
  explicit CRawDeliverThread(CBaseOutputPin* pin);
  ~CRawDeliverThread() override;
};

class CConvertDeliverThread : public CDeliverThread {
 public:
  explicit CConvertDeliverThread(CBaseOutputPin* pin);
  ~CConvertDeliverThread() override;

 protected:
  CConvertDeliverThread(CBaseOutputPin* pin, Payloads payloads) : CDeliverThread(pin, payloads) {}
};

class CRawConvertDeliverThread : public CConvertDeliverThread {
 public:
  explicit CRawConvertDeliverThread(CBaseOutputPin* pin);
  ~CRawConvertDeliverThread() override;
};

// The image object a transform filter wraps around the pixels of a media
// sample: no allocator, so releasing it deletes only the object, never the
// pixels.
class TVRImageObject : public HLXImageObject {
 public:
  TVRImageObject(std::uint32_t pixelFormat, std::uint64_t width, std::uint64_t height, std::uint64_t stride,
                 std::uint64_t size, EStereoscopicImageType layout, void* pixels)
      : HLXImageObject(nullptr, 0, pixelFormat, width, height, stride, size, layout, pixels) {}
};

}  // namespace tvrflts
