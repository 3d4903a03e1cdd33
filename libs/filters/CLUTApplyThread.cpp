/*
 * Runs the LUT filter's worker loop: queue entries come in, ForwardQueueEntry deals with the
 * markers, and each sample is converted into a buffer from the deliver thread's pin and pushed
 * there. Two locks divide the state: deliveryLock_ guards the worker's use of deliver_, and the
 * settings' lock guards the converter and the frame format. The worker holds one or the other, not
 * both. A flush or stop is seen through atomic flags, tested around the conversion, so a frame
 * overtaken by either is dropped.
 */
#include "libs/filters/CLUTApplyThread.h"

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/FrameKind.h"
#include "libs/filters/TVRFltsTrace.h"

namespace tvrflts {

using namespace hlx::dshow;

CLUTApplyThread::CLUTApplyThread(HLXYCbCrToRGBThreadConverterImpl* converter, std::uint32_t inputKind,
                                 LutSettings* settings)
    : flushDone_(new CUManualResetEvent(false)), converter_(converter), settings_(settings), inputKind_(inputKind) {
  Start(nullptr);
}

CLUTApplyThread::~CLUTApplyThread() {
  // The flag and the queue stop come before Wait, so a worker blocked on the queue's event wakes
  // and leaves. The deliver thread goes last, because the worker may push to it until Wait
  // returns.
  stop_.store(1);
  queue_.Stop();
  Wait();
  ClearQueue();
  deliver_.reset();
}

void CLUTApplyThread::SetDeliverThread(CConvertDeliverThread* deliver) {
  CUAutoLock hold(&deliveryLock_);
  // Takes ownership. The former deliver thread is destroyed under the lock, so the worker cannot
  // be asking it for a buffer or pushing to it meanwhile.
  deliver_.reset(deliver);
}

void CLUTApplyThread::SetConverter(HLXYCbCrToRGBThreadConverterImpl* converter, LutSettings* settings) {
  // AppLyLUTConvert holds this lock throughout a conversion, so the exchange waits for the running
  // frame and the old converter is out of use afterwards.
  CmtAutoLock hold(settings ? &settings->lock : nullptr);
  converter_ = converter;
  settings_.store(settings);
}

void CLUTApplyThread::ClearQueue() { queue_.Drain(); }

std::uint32_t CLUTApplyThread::ThreadFunc() {
  while (!Stopping()) {
    const QueueEntry entry = queue_.PopFront();
    const QueueStep step = ForwardQueueEntry(entry, queue_, [this] { return Flushing(); }, *flushDone_, deliveryLock_, deliver_,
                                             [this] { ClearQueue(); });
    if (step == QueueStep::kStopped) return 0;
    if (step == QueueStep::kNext) continue;
    IMediaSample* input = entry.sample;
    IMediaSample* output = nullptr;
    {
      // Without a buffer the frame is skipped: the input is released below and the loop goes on.
      CUAutoLock hold(&deliveryLock_);
      if (!deliver_ || !deliver_->GetDeliveryBuffer(&output)) {
        output = nullptr;
        TraceEntry(3, "CLUTApplyThread::ThreadFunc[%d]", __LINE__);
      }
    }
    if (output && !Flushing() && !Stopping()) {
      // Converted outside the delivery lock: the conversion takes the
      // settings' lock, which the filter holds while it hands this thread
      // its deliver thread (under the delivery lock), so holding both here
      // would take them in the other order.
      const HRESULT hr = Convert(input, output);
      // Convert reports a frame it cannot convert as E_FAIL; a different error code from
      // GetPointer drops the frame without a notice.
      if (hr == E_FAIL) notifier_.Notify(kNotifyFrameFailed);
      CUAutoLock hold(&deliveryLock_);
      // The flags are tested again because a flush or stop may have begun during the conversion.
      // An empty input gives S_OK with length 0 and is not passed on either.
      if (SUCCEEDED(hr) && output->GetActualDataLength() != 0 && !Flushing() && !Stopping() && deliver_) {
        // Push takes over one reference, and the deliver thread may release it at once, so the
        // extra one is added first; the Release below gives up the worker's own.
        output->AddRef();
        deliver_->Push(output);
      }
    }
    if (output) output->Release();
    input->Release();
  }
  ClearQueue();
  return 0;
}

HRESULT CLUTApplyThread::Convert(IMediaSample* input, IMediaSample* output) {
  if (!input || !output) return E_FAIL;
  BYTE* in = nullptr;
  HRESULT hr = input->GetPointer(&in);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  const HRESULT timed = input->GetTime(&start, &stop);
  const LONG length = input->GetActualDataLength();
  BYTE* out = nullptr;
  hr = output->GetPointer(&out);
  if (FAILED(hr)) return hr;
  // Nothing reaches downstream unless this frame was converted into it.
  output->SetActualDataLength(0);
  if (length == 0) return S_OK;

  std::uint64_t frameBytes = 0, rgbBytes = 0;
  {
    LutSettings* settings = settings_.load();
    CmtAutoLock hold(settings ? &settings->lock : nullptr);
    if (!converter_ || !settings) {
      TraceEntry(3, "CLUTApplyThread::Convert[%d]", __LINE__);
      return E_FAIL;
    }
    // Widening before the multiplication keeps the product from wrapping at 32 bits. 1920 x 1080
    // gives 6,220,800 RGB bytes, so with the 32-byte header the output must hold 6,220,832.
    frameBytes = GetImageBufferSize(settings->inputKind, settings->width, settings->height);
    rgbBytes = std::uint64_t{settings->width} * settings->height * 3;
  }
  // The frame must be all there, and the RGB frame must fit behind the
  // header: the converter reads and writes whole frames.
  if (frameBytes == 0 || length < 0 || static_cast<std::uint64_t>(length) < kFrameDataHeaderSize + frameBytes ||
      static_cast<std::uint64_t>(output->GetSize()) < kFrameDataHeaderSize + rgbBytes)
    return E_FAIL;
  FrameDataHeader::ReadFrom(in).WriteTo(out);
  if (!AppLyLUTConvert(in + kFrameDataHeaderSize, out + kFrameDataHeaderSize)) return E_FAIL;
  TraceEntry(0, "CLUTApplyThread::Convert[%d]", __LINE__);
  output->SetActualDataLength(static_cast<LONG>(rgbBytes + kFrameDataHeaderSize));
  // An input with only a start time passes on just that. Without times the output's are cleared,
  // since a reused sample could still carry those of an earlier frame.
  if (timed == S_OK) output->SetTime(&start, &stop);
  else if (timed == VFW_S_NO_STOP_TIME) output->SetTime(&start, nullptr);
  else output->SetTime(nullptr, nullptr);
  return S_OK;
}

bool CLUTApplyThread::AppLyLUTConvert(const std::uint8_t* frame, std::uint8_t* rgb, const std::int32_t* /*counter*/) {
  TraceEntry(0, "CLUTApplyThread::AppLyLUTConvert[%d]", __LINE__);
  LutSettings* settings = settings_.load();
  if (!settings) return false;
  CmtAutoLock hold(&settings->lock);
  // The converter is looked at again here because SetConverter may have changed it since Convert
  // let go of the lock.
  if (!converter_ || !frame || !rgb) return false;
  // The kind of the frames now connected, which a new connection may have
  // changed since the thread was made.
  switch (settings->inputKind) {
    case kFrameNV12: return converter_->ConvertNV12(frame, rgb);
    case kFrameX210: return converter_->ConvertX210(frame, rgb);
    case kFrameV210: TraceEntry(1, "CLUTApplyThread::AppLyLUTConvert[%d]", __LINE__); return false;
    default: return false;
  }
}

bool CLUTApplyThread::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  QueueNewSegment(queue_, deliver_.get(), [this] { ClearQueue(); }, start, stop, rate);
  return true;
}

void CLUTApplyThread::RemoveLateSample(REFERENCE_TIME limit) {
  // Held over the whole walk, so the entry peeked at is the one popped. With limit 1000 and starts
  // 400, 700 and 900, the first two go and 900 stays as the last entry; with 400, 1000 and 1300
  // only 400 goes.
  CUAutoLock hold(&queue_.Lock());
  TraceEntry(2, "CLUTApplyThread::RemoveLateSample[%d]", __LINE__);
  while (queue_.Count() >= 2) {
    const QueueEntry oldest = queue_.PeekFront();
    if (oldest.kind != QueueEntry::Kind::kSample) break;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = oldest.sample->GetTime(&start, &stop);
    // A sample without a start time cannot be judged late, so it ends the walk like one that is on
    // time.
    if ((timed != S_OK && timed != VFW_S_NO_STOP_TIME) || start >= limit) break;
    queue_.PopFront().sample->Release();
  }
}

}  // namespace tvrflts
