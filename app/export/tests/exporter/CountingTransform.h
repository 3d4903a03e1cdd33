/*
 * Puts a recording wrapper around the transforms that LensStillFactory() makes. An exporter given
 * CountingFactory() calls CountingCPU or CountingCUDA, which make the real object and hand back a
 * CountingTransform that owns it. From then on the calls pass straight through, and ConvertImage
 * also writes its frame index into the one record returned by Converted(). That record is shared
 * by all wrappers and outlives them, so a test clears it before a run and reads it once the run
 * has ended.
 */
#pragma once
// A transform that tells which frames it converted: every call goes to the
// transform library's own object, and each frame index handed to
// ConvertImage is recorded. The exporters' tests install CountingFactory()
// in place of the factory BindLibraries installs, to see the work a chain
// did (how far past a range's end it transformed).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/export/tests/exporter/ExportRun.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "libs/optra/dll/HLXOptraIF.h"

namespace exporttest {

// The frames converted since the last Clear, in the order converted.
class ConvertedFrames {
 public:
  // The lock lets transforms on several threads share the record. The order kept is the order in
  // which calls got the lock, which need not be rising frame order, and a frame converted twice
  // appears twice.
  void Note(std::int64_t frame) {
    std::lock_guard<std::mutex> hold(lock_);
    frames_.push_back(frame);
  }
  // Needed between runs, since nothing else empties the record: frames of an earlier run would
  // otherwise count towards the next one.
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    frames_.clear();
  }
  // Returns a copy made under the lock, so the caller can sort or search it while conversions go
  // on adding to the original.
  std::vector<std::int64_t> Frames() const {
    std::lock_guard<std::mutex> hold(lock_);
    return frames_;
  }

 private:
  // Mutable because Frames() is const and still has to take the lock.
  mutable std::mutex lock_;
  std::vector<std::int64_t> frames_;
};

// The factory's entries are plain functions with no argument for a context, so they need a record
// they can reach by themselves. The static is built once, at the first call, even if threads race
// for it, and being in an inline function it's the same object in every source file that includes
// this header.
inline ConvertedFrames& Converted() {
  static ConvertedFrames frames;
  return frames;
}

// The overrides pass arguments and results on unchanged, so a chain behaves as with the bare
// transform. A pure virtual added to HLXOptraIF has to be forwarded here too or this class can't
// be instantiated; one with a body would compile without a forward, but then the base would answer
// instead of the inner object.
class CountingTransform final : public HLXOptraIF {
 public:
  // Takes ownership of `inner`, which must not be null, because the forwards use it unchecked.
  // `record` is kept by reference and must outlive the wrapper.
  CountingTransform(HLXOptraIF* inner, ConvertedFrames& record) : inner_(inner), record_(record) {}

