// The CPU transform object: settings, input and output descriptions,
// parameter application and the buffer and image conversions.
#include "libs/optra/dll/HLXOptraImpl.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/core/LensCalibrationBounds.h"
#include "libs/optra/dll/HLXOptraLibrary.h"

// Remaps frames on the CPU: the setters record formats, sizes and layouts in this object and in
// two packed image descriptors, one for the input and one for the output. ApplyParameters then
// rebuilds the maps from those settings. A conversion lends the caller's buffers to the
// descriptors, runs the thread pool, whose workers read format, layout and descriptors back
// through the GetRemap methods, and detaches the buffers again. Conversions that carry a layout
// end in ConvertFrame, plain buffer conversions in ConvertBufferSized, and both hold objectLock
// while they work. Choosing an input format replaces both descriptors and leaves the output one
// without a size, so the output is described after the format.
std::uint64_t OptraMinimumRowBytes(std::uint32_t format, std::uint32_t width) {
  const std::uint64_t w = width;
  switch (format) {
    case eOptraInput_RGB24: return 3 * w;
    case eOptraInput_RGB48: return 6 * w;
    case eOptraInput_YUY2: return 2 * w;
    // Rows come in whole groups of 48 pixels taking 128 bytes, so the width is rounded up: 1920
    // pixels give 1967 / 48 = 40 groups and 5120 bytes, and 1280 pixels give 27 groups and 3456
    // bytes.
    case eOptraInput_v210: return (w + 47) / 48 * 128;
    case eOptraInput_v216: return 4 * w;
    // Counts the luma row only, one byte per pixel. The interleaved chroma rows have the same
    // length, as every two pixels share one pair of chroma bytes.
    case eOptraInput_NV12: return w;
    case eOptraInput_TwoBytes: return 2 * w;
    case eOptraInput_P010: return 2 * w;
    case eOptraInput_BGR24: return 3 * w;
    // Callers take 0 as a refusal: OptraImageHolds rejects it, and the conversions stop when the
    // derived stride is 0.
    default: return 0;
  }
}

namespace hlx::optra {

namespace {

// Codes 7 to 99 belong to neither group. SetOutputImageInfo narrows the list further for most
// output kinds.
bool IsKnownLayout(std::uint32_t layout) { return (layout >= 1 && layout <= 6) || (layout >= 100 && layout <= 105); }

// The frame size the output descriptor gets for an output of width x height.
void OutputFrameSize(std::uint32_t kind, std::uint32_t layout, std::uint32_t width, std::uint32_t height,
                     std::uint32_t& frameWidth, std::uint32_t& frameHeight) {
  frameWidth = width;
  frameHeight = height;
  // The size passed in is that of one picture, while the frame holds two stacked: 4096 x 2048
  // becomes a 4096 x 4096 frame.
  if (kind == kOutputTwoEyeEquirect && layout == 2) frameHeight = 2 * height;
  // Here the two pictures stand side by side, so 2048 x 2048 becomes a 4096 x 2048 frame and its
  // rows need twice the bytes.
  if (kind == kOutputSingleLensEquirect && layout == 101) frameWidth = 2 * width;
}

}  // namespace

// Tells whether an image's buffer can hold its own width, height and stride when a row needs
// rowBytes. The conversions call it before they touch a descriptor, because the remap itself gets
// bare pointers.
bool OptraImageHolds(const HLXImageObject& image, std::uint64_t rowBytes) {
  if (image.GetBuffer() == nullptr || image.width == 0 || image.height == 0) return false;
  // The callers cast these three values to 32 bits afterwards. The limit also keeps the product
  // below within 64 bits.
  if (image.width > 0xFFFFFFFFu || image.height > 0xFFFFFFFFu || image.stride > 0xFFFFFFFFu) return false;
  if (rowBytes == 0 || image.stride < rowBytes) return false;
  // The last row counts only its pixels, since a buffer may end without padding. For 1920 x 1080
  // in RGB24 with stride 6144 this is 1079 * 6144 + 5760 = 6635136 bytes, not 1080 * 6144.
  const std::uint64_t need = (image.height - 1) * image.stride + rowBytes;
  return need / image.stride >= image.height - 1 && image.GetSize() >= need;
}

HLXOptraImpl::HLXOptraImpl(const char16_t* media, const char16_t* paramFile, std::uint32_t workers,
                           std::uint32_t activeWorkers, bool cudaFlag, bool metadataFlag,
                           HLXOptraClipSource* clipSource)
    : HLXOptraCore(media, paramFile, workers, activeWorkers, cudaFlag, metadataFlag, clipSource) {
  // The stabiliser may stay null, and the methods below check for that before they use it.
  stabiliser.reset(StabCreateStabiliser(GetMediaPath()));
  conversionPool = std::make_unique<HLXOptraQueueThread>(workers, activeWorkers, this);
  swapPool = std::make_unique<HLXFastSwapLeftRightQueueThread>(workers, activeWorkers, this);
  // Mode 2 is preferred to mode 1. Mode 3 is not chosen here, it has to be set through
  // SetStabParamMode.
  stabParamMode = CanStabilize(2) ? 2 : (CanStabilize(1) ? 1 : 0);
}

// Both pools were given a pointer to this object, so they are released in the body, while the core
// part of the object still exists.
HLXOptraImpl::~HLXOptraImpl() {
  stabiliser.reset();
  inputImage.reset();
  outputImage.reset();
  conversionPool.reset();
  swapPool.reset();
}

// ---------------------------------------------------------------------------
// Object, threads, calibration.

bool HLXOptraImpl::GetCUDADeviceIndex(std::int32_t& device) {
  device = -1;
  return false;
}

// The qualified name is needed here and in the similar forwarders below: the bare name would find
// this class's own method, and the call would recurse without end.
const char16_t* HLXOptraImpl::GetMediaFilePath() const { return HLXOptraCore::GetMediaPath(); }
const char16_t* HLXOptraImpl::GetMediaPath() const { return HLXOptraCore::GetMediaPath(); }

bool HLXOptraImpl::SetThreadCount(std::uint32_t count) { return conversionPool->SetActiveThreadCount(count); }
std::uint32_t HLXOptraImpl::GetThreadCount() { return conversionPool->GetActiveThreadCount(); }
std::uint32_t HLXOptraImpl::GetMaxThreadCount() { return conversionPool->GetMaxThreadCount(); }

bool HLXOptraImpl::CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t stride, std::uint8_t option, double values[8],
                                    HLXOptraCalibResult* result) {
  // The core works with four pairs, the interface with a flat list of eight. The status goes to
  // result even when the run did not end properly. The eight values are written as soon as it
  // ended, also with a code that makes this return false, so a caller must look at the return
  // value before using them.
  HLXLensImageAdjust found;
  CalibResult outcome;
  const bool ended = HLXOptraCore::CreateCalibParam(image, width, height, stride, option, found, outcome);
  if (result != nullptr) {
    result->status = outcome.code;
    std::memcpy(result->values, outcome.values, sizeof result->values);
  }
  if (!ended) return false;
  if (values != nullptr)
    for (int i = 0; i < 4; ++i) {
      // Pair i fills places 2i and 2i + 1, so pair 2 lands in values[4] and values[5], the left
      // lambda and psi.
      values[2 * i] = found.pairs[i][0];
      values[2 * i + 1] = found.pairs[i][1];
    }
  // A run that only missed the quality check still counts as usable, and result tells the two
  // outcomes apart.
  return outcome.code == kCalibSuccess || outcome.code == kCalibQualityCheckFailed;
}

