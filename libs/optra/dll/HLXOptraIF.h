#pragma once
// The transform interface: everything the rest of the system does with one
// optical transform object (a fisheye frame of a clip remapped into an
// equirectangular, side-by-side, 2D or projection output), and the second,
// library-internal interface of the same object with file output, timings
// and parameter-source queries. Objects come from the creation functions in
// HLXOptraDLL.h; the caller deletes them through the virtual destructor.
//
// The order of the virtual operations is part of the interface: do not
// reorder, insert or remove any.
#include <cstdint>
#include <memory>

#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/optra/core/HLXSourceReads.h"
#include "libs/mp4mux/media/HLXMemoryAllocator.h"
#include "libs/mp4mux/media/HLXMediaTypes.h"
#include "platform/hlx_export.h"

// Stabilisation mode: 0 none, 1 to 3 the three parameter sets.
enum StabParamMode : std::int32_t {
  StabParamMode_None = 0,
  StabParamMode_1 = 1,
  StabParamMode_2 = 2,
  StabParamMode_3 = 3,
};

// Input pixel format codes.
enum EOptraInputPixelFormat : std::uint32_t {
  eOptraInput_RGB24 = 0,
  eOptraInput_RGB48 = 1,
  eOptraInput_YUY2 = 2,
  eOptraInput_v210 = 3,
  eOptraInput_v216 = 4,
  eOptraInput_NV12 = 5,        // sub-format of the CUDA object only
  eOptraInput_TwoBytes = 6,    // has a stride rule but no conversion
  eOptraInput_P010 = 7,        // sub-format of the CUDA object only
  eOptraInput_BGR24 = 8,       // sub-format of RGB24
  eOptraInput_None = 0xFFFFFFFFu,
};

// Row bytes a row of `width` pixels of the format needs (the minimum
// stride); 0 for a code without a rule.
std::uint64_t OptraMinimumRowBytes(std::uint32_t format, std::uint32_t width);

// What an automatic calibration run reports: its status (0 success, -997
// accepted, -1994 cancelled, other codes failures) and four result values.
struct HLXOptraCalibResult {
  std::int32_t status = -1;
  double values[4] = {-1.0, -1.0, -1.0, -1.0};
};
static_assert(sizeof(HLXOptraCalibResult) == 40);

// The record the information manager gave at creation: four 32-bit values
// (the first non-zero for a still of known size, the third and fourth its
// width and height), a 64-bit value and a 32-bit value.
#pragma pack(push, 4)
struct HLXOptraMediaExtraRecord {
  std::uint32_t analysis[4] = {0, 0, 0, 0};
  std::uint64_t value = 0;
  std::uint32_t last = 0;
};
#pragma pack(pop)
static_assert(sizeof(HLXOptraMediaExtraRecord) == 28);

// One timing accumulator: counter ticks (nanoseconds) of every timed step.
struct HLXOptraTiming {
  std::int64_t totalTicks = 0;
  std::uint64_t count = 0;
  std::uint8_t running = 0;
  std::int64_t startStamp = 0;
};
static_assert(sizeof(HLXOptraTiming) == 32);

class HLXOptraIFEx;

