#pragma once
// "Tovin VR Optra Filter": between the LUT filter (MP4 clips) or the raw
// developer (raw clips) and the video renderer. Applies the optical
// transform to every RGB24 frame and delivers RGB32 (BGRX) frames of the
// chosen projection and size. Receive only queues; the apply thread
// transforms, the deliver thread delivers. The program drives the filter
// through ITVROptraFilter: SetRawSource, connect the input, updateOptra,
// SetNotifyCallback, connect the output.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/filters/CRawDevelop.h"
#include "libs/filters/OptraConfig.h"
#include "libs/filters/QueuedTransformFilter.h"
#include "libs/filters/TVROptraApplyThread.h"
#include "platform/dshow/Transform.h"

class HLXQueueThread;

namespace tvrflts {

inline constexpr hlx::dshow::IID IID_ITVROptraFilter = hlx::com::MakeGuid("{FD0AA517-1D50-4BF8-B8C8-BBD5899F119E}");

// Slots 3 to 30, in this order, after the three IUnknown slots.
class ITVROptraFilter : public virtual hlx::com::IUnknown {
 public:
  // An RGB24 frame of the input size (at least width x height x 3 bytes):
  // the calibration on a copy of it. False without settings or transform,
  // or for a shorter frame (result then neutral).
  virtual bool setupCalibrationParameters(std::uint32_t frameIndex, bool lastAttempt,
                                          const std::vector<std::uint8_t>& frame, OptraAdjustParams* adjust,
                                          OptraCalibResult* result) = 0;
  // The developer's developed frame record (a reference-form payload, as
  // ICRawDevFilter::getVideoDevBuffer gives it): its pixels are copied and
  // its SDK buffer returned, then as above.
  virtual bool setupCalibrationParametersRaw(std::uint32_t frameIndex, bool lastAttempt,
                                             const std::vector<std::uint8_t>& developed, OptraAdjustParams* adjust,
                                             OptraCalibResult* result) = 0;
  virtual void SetLensImageAdjustParam(const OptraAdjustParams* adjust, const OptraCalibResult* result) = 0;
  virtual void updateOptra(const VROptraSetting* setting, const OptraProcessorChoice* processor, bool reserved,
                           bool rawSource) = 0;
  virtual void SetEquirectangularConversion(bool on) = 0;
  virtual void SetCalibrationCorrectionFlag(bool on) = 0;
  // 1 full size, 2 half, 4 quarter.
  virtual void SetDecodeLevel(std::uint32_t level) = 0;
  virtual bool SetParamMHCr(const std::int32_t values[3]) = 0;
  virtual OptraAdjustParams GetOptraCalibrationPrams() = 0;
  virtual OptraCalibResult GetOptraCalibrationResult() = 0;
  virtual void GetOutputSize(std::uint32_t* width, std::uint32_t* height) = 0;
  virtual void SetRawSource(bool raw) = 0;
  virtual bool ConvertPointerCoordinates(std::uint64_t frame, std::uint32_t x, std::uint32_t y, double* outX,
                                         double* outY) = 0;
  virtual void GetOptralImageSize(std::uint32_t* width, std::uint32_t* height) = 0;
  virtual void StoreDecodeLevel(std::uint32_t level) = 0;
  virtual void StopApplyThread() = 0;
  virtual void UpdateProcessor(const OptraProcessorChoice* processor) = 0;
  virtual void SetLensMaskState(bool on) = 0;
  virtual void SetInputImageSize(std::uint32_t width, std::uint32_t height) = 0;
  virtual bool ApplyOptraStab(bool enable, std::int32_t correction, std::int32_t mode) = 0;
  virtual void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) = 0;
  virtual void SetVRFormatOutputTransformType(bool a, bool b) = 0;
  virtual void Set3DSBSEStereoscopicImageType(std::int32_t code) = 0;
  virtual void SetLensImageAdjustState(bool on) = 0;
  virtual void SetAutoHorizontalCorrectionTiltFlag(bool on) = 0;
  virtual void SetAutoHorizontalCorrectionRollFlag(bool on) = 0;
  virtual void SetEquirectangularConversion2D(bool on) = 0;
  virtual void SetVRFormatOutput2DTransformType(bool a, bool b) = 0;
};

// Makes a transform for a clip: on CUDA (with the device index) or on the
// CPU, with `threads` workers and slices; null when it cannot be made.
using OptraTransformFactory =
    std::function<HLXOptraIF*(const std::u16string& clipPath, bool cuda, std::int32_t device, std::uint32_t threads)>;
// The transform library's own factories.
HLXOptraIF* CreateLibraryTransform(const std::u16string& clipPath, bool cuda, std::int32_t device,
                                   std::uint32_t threads);

