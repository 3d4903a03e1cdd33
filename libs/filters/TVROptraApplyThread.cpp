#include "libs/filters/TVROptraApplyThread.h"

#include <memory>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/MP4StreamManager.h"
#include "libs/filters/OptraPixelCopy.h"
#include "libs/filters/RawFramePayload.h"
#include "libs/filters/TVRFltsTrace.h"
#include "libs/mp4mux/media/HLXMemoryAllocator.h"

namespace tvrflts {

using namespace hlx::dshow;

namespace {

// An image object of the transform's allocator, ended through it.
struct AllocatorImage {
  HLXImageObject* image = nullptr;
  ~AllocatorImage() {
    if (image) image->Release();
  }
};

}  // namespace

TVROptraApplyThread::TVROptraApplyThread(HLXOptraIF* transform, OptraConfig* settings, HLXQueueThread* pool)
    : flushDone_(new CUManualResetEvent(false)),
      transform_(transform),
      settings_(settings),
      pool_(pool) {
  // The design raises this thread above normal priority; threads here run
  // at the one priority an unprivileged process may use.
  Start(nullptr);
}

TVROptraApplyThread::~TVROptraApplyThread() {
  StopApplyThread();
  CUAutoLock hold(&deliveryLock_);
  deliver_.reset();
}

void TVROptraApplyThread::SetDeliverThread(CConvertDeliverThread* deliver) {
  CUAutoLock hold(&deliveryLock_);
  deliver_.reset(deliver);
}

void TVROptraApplyThread::SetTransform(HLXOptraIF* transform) {
  OptraConfig* settings = settings_.load();
  CmtAutoLock hold(settings ? &settings->Lock() : nullptr);
  transform_ = transform;
}

void TVROptraApplyThread::SetSettings(OptraConfig* settings) {
  CmtAutoLock hold(settings ? &settings->Lock() : nullptr);
  settings_.store(settings);
}

HLXOptraIF* TVROptraApplyThread::Transform() {
  OptraConfig* settings = settings_.load();
  CmtAutoLock hold(settings ? &settings->Lock() : nullptr);
  return transform_;
}

void TVROptraApplyThread::SetInputSize(std::uint32_t width, std::uint32_t height) {
  inputWidth_.store(width);
  inputHeight_.store(height);
}

void TVROptraApplyThread::SetOutputSize(std::uint32_t width, std::uint32_t height) {
  outputWidth_.store(width);
  outputHeight_.store(height);
}

void TVROptraApplyThread::ReturnInput(IMediaSample* sample) {
  if (RawSource()) KRXStatic::GetInstance().deallocateKrxMediaSample(sample);
}

void TVROptraApplyThread::ClearQueue() {
  queue_.Drain([this](IMediaSample* sample) { ReturnInput(sample); });
}

void TVROptraApplyThread::CloseGate() {
  std::lock_guard hold(gateLock_);
  gateOpen_ = false;
}

void TVROptraApplyThread::OpenGate() {
  std::lock_guard hold(gateLock_);
  gateOpen_ = true;
  gateChanged_.notify_all();
}

void TVROptraApplyThread::WaitIdle() {
  std::unique_lock hold(gateLock_);
  gateChanged_.wait(hold, [this] { return !busy_; });
}

bool TVROptraApplyThread::Busy() const {
  std::lock_guard hold(gateLock_);
  return busy_;
}

void TVROptraApplyThread::WaitForGate() {
  std::unique_lock hold(gateLock_);
  gateChanged_.wait(hold, [this] { return gateOpen_ || Stopping(); });
}

bool TVROptraApplyThread::EnterConversion() {
  std::unique_lock hold(gateLock_);
  gateChanged_.wait(hold, [this] { return gateOpen_ || Stopping(); });
  if (Stopping()) return false;
  busy_ = true;
  return true;
}

void TVROptraApplyThread::LeaveConversion() {
  std::lock_guard hold(gateLock_);
  busy_ = false;
  gateChanged_.notify_all();
}

void TVROptraApplyThread::StopApplyThread() {
  stop_.store(1);
  queue_.Stop();
  {
    std::lock_guard hold(gateLock_);
    gateChanged_.notify_all();
  }
  if (IsStarted() && !joined_.exchange(true)) Wait();
  ClearQueue();
  // No worker is left to take a flush marker: an end of flush waiting for
  // it, now or later, goes on.
  flushDone_->Set();
}

void TVROptraApplyThread::WaitForFlushDone() {
  // A stopped worker takes no marker; stopping sets the event for a wait
  // that began before it.
  if (!Stopping()) flushDone_->Wait();
}

std::uint32_t TVROptraApplyThread::ThreadFunc() {
  while (!Stopping()) {
    WaitForGate();
    if (Stopping()) break;
    const QueueEntry entry = queue_.PopFront();
    const QueueStep step = ForwardQueueEntry(entry, queue_, [this] { return Flushing(); }, *flushDone_, deliveryLock_, deliver_,
                                             [this] { ClearQueue(); });
    if (step == QueueStep::kStopped) break;
    if (step == QueueStep::kNext) continue;
    IMediaSample* input = entry.sample;
    IMediaSample* output = nullptr;
    {
      // Not busy here: on a paused graph this waits until the renderer
      // lets a sample go, which may be never.
      CUAutoLock hold(&deliveryLock_);
      if (!deliver_ || !deliver_->GetDeliveryBuffer(&output)) {
        output = nullptr;
        TraceEntry(3, "TVROptraApplyThread::ThreadFunc[%d]", __LINE__);
      }
    }
    if (output && !Flushing() && !Stopping() && EnterConversion()) {
      // The gate may have been closed and opened again while this waited:
      // the transform and the settings are read only from here on.
      if (!Flushing()) {
        CUAutoLock hold(&deliveryLock_);
        const HRESULT hr = Convert(input, output);
        if (SUCCEEDED(hr) && output->GetActualDataLength() != 0 && !Flushing() && !Stopping() && deliver_) {
          output->AddRef();
          deliver_->Push(output);
        }
      }
      LeaveConversion();
    }
    ReturnInput(input);
    if (output) output->Release();
    input->Release();
  }
  ClearQueue();
  return 0;
}

HRESULT TVROptraApplyThread::Convert(IMediaSample* input, IMediaSample* output) {
  OptraConfig* settings = settings_.load();
  if (!input || !output || !settings) return E_FAIL;
  CmtAutoLock hold(&settings->Lock());

  BYTE* in = nullptr;
  HRESULT hr = input->GetPointer(&in);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(input->GetTime(&start, &stop))) start = stop = 0;
  const LONG length = input->GetActualDataLength();
  const std::size_t have = length > 0 ? static_cast<std::size_t>(length) : 0;