class HLX_EXPORT HLXOptraIF {
 public:
  // Writes -1 and returns false on the CPU; the device in use on CUDA.
  virtual bool GetCUDADeviceIndex(std::int32_t& device) = 0;
  virtual ~HLXOptraIF() = default;
  virtual const char16_t* GetMediaFilePath() const = 0;
  // The conversion pool's active thread count; false above its worker count.
  virtual bool SetThreadCount(std::uint32_t count) = 0;
  virtual std::uint32_t GetThreadCount() = 0;
  // Runs the automatic calibration on a copy of one RGB24 frame (stride 0
  // means 3 x width) and waits for it. True when it ended with status 0 or
  // -997; adjust receives the eight lens image adjust values.
  virtual bool CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height,
                                std::uint32_t stride, std::uint8_t option, double adjust[8],
                                HLXOptraCalibResult* result) = 0;
  // 0 when a running calibration was told to stop, 2 when none runs.
  virtual std::int32_t CancelCalibParam() = 0;
  // Lens 1 or 2: 1; lens 3: 0; other lenses: false, nothing written.
  virtual bool GetLensKindFlag(std::uint32_t& value) = 0;
  // left_eye_x0, left_eye_y0, right_eye_x0, right_eye_y0 (each within
  // +-1,000,000), left_eye_lambda, left_eye_psi, right_eye_lambda,
  // right_eye_psi (each within +-5,000).
  virtual bool SetLensImageAdjustParam(double leftX0, double leftY0, double rightX0, double rightY0,
                                       double leftLambda, double leftPsi, double rightLambda, double rightPsi) = 0;
  virtual bool GetLensImageAdjustParam(double values[8]) = 0;
  virtual bool HasLensImageAdjustParam() = 0;
  virtual void SetCalibrationCorrectionFlag(std::uint8_t on) = 0;
  virtual std::uint8_t GetCalibrationCorrectionFlag() = 0;
  virtual void SetAutoHorizontalCorrectionFlag(std::uint8_t on) = 0;
  virtual std::uint8_t GetAutoHorizontalCorrectionFlag() = 0;
  virtual void SetAutoHorizontalCorrectionTiltFlag(bool on) = 0;
  virtual bool GetAutoHorizontalCorrectionTiltFlag() const = 0;
  virtual void SetAutoHorizontalCorrectionRollFlag(bool on) = 0;
  virtual bool GetAutoHorizontalCorrectionRollFlag() const = 0;
  // Degrees; each times 10, truncated toward zero, then SetParamMHCr.
  virtual bool SetParamMHCrAngle(double lambda, double psi, double roll) = 0;
  // Tenths of a degree, each within -200 to 200.
  virtual bool SetParamMHCr(std::int32_t lambda, std::int32_t psi, std::int32_t roll) = 0;
  virtual void GetParamMHCrAngle(double& lambda, double& psi, double& roll) = 0;
  virtual void GetParamMHCr(std::int32_t& lambda, std::int32_t& psi, std::int32_t& roll) = 0;
  // CPU: false. CUDA: kind 0 with NV12 (5) or P010 (7), kind 1 with P010.
  virtual bool SetInputPixelFormatYCbCr(std::uint32_t kind, std::uint32_t format, std::uint16_t matrixCode,
                                        std::uint8_t fullRange) = 0;
  virtual bool SetInputPixelFormat(std::uint32_t format, std::uint8_t option1, std::uint8_t option2) = 0;
  // Only (0, 8): BGR24.
  virtual bool SetInputPixelFormatRGB24Variant(std::uint32_t kind, std::uint32_t subFormat) = 0;
  virtual bool SetInputPixelFormatRGB(std::uint32_t format) = 0;
  virtual bool SetInputPixelFormatPacked(std::uint32_t format, std::uint8_t fullRange) = 0;
  virtual std::uint32_t GetInputPixelFormat() = 0;
  virtual std::uint32_t GetInputPixelSubFormat() = 0;
  // Raw movies: 0 full, 1 half, 2 quarter resolution decoding.
  virtual bool SetRawInputScale(std::uint32_t scale, std::uint32_t stride) = 0;
  virtual bool SetInputImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t stride) = 0;
  virtual bool SetInputStride(std::uint32_t stride) = 0;
  virtual bool GetInputImageInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride) = 0;
  // kind: 1 flat, 2 one-lens equirectangular, 3 two-eye equirectangular,
  // 4 one-lens projection, 5 two-eye projection. Stride 0 derives it.
  virtual bool SetOutputImageInfo(std::uint32_t kind, std::uint32_t width, std::uint32_t height, std::uint32_t stride,
                                  EStereoscopicImageType layout) = 0;
  virtual bool GetOutputImageInfo(std::uint32_t& kind, std::uint32_t& width, std::uint32_t& height,
                                  std::uint32_t& stride, EStereoscopicImageType& layout) = 0;
  // Rebuilds the transform from the settings; ends every group of setters.
  virtual bool ApplyParameters() = 0;
  virtual void SetNoSIMD(std::uint8_t on) = 0;
  virtual bool ConvertBufferDefault(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t destinationStride) = 0;
  virtual bool ConvertImageDefault(HLXImageObject* source, HLXImageObject* destination) = 0;
  virtual bool ConvertBuffer(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                             std::uint32_t destinationStride, std::int64_t frameIndex) = 0;
  virtual bool ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout,
                                       std::int64_t frameIndex) = 0;
  virtual bool ConvertBufferToImage(const void* source, HLXImageObject* destination, std::int64_t frameIndex) = 0;
  virtual bool ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) = 0;
  virtual bool ConvertToPreview(std::uint32_t format, const void* source, std::uint32_t sourceWidth,
                                std::uint32_t sourceHeight, std::uint32_t sourceStride, void* destination,
                                std::uint32_t factor, std::uint32_t destinationWidth,
                                std::uint32_t destinationHeight, std::uint32_t destinationStride) = 0;
  virtual bool ConvertInputToPreview(const void* source, void* destination, std::uint32_t factor,
                                     std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                     std::uint32_t destinationStride) = 0;
  // The input position an output pixel samples (minus 0.5 each).
  virtual bool ConvertPointerCoordinates(std::int64_t frameIndex, std::int32_t x, std::int32_t y, double& outX,
                                         double& outY) = 0;
  virtual bool ConvertPointerCoordinatesUnstabilised(std::int32_t x, std::int32_t y, double& outX,
                                                     double& outY) = 0;
  virtual std::uint8_t GetLensMaskState() = 0;
  virtual void SetLensMaskState(std::uint8_t on) = 0;
  virtual std::uint8_t GetLensImageAdjustState() = 0;
  virtual void SetLensImageAdjustState(std::uint8_t on) = 0;
  virtual HLXMemoryAllocator* GetMemoryAllocator() = 0;
  // 0 when the clip does not support the mode; else 0x80000000, plus 1 when
  // its side-car holds a parameter set for it.
  virtual std::uint32_t IsStabCompatible(StabParamMode mode) = 0;
  virtual std::uint32_t LoadStabParamMode(StabParamMode mode) = 0;
  virtual bool SetStabParamMode(StabParamMode mode) = 0;
  virtual std::int32_t GetStabParamMode() = 0;
  virtual void SetStabEnabled(std::uint8_t on) = 0;
  virtual std::uint8_t GetStabEnabled() = 0;
  virtual void SetStabCorrectionParam(std::int32_t variant) = 0;
  virtual std::int32_t GetStabCorrectionParam() = 0;
  virtual std::uint32_t GetStabFrameCount(StabParamMode mode) = 0;
  virtual void SetMiniMapStep(std::uint32_t step) = 0;
  virtual std::uint32_t GetMiniMapStep() = 0;
  virtual std::uint32_t GetOptraParamSize() = 0;
  virtual bool GetOptraParam(void* buffer, std::uint32_t size) = 0;
  virtual std::uint8_t IsCUDAImplementation() = 0;
  virtual void GetBasicCommonInfo(BasicCommonInfo& out) = 0;
  virtual void GetBasicVideoInfo(BasicVideoInfo& out) = 0;
  virtual void GetMediaExtraInfo(HLXOptraMediaExtraRecord& out) = 0;
  virtual std::uint32_t GetLensMetadataSize() = 0;
  virtual bool GetLensMetadata(void* buffer, std::uint32_t size) = 0;
};