std::int32_t HLXOptraImpl::CancelCalibParam() { return HLXOptraCore::CancelCalibParam(); }

bool HLXOptraImpl::GetLensKindFlag(std::uint32_t& value) { return HLXOptraCore::GetLensKindFlag(value); }

// ---------------------------------------------------------------------------
// Lens image adjust values and the corrections.

bool HLXOptraImpl::SetLensImageAdjustParam(double leftX0, double leftY0, double rightX0, double rightY0,
                                           double leftLambda, double leftPsi, double rightLambda, double rightPsi) {
  // The order of this list is the contract with the bounds check and with the pairs: positions in
  // the first four places, angles in the last four. All eight are checked before one is stored, so
  // a refused call leaves the previous values in force.
  const double list[8] = {leftX0, leftY0, rightX0, rightY0, leftLambda, leftPsi, rightLambda, rightPsi};
  if (!LensCalibrationInBounds(list)) return false;
  HLXLensImageAdjust values;
  for (int i = 0; i < 4; ++i) {
    values.pairs[i][0] = list[2 * i];
    values.pairs[i][1] = list[2 * i + 1];
  }
  SetLensImageAdjust(values);
  return true;
}

bool HLXOptraImpl::GetLensImageAdjustParam(double values[8]) {
  // Until values have been set the caller's array is left untouched, so the return value has to be
  // checked.
  if (!adjustSet || values == nullptr) return false;
  for (int i = 0; i < 4; ++i) {
    values[2 * i] = adjust.pairs[i][0];
    values[2 * i + 1] = adjust.pairs[i][1];
  }
  return true;
}

bool HLXOptraImpl::HasLensImageAdjustParam() { return adjustSet; }

// Two switches move together: calibrationCorrection decides whether GetOptraParam reports the
// adjusted values, and the core's switch governs the adjust values in the transform. Changing one
// alone would make the reported parameters differ from those in use.
void HLXOptraImpl::SetCalibrationCorrectionFlag(std::uint8_t on) {
  calibrationCorrection = on != 0 ? 1 : 0;
  SetLensImageAdjustEnabled(on != 0);
}
std::uint8_t HLXOptraImpl::GetCalibrationCorrectionFlag() { return calibrationCorrection; }

// Sets tilt and roll alike, while the getter reports 1 as soon as either is on. Reading this flag
// and writing it back is therefore not neutral: with only tilt on, the getter gives 1 and writing
// 1 turns roll on too.
void HLXOptraImpl::SetAutoHorizontalCorrectionFlag(std::uint8_t on) {
  SetAutoHorizontalCorrectionTiltFlag(on != 0);
  SetAutoHorizontalCorrectionRollFlag(on != 0);
}
std::uint8_t HLXOptraImpl::GetAutoHorizontalCorrectionFlag() {
  return GetAutoHorizontalCorrectionTiltFlag() || GetAutoHorizontalCorrectionRollFlag() ? 1 : 0;
}
void HLXOptraImpl::SetAutoHorizontalCorrectionTiltFlag(bool on) { HLXOptraCore::SetAutoHorizontalCorrectionTiltFlag(on); }
bool HLXOptraImpl::GetAutoHorizontalCorrectionTiltFlag() const {
  return HLXOptraCore::GetAutoHorizontalCorrectionTiltFlag();
}
void HLXOptraImpl::SetAutoHorizontalCorrectionRollFlag(bool on) { HLXOptraCore::SetAutoHorizontalCorrectionRollFlag(on); }
bool HLXOptraImpl::GetAutoHorizontalCorrectionRollFlag() const {
  return HLXOptraCore::GetAutoHorizontalCorrectionRollFlag();
}

bool HLXOptraImpl::SetParamMHCrAngle(double lambda, double psi, double roll) {
  // Rejects NaN and infinity, and keeps the value times ten at no more than 10,000,000, which fits
  // 32 bits. Converting a double that is out of range to an integer would be undefined. The
  // narrower limit on the tenths is left to SetParamMHCr.
  for (double v : {lambda, psi, roll})
    if (!std::isfinite(v) || std::fabs(v) > 1e6) return false;
  // Truncation drops anything finer than a tenth: 12.37 becomes 123 and reads back as 12.3, and
  // -0.05 becomes 0.
  return SetParamMHCr(static_cast<std::int32_t>(std::trunc(lambda * 10.0)),
                      static_cast<std::int32_t>(std::trunc(psi * 10.0)),
                      static_cast<std::int32_t>(std::trunc(roll * 10.0)));
}
bool HLXOptraImpl::SetParamMHCr(std::int32_t lambda, std::int32_t psi, std::int32_t roll) {
  return SetParamMHCr(HLXParamMHCr{lambda, psi, roll});
}
bool HLXOptraImpl::SetParamMHCr(const HLXParamMHCr& values) { return HLXOptraCore::SetParamMHCr(values); }
void HLXOptraImpl::GetParamMHCrAngle(double& lambda, double& psi, double& roll) {
  HLXParamMHCr v;
  GetParamMHCr(v);
  // The divisor is a double on purpose, as an integer division would turn 123 into 12 instead of
  // 12.3.
  lambda = v.lambda / 10.0;
  psi = v.psi / 10.0;
  roll = v.roll / 10.0;
}
void HLXOptraImpl::GetParamMHCr(std::int32_t& lambda, std::int32_t& psi, std::int32_t& roll) {
  HLXParamMHCr v;
  GetParamMHCr(v);
  lambda = v.lambda;
  psi = v.psi;
  roll = v.roll;
}
void HLXOptraImpl::GetParamMHCr(HLXParamMHCr& values) const { HLXOptraCore::GetParamMHCr(values); }

// ---------------------------------------------------------------------------
// Input formats and sizes.

bool HLXOptraImpl::SetInputPixelFormatYCbCr(std::uint32_t, std::uint32_t, std::uint16_t, std::uint8_t) { return false; }

// Sorts by the numeric order of the format codes: 0 and 1 are the RGB formats, 2 to 4 the packed
// ones, and from 5 on the call is refused. Both options are ignored, and packed input is taken as
// full range; SetInputPixelFormatPacked lets the caller choose the range.
bool HLXOptraImpl::SetInputPixelFormat(std::uint32_t format, std::uint8_t, std::uint8_t) {
  if (format <= eOptraInput_RGB48) return SetInputPixelFormatRGB(format);
  if (format <= eOptraInput_v216) return SetInputPixelFormatPacked(format, 1);
  return false;
}

bool HLXOptraImpl::SetInputPixelFormatRGB24Variant(std::uint32_t kind, std::uint32_t subFormat) {
  if (kind != eOptraInput_RGB24 || subFormat != eOptraInput_BGR24) return false;
  // BGR24 stays RGB24 as the main format and differs only in the sub-format. Stride rules and
  // descriptors are thus shared with RGB24, and the remap workers learn of the byte order from
  // GetRemapInputSubFormat.
  RebuildPackedImages(eOptraInput_RGB24, eOptraInput_BGR24);
  return true;
}

