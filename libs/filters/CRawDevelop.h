#pragma once
// The raw developer's development: its parameters (the two SDK parameter
// blocks and what goes with them), the development step over the SDK, and
// the worker that develops each decompressed frame into an RGB24 picture in
// a new SDK buffer and hands it to the deliver thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "app/moviekit/KrxSdkFunc.h"
#include "libs/filters/CDeliverThread.h"
#include "libs/filters/CMediaSampleQueue.h"
#include "libs/filters/CmtLock.h"
#include "libs/filters/FilterNotifier.h"
#include "libs/filters/RawFramePayload.h"

namespace tvrflts {

using hlx::com::HRESULT;

// The program's 16-byte processor choice: processing kind (1 CPU, 2 GPU),
// device mask, three flags (the second: GPU), a spare byte, device index.
struct OptraProcessorChoice {
  std::int32_t kind = 1;
  std::uint32_t deviceMask = 0;
  std::uint8_t flags[3] = {};
  std::uint8_t spare = 0;
  std::int32_t device = -1;
};
static_assert(sizeof(OptraProcessorChoice) == 16);

// Image parameter words.
namespace devword {
inline constexpr int kFormat = 2;
inline constexpr int kWhiteBalance = 3;
inline constexpr int kPointX = 4;
inline constexpr int kPointY = 5;
inline constexpr int kShift = 6;
inline constexpr int kBrightness = 7;
inline constexpr int kKelvin = 8;
inline constexpr int kSharpness = 9;
inline constexpr int kNoiseReduction = 10;
inline constexpr int kGamma = 11;
inline constexpr int kGains = 12;  // 12..15
inline constexpr int kColourSpace = 17;
inline constexpr int kIsoSetting = 18;
inline constexpr int kIsoSpeed = 19;
inline constexpr int kSharpness1 = 22;
inline constexpr int kSharpness2 = 23;
inline constexpr int kLensBlock = 24;  // 24..25, a pointer
inline constexpr int kAmbient = 26;
inline constexpr int kChromatic = 27;
// Output parameter words.
inline constexpr int kQuickDevelop = 3;
inline constexpr int kCropX = 5;
inline constexpr int kCropY = 6;
inline constexpr int kCaptureWidth = 7;
inline constexpr int kCaptureHeight = 8;
inline constexpr int kAnamorphic = 10;
inline constexpr int kDecodeLevel = 15;
}  // namespace devword

// ISO settings of image word 18: the clip's recorded speed, a chosen one.
inline constexpr std::uint32_t kIsoRecorded = 1;
inline constexpr std::uint32_t kIsoChosen = 2;

// White-balance modes: a click measured on its frame, and the measured gains.
inline constexpr std::uint32_t kWhiteBalanceClick = 3;
inline constexpr std::uint32_t kWhiteBalanceMeasured = 16;

struct RawDevelopParamBlock {
  RawDevelopParamBlock();
  RawDevelopParamBlock(const RawDevelopParamBlock&) = delete;
  RawDevelopParamBlock& operator=(const RawDevelopParamBlock&) = delete;

  // The image block as a fresh block has it.
  static KrxDevelopRecord DefaultImage();

  CmtLock lock;
  std::uint32_t videoValue184 = 0;
  std::uint32_t videoValue188 = 0;
  std::array<RawHeaderEntry, kRawHeaderEntryCount> entries{};
  std::array<std::vector<std::uint8_t>, kRawHeaderEntryCount> entryData;
  std::uint32_t memoryKind = kKrxMemoryKindHost;
  std::int64_t pointFrame = -1;
  bool pointFlag = false;
  KrxDevelopRecord image;
  KrxDecodeRecord output;
  std::uint32_t bitsPerComponent = 8;
  std::uint32_t components = 3;
  std::uint32_t pixelLayout = 1;

