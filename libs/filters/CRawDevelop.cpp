/*
 * Turns decompressed raw frames into RGB pictures in buffers that the SDK allocates. The worker
 * thread pops samples from its queue, converts each one and pushes the result to the deliver
 * thread; samples carry a pointer to the picture, not the picture itself. The parameter block is
 * shared with whoever changes the settings, so its lock is held for the whole of one conversion.
 * The processing object must have its SDK table set and a process reference created before it
 * yields pictures. Stopping wakes the worker, joins it once and then empties the queue.
 */
#include "libs/filters/CRawDevelop.h"

#include <cstdlib>
#include <cstring>

#include "app/foundation/CUAutoLock.h"
#include "libs/filters/KRXStatic.h"
#include "libs/filters/TVRFltsTrace.h"

namespace tvrflts {

using namespace hlx::dshow;
namespace dw = devword;

namespace {

// The answer of KrxCreateHeaderPack when it is called without a buffer, only to learn the size.
constexpr KrxError kPackSizeKnown = static_cast<KrxError>(0x80000025u);
constexpr std::int32_t kNotifyDevelopFailed = 7;

// The worker and RemoveLateSample still release their own reference after this call.
void ReturnBuffer(IMediaSample* sample) { KRXStatic::GetInstance().deallocateKrxMediaSample(sample); }

}  // namespace

// Used both for a fresh parameter block and for a develop that must ignore the current settings.
// Word 0 holds the record's own size.
KrxDevelopRecord RawDevelopParamBlock::DefaultImage() {
  KrxDevelopRecord r;
  r.words[0] = sizeof(KrxDevelopRecord);
  r.words[1] = 0x40102;
  r.words[dw::kFormat] = 0x10002;
  r.words[dw::kWhiteBalance] = 1;
  // A point of -1, -1 means that no white-balance point is chosen; SetWBPoint puts the same values
  // back when it clears one.
  r.words[dw::kPointX] = static_cast<std::uint32_t>(-1);
  r.words[dw::kPointY] = static_cast<std::uint32_t>(-1);
  r.SetFloat(dw::kShift, 0.0f);
  r.SetFloat(dw::kBrightness, 0.0f);
  r.words[dw::kKelvin] = 5200;
  r.words[dw::kGamma] = 5;
  r.words[dw::kColourSpace] = 2;
  r.words[dw::kIsoSetting] = 1;
  r.words[dw::kIsoSpeed] = 800;
  r.words[dw::kSharpness1] = 5;
  r.words[dw::kSharpness2] = 2;
  return r;
}

RawDevelopParamBlock::RawDevelopParamBlock() : image(DefaultImage()) {
  lock.Create();
  output.words[0] = sizeof(KrxDecodeRecord);
  output.words[1] = 0x40002;
  output.words[2] = 0x10001;
  output.words[dw::kQuickDevelop] = 1;
  output.words[4] = 1;
  output.words[9] = 2;
  output.words[11] = 17;
  output.words[12] = 1;
  output.words[13] = 0x20001;
  output.words[14] = 1;
  output.words[dw::kDecodeLevel] = 1;
}

// Copies each entry's bytes, so the caller's buffers may go away after the call. The array given
// must hold kRawHeaderEntryCount entries; a null array leaves the old ones in place. The entries
// point into entryData, so whoever changes one of those vectors must also rewrite its entry.
void RawDevelopParamBlock::SetEntries(const RawHeaderEntry* given) {
  if (!given) return;
  for (std::size_t i = 0; i < kRawHeaderEntryCount; ++i) {
    const auto* bytes = static_cast<const std::uint8_t*>(given[i].data);
    // Null data forces the length to 0, so that nothing is read and the entry ends up null and
    // empty.
    const std::uint32_t length = bytes ? given[i].length : 0;
    entryData[i].assign(bytes, bytes + length);
    entries[i] = RawHeaderEntry{given[i].kind, 0, entryData[i].empty() ? nullptr : entryData[i].data(), length, 0};
  }
}

void RawDevelopParamBlock::SetFrameMetadata(const std::uint8_t* metadata, std::uint32_t size) {
  std::vector<std::uint8_t>& data = entryData[2];
  // Null metadata empties the entry whatever size says. The assignment may move the vector's
  // storage, which is why pointer and length are written again below.
  data.assign(metadata, metadata ? metadata + size : metadata);
  entries[2].data = data.empty() ? nullptr : data.data();
  entries[2].length = static_cast<std::uint32_t>(data.size());
}

// Both blocks carry the format in word 2, and from this call on they agree.
void RawDevelopParamBlock::SetFormat(std::uint32_t formatId) {
  image.words[dw::kFormat] = formatId;
  output.words[2] = formatId;
}

// 12 bits are packed tightly; other depths count how many components fit in 32 bits. For three
// components and a width of 1920, 8 bits give 5760, 12 give 8640 and 10 give 7680, since three
// 10-bit components share four bytes. A depth of 0 or above 32 would lead to a division by zero,
// so it returns 0, which DevProcessing refuses as a size.
std::uint32_t DevelopRowBytes(std::uint32_t bits, std::uint32_t components, std::uint32_t width) {
  if (bits == 12) return components * width * 12 / 8;
  if (bits == 0 || bits > 32) return 0;
  return components * width * 4 / (32 / bits);
}

CRawDevelopProcessing::~CRawDevelopProcessing() { ReleaseProcessRef(); }

// Reads the format from the image block, so SetFormat has to come first. An earlier reference is
// overwritten, not released; callers run ReleaseProcessRef before this.
KrxError CRawDevelopProcessing::CreateProcessRef(const OptraProcessorChoice& choice) {
  if (!sdk_.KrxCreateProcessRef) return -1;
  const KrxError e = sdk_.KrxCreateProcessRef(&process_, params_->image.words[dw::kFormat],
                                              static_cast<std::uint32_t>(choice.kind), choice.deviceMask, 1, 4);
  if (e != 0) {
    DebugTraceW(u" KrxCreateProcessRef err 0x%x", static_cast<unsigned>(e));
    // With a null reference DevProcessing skips the SDK's develop call.
    process_ = nullptr;
  }
  return e;
}

void CRawDevelopProcessing::ReleaseProcessRef() {
  if (process_ && sdk_.KrxReleaseProcessRef) sdk_.KrxReleaseProcessRef(process_);
  process_ = nullptr;
}

// Builds a header pack from the entries, reads the capture size out of it, asks for the output
// size and develops into a buffer of that size. On success the caller owns *developed and frees it
// with KrxDeallocate and the same memory kind. Without a process reference it still returns true,
// with a null picture and 0 bytes.
bool CRawDevelopProcessing::DevProcessing(const RawFrameHeader& header, const void* source, std::uint32_t sourceSize,
                                          void** developed, std::uint32_t* developedBytes,
                                          const RawHeaderEntry* entries, std::uint32_t* width, std::uint32_t* height,
                                          bool useDefaultImage) {
  if (developed) *developed = nullptr;
  if (developedBytes) *developedBytes = 0;
  if (!sdk_.KrxCreateHeaderPack || !sdk_.KrxAllocate || !sdk_.KrxDeallocate || !sdk_.KrxGetImageInfo ||
      !sdk_.KrxGetOutImageSize || !entries)
    return false;
  RawDevelopParamBlock& p = *params_;
  void* pack = nullptr;
  void* destination = nullptr;
  // Frees whatever has been allocated so far, so each failing step can simply return through it.
  const auto fail = [&](const char16_t* text, KrxError e) {
    DebugTraceW(text, static_cast<unsigned>(e));
    if (destination) sdk_.KrxDeallocate(destination, p.memoryKind);
    if (pack) sdk_.KrxDeallocate(pack, p.memoryKind);
    return false;
  };
  std::uint32_t packSize = 0;
  KrxError e = sdk_.KrxCreateHeaderPack(entries, 3, nullptr, 0, &packSize);
  // The sizing call answers that the size is known; an SDK that answers 0
  // with the size is taken at its word.
  if ((e != kPackSizeKnown && e != 0) || packSize == 0) return fail(u" KrxCreateHeaderPack size %x", e);
  if ((e = sdk_.KrxAllocate(&pack, packSize, p.memoryKind)) != 0 || !pack) {
    // After a failed call the pointer is not relied on; null keeps the lambda from freeing it.
    pack = nullptr;
    return fail(u" KrxAllocate pack err %x", e);
  }
  if ((e = sdk_.KrxCreateHeaderPack(entries, 3, pack, packSize, &packSize)) != 0)
    return fail(u" KrxCreateHeaderPack err %x", e);
  std::int32_t captureWidth = 0, captureHeight = 0;
  const std::uint32_t format = p.image.words[dw::kFormat];
  if ((e = sdk_.KrxGetImageInfo(format, pack, packSize, kKrxImageWidth, &captureWidth)) != 0)
    return fail(u" KrxGetImageInfo captureWidth err %x", e);
  if ((e = sdk_.KrxGetImageInfo(format, pack, packSize, kKrxImageHeight, &captureHeight)) != 0)
    return fail(u" KrxGetImageInfo captureHeighr %x", e);
  // KrxGetOutImageSize takes this block, so the capture size goes in first. The filter's point
  // mapping reads the same two words later.
  p.output.words[dw::kCaptureWidth] = static_cast<std::uint32_t>(captureWidth);
  p.output.words[dw::kCaptureHeight] = static_cast<std::uint32_t>(captureHeight);
  std::uint32_t w = 0, h = 0;
  sdk_.KrxGetOutImageSize(&p.output, &w, &h, packSize ? pack : nullptr, packSize);
  // A plain unsigned difference would wrap: 1080 - 1088 gives 4294967288, not 8.
  const auto apart = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; };
  if (apart(h, header.outputHeight) > kDevelopSizeSlack || apart(w, header.outputWidth) > kDevelopSizeSlack)
    return fail(u" developed size off the frame's %x", 0);
  if (width) *width = w;
  if (height) *height = h;
  // Either dimension: the optical transform reads its input at this size.
  if (w != lastWidth_.load() || h != lastHeight_.load()) {
    // Stored before the callback, so LastWidth and LastHeight already give the new size inside it.
    // The callback runs under the parameters' lock and must not wait for a thread that needs that
    // lock.
    lastWidth_.store(w);
    lastHeight_.store(h);
    if (sizeCallback_) sizeCallback_(sizeContext_, w, h, w);
  }
  const std::uint32_t rowBytes = DevelopRowBytes(p.bitsPerComponent, p.components, w);
  // Multiplied in 64 bits so that the limit below can catch it: 100000 bytes by 50000 rows is
  // 5000000000, which would wrap to 705032704 in 32 bits.
  const std::uint64_t destinationSize = std::uint64_t{rowBytes} * h;
  if (destinationSize == 0 || destinationSize > UINT32_MAX ||
      (e = sdk_.KrxAllocate(&destination, static_cast<std::uint32_t>(destinationSize), p.memoryKind)) != 0 ||
      !destination) {
    destination = nullptr;
    return fail(u" KrxAllocate dstBuffer err %x", e);
  }
  std::uint32_t written = 0;
  if (process_ && sdk_.KrxGetImage) {
    std::uint32_t& mode = p.image.words[dw::kWhiteBalance];
    const bool pointFrame = p.pointFlag && static_cast<std::int64_t>(header.frameIndex) == p.pointFrame;
    // Only the two click modes are switched. With a click on frame 120, that frame is developed in
    // click mode and the others with the measured gains. Once the gains are in, the flag drops and
    // frame 120 uses them too. The choice is written back to the shared block.
    if (mode == kWhiteBalanceClick || mode == kWhiteBalanceMeasured)
      mode = pointFrame || p.pointFrame == -1 ? kWhiteBalanceClick : kWhiteBalanceMeasured;
    KrxDevelopRecord defaults;
    const KrxDevelopRecord* image = &p.image;
    // Only the image settings are replaced; the output block stays the shared one.
    if (useDefaultImage) {
      defaults = RawDevelopParamBlock::DefaultImage();
      defaults.words[dw::kFormat] = format;
      defaults.words[dw::kGamma] = 0x102;
      defaults.words[dw::kColourSpace] = 0;
      image = &defaults;
    }
    e = sdk_.KrxGetImage(process_, destination, static_cast<std::uint32_t>(destinationSize), &written,
                         p.bitsPerComponent, p.components, rowBytes, p.pixelLayout, source, sourceSize, image,
                         &p.output, packSize ? pack : nullptr, packSize);
    if (e != 0) status_.Notify(kNotifyDevelopFailed);
    if (pointFrame && sdk_.KrxGetWBGain) {
      std::uint32_t gains[4] = {};
      // All-zero gains count as not measured: the flag stays up and the next develop of that frame
      // tries again.
      if (sdk_.KrxGetWBGain(process_, gains) == 0 && (gains[0] | gains[1] | gains[2] | gains[3]) != 0) {
        std::memcpy(&p.image.words[dw::kGains], gains, sizeof gains);
        p.pointFlag = false;
      }
    }
    if (e != 0) return fail(u" KrxGetImage err %x", e);
  }
  if (developedBytes) *developedBytes = written;
  if (written > 0) {
    if (developed) *developed = destination;
  } else {
    sdk_.KrxDeallocate(destination, p.memoryKind);
  }
  sdk_.KrxDeallocate(pack, p.memoryKind);
  return true;
}