  bool GetCUDADeviceIndex(std::int32_t& device) override { return inner_->GetCUDADeviceIndex(device); }
  const char16_t* GetMediaFilePath() const override { return inner_->GetMediaFilePath(); }
  bool SetThreadCount(std::uint32_t count) override { return inner_->SetThreadCount(count); }
  std::uint32_t GetThreadCount() override { return inner_->GetThreadCount(); }
  // `adjust` and `result` are the caller's own storage, handed on as they are, so whatever the
  // inner object writes lands there directly.
  bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint8_t option, double adjust[8], HLXOptraCalibResult* result) override {
    return inner_->CreateCalibParam(image, width, height, stride, option, adjust, result);
  }
  std::int32_t CancelCalibParam() override { return inner_->CancelCalibParam(); }
  bool GetLensKindFlag(std::uint32_t& value) override { return inner_->GetLensKindFlag(value); }
  // Eight doubles in a row: two swapped arguments would still compile and would show only as a
  // wrong picture, so the order has to match the base declaration exactly.
  bool SetLensImageAdjustParam(double leftX0, double leftY0, double rightX0, double rightY0, double leftLambda,
                               double leftPsi, double rightLambda, double rightPsi) override {
    return inner_->SetLensImageAdjustParam(leftX0, leftY0, rightX0, rightY0, leftLambda, leftPsi, rightLambda,
                                           rightPsi);
  }
  bool GetLensImageAdjustParam(double values[8]) override { return inner_->GetLensImageAdjustParam(values); }
  bool HasLensImageAdjustParam() override { return inner_->HasLensImageAdjustParam(); }
  // Returning a void call from a void function is valid C++, which lets these forwards keep the
  // shape of the others.
  void SetCalibrationCorrectionFlag(std::uint8_t on) override { return inner_->SetCalibrationCorrectionFlag(on); }
  std::uint8_t GetCalibrationCorrectionFlag() override { return inner_->GetCalibrationCorrectionFlag(); }
  void SetAutoHorizontalCorrectionFlag(std::uint8_t on) override { return inner_->SetAutoHorizontalCorrectionFlag(on); }
  std::uint8_t GetAutoHorizontalCorrectionFlag() override { return inner_->GetAutoHorizontalCorrectionFlag(); }
  void SetAutoHorizontalCorrectionTiltFlag(bool on) override { return inner_->SetAutoHorizontalCorrectionTiltFlag(on); }
  bool GetAutoHorizontalCorrectionTiltFlag() const override { return inner_->GetAutoHorizontalCorrectionTiltFlag(); }
  void SetAutoHorizontalCorrectionRollFlag(bool on) override { return inner_->SetAutoHorizontalCorrectionRollFlag(on); }
  bool GetAutoHorizontalCorrectionRollFlag() const override { return inner_->GetAutoHorizontalCorrectionRollFlag(); }
  bool SetParamMHCrAngle(double lambda, double psi, double roll) override {
    return inner_->SetParamMHCrAngle(lambda, psi, roll);
  }
  bool SetParamMHCr(std::int32_t lambda, std::int32_t psi, std::int32_t roll) override {
    return inner_->SetParamMHCr(lambda, psi, roll);
  }
  void GetParamMHCrAngle(double& lambda, double& psi, double& roll) override {
    return inner_->GetParamMHCrAngle(lambda, psi, roll);
  }
  void GetParamMHCr(std::int32_t& lambda, std::int32_t& psi, std::int32_t& roll) override {
    return inner_->GetParamMHCr(lambda, psi, roll);
  }
  bool SetInputPixelFormatYCbCr(std::uint32_t kind, std::uint32_t format, std::uint16_t matrixCode,
                                std::uint8_t fullRange) override {
    return inner_->SetInputPixelFormatYCbCr(kind, format, matrixCode, fullRange);
  }
  bool SetInputPixelFormat(std::uint32_t format, std::uint8_t option1, std::uint8_t option2) override {
    return inner_->SetInputPixelFormat(format, option1, option2);
  }
  bool SetInputPixelFormatRGB24Variant(std::uint32_t kind, std::uint32_t subFormat) override {
    return inner_->SetInputPixelFormatRGB24Variant(kind, subFormat);
  }
  bool SetInputPixelFormatRGB(std::uint32_t format) override { return inner_->SetInputPixelFormatRGB(format); }
  bool SetInputPixelFormatPacked(std::uint32_t format, std::uint8_t fullRange) override {
    return inner_->SetInputPixelFormatPacked(format, fullRange);
  }
  std::uint32_t GetInputPixelFormat() override { return inner_->GetInputPixelFormat(); }
  std::uint32_t GetInputPixelSubFormat() override { return inner_->GetInputPixelSubFormat(); }
  bool SetRawInputScale(std::uint32_t scale, std::uint32_t stride) override {
    return inner_->SetRawInputScale(scale, stride);
  }
  bool SetInputImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t stride) override {
    return inner_->SetInputImageSize(width, height, stride);
  }
  bool SetInputStride(std::uint32_t stride) override { return inner_->SetInputStride(stride); }
  bool GetInputImageInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride) override {
    return inner_->GetInputImageInfo(width, height, stride);
  }
  bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                          EStereoscopicImageType layout) override {
    return inner_->SetOutputImageInfo(kind, width, height, stride, layout);
  }
  bool GetOutputImageInfo(std::uint32_t& kind, std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride,
                          EStereoscopicImageType& layout) override {
    return inner_->GetOutputImageInfo(kind, width, height, stride, layout);
  }
  bool ApplyParameters() override { return inner_->ApplyParameters(); }
  void SetNoSIMD(std::uint8_t on) override { return inner_->SetNoSIMD(on); }
  // Carries no frame index, so there is nothing to record. The same holds for ConvertImageDefault.
  bool ConvertBufferDefault(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                            std::uint32_t destinationStride) override {
    return inner_->ConvertBufferDefault(source, destination, width, height, destinationStride);
  }
  // If the inner object reaches its own ConvertImage from here, that call is dispatched on the
  // inner object and doesn't pass through this wrapper, so it leaves no entry.
  bool ConvertImageDefault(HLXImageObject* source, HLXImageObject* destination) override {
    return inner_->ConvertImageDefault(source, destination);
  }
  // Has a frame index but isn't recorded, and neither are the two buffer calls below. A test whose
  // chain converts through one of them would find the record empty, so it would need a Note here
  // first.
  bool ConvertBuffer(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                     std::uint32_t destinationStride, std::int64_t frameIndex) override {
    return inner_->ConvertBuffer(source, destination, width, height, destinationStride, frameIndex);
  }
  bool ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout,
                               std::int64_t frameIndex) override {
    return inner_->ConvertBufferWithLayout(source, destination, layout, frameIndex);
  }
  bool ConvertBufferToImage(const void* source, HLXImageObject* destination, std::int64_t frameIndex) override {
    return inner_->ConvertBufferToImage(source, destination, frameIndex);
  }
  // The index is noted before the work starts, so a conversion that fails is in the record too. If
  // a range ends at frame 11 and the chain also converts 12 and 13, both show up after the 11
  // frames' worth of wanted work, whatever became of their pictures.
  bool ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) override {
    record_.Note(frameIndex);
    return inner_->ConvertImage(source, destination, frameIndex);
  }
  bool ConvertToPreview(std::uint32_t format, const void* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                        std::uint32_t sourceStride, void* destination, std::uint32_t factor,
                        std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                        std::uint32_t destinationStride) override {
    return inner_->ConvertToPreview(format, source, sourceWidth, sourceHeight, sourceStride, destination, factor,
                                    destinationWidth, destinationHeight, destinationStride);
  }
  bool ConvertInputToPreview(const void* source, void* destination, std::uint32_t factor,
                             std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                             std::uint32_t destinationStride) override {
    return inner_->ConvertInputToPreview(source, destination, factor, destinationWidth, destinationHeight,
                                         destinationStride);
  }
  // The frame index here belongs to a point being mapped, not to a picture being converted, so it
  // stays out of the record.
  bool ConvertPointerCoordinates(std::int64_t frameIndex, std::int32_t x, std::int32_t y, double& outX,
                                 double& outY) override {
    return inner_->ConvertPointerCoordinates(frameIndex, x, y, outX, outY);
  }
  bool ConvertPointerCoordinatesUnstabilised(std::int32_t x, std::int32_t y, double& outX, double& outY) override {
    return inner_->ConvertPointerCoordinatesUnstabilised(x, y, outX, outY);
  }
  std::uint8_t GetLensMaskState() override { return inner_->GetLensMaskState(); }
  void SetLensMaskState(std::uint8_t on) override { return inner_->SetLensMaskState(on); }
  std::uint8_t GetLensImageAdjustState() override { return inner_->GetLensImageAdjustState(); }
  void SetLensImageAdjustState(std::uint8_t on) override { return inner_->SetLensImageAdjustState(on); }
  // The allocator is the inner object's, so a chain that asks for it gets the same answer as
  // without the wrapper.
  HLXMemoryAllocator* GetMemoryAllocator() override { return inner_->GetMemoryAllocator(); }
  std::uint32_t IsStabCompatible(StabParamMode mode) override { return inner_->IsStabCompatible(mode); }
  std::uint32_t LoadStabParamMode(StabParamMode mode) override { return inner_->LoadStabParamMode(mode); }
  bool SetStabParamMode(StabParamMode mode) override { return inner_->SetStabParamMode(mode); }
  std::int32_t GetStabParamMode() override { return inner_->GetStabParamMode(); }
  void SetStabEnabled(std::uint8_t on) override { return inner_->SetStabEnabled(on); }
  std::uint8_t GetStabEnabled() override { return inner_->GetStabEnabled(); }
  void SetStabCorrectionParam(std::int32_t variant) override { return inner_->SetStabCorrectionParam(variant); }
  std::int32_t GetStabCorrectionParam() override { return inner_->GetStabCorrectionParam(); }
  std::uint32_t GetStabFrameCount(StabParamMode mode) override { return inner_->GetStabFrameCount(mode); }
  void SetMiniMapStep(std::uint32_t step) override { return inner_->SetMiniMapStep(step); }
  std::uint32_t GetMiniMapStep() override { return inner_->GetMiniMapStep(); }
  // This size and the buffer call after it are answered by the same inner object, so a buffer made
  // to this size fits what that object expects.
  std::uint32_t GetOptraParamSize() override { return inner_->GetOptraParamSize(); }
  bool GetOptraParam(void* buffer, std::uint32_t size) override { return inner_->GetOptraParam(buffer, size); }
  // Tells the kind of the inner object: a wrapper made by CountingCUDA gives the answer of the
  // CUDA transform it holds, though this class has no CUDA code itself.
  std::uint8_t IsCUDAImplementation() override { return inner_->IsCUDAImplementation(); }
  void GetBasicCommonInfo(BasicCommonInfo& out) override { return inner_->GetBasicCommonInfo(out); }
  void GetBasicVideoInfo(BasicVideoInfo& out) override { return inner_->GetBasicVideoInfo(out); }
  void GetMediaExtraInfo(HLXOptraMediaExtraRecord& out) override { return inner_->GetMediaExtraInfo(out); }
  std::uint32_t GetLensMetadataSize() override { return inner_->GetLensMetadataSize(); }
  bool GetLensMetadata(void* buffer, std::uint32_t size) override { return inner_->GetLensMetadata(buffer, size); }

 private:
  // Deleting the wrapper deletes the library's object with it, so whoever holds the wrapper must
  // not delete the inner one separately.
  std::unique_ptr<HLXOptraIF> inner_;
  ConvertedFrames& record_;
};