bool HLXOptraImpl::SetInputPixelFormatRGB(std::uint32_t format) {
  if (format > eOptraInput_RGB48) return false;
  RebuildPackedImages(format, format);
  return true;
}

bool HLXOptraImpl::SetInputPixelFormatPacked(std::uint32_t format, std::uint8_t full) {
  if (format < eOptraInput_YUY2 || format > eOptraInput_v216) return false;
  fullRange = full != 0 ? 1 : 0;
  RebuildPackedImages(format, format);
  return true;
}

// Replaces both descriptors after a change of format. The old ones are dropped and the new format
// stored before the size is asked for, because GetInputImageInfo would otherwise derive the stride
// from the old descriptor or the old format. Going from RGB24 to v210 at 3840 pixels thus gives 80
// groups and a stride of 10240, not 11520.
void HLXOptraImpl::RebuildPackedImages(std::uint32_t format, std::uint32_t subFormat) {
  // A stride set for another format means nothing for this one.
  if (format != inputFormat) inputStride = 0;
  inputImage.reset();
  outputImage.reset();
  inputFormat = format;
  inputSubFormat = subFormat;
  std::uint32_t width = 0, height = 0, stride = 0;
  GetInputImageInfo(width, height, stride);
  inputImage = CreatePackedImage(format);
  outputImage = CreatePackedImage(format);
  // Either both descriptors exist or neither does. The conversions refuse to run without them.
  if (!inputImage || !outputImage) {
    inputImage.reset();
    outputImage.reset();
    return;
  }
  inputImage->SetSize(width, height, stride);
  // The new output descriptor has no size. ConvertBufferWithLayout fails until SetOutputImageInfo
  // has been called again, while ConvertImage and ConvertBufferToImage size the descriptor from
  // their destination.
  outputImage->SetSize(0, 0, 0);
  // Only the 4:2:2 descriptors have a signal range and a direction, so for the RGB formats the
  // cast gives null and the block is skipped.
  if (auto* in = dynamic_cast<CPackedImage422*>(inputImage.get())) {
    in->SetSignalRange(fullRange != 0);
    in->isSource = 1;
  }
  if (auto* out = dynamic_cast<CPackedImage422*>(outputImage.get())) {
    out->SetSignalRange(fullRange != 0);
    out->isSource = 0;
  }
}

std::uint32_t HLXOptraImpl::GetInputPixelFormat() { return inputFormat; }
std::uint32_t HLXOptraImpl::GetInputPixelSubFormat() { return inputSubFormat; }
std::uint16_t HLXOptraImpl::GetInputYCbCrMatrix() { return ycbcrMatrix; }
std::uint8_t HLXOptraImpl::GetInputFullRange() { return fullRange; }

std::uint64_t HLXOptraImpl::InputMinimumStride() const { return OptraMinimumRowBytes(inputFormat, inputWidth); }

bool HLXOptraImpl::SetInputStride(std::uint32_t stride) {
  // Zero means keep the present stride and counts as success. GetInputImageInfo relies on this
  // when it could derive nothing.
  if (stride == 0) return true;
  if (stride < InputMinimumStride()) return false;
  inputStride = stride;
  if (inputImage) inputImage->SetStride(stride);
  return true;
}

// Not a pure getter: when no stride is set it derives one and stores it, first from the
// descriptor, then from the minimum of format and width. The descriptor can well report 0, since
// ConvertFrame clears its stride after each successful conversion.
bool HLXOptraImpl::GetInputImageInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& stride) {
  width = inputWidth;
  height = inputHeight;
  if (inputStride == 0) {
    std::uint64_t derived = inputImage ? inputImage->GetStride() : 0;
    if (derived == 0) derived = InputMinimumStride();
    if (derived <= 0xFFFFFFFFu) SetInputStride(static_cast<std::uint32_t>(derived));
  }
  stride = inputStride;
  return true;
}

bool HLXOptraImpl::SetInputImageSize(std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
  if (inputFormat > eOptraInput_RGB48) return false;
  if (width == 0 || height == 0) return false;
  // With an unchanged size the maps still fit, so only the stride is taken over and nothing is
  // rebuilt.
  if (width == inputWidth && height == inputHeight) return SetInputStride(stride);
  // The stride is checked against the new width before the size changes. For 1582 pixels of RGB24
  // the minimum is 4746 bytes, and a stride of 0 ends up as just that.
  const std::uint64_t minimum = OptraMinimumRowBytes(inputFormat, width);
  if (minimum > 0xFFFFFFFFu || (stride != 0 && stride < minimum)) return false;
  SetInputSize(width, height);
  // The maps depend on the input size, so they are rebuilt at once. ApplyParameters takes
  // objectLock, which is not recursive, so this method must not be called with the lock held.
  if (!ApplyParameters()) return false;
  const auto rowBytes = static_cast<std::uint32_t>(stride != 0 ? stride : minimum);
  if (inputImage) inputImage->SetSize(width, height, rowBytes);
  inputStride = rowBytes;
  return true;
}

bool HLXOptraImpl::SetRawInputScale(std::uint32_t scale, std::uint32_t stride) {
  if (inputFormat > eOptraInput_RGB48 || scale > 2 || GetFileKind() != kMediaFileKindKRX) return false;
  // Both sizes are shifted down from the loaded parameters, not from the size now set. Repeated
  // calls therefore do not add up, and a caller can go from quarter back to half or full
  // resolution.
  const std::uint32_t width = loaded.PIX_input_width >> scale;
  std::uint32_t height = loaded.PIX_input_height >> scale;
  if (height == 791) height = 790;  // the half-resolution decoder gives 790 rows of 1582
  return SetInputImageSize(width, height, stride);
}

// ---------------------------------------------------------------------------
// Output.