  void SetEntries(const RawHeaderEntry* given);
  // The third entry's data becomes a copy of one frame's metadata.
  void SetFrameMetadata(const std::uint8_t* metadata, std::uint32_t size);
  void SetFormat(std::uint32_t formatId);
};

// Bytes of one developed row.
std::uint32_t DevelopRowBytes(std::uint32_t bitsPerComponent, std::uint32_t components, std::uint32_t width);
// The largest difference between the developed size and the frame
// header's that the development accepts.
inline constexpr std::uint32_t kDevelopSizeSlack = 50;

// Called with (context, width, height, width) when the developed size changes.
using RawSizeCallback = void (*)(std::int64_t context, std::uint32_t width, std::uint32_t height, std::uint32_t again);

class CRawDevelopProcessing {
 public:
  explicit CRawDevelopProcessing(RawDevelopParamBlock* params) : params_(params) {}
  CRawDevelopProcessing(const CRawDevelopProcessing&) = delete;
  CRawDevelopProcessing& operator=(const CRawDevelopProcessing&) = delete;
  virtual ~CRawDevelopProcessing();

  void SetSdk(const KrxSdkFunc& sdk) { sdk_ = sdk; }
  const KrxSdkFunc& Sdk() const { return sdk_; }
  KrxError CreateProcessRef(const OptraProcessorChoice& choice);
  void ReleaseProcessRef();
  void* ProcessRef() const { return process_; }
  void SetSizeCallback(RawSizeCallback callback, std::int64_t context) {
    sizeCallback_ = callback;
    sizeContext_ = context;
  }
  void SetStatusCallback(FilterNotifyCallback callback, std::int64_t context) { status_.Set(callback, context); }
  std::uint32_t LastWidth() const { return lastWidth_.load(); }
  std::uint32_t LastHeight() const { return lastHeight_.load(); }

  // Develops one decompressed plane into a new SDK buffer (*developed, or
  // null with a byte count of 0). False, with nothing left allocated, on
  // any failure. Called with the parameters' lock held.
  bool DevProcessing(const RawFrameHeader& header, const void* source, std::uint32_t sourceSize, void** developed,
                     std::uint32_t* developedBytes, const RawHeaderEntry* entries, std::uint32_t* width,
                     std::uint32_t* height, bool useDefaultImage);

 private:
  RawDevelopParamBlock* params_;
  KrxSdkFunc sdk_;
  void* process_ = nullptr;
  std::atomic<std::uint32_t> lastWidth_{0};
  std::atomic<std::uint32_t> lastHeight_{0};
  RawSizeCallback sizeCallback_ = nullptr;
  std::int64_t sizeContext_ = 0;
  FilterNotifier status_;
};

class CRawDevApplyThread : public CUThread {
 public:
  // Takes over the processing; starts the worker.
  CRawDevApplyThread(RawDevelopParamBlock* params, CRawDevelopProcessing* processing);
  ~CRawDevApplyThread() override;

  void SetDeliverThread(CDeliverThread* deliver);
  CDeliverThread* DeliverThread() { return deliver_.get(); }
  CRawDevelopProcessing* Processing() { return processing_.get(); }

  virtual std::uint32_t ThreadFunc();
  HRESULT Convert(IMediaSample* input, IMediaSample* output);

  void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // While more than one entry waits: removes samples starting before
  // `limit` up to the first marker.
  void RemoveLateSample(REFERENCE_TIME limit);
  // Stops the worker (waiting for it once) and empties the queue.
  void StopApplyThread();
  void ClearQueue();

  // The run gate: closed, the worker takes no new frame.
  void CloseGate() { gate_->Reset(); }
  void OpenGate() { gate_->Set(); }
  bool Busy() const { return busy_.load(); }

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

  std::unique_ptr<CDeliverThread> deliver_;
  CMediaSampleQueue queue_;
  CUSharedPtr<CUManualResetEvent> flushDone_;
  std::atomic<std::int32_t> flushing_{0};
  std::atomic<std::int32_t> stop_{0};
  std::atomic<bool> joined_{false};
  CURecursiveLock deliveryLock_;
  std::unique_ptr<CRawDevelopProcessing> processing_;
  RawDevelopParamBlock* params_;
  CUSharedPtr<CUManualResetEvent> gate_;
  std::atomic<bool> busy_{false};
};

}  // namespace tvrflts
