/*
 * Passes finished samples and stream markers to an output pin from a worker of its own, in the
 * order they were queued, so the decoding side need not wait for downstream. The thread types here
 * share this code, and their payload kind decides whether a discarded sample also goes through
 * KRXStatic before its release. flushing_ is changed and tested under the queue's lock, so between
 * BeginFlush and EndFlush new samples are discarded and new markers ignored.
 */
#include "libs/filters/CDeliverThread.h"

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/KRXStatic.h"

namespace tvrflts {

// Does not start the worker; the constructors that delegate here do so once the fields are set.
CDeliverThread::CDeliverThread(CBaseOutputPin* pin, Payloads payloads)
    : pin_(pin), payloads_(payloads), flushDone_(new CUManualResetEvent(false)) {}

CDeliverThread::CDeliverThread(CBaseOutputPin* pin) : CDeliverThread(pin, Payloads::kPlain) { StartWorker(); }

CDeliverThread::~CDeliverThread() { Shutdown(); }

// Derived destructors call this first, so the worker has ended before any part of the object is
// gone; the base destructor then runs it again.
void CDeliverThread::Shutdown() {
  stop_.store(1, std::memory_order_release);
  queue_.Stop();
  Wait();
  ClearQueue();
}

std::uint32_t CDeliverThread::ThreadFunc() {
  using Kind = QueueEntry::Kind;
  while (stop_.load(std::memory_order_acquire) == 0) {
    if (queue_.Count() == 0) {
      queue_.Event().Wait();
      // Goes back to the loop condition, which ends the loop once stop_ is set.
      if (queue_.IsStopped()) continue;
    }
    if (stop_.load(std::memory_order_acquire) != 0) break;
    const QueueEntry entry = queue_.PopFront();
    switch (entry.kind) {
      case Kind::kEndOfStream:
        if (pin_) pin_->DeliverEndOfStream();
        break;
      case Kind::kFlush:
        flushDone_->Set();
        break;
      case Kind::kNewSegment:
        if (pin_) pin_->DeliverNewSegment(entry.segment.start, entry.segment.stop, entry.segment.rate);
        break;
      case Kind::kSample:
        // A refused sample is simply released: downstream had it. Without a
        // pin nothing had it, so it is discarded like a drained one.
        if (pin_) {
          pin_->Deliver(entry.sample);
        } else if (payloads_ == Payloads::kRaw) {
          KRXStatic::GetInstance().deallocateKrxMediaSample(entry.sample);
        }
        // Gives up the queue's reference, whether or not the pin accepted the sample.
        entry.sample->Release();
        break;
      case Kind::kNone:
        break;
    }
  }
  ClearQueue();
  return 0;
}

bool CDeliverThread::GetDeliveryBuffer(IMediaSample** sample) {
  if (!sample) return false;
  *sample = nullptr;
  if (!pin_) return false;
  if (hlx::com::FAILED(pin_->GetDeliveryBuffer(sample, nullptr, nullptr, 0))) {
    *sample = nullptr;
    return false;
  }
  return *sample != nullptr;
}

void CDeliverThread::ClearQueue() {
  if (payloads_ == Payloads::kRaw) {
    queue_.Drain([](IMediaSample* sample) { KRXStatic::GetInstance().deallocateKrxMediaSample(sample); });
    return;
  }
  queue_.Drain();
}

// Takes over the caller's reference: it goes into the queue or, during a flush, is released here.
void CDeliverThread::Push(IMediaSample* sample) {
  {
    CUAutoLock hold(&queue_.Lock());
    // A null goes to the queue even during a flush, so the discarding code below does not
    // dereference it.
    if (!flushing_ || !sample) {
      queue_.Push(sample);
      return;
    }
  }
  if (payloads_ == Payloads::kRaw) KRXStatic::GetInstance().deallocateKrxMediaSample(sample);
  sample->Release();
}

void CDeliverThread::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CUAutoLock hold(&queue_.Lock());
  if (!flushing_) queue_.PushNewSegment(start, stop, rate);
}

void CDeliverThread::DeliverEndOfStream() {
  CUAutoLock hold(&queue_.Lock());
  if (!flushing_) queue_.PushEndOfStream();
}

void CDeliverThread::BeginFlush() {
  {
    CUAutoLock hold(&queue_.Lock());
    flushing_ = true;
    // Reset comes before the marker is queued; the other way round it could wipe out the worker's
    // signal and leave EndFlush waiting.
    flushDone_->Reset();
    queue_.PushFlush();
  }
  ClearQueue();
  if (pin_) pin_->DeliverBeginFlush();
}

void CDeliverThread::EndFlush() {
  // New samples are accepted again only after flushDone_ is set, and the pin hears of the end of
  // the flush last.
  flushDone_->Wait();
  {
    CUAutoLock hold(&queue_.Lock());
    flushing_ = false;
  }
  if (pin_) pin_->DeliverEndFlush();
}

CRawDeliverThread::CRawDeliverThread(CBaseOutputPin* pin) : CDeliverThread(pin, Payloads::kRaw) { StartWorker(); }
CRawDeliverThread::~CRawDeliverThread() { Shutdown(); }

CConvertDeliverThread::CConvertDeliverThread(CBaseOutputPin* pin) : CDeliverThread(pin, Payloads::kPlain) {
  StartWorker();
}
CConvertDeliverThread::~CConvertDeliverThread() { Shutdown(); }

CRawConvertDeliverThread::CRawConvertDeliverThread(CBaseOutputPin* pin)
    : CConvertDeliverThread(pin, Payloads::kRaw) {
  StartWorker();
}
CRawConvertDeliverThread::~CRawConvertDeliverThread() { Shutdown(); }

void QueueNewSegment(CMediaSampleQueue& queue, CDeliverThread* deliver, const std::function<void()>& clear,
                     REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  // One lock spans the clearing and the marker, so nothing pushed under it can land between them.
  // The deliver thread's queue is emptied but gets no marker here.
  CUAutoLock hold(&queue.Lock());
  clear();
  if (deliver) deliver->ClearQueue();
  queue.PushNewSegment(start, stop, rate);
}

}  // namespace tvrflts