bool HLXOptraImpl::SetOutputImageInfo(std::uint32_t kind, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t stride, EStereoscopicImageType layoutCode) {
  // Every check comes before the first assignment, so a refused call leaves the earlier output in
  // place. This method takes no lock, because ConvertBufferSized calls it with objectLock held and
  // a second lock would block that thread for good.
  const std::uint32_t layout = layoutCode;
  if (!IsKnownLayout(layout) || width == 0 || height == 0) return false;
  switch (kind) {
    case kOutputFlat: {
      // Flat output depends on the lens of the clip, and any known layout code will do.
      const std::uint32_t lens = GetLensId();
      if (lens != kLens1 && lens != kLens2 && lens != kLens101) return false;
      break;
    }
    case kOutputSingleLensEquirect:
      if (layout != 100 && layout != 101) return false;
      break;
    case kOutputTwoEyeEquirect:
      if (layout < 1 || layout > 3) return false;
      break;
    // Accepts every layout that passed IsKnownLayout above.
    case kOutputSingleLensProjection:
      break;
    case kOutputTwoEyeProjection:
      if (layout < 4 || layout > 6) return false;
      break;
    default:
      return false;
  }
  std::uint32_t frameWidth, frameHeight;
  OutputFrameSize(kind, layout, width, height, frameWidth, frameHeight);
  std::uint64_t rowBytes = stride;
  if (outputImage) {
    // The rows must hold the whole frame the descriptor is sized to.
    const std::uint64_t minimum = OptraMinimumRowBytes(outputImage->format, width);
    const std::uint64_t frameMinimum = OptraMinimumRowBytes(outputImage->format, frameWidth);
    // For layout 101 a row holds two pictures: 2048 pixels of RGB24 need 6144 bytes, so a stride
    // of 0 becomes 12288. A stride given by the caller is not doubled but has to hold the whole
    // frame row, or the next check refuses it.
    if (stride == 0) rowBytes = layout == 101 ? 2 * minimum : minimum;
    if (rowBytes < frameMinimum || rowBytes > 0xFFFFFFFFu) return false;
  }
  if (kind == kOutputSingleLensEquirect || kind == kOutputTwoEyeEquirect) {
    // Two-eye equirectangular pictures are twice as wide as high, such as 4096 x 2048, and the
    // one-lens ones below are square. The widening to 64 bits keeps the doubled height from
    // wrapping.
    if (layout >= 1 && layout <= 3 && std::uint64_t(width) != 2 * std::uint64_t(height)) return false;
    if ((layout == 100 || layout == 101) && width != height) return false;
  }
  SetOutputSize(width, height);
  SetOutputKind(kind, layout);
  outputKindSetting = kind;
  layoutSetting = layout;
  outputWidthSetting = width;
  outputHeightSetting = height;
  // Without an output descriptor no minimum was known, so the stride is kept as given, even when
  // it is 0.
  outputStride = static_cast<std::uint32_t>(rowBytes);
  if (outputImage) outputImage->SetSize(frameWidth, frameHeight, outputStride);
  return true;
}

bool HLXOptraImpl::GetOutputImageInfo(std::uint32_t& kind, std::uint32_t& width, std::uint32_t& height,
                                      std::uint32_t& stride, EStereoscopicImageType& layout) {
  kind = outputKindSetting;
  width = outputWidthSetting;
  height = outputHeightSetting;
  stride = outputStride;
  layout = static_cast<EStereoscopicImageType>(layoutSetting);
  return true;
}

bool HLXOptraImpl::StabEnabled() { return stabiliser && stabiliser->IsEnabled() != 0; }

bool HLXOptraImpl::ApplyParameters() {
  // BuildMaps replaces the maps that conversions and pointer queries read, so it runs under the
  // same lock as they do.
  std::lock_guard<std::mutex> hold(objectLock);
  if (!IsValid()) return false;
  return BuildMaps(inputFormat, GetLensMaskState() != 0, StabEnabled());
}

void HLXOptraImpl::SetNoSIMD(std::uint8_t) {}

// Gives the mask state that applies to the present output, which for lens 3 can differ from the
// stored one. Two-eye equirectangular output reports 0 but keeps the stored state, so the mask
// returns with another kind of output. ConvertFrame depends on the layout being set before it
// calls this.
std::uint8_t HLXOptraImpl::GetLensMaskState() {
  if (GetLensId() == kLens3) {
    if (outputKindSetting == kOutputTwoEyeEquirect) return 0;
    if (outputKindSetting == kOutputTwoEyeProjection && layoutSetting != 4) {
      // This getter changes state: once it has run with layout 5 or 6 the mask stays off, also
      // after a return to layout 4, until SetLensMaskState turns it on again.
      if (layoutSetting == 5 || layoutSetting == 6) lensMaskState = 0;
      return 0;
    }
  }
  return lensMaskState;
}
void HLXOptraImpl::SetLensMaskState(std::uint8_t on) {
  lensMaskState = on != 0 ? 1 : 0;
  dirty = true;
}
// Names the same switch as the lens mask, so setting either one changes both.
std::uint8_t HLXOptraImpl::GetLensImageAdjustState() { return GetLensMaskState(); }
void HLXOptraImpl::SetLensImageAdjustState(std::uint8_t on) { SetLensMaskState(on); }

std::uint8_t HLXOptraImpl::GetMapsEnabled() { return HLXOptraCore::GetMapsEnabled() ? 1 : 0; }
void HLXOptraImpl::SetMapsEnabled(std::uint8_t on) { HLXOptraCore::SetMapsEnabled(on != 0); }

void HLXOptraImpl::SetMiniMapStep(std::uint32_t step) { HLXOptraCore::SetMiniMapStep(step); }
std::uint32_t HLXOptraImpl::GetMiniMapStep() { return miniMapStep; }

// ---------------------------------------------------------------------------
// Conversions.

void HLXOptraImpl::StartTiming(HLXOptraTiming& timing) {
  timing.startStamp = std::chrono::steady_clock::now().time_since_epoch().count();
  timing.running = 1;
}

void HLXOptraImpl::StopTiming(HLXOptraTiming& timing) {
  // A stop without a start adds nothing. Runs of 8 ms and 12 ms leave 20,000,000 nanosecond ticks
  // and a count of 2, from which a caller can work out the mean. An accumulator holds one start
  // stamp, so timings of the same one must not overlap.
  if (timing.running != 0) {
    timing.totalTicks += std::chrono::steady_clock::now().time_since_epoch().count() - timing.startStamp;
    timing.count += 1;
  }
  timing.running = 0;
}

void HLXOptraImpl::FitInputDescriptor(std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
  if (!inputImage) return;
  if (inputImage->width != width || inputImage->height != height || inputImage->GetStride() != stride)
    inputImage->SetSize(width, height, stride);
  // ConvertBufferWithLayout takes no stride argument and reads inputStride. Storing it here is how
  // ConvertImage passes on the stride of its source image.
  inputStride = stride;
}

void HLXOptraImpl::FitOutputDescriptor(std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
  if (!outputImage) return;
  if (outputImage->width != width || outputImage->height != height || outputImage->GetStride() != stride ||
      outputStride != stride)
    outputImage->SetSize(width, height, stride);
  // The destination stride travels the same way: ConvertFrame receives none and relies on the
  // descriptor fitted here.
  outputStride = stride;
}

bool HLXOptraImpl::ConvertBufferDefault(const void* source, void* destination, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t destinationStride) {
  // Frame index -1 stands for no particular frame, so no stabilised map is prepared for it.
  return ConvertBuffer(source, destination, width, height, destinationStride, -1);
}

bool HLXOptraImpl::ConvertImageDefault(HLXImageObject* source, HLXImageObject* destination) {
  return ConvertImage(source, destination, -1);
}

bool HLXOptraImpl::ConvertBuffer(const void* source, void* destination, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t destinationStride, std::int64_t) {
  // A stride that was set wins over the minimum for the input width. The frame index is not used
  // on this path, as ConvertBufferSized builds no map for a single frame.
  const std::uint64_t stride = inputStride != 0 ? inputStride : InputMinimumStride();
  if (stride == 0 || stride > 0xFFFFFFFFu) return false;
  return ConvertBufferSized(source, static_cast<std::uint32_t>(stride), destination, width, height,
                            destinationStride);
}