  std::int64_t frame = 0;
  const std::uint8_t* pixels = nullptr;
  std::uint64_t bytes = 0;
  if (RawSource()) {
    RawFrameHeader header;
    void* sdkPixels = nullptr;
    if (ReadRawFrameHeader(in, have, header) && ReadReferencePointer(in, have, &sdkPixels)) {
      frame = static_cast<std::uint32_t>(header.frameIndex);
      pixels = static_cast<const std::uint8_t*>(sdkPixels);
      bytes = pixels ? header.dataSize : 0;
    }
  } else if (have >= kFrameDataHeaderSize) {
    frame = FrameDataHeader::ReadFrom(in).frame;
    pixels = in + kFrameDataHeaderSize;
    bytes = have - kFrameDataHeaderSize;
  }
  if (bytes == 0) return E_FAIL;

  BYTE* out = nullptr;
  hr = output->GetPointer(&out);
  if (FAILED(hr)) return hr;
  // The settings give the output size of this frame; a sample of the
  // allocator of an older, smaller size cannot take it and goes nowhere.
  const std::uint32_t ow = settings->OutputWidth(), oh = settings->OutputHeight();
  SetOutputSize(ow, oh);
  const std::uint64_t outBytes = std::uint64_t{ow} * oh * 4;
  output->SetActualDataLength(0);
  const LONG capacity = output->GetSize();
  if (outBytes == 0 || capacity < 0 || static_cast<std::uint64_t>(capacity) < outBytes) {
    TraceEntry(1, "TVROptraApplyThread::Convert[%d]", __LINE__);
    return S_OK;
  }
  // A frame shorter than the input size would be read past its end.
  const std::uint64_t inBytes = std::uint64_t{InputWidth()} * InputHeight() * 3;
  if (inBytes == 0 || bytes < inBytes || !Transform(pixels, bytes, frame, settings->OutputMode(), out)) {
    notifier_.Notify(kNotifyTransformFailed);
    return E_FAIL;
  }
  output->SetActualDataLength(static_cast<LONG>(outBytes));
  output->SetTime(&start, &stop);
  return S_OK;
}

