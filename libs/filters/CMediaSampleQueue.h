#pragma once
// The hand-over list between a filter's threads: samples and stream
// markers in arrival order, guarded by a recursive lock and paired with an
// automatic-reset event that wakes the one consuming thread.
//
// Every entry is tagged with what it is; a new-segment entry carries its
// own record, so it can never be seen without it. The queue holds one
// reference on every queued sample. There is no bound: back-pressure comes
// from the downstream allocators.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CULockAbstract.h"
#include "app/foundation/CUSharedPtr.h"
#include "platform/dshow/Interfaces.h"

namespace tvrflts {

using hlx::dshow::IMediaSample;
using hlx::dshow::REFERENCE_TIME;

struct SegmentRecord {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  double rate = 1.0;
};

struct QueueEntry {
  enum class Kind { kNone, kSample, kEndOfStream, kFlush, kNewSegment };
  Kind kind = Kind::kNone;
  IMediaSample* sample = nullptr;  // kSample: the reference the queue held
  SegmentRecord segment;           // kNewSegment
};

class CMediaSampleQueue {
 public:
  CMediaSampleQueue();
  CMediaSampleQueue(const CMediaSampleQueue&) = delete;
  CMediaSampleQueue& operator=(const CMediaSampleQueue&) = delete;
  // Does not release samples still queued: the owner drains first.
  virtual ~CMediaSampleQueue();
  // Marks the queue stopped (once, for good) and wakes the consumer.
  virtual void Stop();

  // Appends a sample, taking over the caller's reference, and wakes the
  // consumer; null only wakes it.
  void Push(IMediaSample* sample);
  void PushEndOfStream();
  void PushFlush();
  void PushNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

  std::size_t Count();
  // The oldest entry, removed; kNone when the list is empty.
  QueueEntry PopFront();
  // The oldest entry, left in place (no reference is added); kNone when the
  // list is empty. Hold Lock() while the entry is used.
  QueueEntry PeekFront();
  bool IsStopped() const;

  // Removes every entry: samples are handed to `discard` (when given) and
  // then released, segments and end-of-stream markers dropped. When a flush
  // marker was among them, one is put back and the consumer woken, so the
  // flush is still reported. True when a flush marker was removed.
  bool Drain(const std::function<void(IMediaSample*)>& discard = {});

  // What the consumer loop waits on.
  CUAutoResetEvent& Event() { return *event_; }
  // The lock, for producers that must hold it around several calls.
  CULockAbstract& Lock() { return *lock_; }

 private:
  void Append(QueueEntry entry);

  std::deque<QueueEntry> items_;
  CUSharedPtr<CULockAbstract> lock_;
  CUSharedPtr<CUAutoResetEvent> event_;
  std::int32_t stopped_ = 0;
};

}  // namespace tvrflts