bool HLXOptraImpl::ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout,
                                           std::int64_t frameIndex) {
  const std::uint64_t stride = inputStride != 0 ? inputStride : InputMinimumStride();
  if (stride == 0 || stride > 0xFFFFFFFFu) return false;
  return ConvertBufferCore(source, static_cast<std::uint32_t>(stride), destination, layout, frameIndex);
}

bool HLXOptraImpl::ConvertBufferToImage(const void* source, HLXImageObject* destination, std::int64_t frameIndex) {
  if (source == nullptr || destination == nullptr || !inputImage || !outputImage) return false;
  const std::uint64_t stride = inputStride != 0 ? inputStride : InputMinimumStride();
  if (stride == 0 || stride > 0xFFFFFFFFu) return false;
  // The cast may cut off a very large width, but OptraImageHolds looks at the full value and
  // refuses it. The source is a bare pointer and cannot be checked, so the caller must provide
  // inputHeight rows at the current input stride.
  if (!OptraImageHolds(*destination, OptraMinimumRowBytes(outputImage->format, std::uint32_t(destination->width))))
    return false;
  FitInputDescriptor(inputWidth, inputHeight, static_cast<std::uint32_t>(stride));
  FitOutputDescriptor(std::uint32_t(destination->width), std::uint32_t(destination->height),
                      std::uint32_t(destination->stride));
  return ConvertBufferWithLayout(source, destination->GetBuffer(), destination->layout, frameIndex);
}

bool HLXOptraImpl::ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) {
  if (source == nullptr || destination == nullptr || !inputImage || !outputImage) return false;
  // Pixel format 3 is also the v210 input code some callers give their
  // images: only an 8-bit RGB transform makes NV12.
  if (destination->pixelFormat == eImagePixelFormat_NV12 && destination->GetMemoryType() == eMemoryType_Host &&
      source->pixelFormat == eImagePixelFormat_RGB24 && inputImage->format == ePackedPixelFormat_RGB24)
    return ConvertImageToNV12(source, destination, frameIndex);
  if (source->width > 0xFFFFFFFFu) return false;
  if (!OptraImageHolds(*source, OptraMinimumRowBytes(inputFormat, std::uint32_t(source->width)))) return false;
  if (!OptraImageHolds(*destination, OptraMinimumRowBytes(outputImage->format, std::uint32_t(destination->width))))
    return false;
  // Reached only after both images passed their checks, so a refused image leaves the descriptors
  // as they were.
  FitInputDescriptor(std::uint32_t(source->width), std::uint32_t(source->height), std::uint32_t(source->stride));
  FitOutputDescriptor(std::uint32_t(destination->width), std::uint32_t(destination->height),
                      std::uint32_t(destination->stride));
  return ConvertBufferWithLayout(source->GetBuffer(), destination->GetBuffer(), destination->layout, frameIndex);
}

// The v210 remap ORs its fields into the words already there, so the
// destination is cleared first: the bytes the output descriptor's rows hold,
// the last row only as long as its pixels (a buffer may end there).
void HLXOptraImpl::ClearOutputRows(void* destination) const {
  const std::uint64_t rows = outputImage->height;
  // With no rows the subtraction below would wrap around to a huge length.
  if (rows == 0) return;
  const std::uint64_t rowBytes = OptraMinimumRowBytes(outputImage->format, outputImage->width);
  // Padding between rows is cleared too, but not after the last one. For v210 at 1920 x 1080 with
  // stride 5376 that is 1079 * 5376 + 5120 = 5805824 bytes.
  std::memset(destination, 0, std::size_t((rows - 1) * outputImage->GetStride() + rowBytes));
}

bool HLXOptraImpl::ConvertBufferCore(const void* source, std::uint32_t sourceStride, void* destination,
                                     EStereoscopicImageType layout, std::int64_t frameIndex) {
  return ConvertFrame(source, sourceStride, destination, layout, frameIndex, nullptr);
}

// What the remap workers of one band of an NV12 conversion see: the frame's
// transform object in everything but the destination, which is a thread's
// band of RGB rows.
struct HLXOptraImpl::NV12Bands final : HLXOptraRemapTarget {
  HLXOptraRemapTarget* frame = nullptr;
  HLXRGBtoYCbCrConverterImpl* converter = nullptr;
  HLXRGBtoYCbCrConverterImpl::SliceWorker kernel = nullptr;  // chosen once for the frame
  RemapWorker worker = nullptr;
  std::uint8_t* planes[2] = {nullptr, nullptr};
  std::uint64_t pitches[2] = {0, 0};
  // Atomic because several pool threads may set it. It goes only from false to true during a frame
  // and is read after the run.
  std::atomic<bool> failed{false};
  CPackedImage* rows = nullptr;  // set on each band's own copy

  void GetRemapOutputInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& layout) const override {
    // Reports the size of the whole frame although the destination holds a few rows, so that the
    // workers keep computing in frame coordinates.
    frame->GetRemapOutputInfo(width, height, layout);
  }
  std::uint32_t GetRemapInputFormat() const override { return frame->GetRemapInputFormat(); }
  std::uint32_t GetRemapInputSubFormat() const override { return frame->GetRemapInputSubFormat(); }
  CPackedImage* GetRemapSourceImage() override { return frame->GetRemapSourceImage(); }
  CPackedImage* GetRemapDestinationImage() override { return rows; }
  const HLXRemapPointSource* GetRemapPointSource() const override { return frame->GetRemapPointSource(); }
};

namespace {

// Rows a band is remapped and converted in: one tile of the 24-bit remap.
constexpr std::uint32_t kNV12BandRows = 16;

// The rows [begin, end) of an NV12 conversion, in bands of kNV12BandRows
// rows remapped into this thread's buffer (kept for the thread's life, so
// no frame meets fresh pages) and converted from it while they are warm.
void RemapBandsToNV12(HLXOptraRemapTarget* target, std::uint32_t begin, std::uint32_t end) {
  // The cast relies on RunBands being handed an NV12Bands object, as ConvertFrame does.
  auto& bands = static_cast<HLXOptraImpl::NV12Bands&>(*target);
  std::uint32_t width = 0, height = 0, layout = 0;
  bands.GetRemapOutputInfo(width, height, layout);
  end = std::min(end, height);
  // One chroma row covers two picture rows, so a range starting on an odd row would split a pair.
  // The band height is even, which keeps the later bands on even rows as well.
  if (begin % 2 != 0 || bands.worker == nullptr) {
    bands.failed = true;
    return;
  }
  thread_local std::vector<std::uint8_t> rows;
  const std::uint64_t pitch = std::uint64_t{width} * 3;
  try {
    // The buffer grows but does not shrink. At 3840 pixels it takes 3840 * 3 * 16 = 184320 bytes,
    // against about 24.9 million for a whole RGB frame of 2160 rows.
    if (rows.size() < pitch * kNV12BandRows) rows.resize(pitch * kNV12BandRows);
  } catch (const std::bad_alloc&) {
    // A failed allocation is reported through the flag instead of an exception leaving the worker.
    bands.failed = true;
    return;
  }
  CPackedImage_8bitRGB band;
  // The descriptor claims the full frame height although only 16 rows of memory stand behind it.
  // That holds only while a worker writes no row outside the band it is given and firstRow is
  // moved along with the band.
  band.Attach(rows.data(), width, height, static_cast<std::uint32_t>(pitch));
  // Each call has its own view, because the destination differs from thread to thread. Only frame
  // and rows are filled in; planes and converter are taken from the shared object.
  HLXOptraImpl::NV12Bands view;
  view.frame = bands.frame;
  view.rows = &band;
  for (std::uint32_t first = begin; first < end; first += kNV12BandRows) {
    const std::uint32_t last = std::min(end, first + kNV12BandRows);
    // Makes frame row first land at the start of the buffer, which is where the converter reads
    // it. In a frame of 1080 rows the last band starts at 1072 and has 8 rows.
    band.firstRow = first;
    bands.worker(&view, first, last);
    // A failure does not end the loop. The remaining bands are still converted and the frame as a
    // whole is reported as failed.
    if (!bands.converter->ConvertBandNV12(rows.data(), pitch, bands.planes, bands.pitches, first, last, bands.kernel))
      bands.failed = true;
  }
}

// Layouts whose output row y is frame row y, its pixel x frame pixel x.
bool PlacesRowsInPlace(std::uint32_t layout) {
  // Layouts 2, 3 and 101 and any unknown code are not on the list, so their frames go through a
  // full RGB buffer instead of bands.
  switch (layout) {
    case 1: case 4: case 5: case 6: case 100: case 102: case 103: case 104: case 105: return true;
    default: return false;
  }
}

}  // namespace

