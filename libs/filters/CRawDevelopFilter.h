#pragma once
// "Tovin RAW Movie Developer Filter": between the raw decompress filter and
// the Optra filter. Receive only queues the decompressed frame for the
// apply thread, which develops it into an RGB24 picture in SDK memory with
// the parameters the program sets through ICRawDevFilter; the raw convert
// deliver thread passes the reference-form payloads on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/foundation/CUIAffine.h"
#include "app/moviekit/FBCMovieKitMediaRecords.h"
#include "libs/filters/CRawDevelop.h"
#include "libs/filters/OptraConfig.h"
#include "libs/filters/QueuedTransformFilter.h"
#include "platform/dshow/Transform.h"

namespace tvrflts {

inline constexpr hlx::dshow::IID IID_ICRawDevFilter = hlx::com::MakeGuid("{EE8667EB-74E6-4D4E-96F7-6B3D01899E93}");

class ICRawDevFilter : public virtual hlx::com::IUnknown {
 public:
  virtual void SetUserValue(std::intptr_t value) = 0;
  virtual void SetMetadataBlocks(const RawHeaderEntry* entries) = 0;
  virtual void SetWhiteBalance(std::int32_t mode) = 0;
  virtual void SetWBPoint(std::int64_t frame, std::int32_t x, std::int32_t y) = 0;
  virtual void SetColorTemp(std::int32_t kelvin) = 0;
  // True when the shift is new to the development: the same value again
  // changes no picture.
  virtual bool SetWBShift(float shift) = 0;
  virtual void SetBrightness(float brightness) = 0;
  virtual void SetColorSpace(std::int32_t space) = 0;
  virtual void SetGamma(std::int32_t gamma) = 0;
  virtual void SetQuickDevelop(std::int32_t value) = 0;
  virtual void SetDevelopSettings(const VRRAWDevelopSetting* settings) = 0;
  virtual void SetDecodeLevel(std::int32_t level) = 0;
  virtual bool DevelopFrame(const std::vector<std::uint8_t>& payload) = 0;
  virtual std::uint64_t GetVideoDevBufferSize() = 0;
  virtual bool getVideoDevBuffer(std::vector<std::uint8_t>* buffer) = 0;
  virtual void TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX, std::int32_t* outY) = 0;
  virtual void StopApplyThread() = 0;
  virtual void CreateProcessRef(const OptraProcessorChoice* choice, KrxSdkFunc sdk) = 0;
  virtual void UpdateProcessRef(const OptraProcessorChoice* choice) = 0;
  virtual void SetISOSetting(std::int32_t value) = 0;
  virtual void SetISOSpeed(std::int32_t value) = 0;
  virtual void SetSharpness(std::int32_t value) = 0;
  virtual void SetSharpnessParameter1(std::int32_t value) = 0;
  virtual void SetSharpnessParameter2(std::int32_t value) = 0;
  virtual void SetNR(std::int32_t level) = 0;
  virtual void SetSizeCallback(RawSizeCallback callback, std::int64_t context) = 0;
  virtual void SetChromaticState(bool on) = 0;
  virtual void SetAmbientState(bool on) = 0;
  virtual void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) = 0;
  virtual void SetLensMetadata(const OptraAdjustParams* values) = 0;
};

// Fills the lens block of a clip with the calibration values applied: true
// with the block, false when no transform could be had.
using RawLensBlockSource = std::function<bool(const std::u16string& clipPath, const OptraAdjustParams& values,
                                              std::vector<std::uint8_t>& block)>;

// The transform library's lens block of a clip: a CPU transform made for
// the clip, given the calibration values, copies its 512-byte lens record.
inline constexpr std::uint32_t kRawLensBlockBytes = 512;
bool TransformLensBlock(const std::u16string& clipPath, const OptraAdjustParams& values,
                        std::vector<std::uint8_t>& block);

inline constexpr std::int32_t kRawDevBufferBytes = 204840;

// The capture-to-display matrix of a capture of cw x ch shown at dw x dh,
// with the crop offset and the anamorphic code of the output words.
CUIAffine RawDisplayMapping(float cw, float ch, float dw, float dh, float cropX, float cropY, std::uint32_t anamorphic);
// The inverse of a 3 x 2 matrix; false for a singular one.
bool InvertAffine(const CUIAffine& m, CUIAffine& inverse);