// Owns the processing but only borrows the parameters, which must outlive it. The worker starts
// with the gate open and no deliver thread; until SetDeliverThread, samples get no output buffer
// and are just returned.
CRawDevApplyThread::CRawDevApplyThread(RawDevelopParamBlock* params, CRawDevelopProcessing* processing)
    : flushDone_(new CUManualResetEvent(false)),
      processing_(processing),
      params_(params),
      gate_(new CUManualResetEvent(true)) {
  Start(nullptr);
}

CRawDevApplyThread::~CRawDevApplyThread() {
  // The worker uses both objects below, so it has to end first.
  StopApplyThread();
  deliver_.reset();
  processing_.reset();
}

void CRawDevApplyThread::SetDeliverThread(CDeliverThread* deliver) {
  CUAutoLock hold(&deliveryLock_);
  deliver_.reset(deliver);
}

void CRawDevApplyThread::ClearQueue() { queue_.Drain(ReturnBuffer); }

void CRawDevApplyThread::StopApplyThread() {
  // The flag goes up before the queue and the gate are released, so a worker woken from either
  // sees it and leaves. The gate must be opened, or a worker held there would never be joined.
  stop_.store(1);
  queue_.Stop();
  gate_->Set();
  if (!joined_.exchange(true)) Wait();
  ClearQueue();
  // No worker is left to take a flush marker: an end of flush waiting for
  // it, now or later, goes on.
  flushDone_->Set();
}