bool HLXOptraImpl::ConvertImageToNV12(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) {
  // Makes NV12 from a remapped RGB24 frame in one of two ways. If the layout puts rows in place
  // and the sizes match, the workers remap and convert band by band. Otherwise the whole frame is
  // remapped into nv12Frame and converted afterwards.
  if (inputImage->format != ePackedPixelFormat_RGB24 || outputImage->format != ePackedPixelFormat_RGB24) return false;
  if (source->width > 0xFFFFFFFFu) return false;
  if (!OptraImageHolds(*source, OptraMinimumRowBytes(inputFormat, std::uint32_t(source->width)))) return false;
  const std::uint64_t width = destination->width, height = destination->height;
  const std::uint64_t pitch = destination->stride != 0 ? destination->stride : width;
  // Chroma is shared by blocks of 2 x 2 pixels, so both sizes must be even. The width limit keeps
  // the RGB row of three bytes per pixel within 31 bits.
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 || width > 0x7FFFFFFFu / 3 ||
      height > 0x7FFFFFFFu || pitch < width || pitch > 0xFFFFFFFFu)
    return false;
  // Luma takes pitch * height bytes and chroma half as much: 3840 x 2160 with pitch 3840 needs
  // 8294400 + 4147200 = 12441600 bytes. With the limits above the sum cannot overflow 64 bits.
  if (destination->GetBuffer() == nullptr || destination->GetSize() < pitch * height + pitch * (height / 2))
    return false;
  const std::uint32_t matrix = destination->colorMatrix == eColorMatrix_BT709    ? 1
                               : destination->colorMatrix == eColorMatrix_BT2020 ? 2
                                                                                 : 0;
  if (matrix == 0) return false;
  const NV12Setup wanted{width, height, matrix, source->fullRange != 0, destination->fullRange != 0};
  // The converter is kept from frame to frame and made anew only when size, matrix or a range
  // changes. The remembered setup is cleared first and stored last, so a failed Configure leaves
  // nothing that a later frame could match.
  if (!nv12Converter || !(nv12Setup == wanted)) {
    nv12Setup = NV12Setup{};
    nv12Converter = std::make_unique<HLXRGBtoYCbCrConverterImpl>();
    if (!nv12Converter->Configure(width, height, matrix, wanted.rgbFull, wanted.ycbcrFull)) {
      nv12Converter.reset();
      return false;
    }
    nv12Setup = wanted;
  }
  auto* luma = static_cast<std::uint8_t*>(destination->GetBuffer());
  // Chroma follows directly after the full luma plane and has the same pitch.
  std::uint8_t* const planes[2] = {luma, luma + pitch * height};
  const std::uint64_t pitches[2] = {pitch, pitch};
  const std::uint64_t rgbPitch = width * 3;
  FitInputDescriptor(std::uint32_t(source->width), std::uint32_t(source->height), std::uint32_t(source->stride));
  // The remap writes RGB24 even here, so the output descriptor gets a row of width * 3 bytes and
  // not the pitch of the NV12 image.
  FitOutputDescriptor(std::uint32_t(width), std::uint32_t(height), std::uint32_t(rgbPitch));
  const auto layout = destination->layout;
  // The workers take the output size from outputWidth and outputHeight, so bands are used only
  // when the destination has exactly that size.
  if (PlacesRowsInPlace(layout) && width == outputWidth && height == outputHeight) {
    NV12Bands bands;
    bands.frame = this;
    bands.converter = nv12Converter.get();
    bands.kernel = nv12Converter->ChooseSliceWorker();
    bands.worker = SelectRemapWorker(*this);
    for (int i = 0; i < 2; ++i) {
      bands.planes[i] = planes[i];
      bands.pitches[i] = pitches[i];
    }
    // A null destination is allowed here because bands is given, and each thread writes into rows
    // of its own.
    if (!ConvertFrame(source->GetBuffer(), std::uint32_t(source->stride), nullptr, layout, frameIndex, &bands))
      return false;
    return !bands.failed;
  }
  try {
    // Allocated again only when the frame size changes, otherwise reused from frame to frame.
    if (nv12Frame.size() != rgbPitch * height) nv12Frame.assign(rgbPitch * height, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!ConvertFrame(source->GetBuffer(), std::uint32_t(source->stride), nv12Frame.data(), layout, frameIndex,
                    nullptr))
    return false;
  return nv12Converter->ConvertBandNV12(nv12Frame.data(), rgbPitch, planes, pitches, 0, height);
}

bool HLXOptraImpl::ConvertFrame(const void* source, std::uint32_t sourceStride, void* destination,
                                EStereoscopicImageType layout, std::int64_t frameIndex, NV12Bands* bands) {
  // Held for the whole frame, since the descriptors, the layout and the map for the frame are
  // shared state of this object.
  std::lock_guard<std::mutex> hold(objectLock);
  const bool stabilised = StabEnabled();
  // Needs objectLock, which is already held. Its result is not checked: when no map can be made
  // for the frame, the conversion still goes ahead.
  if (stabilised && frameIndex != -1) PrepareStabilizedMap(frameIndex);
  if (source == nullptr || (destination == nullptr && bands == nullptr) || !inputImage || !outputImage || !IsValid())
    return false;
  // Nothing would be written into an output without a size.
  if (outputImage->width == 0 || outputImage->height == 0 || outputImage->GetStride() == 0 || inputImage->width == 0 ||
      inputImage->height == 0)
    return false;
  // The layout is lent to the object for this frame, because GetLensMaskState and the remap
  // workers read it from there. Every way out after this point has to put the old one back.
  const std::uint32_t remembered = layoutSetting;
  layoutSetting = layout;
  PrepareEffectiveParams(GetLensMaskState() != 0, stabilised);
  inputImage->SetData(source);
  inputImage->SetStride(sourceStride);
  outputImage->SetData(destination);
  // Skipped for bands, which have no destination buffer of their own to clear.
  if (inputSubFormat == eOptraInput_v210 && destination != nullptr) ClearOutputRows(destination);
  StartTiming(conversionTiming);
  try {
    if (bands != nullptr)
      conversionPool->RunBands(bands, RemapBandsToNV12);
    else
      conversionPool->Run();
  } catch (...) {
    // Exceptions from the pool end here and become a false result. The buffers are detached and
    // the layout is restored, so the object does not keep pointers to memory that belongs to the
    // caller.
    StopTiming(conversionTiming);
    inputImage->SetData(static_cast<void*>(nullptr));
    outputImage->SetData(static_cast<void*>(nullptr));
    layoutSetting = remembered;
    return false;
  }
  // The stabilised map belongs to this one frame. Withdrawing it keeps the next conversion from
  // using it for another frame.
  SetPerFrameMapReady(false);
  StopTiming(conversionTiming);
  inputImage->SetData(static_cast<void*>(nullptr));
  inputImage->SetStride(0);
  outputImage->SetData(static_cast<void*>(nullptr));
  layoutSetting = remembered;
  return true;
}

