#pragma once
// The Optra filter's worker: takes the filter's input frames (RGB24 behind a
// FrameDataHeader, or the raw developer's reference-form payload pointing at
// RGB24 in SDK memory) in order, transforms each into the settings' output
// projection and size, writes the result as 32-bit BGRX pixels into an
// empty sample of the output pin and hands it to the deliver thread. Stream
// markers travel through the same queue, so they stay in order with the
// frames.
//
// The transform and the settings belong to the filter. The settings' lock
// is held for the whole of a frame and guards the transform pointer too, so
// the filter's setters and a transform replacement land between frames.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "libs/filters/CDeliverThread.h"
#include "libs/filters/CMediaSampleQueue.h"
#include "libs/filters/FilterNotifier.h"
#include "libs/filters/OptraConfig.h"

class HLXQueueThread;

namespace tvrflts {

using hlx::com::HRESULT;

// A frame could not be transformed.
inline constexpr std::int32_t kNotifyTransformFailed = 6;

class TVROptraApplyThread : public CUThread {
 public:
  // Starts the worker. The transform (may be null), the settings and the
  // pool (null: the pixel pass runs on this thread) stay the caller's.
  TVROptraApplyThread(HLXOptraIF* transform, OptraConfig* settings, HLXQueueThread* pool = nullptr);
  ~TVROptraApplyThread() override;

  // Takes the deliver thread over.
  void SetDeliverThread(CConvertDeliverThread* deliver);
  CConvertDeliverThread* DeliverThread() { return deliver_.get(); }
  // Both under the settings' lock (of the new settings for SetSettings).
  void SetTransform(HLXOptraIF* transform);
  void SetSettings(OptraConfig* settings);
  HLXOptraIF* Transform();
  // Inputs are the raw developer's reference-form payloads, whose SDK
  // buffers this thread returns (the settings' raw-source flag).
  void SetRawSource(bool raw) { raw_.store(raw); }
  bool RawSource() const { return raw_.load(); }
  void SetGpu(bool gpu) { gpu_.store(gpu); }
  bool Gpu() const { return gpu_.load(); }
  void SetInputSize(std::uint32_t width, std::uint32_t height);
  void SetOutputSize(std::uint32_t width, std::uint32_t height);
  std::uint32_t InputWidth() const { return inputWidth_.load(); }
  std::uint32_t InputHeight() const { return inputHeight_.load(); }
  std::uint32_t OutputWidth() const { return outputWidth_.load(); }
  std::uint32_t OutputHeight() const { return outputHeight_.load(); }
  void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) { notifier_.Set(callback, context); }

  virtual std::uint32_t ThreadFunc();
  // One frame. S_OK with the output's length set to output width x output
  // height x 4 when it was transformed; S_OK with length 0 when the output
  // sample is too small for the current output size; E_FAIL (length 0,
  // code 6 reported) when the input is shorter than a frame or the
  // transform is missing or fails; a failed GetPointer unchanged.
  HRESULT Convert(IMediaSample* input, IMediaSample* output);
  void NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);
  // While more than one entry waits: removes samples starting before
  // `limit`, up to the first marker; the newest entry always stays.
  void RemoveLateSample(REFERENCE_TIME limit);
  void ClearQueue();
  // Sets the stop flag, closes the queue, joins the worker (once) and
  // empties the queue; a second call finds it joined and only empties.
  void StopApplyThread();

  CMediaSampleQueue& Queue() { return queue_; }
  CUManualResetEvent& FlushDone() { return *flushDone_; }
  // The end of a flush: waits until the worker has taken the flush marker,
  // not at all once the thread is stopped.
  void WaitForFlushDone();
  void SetFlushing(bool flushing) { flushing_.store(flushing ? 1 : 0); }
  // The run gate: closed, the worker takes no new entry and starts no new
  // conversion. Busy is true only while a frame is being converted, never
  // while the worker waits for an entry or an output sample, so a closer
  // that waits for the worker to be idle (WaitIdle) waits at most for one
  // conversion, whatever the state of the graph.
  void CloseGate();
  void OpenGate();
  void WaitIdle();
  bool Busy() const;

 protected:
  std::uint32_t Run() override { return ThreadFunc(); }

 private:
  bool Flushing() const { return flushing_.load() != 0; }
  bool Stopping() const { return stop_.load() != 0; }
  // Waits while the gate is closed; false once the thread is stopping.
  void WaitForGate();
  // Waits for an open gate and marks the worker busy; false (not busy)
  // once the thread is stopping.
  bool EnterConversion();
  void LeaveConversion();
  // Returns the SDK buffer of a raw input (nothing for other inputs).
  void ReturnInput(IMediaSample* sample);
  // The transform into `rgb` (output width x output height x 3); false on
  // any failure. Under the settings' lock.
  bool Transform(const std::uint8_t* pixels, std::uint64_t bytes, std::int64_t frame, std::uint32_t mode,
                 std::uint8_t* bgrx);

  std::unique_ptr<CConvertDeliverThread> deliver_;
  CMediaSampleQueue queue_;
  CUSharedPtr<CUManualResetEvent> flushDone_;
  std::atomic<std::int32_t> flushing_{0};
  std::atomic<std::int32_t> stop_{0};
  std::atomic<bool> joined_{false};
  CURecursiveLock deliveryLock_;
  HLXOptraIF* transform_;
  std::atomic<OptraConfig*> settings_;
  HLXQueueThread* pool_;
  std::atomic<bool> gpu_{false};
  std::atomic<bool> raw_{false};
  std::atomic<std::uint32_t> inputWidth_{0};
  std::atomic<std::uint32_t> inputHeight_{0};
  std::atomic<std::uint32_t> outputWidth_{0};
  std::atomic<std::uint32_t> outputHeight_{0};
  // The gate and the busy flag change together under one lock, so a closer
  // that finds the worker idle knows it will see the gate closed before its
  // next conversion.
  mutable std::mutex gateLock_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = true;
  bool busy_ = false;
  FilterNotifier notifier_;
};

}  // namespace tvrflts
