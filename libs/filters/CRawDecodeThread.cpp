/*
 * Runs the worker that turns queued compressed frames into decoded ones. ThreadFunc pops one entry
 * at a time, lets ForwardQueueEntry deal with markers, asks the deliver thread for an output
 * sample and has Decode fill it. The samples carry pointers to SDK buffers, so giving up a sample
 * also means returning its buffer. decodeLock_ guards the deliver thread and the decode step, the
 * context's lock guards what the SDK reads, and the queue's lock covers the dropping of late
 * frames.
 */
#include "libs/filters/CRawDecodeThread.h"

#include <cstring>
#include <vector>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsTrace.h"

namespace tvrflts {

using namespace hlx::dshow;

namespace {

void ReturnBuffer(IMediaSample* sample) { KRXStatic::GetInstance().deallocateKrxMediaSample(sample); }

}  // namespace

CRawDecodeThread::CRawDecodeThread(RawDecodeContext* context, CRawDecompressor* decompressor)
    : flushDone_(new CUManualResetEvent(false)), context_(context), decompressor_(decompressor) {
  // The worker runs from here on, before SetDeliverThread is called; a sample popped while
  // deliver_ is still null is not decoded, and its buffer is just returned.
  Start(nullptr);
  // The priority flag is always 0 here: the worker runs at normal priority.
  if (context_ && context_->priority) TraceEntry(0, "CRawDecodeThread::CRawDecodeThread[%d]", __LINE__);
}

CRawDecodeThread::~CRawDecodeThread() {
  TraceEntry(0, "CRawDecodeThread::~CRawDecodeThread[%d]", __LINE__);
  // The worker must have ended before the members it uses go away. The process reference is then
  // released by hand, because the decompressor's own destructor does not do it.
  StopDecoding();
  deliver_.reset();
  if (decompressor_) decompressor_->ReleaseProcessRef();
  decompressor_.reset();
}

void CRawDecodeThread::SetDeliverThread(CDeliverThread* deliver) {
  CUAutoLock hold(&decodeLock_);
  deliver_.reset(deliver);
}

void CRawDecodeThread::ClearQueue() { queue_.Drain(ReturnBuffer); }

void CRawDecodeThread::StopDecoding() {
  stop_.store(1);
  queue_.Stop();
  // The flag lets one caller do the wait, as the destructor comes through here again after an
  // earlier stop. The queue is emptied after it, when the worker no longer pops.
  if (!joined_.exchange(true)) Wait();
  ClearQueue();
  // No worker is left to take a flush marker: an end of flush waiting for
  // it, now or later, goes on.
  flushDone_->Set();
}

std::uint32_t CRawDecodeThread::ThreadFunc() {
  if (Stopping()) {
    ClearQueue();
    return 0;
  }
  while (!Stopping()) {
    const QueueEntry entry = queue_.PopFront();
    const QueueStep step = ForwardQueueEntry(entry, queue_, [this] { return Flushing(); }, *flushDone_, decodeLock_, deliver_,
                                             [this] { ClearQueue(); });
    if (step == QueueStep::kStopped) return 0;
    if (step == QueueStep::kNext) continue;
    IMediaSample* input = entry.sample;
    IMediaSample* output = nullptr;
    {
      CUAutoLock hold(&decodeLock_);
      if (!deliver_ || !deliver_->GetDeliveryBuffer(&output)) {
        output = nullptr;
        TraceEntry(3, "CRawDecodeThread::ThreadFunc[%d]", __LINE__);
      }
    }
    // A sample held when the worker is told to stop still gives its
    // compressed buffer back.
    if (!Stopping() && !Flushing() && output) DecodeAndDeliver(input, output);
    // Not earlier, since Decode reads the compressed data through the pointer in this sample, and
    // not after Release, since the sample is what names the buffer.
    ReturnBuffer(input);
    input->Release();
    if (output) output->Release();
  }
  ClearQueue();
  return 0;
}

void CRawDecodeThread::DecodeAndDeliver(IMediaSample* input, IMediaSample* output) {
  CUAutoLock hold(&decodeLock_);
  const HRESULT hr = Decode(input, output);
  // Only E_FAIL is reported; E_POINTER for a missing decompressor drops the frame silently. An
  // output length of 0 means no decoded buffer is attached, so there is none to return.
  if (hr == E_FAIL) notifier_.Notify(kNotifyFrameFailed);
  if (FAILED(hr) || output->GetActualDataLength() <= 0) return;
  if (!Flushing() && !Stopping() && deliver_) {
    output->AddRef();
    deliver_->Push(output);
  } else {
    ReturnBuffer(output);
  }
}

HRESULT CRawDecodeThread::Decode(IMediaSample* input, IMediaSample* output) {
  if (!input || !output || !decompressor_ || !context_) return E_POINTER;
  BYTE* in = nullptr;
  HRESULT hr = input->GetPointer(&in);
  if (FAILED(hr)) return hr;
  const LONG length = input->GetActualDataLength();
  if (length <= 0 || !in) return E_FAIL;
  BYTE* out = nullptr;
  hr = output->GetPointer(&out);
  if (FAILED(hr)) return hr;
  // Marks the output empty first, so a return below cannot leave a reused sample's old length
  // behind.
  output->SetActualDataLength(0);
  RawFrameHeader header;
  void* compressed = nullptr;
  if (!ReadRawFrameHeader(in, static_cast<std::size_t>(length), header) ||
      !ReadReferencePointer(in, static_cast<std::size_t>(length), &compressed))
    return E_FAIL;
  const std::uint8_t* metadata = in + kRawFrameHeaderSize;
  // Held through Decompress, because the header entries, the option word and the process reference
  // are changed under this same lock.
  CmtAutoLock hold(&context_->lock);
  context_->lastMetadata.assign(metadata, metadata + header.metadataSize);
  void* decoded = nullptr;
  std::uint32_t decodedSize = 0, width = 0, height = 0;
  hr = decompressor_->Decompress(compressed, header.dataSize, &decoded, &decodedSize, context_->entries.data(), &width,
                                 &height);
  header.dataSize = decodedSize;
  header.outputWidth = width;
  header.outputHeight = height;
  const LONG capacity = output->GetSize();
  const std::size_t written = WriteReferencePayload(out, capacity > 0 ? static_cast<std::size_t>(capacity) : 0,
                                                    header, metadata, decoded);
  if (written == 0) {
    // The payload does not fit: nothing downstream could return the image.
    if (decoded && decompressor_->Sdk().KrxDeallocate) decompressor_->Sdk().KrxDeallocate(decoded, 1);
    return E_FAIL;
  }
  output->SetActualDataLength(decoded ? static_cast<LONG>(written) : 0);
  REFERENCE_TIME start = 0, stop = 0;
  if (SUCCEEDED(input->GetTime(&start, &stop))) output->SetTime(&start, &stop);
  return hr;
}

void CRawDecodeThread::WaitForFlushDone() {
  // A stopped worker takes no marker; stopping sets the event for a wait
  // that began before it.
  if (!Stopping()) flushDone_->Wait();
}

void CRawDecodeThread::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  QueueNewSegment(queue_, deliver_.get(), [this] { ClearQueue(); }, start, stop, rate);
}

bool CRawDecodeThread::DropFrameNormal(std::int64_t late, std::int64_t timeStamp) {
  TraceEntry(0, "CRawDecodeThread::DropFrameNormal[%d]", __LINE__);
  CUAutoLock hold(&queue_.Lock());
  // With late 400000 and timeStamp 10000000 the limit is 11000000: a sample starting at 10999999
  // is dropped, one at 11000000 stays.
  const double limit = static_cast<double>(timeStamp) + 2.5 * static_cast<double>(late);
  while (queue_.Count() > 0) {
    const QueueEntry front = queue_.PeekFront();
    // A marker ends the drop, so markers are not discarded here and keep their place among the
    // samples.
    if (front.kind != QueueEntry::Kind::kSample) return true;
    REFERENCE_TIME start = 0, stop = 0;
    front.sample->GetTime(&start, &stop);
    if (static_cast<double>(start) >= limit) return true;
    IMediaSample* late_sample = queue_.PopFront().sample;
    ReturnBuffer(late_sample);
    late_sample->Release();
  }
  return false;
}

}  // namespace tvrflts
