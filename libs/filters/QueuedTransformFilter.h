#pragma once
// The base of every transform filter whose Receive only queues (the movie
// decoder, the LUT filter, the raw decompress and raw developer filters and
// the Optra filter): samples, the end of the stream, flushes and new
// segments go to the filter's worker's queue in the order they arrive, the
// flush reaches the worker's deliver thread as well, and a famine message
// drops the queued samples that are late already. Every call is a no-op
// (S_OK) while the filter has no worker yet. `ApplyThread` is the worker
// class: it has Queue(), FlushDone(), SetFlushing, DeliverThread() (a
// deliver thread or null), NewSegment and, for the famine rule,
// RemoveLateSample. A filter with a quality rule of its own (the two
// decoders drop by their clip's drop mode) overrides AlterQuality.
#include <new>
#include <type_traits>

#include "app/foundation/CUAutoLock.h"
#include "platform/dshow/Transform.h"

namespace tvrflts {

// The names the queueing filters' declarations use.
using hlx::dshow::ALLOCATOR_PROPERTIES;
using hlx::dshow::CTransformFilter;
using hlx::dshow::IMemAllocator;
using hlx::dshow::MediaType;
using hlx::dshow::Quality;
using hlx::dshow::REFIID;

template <class ApplyThread>
class QueuedTransformFilter : public hlx::dshow::CTransformFilter {
 public:
  using CTransformFilter::CTransformFilter;

  // The worker takes the reference the queue holds.
  hlx::com::HRESULT Receive(hlx::dshow::IMediaSample* sample) override {
    ApplyThread* thread = QueueThread();
    if (!thread || !sample) return hlx::com::S_OK;
    sample->AddRef();
    thread->Queue().Push(sample);
    return hlx::com::S_OK;
  }
  hlx::com::HRESULT EndOfStream() override {
    ApplyThread* thread = QueueThread();
    if (!thread) return hlx::com::S_OK;
    CUAutoLock hold(&thread->Queue().Lock());
    thread->Queue().PushEndOfStream();
    return hlx::com::S_OK;
  }
  hlx::com::HRESULT BeginFlush() override {
    ApplyThread* thread = QueueThread();
    if (!thread) return hlx::com::S_OK;
    thread->FlushDone().Reset();
    thread->SetFlushing(true);
    thread->Queue().PushFlush();
    // Not under the worker's delivery lock: the worker may hold it while it
    // waits for a buffer that only the flush downstream frees.
    if (auto* deliver = thread->DeliverThread()) deliver->BeginFlush();
    return hlx::com::S_OK;
  }
  hlx::com::HRESULT EndFlush() override {
    ApplyThread* thread = QueueThread();
    if (!thread) return hlx::com::S_OK;
    WaitForFlushDone(*thread);
    thread->SetFlushing(false);
    if (auto* deliver = thread->DeliverThread()) deliver->EndFlush();
    return hlx::com::S_OK;
  }
  hlx::com::HRESULT NewSegment(hlx::dshow::REFERENCE_TIME start, hlx::dshow::REFERENCE_TIME stop,
                               double rate) override {
    if (ApplyThread* thread = QueueThread()) thread->NewSegment(start, stop, rate);
    return hlx::com::S_OK;
  }
  // The message goes on upstream as well (S_FALSE).
  hlx::com::HRESULT AlterQuality(const hlx::dshow::Quality& quality) override {
    if constexpr (kRemovesLateSamples) {
      ApplyThread* thread = QueueThread();
      if (thread && quality.Type == hlx::dshow::Famine && quality.Late >= 1)
        thread->RemoveLateSample(quality.TimeStamp + quality.Late);
    }
    return hlx::com::S_FALSE;
  }

 protected:
  // The body of the filter's CreateInstance: a new filter with its pins
  // (an `OutputPin` of the filter's own kind made first, when given); null
  // and E_OUTOFMEMORY without memory for it, E_FAIL when its pins cannot be
  // made. The filter lets the base use its constructor.
  template <class Filter, class OutputPin = void>
  static hlx::com::CUnknown* CreateWithPins(hlx::com::HRESULT* result) {
    auto* filter = new (std::nothrow) Filter;
    if (!filter) {
      if (result) *result = hlx::com::E_OUTOFMEMORY;
      return nullptr;
    }
    hlx::com::HRESULT made = hlx::com::S_OK;
    if constexpr (!std::is_void_v<OutputPin>) filter->m_pOutput = new OutputPin(filter, &made);
    const hlx::com::HRESULT pins = hlx::com::FAILED(made) ? made : filter->CreatePins();
    if (result)
      *result = hlx::com::FAILED(pins) || !filter->m_pInput || !filter->m_pOutput ? hlx::com::E_FAIL : hlx::com::S_OK;
    return filter;
  }

  // Workers with the famine rule; the others' filters bring their own.
  static constexpr bool kRemovesLateSamples =
      requires(ApplyThread& thread) { thread.RemoveLateSample(hlx::dshow::REFERENCE_TIME{}); };

  // The filter's apply thread; null until the filter has made it.
  virtual ApplyThread* QueueThread() = 0;
  // Returns once the worker has taken the flush marker. A worker that can
  // be stopped before its filter goes (the Optra filter's) is not waited
  // for once stopped; one that lives as long as its filter (the LUT
  // filter's) is always waited for.
  virtual void WaitForFlushDone(ApplyThread& thread) = 0;
};

}  // namespace tvrflts
