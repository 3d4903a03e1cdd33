#pragma once
// The transform object of the CPU: both interfaces over the transform core,
// with the input and output descriptions, the two worker pools, the clip's
// stabiliser, a heap allocator, and a lock under which parameters are
// applied and frames converted. Also the base of the CUDA object.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "libs/mp4mux/media/HLXStdLibMemoryAllocator.h"
#include "libs/optra/core/HLXOptraCore.h"
#include "libs/optra/core/HLXOptraQueueThread.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "libs/optra/dll/HLXOptraStabServices.h"

namespace hlx::optra {

class HLXOptraImpl : public HLXOptraIF,
                     public HLXOptraCore,
                     public HLXOptraIFEx,
                     public HLXOptraRemapTarget {
 public:
  // Opens the clip (through `source`, the information manager when null),
  // loads the lens parameters and starts both pools. Throws
  // std::system_error when a pool's threads cannot be started.
  HLXOptraImpl(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
               std::uint32_t activeWorkers, bool cuda, bool metadataFlag, HLXOptraClipSource* source = nullptr);
  ~HLXOptraImpl() override;

  // ---- HLXOptraIF ----
  bool GetCUDADeviceIndex(std::int32_t& device) override;
  const char16_t* GetMediaFilePath() const override;
  bool SetThreadCount(std::uint32_t count) override;
  std::uint32_t GetThreadCount() override;
  bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                        std::uint8_t option, double adjust[8], HLXOptraCalibResult* result) override;
  using HLXOptraCore::CreateCalibParam;
  std::int32_t CancelCalibParam() override;
  bool GetLensKindFlag(std::uint32_t& value) override;
  using HLXOptraCore::GetLensKindFlag;
  bool SetLensImageAdjustParam(double leftX0, double leftY0, double rightX0, double rightY0, double leftLambda,
                               double leftPsi, double rightLambda, double rightPsi) override;
  bool GetLensImageAdjustParam(double values[8]) override;
  bool HasLensImageAdjustParam() override;
  void SetCalibrationCorrectionFlag(std::uint8_t on) override;
  std::uint8_t GetCalibrationCorrectionFlag() override;
  void SetAutoHorizontalCorrectionFlag(std::uint8_t on) override;
  std::uint8_t GetAutoHorizontalCorrectionFlag() override;
  void SetAutoHorizontalCorrectionTiltFlag(bool on) override;
  bool GetAutoHorizontalCorrectionTiltFlag() const override;
  void SetAutoHorizontalCorrectionRollFlag(bool on) override;
  bool GetAutoHorizontalCorrectionRollFlag() const override;
  bool SetParamMHCrAngle(double lambda, double psi, double roll) override;
  bool SetParamMHCr(std::int32_t lambda, std::int32_t psi, std::int32_t roll) override;
  bool SetParamMHCr(const HLXParamMHCr& values) override;
  void GetParamMHCrAngle(double& lambda, double& psi, double& roll) override;
  void GetParamMHCr(std::int32_t& lambda, std::int32_t& psi, std::int32_t& roll) override;
  void GetParamMHCr(HLXParamMHCr& values) const override;
  bool SetInputPixelFormatYCbCr(std::uint32_t kind, std::uint32_t format, std::uint16_t matrixCode,
                                std::uint8_t fullRange) override;
  bool SetInputPixelFormat(std::uint32_t format, std::uint8_t option1, std::uint8_t option2) override;
  bool SetInputPixelFormatRGB24Variant(std::uint32_t kind, std::uint32_t subFormat) override;
  bool SetInputPixelFormatRGB(std::uint32_t format) override;
  bool SetInputPixelFormatPacked(std::uint32_t format, std::uint8_t fullRange) override;
  std::uint32_t GetInputPixelFormat() override;
  std::uint32_t GetInputPixelSubFormat() override;
  bool SetRawInputScale(std::uint32_t scale, std::uint32_t stride) override;
  bool SetInputImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t stride) override;
  bool SetInputStride(std::uint32_t stride) override;
  bool GetInputImageInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride) override;
  bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                          EStereoscopicImageType layout) override;
  bool GetOutputImageInfo(std::uint32_t& kind, std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride,
                          EStereoscopicImageType& layout) override;
  bool ApplyParameters() override;
  void SetNoSIMD(std::uint8_t on) override;
  bool ConvertBufferDefault(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                            std::uint32_t destinationStride) override;
  bool ConvertImageDefault(HLXImageObject* source, HLXImageObject* destination) override;
  bool ConvertBuffer(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                     std::uint32_t destinationStride, std::int64_t frameIndex) override;
  bool ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout,
                               std::int64_t frameIndex) override;
  bool ConvertBufferToImage(const void* source, HLXImageObject* destination, std::int64_t frameIndex) override;
  bool ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) override;
  bool ConvertToPreview(std::uint32_t format, const void* source, std::uint32_t sourceWidth,
                        std::uint32_t sourceHeight, std::uint32_t sourceStride, void* destination,
                        std::uint32_t factor, std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                        std::uint32_t destinationStride) override;
  bool ConvertInputToPreview(const void* source, void* destination, std::uint32_t factor,
                             std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                             std::uint32_t destinationStride) override;
  bool ConvertPointerCoordinates(std::int64_t frameIndex, std::int32_t x, std::int32_t y, double& outX,
                                 double& outY) override;
  bool ConvertPointerCoordinatesUnstabilised(std::int32_t x, std::int32_t y, double& outX, double& outY) override;
  std::uint8_t GetLensMaskState() override;
  void SetLensMaskState(std::uint8_t on) override;
  std::uint8_t GetLensImageAdjustState() override;
  void SetLensImageAdjustState(std::uint8_t on) override;
  HLXMemoryAllocator* GetMemoryAllocator() override;
  std::uint32_t IsStabCompatible(StabParamMode mode) override;
  std::uint32_t LoadStabParamMode(StabParamMode mode) override;
  bool SetStabParamMode(StabParamMode mode) override;
  std::int32_t GetStabParamMode() override;
  void SetStabEnabled(std::uint8_t on) override;
  std::uint8_t GetStabEnabled() override;
  void SetStabCorrectionParam(std::int32_t variant) override;
  std::int32_t GetStabCorrectionParam() override;
  std::uint32_t GetStabFrameCount(StabParamMode mode) override;
  void SetMiniMapStep(std::uint32_t step) override;
  std::uint32_t GetMiniMapStep() override;
  std::uint32_t GetOptraParamSize() override;
  bool GetOptraParam(void* buffer, std::uint32_t size) override;
  std::uint8_t IsCUDAImplementation() override;
  void GetBasicCommonInfo(BasicCommonInfo& out) override;
  void GetBasicVideoInfo(BasicVideoInfo& out) override;
  void GetMediaExtraInfo(HLXOptraMediaExtraRecord& out) override;
  std::uint32_t GetLensMetadataSize() override;
  bool GetLensMetadata(void* buffer, std::uint32_t size) override;

  // ---- the core's operations routed to the interface ----
  const char16_t* GetMediaPath() const override;

  // ---- HLXOptraIFEx ----
  bool ConvertImageToDevice(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex,
                            const std::uint16_t* option) override;
  void GetParamFileLensImageAdjustParam(double values[8]) override;
  std::int32_t ResetTimings() override;
  void GetTimings(HLXOptraTiming& stabilisedMap, HLXOptraTiming& conversion) override;
  bool WriteParamFile(const char16_t* path, std::int64_t frameIndex) override;
  bool WriteCoordinateMap(const char16_t* path, std::int64_t frameIndex) override;
  bool WriteStabAngleFiles() override;
  std::uint32_t GetParamSource() override;
  const char16_t* GetParamFilePath() override;
  void SetCUDASizeCheck(std::uint8_t on) override;
  std::shared_ptr<const hlx::optra::HLXSourceReads> GetSourceReads() override;

  // ---- the implementation's own operations ----
  virtual std::uint16_t GetInputYCbCrMatrix();
  virtual std::uint8_t GetInputFullRange();
  virtual std::uint8_t GetMapsEnabled();
  virtual void SetMapsEnabled(std::uint8_t on);
  virtual bool ConvertBufferSized(const void* source, std::uint32_t sourceStride, void* destination,
                                  std::uint32_t width, std::uint32_t height, std::uint32_t destinationStride);
  void ClearOutputRows(void* destination) const;
  virtual bool ConvertBufferCore(const void* source, std::uint32_t sourceStride, void* destination,
                                 EStereoscopicImageType layout, std::int64_t frameIndex);
  // An 8-bit RGB frame into a host NV12 image (the luma plane, then the
  // CbCr plane at stride x height, rows of the image's stride or of its
  // width): the bytes the multiplexer's converter makes of the RGB frame
  // ConvertImage would write, with the image's matrix and range and the
  // source's range. Layouts that place every output row in its own frame
  // row are converted band by band as the remap makes them; the others
  // through one RGB frame kept for the next.
  bool ConvertImageToNV12(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex);
  // The rows an NV12 conversion hands from the remap to the converter.
  struct NV12Bands;
  virtual std::uint32_t GetMaxThreadCount();
  virtual const HLXOptraIFEx* GetOptraIFEx() const;
  virtual HLXOptraIFEx* GetOptraIFEx();
  // Builds map B for the frame's stabilisation; the caller holds the lock.
  virtual bool PrepareStabilizedMap(std::int64_t frameIndex);
  virtual bool ConvertToPreviewRGB24(const void* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                     std::uint32_t sourceStride, void* destination, std::uint32_t factor,
                                     std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                     std::uint32_t destinationStride);
  virtual bool ConvertToPreviewYUY2(const void* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                    std::uint32_t sourceStride, void* destination, std::uint32_t factor,
                                    std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                    std::uint32_t destinationStride);
  virtual bool ConvertToPreviewV216(const void* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                    std::uint32_t sourceStride, void* destination, std::uint32_t factor,
                                    std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                    std::uint32_t destinationStride);
  virtual bool ConvertToPreviewRGB24Threaded(const void* source, std::uint32_t sourceWidth,
                                             std::uint32_t sourceHeight, std::uint32_t sourceStride,
                                             void* destination, std::uint32_t factor, std::uint32_t destinationWidth,
                                             std::uint32_t destinationHeight, std::uint32_t destinationStride);
  virtual bool ConvertToPreviewYUY2Threaded(const void* source, std::uint32_t sourceWidth,
                                            std::uint32_t sourceHeight, std::uint32_t sourceStride,
                                            void* destination, std::uint32_t factor, std::uint32_t destinationWidth,
                                            std::uint32_t destinationHeight, std::uint32_t destinationStride);
  virtual bool ConvertToPreviewV216Threaded(const void* source, std::uint32_t sourceWidth,
                                            std::uint32_t sourceHeight, std::uint32_t sourceStride,
                                            void* destination, std::uint32_t factor, std::uint32_t destinationWidth,
                                            std::uint32_t destinationHeight, std::uint32_t destinationStride);
  virtual bool ConvertToPreviewCentreCrop(std::uint32_t format, const void* source, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t stride, void* destination,
                                          std::uint32_t factor, std::uint32_t destinationWidth,
                                          std::uint32_t destinationHeight, std::uint32_t destinationStride);
  virtual std::uint8_t GetImplementationFlag();

  // ---- what the remap workers read ----
  void GetRemapOutputInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& layout) const override;
  std::uint32_t GetRemapInputFormat() const override;
  std::uint32_t GetRemapInputSubFormat() const override;
  CPackedImage* GetRemapSourceImage() override;
  CPackedImage* GetRemapDestinationImage() override;
  const HLXRemapPointSource* GetRemapPointSource() const override;

  // The preview copy a swap-pool slice works on.
  struct PreviewJob;
  const PreviewJob* GetPreviewJob() const { return previewJob; }

 protected:
  // Makes both descriptors for the input format: the input one at the input
  // size and stride, the output one empty.
  void RebuildPackedImages(std::uint32_t format, std::uint32_t subFormat);
  // The minimum row bytes of the input format at the input width.
  std::uint64_t InputMinimumStride() const;
  // Sizes the input descriptor to a source and makes its stride the input
  // stride setting; the output descriptor to a destination.
  void FitInputDescriptor(std::uint32_t width, std::uint32_t height, std::uint32_t stride);
  void FitOutputDescriptor(std::uint32_t width, std::uint32_t height, std::uint32_t stride);
  // The frame's stabilisation angles; false without them.
  bool GetFrameAngles(std::int64_t frameIndex, double angles[3]);
  bool StabEnabled();
  bool RunPreview(PreviewJob& job);
  static void StartTiming(HLXOptraTiming& timing);
  static void StopTiming(HLXOptraTiming& timing);

  std::uint32_t inputFormat = eOptraInput_None;
  std::uint32_t inputSubFormat = eOptraInput_None;
  std::uint16_t ycbcrMatrix = 2;
  std::uint8_t fullRange = 1;
  std::uint32_t inputStride = 0;
  std::uint32_t outputStride = 0;
  std::unique_ptr<CPackedImage> inputImage;
  std::unique_ptr<CPackedImage> outputImage;
  std::mutex objectLock;
  // ConvertBufferCore's work, the remap going to `bands` when given (the
  // destination may then be null).
  bool ConvertFrame(const void* source, std::uint32_t sourceStride, void* destination, EStereoscopicImageType layout,
                    std::int64_t frameIndex, NV12Bands* bands);
  // The converter of the NV12 conversions, made for one size, matrix and
  // pair of ranges, and the RGB frame of the layouts not converted in bands.
  struct NV12Setup {
    std::uint64_t width = 0, height = 0;
    std::uint32_t matrix = 0;
    bool rgbFull = false, ycbcrFull = false;
    bool operator==(const NV12Setup&) const = default;
  };
  std::unique_ptr<HLXRGBtoYCbCrConverterImpl> nv12Converter;
  NV12Setup nv12Setup;
  std::vector<std::uint8_t> nv12Frame;
  std::unique_ptr<HLXOptraQueueThread> conversionPool;
  std::unique_ptr<HLXFastSwapLeftRightQueueThread> swapPool;
  std::uint32_t previewFactor = 0;
  CPackedImage* previewOutput = nullptr;
  std::uint8_t lensMaskState = 0;
  HLXStdLibMemoryAllocator allocator;
  std::unique_ptr<HLXOptraStabiliser> stabiliser;
  HLXOptraTiming stabilisedMapTiming;
  HLXOptraTiming conversionTiming;
  std::int32_t stabParamMode = 0;
  const std::uint8_t implementationFlag = 1;
  const PreviewJob* previewJob = nullptr;
  // Held for a whole threaded preview: its slices find the job through the
  // member above, so a second preview waits instead of replacing it.
  std::mutex previewLock;
  std::uint8_t cudaSizeCheck = 1;
  // The interface's own settings.
  std::uint8_t calibrationCorrection = 1;
  std::uint32_t layoutSetting = 1;
  std::uint32_t outputKindSetting = 3;
  std::uint32_t outputWidthSetting = 0;
  std::uint32_t outputHeightSetting = 0;
};

}  // namespace hlx::optra