class TVROptraFilter final : public QueuedTransformFilter<TVROptraApplyThread>, public ITVROptraFilter {
 public:
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~TVROptraFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT Transform(IMediaSample*, IMediaSample*) override { return hlx::com::E_UNEXPECTED; }
  HRESULT CheckInputType(const MediaType&) override { return hlx::com::S_OK; }
  HRESULT CheckTransform(const MediaType&, const MediaType&) override { return hlx::com::S_OK; }
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT CompleteConnect(hlx::dshow::PIN_DIRECTION, hlx::dshow::IPin*) override { return hlx::com::S_OK; }

  // ITVROptraFilter
  bool setupCalibrationParameters(std::uint32_t frameIndex, bool lastAttempt, const std::vector<std::uint8_t>& frame,
                                  OptraAdjustParams* adjust, OptraCalibResult* result) override;
  bool setupCalibrationParametersRaw(std::uint32_t frameIndex, bool lastAttempt,
                                     const std::vector<std::uint8_t>& developed, OptraAdjustParams* adjust,
                                     OptraCalibResult* result) override;
  void SetLensImageAdjustParam(const OptraAdjustParams* adjust, const OptraCalibResult* result) override;
  void updateOptra(const VROptraSetting* setting, const OptraProcessorChoice* processor, bool reserved,
                   bool rawSource) override;
  void SetEquirectangularConversion(bool on) override;
  void SetCalibrationCorrectionFlag(bool on) override;
  void SetDecodeLevel(std::uint32_t level) override;
  bool SetParamMHCr(const std::int32_t values[3]) override;
  OptraAdjustParams GetOptraCalibrationPrams() override;
  OptraCalibResult GetOptraCalibrationResult() override;
  void GetOutputSize(std::uint32_t* width, std::uint32_t* height) override;
  void SetRawSource(bool raw) override { rawSource_ = raw; }
  bool ConvertPointerCoordinates(std::uint64_t frame, std::uint32_t x, std::uint32_t y, double* outX,
                                 double* outY) override;
  void GetOptralImageSize(std::uint32_t* width, std::uint32_t* height) override { GetOutputSize(width, height); }
  void StoreDecodeLevel(std::uint32_t level) override;
  void StopApplyThread() override;
  void UpdateProcessor(const OptraProcessorChoice* processor) override;
  void SetLensMaskState(bool on) override;
  void SetInputImageSize(std::uint32_t width, std::uint32_t height) override;
  bool ApplyOptraStab(bool enable, std::int32_t correction, std::int32_t mode) override;
  void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) override;
  void SetVRFormatOutputTransformType(bool a, bool b) override;
  void Set3DSBSEStereoscopicImageType(std::int32_t code) override;
  void SetLensImageAdjustState(bool on) override;
  void SetAutoHorizontalCorrectionTiltFlag(bool on) override;
  void SetAutoHorizontalCorrectionRollFlag(bool on) override;
  void SetEquirectangularConversion2D(bool on) override;
  void SetVRFormatOutput2DTransformType(bool a, bool b) override;

  // Where transforms come from (tests put a fake of their own here).
  void SetTransformFactory(OptraTransformFactory factory) { factory_ = std::move(factory); }

  // For tests.
  TVROptraApplyThread* ApplyThread() { return thread_.get(); }
  OptraConfig* Settings() { return settings_.get(); }
  HLXOptraIF* TransformObject() { return transform_.get(); }
  const std::u16string& ClipPath() const { return clipPath_; }
  std::uint32_t InputWidth() const { return inputWidth_; }
  std::uint32_t InputHeight() const { return inputHeight_; }

 private:
  friend class QueuedTransformFilter<TVROptraApplyThread>;
  TVROptraFilter();
  TVROptraApplyThread* QueueThread() override { return thread_.get(); }
  void WaitForFlushDone(TVROptraApplyThread& thread) override { thread.WaitForFlushDone(); }
  HLXOptraIF* CreateOptraIF(const OptraProcessorChoice& processor);
  void PassImageSizes();
  // Closes the apply thread's run gate and waits until no frame is being
  // converted; OpenGate opens it again.
  void HoldApplyThread();
  void ReleaseApplyThread();

  std::unique_ptr<HLXQueueThread> pool_;
  std::unique_ptr<TVROptraApplyThread> thread_;
  std::unique_ptr<OptraConfig> settings_;
  std::unique_ptr<HLXOptraIF> transform_;
  std::uint32_t inputWidth_ = 0;
  std::uint32_t inputHeight_ = 0;
  std::u16string clipPath_;
  bool rawSource_ = false;
  OptraTransformFactory factory_;
};

}  // namespace tvrflts
