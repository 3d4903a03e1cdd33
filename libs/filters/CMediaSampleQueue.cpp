/*
 * Keeps a locked first-in, first-out list that hands tagged entries from producer threads to one
 * consumer. Producers add an entry under the lock and set the event after their own hold on the
 * lock has ended. The event resets itself on a wake and keeps no count, so several pushes can end
 * in a single wake and the consumer should pop until it gets kNone.
 */
#include "libs/filters/CMediaSampleQueue.h"

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CURecursiveLock.h"

namespace tvrflts {

CMediaSampleQueue::CMediaSampleQueue()
    : lock_(CUSharedPtr<CULockAbstract>(new CURecursiveLock)), event_(new CUAutoResetEvent) {}

CMediaSampleQueue::~CMediaSampleQueue() = default;

void CMediaSampleQueue::Stop() {
  {
    CUAutoLock hold(lock_);
    stopped_ = 1;
  }
  event_->Set();
}

bool CMediaSampleQueue::IsStopped() const {
  CUAutoLock hold(lock_);
  return stopped_ != 0;
}

void CMediaSampleQueue::Append(QueueEntry entry) {
  {
    CUAutoLock hold(lock_);
    items_.push_back(entry);
  }
  event_->Set();
}

void CMediaSampleQueue::Push(IMediaSample* sample) {
  if (!sample) {
    // Nothing is queued here, so a consumer woken by this can find the list empty.
    event_->Set();
    return;
  }
  Append({QueueEntry::Kind::kSample, sample, {}});
}

void CMediaSampleQueue::PushEndOfStream() { Append({QueueEntry::Kind::kEndOfStream, nullptr, {}}); }

void CMediaSampleQueue::PushFlush() { Append({QueueEntry::Kind::kFlush, nullptr, {}}); }

void CMediaSampleQueue::PushNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  Append({QueueEntry::Kind::kNewSegment, nullptr, {start, stop, rate}});
}

std::size_t CMediaSampleQueue::Count() {
  CUAutoLock hold(lock_);
  return items_.size();
}

QueueEntry CMediaSampleQueue::PopFront() {
  CUAutoLock hold(lock_);
  if (items_.empty()) return {};
  QueueEntry entry = items_.front();
  items_.pop_front();
  return entry;
}

QueueEntry CMediaSampleQueue::PeekFront() {
  CUAutoLock hold(lock_);
  return items_.empty() ? QueueEntry{} : items_.front();
}

bool CMediaSampleQueue::Drain(const std::function<void(IMediaSample*)>& discard) {
  std::deque<QueueEntry> removed;
  bool flushRemoved = false;
  {
    CUAutoLock hold(lock_);
    if (items_.empty()) return false;
    // The swap empties the list in one step under the lock; entries pushed afterwards go into the
    // fresh list and are not discarded.
    removed.swap(items_);
    for (const QueueEntry& entry : removed)
      if (entry.kind == QueueEntry::Kind::kFlush) flushRemoved = true;
    // Several markers shrink to one: sample, flush, sample, flush leaves a single flush, placed
    // ahead of anything pushed later.
    if (flushRemoved) items_.push_back({QueueEntry::Kind::kFlush, nullptr, {}});
  }
  if (flushRemoved) event_->Set();
  // Samples are released outside the lock: releasing one hands it back to
  // its allocator, which may wake a producer that pushes again.
  for (const QueueEntry& entry : removed) {
    // Only samples carry a reference, and Push never queues a null one, so the pointer needs no
    // test below.
    if (entry.kind != QueueEntry::Kind::kSample) continue;
    if (discard) discard(entry.sample);
    entry.sample->Release();
  }
  return flushRemoved;
}

}  // namespace tvrflts