std::uint32_t CRawDevApplyThread::ThreadFunc() {
  while (!Stopping()) {
    gate_->Wait();
    // Stopping opens the gate too, so the flag is looked at again.
    if (Stopping()) break;
    const QueueEntry entry = queue_.PopFront();
    const QueueStep step = ForwardQueueEntry(entry, queue_, [this] { return Flushing(); }, *flushDone_, deliveryLock_, deliver_,
                                             [this] { ClearQueue(); });
    if (step == QueueStep::kStopped) return 0;
    if (step == QueueStep::kNext) continue;
    IMediaSample* input = entry.sample;
    IMediaSample* output = nullptr;
    {
      CUAutoLock hold(&deliveryLock_);
      if (!deliver_ || !deliver_->GetDeliveryBuffer(&output)) output = nullptr;
    }
    if (output && !Stopping() && !Flushing()) {
      busy_.store(true);
      CUAutoLock hold(&deliveryLock_);
      // Convert returns early when the output's length is 0, so the length is set beforehand;
      // Convert puts it back to 0 when a develop fails.
      output->SetActualDataLength(static_cast<LONG>(kRawReferencePayloadFixedSize));
      const HRESULT hr = Convert(input, output);
      busy_.store(false);
      if (hr == S_OK && output->GetActualDataLength() > 0) {
        if (!Flushing() && !Stopping() && deliver_) {
          // This reference goes with the push; the worker drops its own at the end of the round.
          output->AddRef();
          deliver_->Push(output);
        } else {
          ReturnBuffer(output);
        }
      }
    }
    ReturnBuffer(input);
    input->Release();
    if (output) output->Release();
  }
  ClearQueue();
  return 0;
}