class CRawDevFilter final : public QueuedTransformFilter<CRawDevApplyThread>, public ICRawDevFilter {
 public:
  static hlx::com::CUnknown* CreateInstance(hlx::com::IUnknown* outer, HRESULT* result);
  ~CRawDevFilter() override;

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT Transform(IMediaSample*, IMediaSample*) override { return hlx::com::E_UNEXPECTED; }
  HRESULT CheckInputType(const MediaType&) override { return hlx::com::S_OK; }
  HRESULT CheckTransform(const MediaType& input, const MediaType& output) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT GetMediaType(int position, MediaType* type) override;
  HRESULT CompleteConnect(hlx::dshow::PIN_DIRECTION direction, hlx::dshow::IPin* pin) override;

  // ICRawDevFilter
  void SetUserValue(std::intptr_t value) override { userValue_ = value; }
  void SetMetadataBlocks(const RawHeaderEntry* entries) override;
  void SetWhiteBalance(std::int32_t mode) override;
  void SetWBPoint(std::int64_t frame, std::int32_t x, std::int32_t y) override;
  void SetColorTemp(std::int32_t kelvin) override;
  bool SetWBShift(float shift) override;
  void SetBrightness(float brightness) override;
  void SetColorSpace(std::int32_t space) override;
  void SetGamma(std::int32_t gamma) override;
  void SetQuickDevelop(std::int32_t value) override;
  void SetDevelopSettings(const VRRAWDevelopSetting* settings) override;
  void SetDecodeLevel(std::int32_t level) override;
  bool DevelopFrame(const std::vector<std::uint8_t>& payload) override;
  std::uint64_t GetVideoDevBufferSize() override { return devBuffer_.size(); }
  bool getVideoDevBuffer(std::vector<std::uint8_t>* buffer) override;
  void TransformPoint(std::int32_t x, std::int32_t y, std::int32_t* outX, std::int32_t* outY) override;
  void StopApplyThread() override;
  void CreateProcessRef(const OptraProcessorChoice* choice, KrxSdkFunc sdk) override;
  void UpdateProcessRef(const OptraProcessorChoice* choice) override;
  void SetISOSetting(std::int32_t value) override;
  void SetISOSpeed(std::int32_t value) override;
  void SetSharpness(std::int32_t value) override;
  void SetSharpnessParameter1(std::int32_t value) override;
  void SetSharpnessParameter2(std::int32_t value) override;
  void SetNR(std::int32_t level) override;
  void SetSizeCallback(RawSizeCallback callback, std::int64_t context) override;
  void SetChromaticState(bool on) override;
  void SetAmbientState(bool on) override;
  void SetNotifyCallback(FilterNotifyCallback callback, std::int64_t context) override;
  void SetLensMetadata(const OptraAdjustParams* values) override;

  // Where SetLensMetadata gets the lens block from.
  void SetLensBlockSource(RawLensBlockSource source) { lensSource_ = std::move(source); }

  // For tests.
  RawDevelopParamBlock& Params() { return *params_; }
  CRawDevApplyThread* ApplyThread() { return thread_.get(); }
  const std::vector<std::uint8_t>& LensBlock() const { return lensBlock_; }
  const std::u16string& ClipPath() const { return clipPath_; }

 private:
  friend class QueuedTransformFilter<CRawDevApplyThread>;
  CRawDevFilter();
  CRawDevApplyThread* QueueThread() override { return thread_.get(); }
  void WaitForFlushDone(CRawDevApplyThread& thread) override { thread.WaitForFlushDone(); }
  // Writes one image word under the parameters' lock; true when it held
  // another value.
  bool SetImageWord(int word, std::uint32_t value);
  void RebuildMapping(std::uint32_t width, std::uint32_t height);

  std::unique_ptr<CRawDevApplyThread> thread_;
  std::unique_ptr<RawDevelopParamBlock> params_;
  std::intptr_t userValue_ = 0;
  CRawDevelopProcessing* processing_ = nullptr;  // owned by the apply thread
  std::vector<std::uint8_t> devBuffer_;
  std::shared_ptr<CUIAffine> forward_;
  std::shared_ptr<CUIAffine> inverse_;
  std::uint32_t developedWidth_ = 0;
  std::uint32_t developedHeight_ = 0;
  FilterNotifyCallback status_ = nullptr;
  std::int64_t statusContext_ = 0;
  std::u16string clipPath_;
  KrxSdkFunc sdk_;
  std::vector<std::uint8_t> lensBlock_;
  RawLensBlockSource lensSource_;
};

}  // namespace tvrflts