class HLX_EXPORT HLXOptraIFEx {
 public:
  virtual HLXMemoryAllocator* GetMemoryAllocator() = 0;
  // CPU: false. CUDA: the image conversion with an option word.
  virtual bool ConvertImageToDevice(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex,
                                    const std::uint16_t* option) = 0;
  virtual void GetParamFileLensImageAdjustParam(double values[8]) = 0;
  virtual std::int32_t ResetTimings() = 0;
  virtual void GetTimings(HLXOptraTiming& stabilisedMap, HLXOptraTiming& conversion) = 0;
  virtual bool WriteParamFile(const char16_t* path, std::int64_t frameIndex) = 0;
  virtual bool WriteCoordinateMap(const char16_t* path, std::int64_t frameIndex) = 0;
  virtual bool WriteStabAngleFiles() = 0;
  virtual std::uint32_t GetInputPixelFormat() = 0;
  virtual std::uint32_t GetInputPixelSubFormat() = 0;
  // 1 lens metadata, 2 image-size defaults, 3 parameter file, 0 none.
  virtual std::uint32_t GetParamSource() = 0;
  virtual const char16_t* GetParamFilePath() = 0;
  virtual void SetCUDASizeCheck(std::uint8_t on) = 0;
  // The pixels of a source frame of the input size that converting it
  // reads, as the maps stand; null when that is not known (the CUDA path,
  // stabilised frames, formats other than 24-bit RGB). The rest of such a
  // frame need not be written.
  virtual std::shared_ptr<const hlx::optra::HLXSourceReads> GetSourceReads() = 0;

 protected:
  // The object is deleted through HLXOptraIF, never through this view.
  ~HLXOptraIFEx() = default;
};
