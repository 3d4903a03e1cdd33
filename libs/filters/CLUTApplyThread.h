#pragma once
// The LUT filter's worker: converts each decoded YCbCr frame of its queue
// (a FrameDataHeader, then the NV12 or X210 pixels) into 24-bit RGB behind
// the same header in an output sample of the filter's output pin, and hands
// it to its deliver thread. The converter belongs to the filter, which may
// replace it at any time under the settings' lock; every use holds it too.
#include <atomic>
#include <cstdint>
#include <memory>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "app/moviekit/HLXYCbCrToRGBConverter.h"
#include "libs/filters/CDecodeThread.h"
#include "libs/filters/CDeliverThread.h"
#include "libs/filters/CMediaSampleQueue.h"
#include "libs/filters/CmtLock.h"
#include "libs/filters/FilterNotifier.h"

namespace tvrflts {

struct LutSettings {
  bool lutMode = false;
  std::int32_t colorCode = 0;  // from SelectColorConversion; 0 is plain BT.709 video
  std::uint32_t outputDepth = 0;
  std::uint32_t inputKind = 5;  // FrameKind 5 NV12 or 6 X210
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t formatByte = 0;
  std::uint8_t fullRange = 1;
  CmtLock lock;  // held while the converter is replaced or used

  LutSettings() { lock.Create(); }
};

class CLUTApplyThread : public CUThread {
 public:
  // Starts the worker; the converter and the settings stay the filter's.
  CLUTApplyThread(HLXYCbCrToRGBThreadConverterImpl* converter, std::uint32_t inputKind, LutSettings* settings);
  ~CLUTApplyThread() override;

  void SetDeliverThread(CConvertDeliverThread* deliver);
  CConvertDeliverThread* DeliverThread() { return deliver_.get(); }
  // Under the settings' lock.
  void SetConverter(HLXYCbCrToRGBThreadConverterImpl* converter, LutSettings* settings);
  void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) { notifier_.Set(callback, context); }

  virtual std::uint32_t ThreadFunc();
  // One input frame into one output sample; E_FAIL when it cannot be
  // converted (the output is then left empty).
  HRESULT Convert(IMediaSample* input, IMediaSample* output);
  // The frame (pixels only) into `rgb` (width x height x 3 bytes).
  bool AppLyLUTConvert(const std::uint8_t* frame, std::uint8_t* rgb, const std::int32_t* counter = nullptr);
  bool NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // Removes queued samples that start before `limit`; the newest entry
  // stays, and a marker stops the walk.
  void RemoveLateSample(REFERENCE_TIME limit);
  void ClearQueue();

  CMediaSampleQueue& Queue() { return queue_; }
  CUManualResetEvent& FlushDone() { return *flushDone_; }
  void SetFlushing(bool flushing) { flushing_.store(flushing ? 1 : 0); }

 protected:
  std::uint32_t Run() override { return ThreadFunc(); }

 private:
  bool Flushing() const { return flushing_.load() != 0; }
  bool Stopping() const { return stop_.load() != 0; }

  std::unique_ptr<CConvertDeliverThread> deliver_;
  CMediaSampleQueue queue_;
  CUSharedPtr<CUManualResetEvent> flushDone_;
  std::atomic<std::int32_t> flushing_{0};
  std::atomic<std::int32_t> stop_{0};
  CURecursiveLock deliveryLock_;
  HLXYCbCrToRGBThreadConverterImpl* converter_;
  // Set once by the filter (the same settings every time); read by the
  // worker before it takes their lock.
  std::atomic<LutSettings*> settings_;
  const std::uint32_t inputKind_;
  FilterNotifier notifier_;
};

}  // namespace tvrflts