bool HLXOptraImpl::ConvertBufferSized(const void* source, std::uint32_t sourceStride, void* destination,
                                      std::uint32_t width, std::uint32_t height, std::uint32_t destinationStride) {
  std::lock_guard<std::mutex> hold(objectLock);
  if (source == nullptr || destination == nullptr || !inputImage || !outputImage || !IsValid()) return false;
  // A destination row has the sub-format of the input, so its minimum is taken from that: 1920
  // pixels of BGR24 need 5760 bytes.
  const std::uint64_t minimum = OptraMinimumRowBytes(inputSubFormat, width);
  if (minimum == 0 || minimum > 0xFFFFFFFFu) return false;
  if (destinationStride == 0) destinationStride = static_cast<std::uint32_t>(minimum);
  if (destinationStride < minimum) return false;
  // Called with objectLock held, which works because this setter does not lock. It keeps the
  // current kind and layout and changes the output size and stride for good, not just for this
  // call.
  if (!SetOutputImageInfo(outputKindSetting, width, height, destinationStride,
                          static_cast<EStereoscopicImageType>(layoutSetting)))
    return false;
  PrepareEffectiveParams(GetLensMaskState() != 0, StabEnabled());
  inputImage->SetData(source);
  inputImage->SetStride(sourceStride);
  // The caller's buffer holds width x height, whatever the layout's frame.
  outputImage->Attach(destination, width, height, destinationStride);
  if (inputSubFormat == eOptraInput_v210) ClearOutputRows(destination);
  const bool maps = HLXOptraCore::GetMapsEnabled();
  // The maps are switched off for this run. The old setting is put back after success and failure
  // alike, which is why the catch only records the failure.
  HLXOptraCore::SetMapsEnabled(false);
  StartTiming(conversionTiming);
  bool ok = true;
  try {
    conversionPool->Run();
  } catch (...) {
    ok = false;
  }
  StopTiming(conversionTiming);
  HLXOptraCore::SetMapsEnabled(maps);
  inputImage->SetData(static_cast<void*>(nullptr));
  outputImage->SetData(static_cast<void*>(nullptr));
  return ok;
}

bool HLXOptraImpl::GetFrameAngles(std::int64_t frameIndex, double angles[3]) {
  return stabiliser && stabiliser->GetStabAngles(stabParamMode, frameIndex, angles);
}

// Builds the map for one stabilised frame in place, in map B, and marks it as ready last, so a
// call that stops early does not announce it. Runs under the objectLock of ConvertFrame and must
// not take the lock itself. Index -1 only withdraws the map.
bool HLXOptraImpl::PrepareStabilizedMap(std::int64_t frameIndex) {
  if (frameIndex == -1) {
    SetPerFrameMapReady(false);
    return false;
  }
  double angles[3];
  if (!StabEnabled() || !GetFrameAngles(frameIndex, angles)) return false;
  double motion[3];
  if (!stabiliser->GetCorrectedMotion(stabParamMode, frameIndex, motion)) return false;
  HLXCoordinateMap* map = GetMapB();
  HLXOptraMapCreator* creator = GetMapCreator();
  if (map == nullptr || creator == nullptr) return false;
  StartTiming(stabilisedMapTiming);
  // The kind has to be tested first, as the static casts below do not check which sort of map this
  // is.
  if (map->GetKind() == HLXCoordinateMap::kMiniMap)
    creator->BuildMiniMapRotated(angles, motion, GetWorkerPool(), static_cast<HLXCoordinateMiniMap&>(*map));
  else
    creator->BuildFullMapRotated(angles, motion, GetWorkerPool(), static_cast<HLXCoordinateFullMap&>(*map));
  map->frameIndex = frameIndex;
  StopTiming(stabilisedMapTiming);
  SetPerFrameMapReady(true);
  return true;
}

bool HLXOptraImpl::ConvertPointerCoordinates(std::int64_t frameIndex, std::int32_t x, std::int32_t y, double& outX,
                                             double& outY) {
  // Negative values are refused because the casts below would turn them into huge unsigned
  // positions. With stabilisation on, the point is computed from the angles of its frame without
  // building a map. If the angles are missing the call fails rather than giving the unstabilised
  // position.
  if (x < 0 || y < 0) return false;
  // The maps and the transformer are replaced under this lock (parameters,
  // map builds, conversions); the pointer's thread reads them under it too.
  std::lock_guard<std::mutex> hold(objectLock);
  if (StabEnabled() && frameIndex != -1) {
    double angles[3];
    if (!GetFrameAngles(frameIndex, angles)) return false;
    return TransformPointMinusHalf(angles, frameIndex, std::uint32_t(x), std::uint32_t(y), outX, outY);
  }
  return TransformPointMinusHalf(nullptr, -1, std::uint32_t(x), std::uint32_t(y), outX, outY);
}

bool HLXOptraImpl::ConvertPointerCoordinatesUnstabilised(std::int32_t x, std::int32_t y, double& outX,
                                                         double& outY) {
  // Gives the position without stabilisation even while that is switched on.
  if (x < 0 || y < 0) return false;
  std::lock_guard<std::mutex> hold(objectLock);
  return TransformPointUnstabilised(std::uint32_t(x), std::uint32_t(y), outX, outY);
}

bool HLXOptraImpl::ConvertImageToDevice(HLXImageObject*, HLXImageObject*, std::int64_t, const std::uint16_t*) {
  return false;
}

// ---------------------------------------------------------------------------
// Stabilisation.

std::uint32_t HLXOptraImpl::IsStabCompatible(StabParamMode mode) {
  if (!stabiliser || mode == StabParamMode_None || !stabiliser->IsModeSupported(mode)) return 0;
  return 0x80000000u | (stabiliser->HasModeParams(mode) ? 1u : 0u);
}

std::uint32_t HLXOptraImpl::LoadStabParamMode(StabParamMode mode) {
  if (stabiliser) stabiliser->LoadStabParams(mode, true);
  // Asked after loading, so the lowest bit tells whether a parameter set is there now: 0x80000001
  // with one, 0x80000000 without.
  return IsStabCompatible(mode);
}