HRESULT CRawDevApplyThread::Convert(IMediaSample* input, IMediaSample* output) {
  if (!output) return E_FAIL;
  if (!input) return S_OK;
  BYTE* in = nullptr;
  HRESULT hr = input->GetPointer(&in);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start = 0, stop = 0;
  if (FAILED(input->GetTime(&start, &stop))) start = stop = 0;
  const LONG length = input->GetActualDataLength();
  if (length <= 0) return S_OK;
  BYTE* out = nullptr;
  hr = output->GetPointer(&out);
  if (FAILED(hr)) return hr;
  if (output->GetActualDataLength() <= 0) return S_OK;
  RawFrameHeader header;
  void* source = nullptr;
  if (!ReadRawFrameHeader(in, static_cast<std::size_t>(length), header) ||
      !ReadReferencePointer(in, static_cast<std::size_t>(length), &source)) {
    output->SetActualDataLength(0);
    return E_FAIL;
  }
  // Held until the payload is written, so settings change between frames and not within one.
  CmtAutoLock hold(&params_->lock);
  // The metadata follows the fixed header in the input. It must be in place before the develop,
  // which builds its header pack from these entries.
  params_->SetFrameMetadata(header.metadataSize ? in + kRawFrameHeaderSize : nullptr, header.metadataSize);
  if (!processing_) return S_OK;
  void* developed = nullptr;
  std::uint32_t bytes = 0, width = header.outputWidth, height = header.outputHeight;
  if (!processing_->DevProcessing(header, source, header.dataSize, &developed, &bytes, params_->entries.data(),
                                  &width, &height, false)) {
    output->SetActualDataLength(0);
    return E_FAIL;
  }
  RawFrameHeader developedHeader = header;
  developedHeader.metadataSize = 0;
  developedHeader.dataSize = bytes;
  developedHeader.outputWidth = width;
  developedHeader.outputHeight = height;
  const LONG capacity = output->GetSize();
  if (WriteReferencePayload(out, capacity > 0 ? static_cast<std::size_t>(capacity) : 0, developedHeader, nullptr,
                            developed) == 0) {
    // No payload took the pointer, so the picture is freed here.
    if (developed) processing_->Sdk().KrxDeallocate(developed, params_->memoryKind);
    output->SetActualDataLength(0);
    return E_FAIL;
  }
  output->SetActualDataLength(static_cast<LONG>(kRawReferencePayloadFixedSize));
  output->SetTime(&start, &stop);
  return S_OK;
}

void CRawDevApplyThread::WaitForFlushDone() {
  // A stopped worker takes no marker; stopping sets the event for a wait
  // that began before it.
  if (!Stopping()) flushDone_->Wait();
}

void CRawDevApplyThread::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  QueueNewSegment(queue_, deliver_.get(), [this] { ClearQueue(); }, start, stop, rate);
}

void CRawDevApplyThread::RemoveLateSample(REFERENCE_TIME limit) {
  CUAutoLock hold(&queue_.Lock());
  // The last entry stays however late it is. With starts 0, 400000, 800000 and 1200000 and a limit
  // of 800000, the first two go.
  while (queue_.Count() > 1) {
    const QueueEntry front = queue_.PeekFront();
    if (front.kind != QueueEntry::Kind::kSample) return;
    REFERENCE_TIME start = 0, stop = 0;
    front.sample->GetTime(&start, &stop);
    if (start >= limit) return;
    IMediaSample* late = queue_.PopFront().sample;
    ReturnBuffer(late);
    late->Release();
  }
}

}  // namespace tvrflts