bool TVROptraApplyThread::Transform(const std::uint8_t* pixels, std::uint64_t bytes, std::int64_t frame,
                                    std::uint32_t mode, std::uint8_t* bgrx) {
  HLXOptraIF* transform = transform_;
  if (!transform) return false;
  HLXMemoryAllocator* allocator = transform->GetMemoryAllocator();
  if (!allocator) return false;
  const std::uint32_t iw = InputWidth(), ih = InputHeight();
  const std::uint32_t ow = OutputWidth(), oh = OutputHeight();
  // The transform reads the frame as its own input description says; a
  // description larger than the frame would read past its end.
  std::uint32_t tw = 0, th = 0, tstride = 0;
  if (transform->GetInputImageInfo(tw, th, tstride) && th != 0) {
    const std::uint64_t rowBytes = tstride != 0 ? tstride : std::uint64_t{tw} * 3;
    if (rowBytes * (th - 1) + std::uint64_t{tw} * 3 > bytes) return false;
  }
  const auto layout = static_cast<EStereoscopicImageType>(mode);
  const bool gpu = Gpu();
  // The picture goes to host memory on both paths: a GPU transform copies
  // its result back itself, and its allocator (the CUDA transform's own)
  // offers no copy of a device image to the host here.
  const std::uint32_t memory = eMemoryType_Host;
  std::unique_ptr<TVRImageObject> source(new TVRImageObject(eImagePixelFormat_RGB24, iw, ih, std::uint64_t{iw} * 3,
                                                            bytes, layout, const_cast<std::uint8_t*>(pixels)));
  AllocatorImage destination;
  destination.image = allocator->CreateImageObject_RGB24(memory, ow, oh, std::uint64_t{ow} * 3, layout);
  const std::uint64_t rgbBytes = std::uint64_t{ow} * oh * 3;
  if (!destination.image || !destination.image->GetBuffer() || destination.image->GetSize() < rgbBytes) return false;

  const bool converted = gpu ? transform->ConvertImage(source.get(), destination.image, frame)
                             : transform->ConvertBufferWithLayout(pixels, destination.image->GetBuffer(), layout, frame);
  if (!converted) return false;

  const std::uint8_t* rgb = static_cast<const std::uint8_t*>(destination.image->GetBuffer());
  std::unique_ptr<std::uint8_t[]> staged;
  if (destination.image->GetMemoryType() == eMemoryType_GPU) {
    // Pixels in device memory come to the host once, for the final pass.
    auto* device = dynamic_cast<HLXDeviceMemoryAllocator*>(allocator);
    if (!device) return false;
    staged.reset(new (std::nothrow) std::uint8_t[rgbBytes]);
    if (!staged || !device->CopyToHostMemory(staged.get(), rgb, rgbBytes)) return false;
    rgb = staged.get();
  }
  CopyRgb24ToBgrx(rgb, bgrx, ow, oh, pool_);
  return true;
}

void TVROptraApplyThread::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  QueueNewSegment(queue_, deliver_.get(), [this] { ClearQueue(); }, start, stop, rate);
}

void TVROptraApplyThread::RemoveLateSample(REFERENCE_TIME limit) {
  CUAutoLock hold(&queue_.Lock());
  TraceEntry(2, "TVROptraApplyThread::RemoveLateSample[%d]", __LINE__);
  while (queue_.Count() > 1) {
    const QueueEntry oldest = queue_.PeekFront();
    if (oldest.kind != QueueEntry::Kind::kSample) return;
    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = oldest.sample->GetTime(&start, &stop);
    if ((timed != S_OK && timed != VFW_S_NO_STOP_TIME) || start >= limit) return;
    IMediaSample* late = queue_.PopFront().sample;
    ReturnInput(late);
    late->Release();
  }
}

}  // namespace tvrflts