// Asks LensStillFactory() by name and not the factory in force, which may be this very one and
// would call back here without end. A null result is passed on as null, so a transform that can't
// be made still looks that way to the chain.
inline HLXOptraIF* CountingCPU(const char16_t* clip, std::uint32_t threads, std::uint32_t inFlight) {
  HLXOptraIF* inner = LensStillFactory()->createCPU(clip, threads, inFlight);
  return inner ? new CountingTransform(inner, Converted()) : nullptr;
}
// Works as CountingCPU does, with the device number handed on. Both write to the same record, so a
// run that uses the two kinds has its frames in one list.
inline HLXOptraIF* CountingCUDA(const char16_t* clip, std::uint32_t threads, std::uint32_t inFlight,
                                std::int32_t device) {
  HLXOptraIF* inner = LensStillFactory()->createCUDA(clip, threads, inFlight, device);
  return inner ? new CountingTransform(inner, Converted()) : nullptr;
}

// The table is static, so the pointer stays valid for the rest of the program and the code it's
// installed in may keep it. SetTransformFactory(LensStillFactory()) takes it out again, as
// ExportChecks.h does after its own factory.
inline const FBCMovieKitOptraFactory* CountingFactory() {
  static constexpr FBCMovieKitOptraFactory factory = {CountingCPU, CountingCUDA};
  return &factory;
}

}  // namespace exporttest