bool HLXOptraImpl::SetStabParamMode(StabParamMode mode) {
  // Mode 0 cannot be set here; stabilisation is turned off through SetStabEnabled. The mode is
  // kept both here and in the stabiliser, because GetFrameAngles passes this object's copy with
  // each request, so the two must change together.
  if (mode == StabParamMode_None || !StabIsMovieCompatible(GetMediaPath(), mode)) return false;
  stabParamMode = mode;
  if (stabiliser) stabiliser->SetMode(mode);
  return true;
}

std::int32_t HLXOptraImpl::GetStabParamMode() { return stabParamMode; }
void HLXOptraImpl::SetStabEnabled(std::uint8_t on) {
  // Without a stabiliser the request is dropped, and GetStabEnabled goes on reporting 0.
  if (stabiliser) stabiliser->SetEnabled(on);
}
std::uint8_t HLXOptraImpl::GetStabEnabled() { return stabiliser ? stabiliser->IsEnabled() : 0; }
void HLXOptraImpl::SetStabCorrectionParam(std::int32_t variant) {
  if (stabiliser) stabiliser->PrepareVariant(variant);
}
std::int32_t HLXOptraImpl::GetStabCorrectionParam() { return stabiliser ? stabiliser->GetVariant() : 0; }
std::uint32_t HLXOptraImpl::GetStabFrameCount(StabParamMode mode) {
  return stabiliser ? stabiliser->GetModeEntryCount(mode) : 0;
}
bool HLXOptraImpl::WriteStabAngleFiles() { return stabiliser && stabiliser->WriteStabAngleFiles(); }

// ---------------------------------------------------------------------------
// Records.

HLXMemoryAllocator* HLXOptraImpl::GetMemoryAllocator() { return &allocator; }

// GetOptraParam copies this many bytes out of an OPTRA_T, so the number must not exceed the size
// of that structure.
std::uint32_t HLXOptraImpl::GetOptraParamSize() { return 512; }

bool HLXOptraImpl::GetOptraParam(void* buffer, std::uint32_t size) {
  if (buffer == nullptr || size < 512) return false;
  // The adjust values are written into a copy and the loaded parameters stay as they were.
  // GetLensMetadata and GetParamFileLensImageAdjustParam therefore return the unadjusted values
  // even while the correction is on.
  OPTRA_T copy = GetLoadedParams();
  if (adjustSet && calibrationCorrection != 0) {
    copy.left_eye_x0 = adjust.pairs[0][0];
    copy.left_eye_y0 = adjust.pairs[0][1];
    copy.right_eye_x0 = adjust.pairs[1][0];
    copy.right_eye_y0 = adjust.pairs[1][1];
    copy.left_eye_lambda = adjust.pairs[2][0];
    copy.left_eye_psi = adjust.pairs[2][1];
    copy.right_eye_lambda = adjust.pairs[3][0];
    copy.right_eye_psi = adjust.pairs[3][1];
  }
  std::memcpy(buffer, &copy, 512);
  return true;
}

void HLXOptraImpl::GetParamFileLensImageAdjustParam(double values[8]) {
  if (values == nullptr) return;
  const OPTRA_T& p = GetLoadedParams();
  const double list[8] = {p.left_eye_x0,     p.left_eye_y0,  p.right_eye_x0,     p.right_eye_y0,
                          p.left_eye_lambda, p.left_eye_psi, p.right_eye_lambda, p.right_eye_psi};
  std::memcpy(values, list, sizeof list);
}

std::uint8_t HLXOptraImpl::IsCUDAImplementation() { return IsCUDA() ? 1 : 0; }
void HLXOptraImpl::GetBasicCommonInfo(BasicCommonInfo& out) { out = GetCommonInfo(); }
void HLXOptraImpl::GetBasicVideoInfo(BasicVideoInfo& out) { out = GetVideoInfo(); }
void HLXOptraImpl::GetMediaExtraInfo(HLXOptraMediaExtraRecord& out) {
  out = HLXOptraMediaExtraRecord{};
  // Only the four analysis words are filled in, and the other two fields stay 0.
  std::memcpy(out.analysis, analysis, sizeof out.analysis);
}
std::uint32_t HLXOptraImpl::GetLensMetadataSize() { return sizeof(OPTRA_T); }
bool HLXOptraImpl::GetLensMetadata(void* buffer, std::uint32_t size) {
  if (buffer == nullptr || size < GetLensMetadataSize()) return false;
  std::memcpy(buffer, &GetLoadedParams(), sizeof(OPTRA_T));
  return true;
}

std::int32_t HLXOptraImpl::ResetTimings() {
  // Clears the running flag too, so a timing under way during the reset adds nothing when it
  // stops.
  stabilisedMapTiming = HLXOptraTiming{};
  conversionTiming = HLXOptraTiming{};
  return 0;
}
void HLXOptraImpl::GetTimings(HLXOptraTiming& stabilisedMap, HLXOptraTiming& conversion) {
  stabilisedMap = stabilisedMapTiming;
  conversion = conversionTiming;
}
std::uint32_t HLXOptraImpl::GetParamSource() { return HLXOptraCore::GetParamSource(); }
// Null, not an empty string, tells the caller that no parameter file is in use.
const char16_t* HLXOptraImpl::GetParamFilePath() { return paramFilePath.empty() ? nullptr : paramFilePath.c_str(); }
void HLXOptraImpl::SetCUDASizeCheck(std::uint8_t on) { cudaSizeCheck = on; }

std::shared_ptr<const hlx::optra::HLXSourceReads> HLXOptraImpl::GetSourceReads() {
  std::lock_guard<std::mutex> hold(objectLock);
  // Stabilised frames go through maps of their own.
  if (!IsValid() || StabEnabled()) return nullptr;
  // The caller shares ownership, so the result stays valid after a rebuild of the maps but then
  // describes the earlier ones. It should be fetched again after a change of settings.
  return BaseSourceReads();
}

const HLXOptraIFEx* HLXOptraImpl::GetOptraIFEx() const { return this; }
HLXOptraIFEx* HLXOptraImpl::GetOptraIFEx() { return this; }
std::uint8_t HLXOptraImpl::GetImplementationFlag() { return implementationFlag; }

// ---------------------------------------------------------------------------
// What the remap workers read.

void HLXOptraImpl::GetRemapOutputInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& layout) const {
  width = outputWidth;
  height = outputHeight;
  // During ConvertFrame this is the layout lent for the frame, not the one set through
  // SetOutputImageInfo.
  layout = layoutSetting;
}
std::uint32_t HLXOptraImpl::GetRemapInputFormat() const { return inputFormat; }
std::uint32_t HLXOptraImpl::GetRemapInputSubFormat() const { return inputSubFormat; }
// Both descriptors remain owned by this object and are replaced when the input format changes, so
// these pointers must not be kept beyond a run.
CPackedImage* HLXOptraImpl::GetRemapSourceImage() { return inputImage.get(); }
CPackedImage* HLXOptraImpl::GetRemapDestinationImage() { return outputImage.get(); }
const HLXRemapPointSource* HLXOptraImpl::GetRemapPointSource() const { return this; }

}  // namespace hlx::optra
