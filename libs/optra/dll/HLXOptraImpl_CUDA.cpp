// The CUDA transform object: GPU conversions with the CPU as fallback, and
// the CPU conversion of frames bound for GPU memory.
#include "libs/optra/dll/HLXOptraImpl_CUDA.h"

#include <cstring>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/dll/HLXOptraLibrary.h"

namespace hlx::optra {

namespace {

// Sizes the GPU path takes: 8192 pixels a row, 64 Mi pixels a frame.
constexpr std::uint32_t kGPUMaxWidth = 8192;
// Both limits are inclusive, since CPUConvertsForSize compares with `>`: a frame of 8192 x 8192
// has exactly 0x4000000 pixels and stays on the GPU, while 8192 x 8193 goes to the CPU.
constexpr std::uint64_t kGPUMaxPixels = 0x4000000;

// A frame buffer of `size` zero bytes; false, never bad_alloc, when it
// cannot be had (nothing thrown may leave the library).
bool AssignZeroed(std::vector<std::uint8_t>& buffer, std::uint64_t size) {
  // Where size_t has 32 bits, the cast below would cut a larger size down and yield a buffer
  // shorter than the caller counts on.
  if (size > SIZE_MAX) return false;
  try {
    buffer.assign(std::size_t(size), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

// The base is complete before the CUDA object is made, so `this` can serve as its owner and answer
// its calls for the coordinate map. A failed creation does not fail construction: cudaObject stays
// null and conversions fall back to the CPU.
HLXOptraImpl_CUDA::HLXOptraImpl_CUDA(const char16_t* media, const char16_t* paramFile, std::uint64_t hostBuffers,
                                     std::uint32_t workers, std::uint32_t activeWorkers, std::int32_t device,
                                     bool forceCreate3, bool metadataFlag, HLXOptraClipSource* source)
    : HLXOptraImpl(media, paramFile, workers, activeWorkers, true, metadataFlag, source) {
  const OptraCUDAEntries& cuda = GetOptraCUDAEntries();
  try {
    // Device -1 without the force flag goes to create2; device 0, or -1 with the flag, goes to
    // create3. A missing entry point is not replaced by the other one.
    if (device == -1 && !forceCreate3) {
      if (cuda.create2 != nullptr) cudaObject = cuda.create2(this, hostBuffers);
    } else if (cuda.create3 != nullptr) {
      cudaObject = cuda.create3(this, hostBuffers, device);
    }
  } catch (...) {
    cudaObject = nullptr;
  }
}

HLXOptraImpl_CUDA::~HLXOptraImpl_CUDA() {
  const OptraCUDAEntries& cuda = GetOptraCUDAEntries();
  // The object goes back through the library's own free function, not `delete`. This body runs
  // before the base destructor, so the maps the object reaches through its owner still exist at
  // this point.
  if (cudaObject != nullptr && cuda.free != nullptr) cuda.free(cudaObject);
  cudaObject = nullptr;
}

bool HLXOptraImpl_CUDA::GetCUDADeviceIndex(std::int32_t& device) {
  // Set first, so that the caller reads -1 when there is no CUDA object.
  device = -1;
  if (cudaObject == nullptr) return false;
  return cudaObject->GetDeviceIndex(device);
}

bool HLXOptraImpl_CUDA::SetInputPixelFormatYCbCr(std::uint32_t kind, std::uint32_t format, std::uint16_t matrixCode,
                                                 std::uint8_t full) {
  // `kind` is the RGB format the input stands for and `format` its YCbCr layout. RGB24 pairs with
  // NV12 or P010, RGB48 with P010 alone; a refused pair leaves the current settings untouched.
  const bool accepted = (kind == eOptraInput_RGB24 && (format == eOptraInput_NV12 || format == eOptraInput_P010)) ||
                        (kind == eOptraInput_RGB48 && format == eOptraInput_P010);
  if (!accepted) return false;
  fullRange = full != 0 ? 1 : 0;
  // A stride set for the other RGB kind no longer fits, as the bytes per pixel differ; setting the
  // same kind again keeps it.
  if (kind != inputFormat) inputStride = 0;
  inputFormat = kind;
  inputSubFormat = format;
  ycbcrMatrix = matrixCode;
  // The empty descriptors are also the sign by which ConvertForDevice knows that it must build RGB
  // ones for a single frame.
  inputImage.reset();
  outputImage.reset();
  return true;
}

bool HLXOptraImpl_CUDA::SetInputPixelFormat(std::uint32_t format, std::uint8_t, std::uint8_t) {
  // The range tests rely on the order of the enum values: RGB formats up to RGB48, then packed
  // ones up to v216. The packed call names the base class because this class's own override takes
  // only YUY2 and v216.
  if (format <= eOptraInput_RGB48) return SetInputPixelFormatRGB(format);
  // v210 too: the CPU form converts it.
  if (format <= eOptraInput_v216) return HLXOptraImpl::SetInputPixelFormatPacked(format, 1);
  return false;
}

bool HLXOptraImpl_CUDA::SetInputPixelFormatRGB(std::uint32_t format) {
  return HLXOptraImpl::SetInputPixelFormatRGB(format);
}

bool HLXOptraImpl_CUDA::SetInputPixelFormatPacked(std::uint32_t format, std::uint8_t full) {
  if (format != eOptraInput_YUY2 && format != eOptraInput_v216) return false;
  return HLXOptraImpl::SetInputPixelFormatPacked(format, full);
}

bool HLXOptraImpl_CUDA::CPUConvertsForSize() {
  HLXOptraMediaExtraRecord extra;
  GetMediaExtraInfo(extra);
  // With the low byte of analysis[0] or cudaSizeCheck at zero the size test is off, and frames of
  // any size are offered to the GPU.
  if ((extra.analysis[0] & 0xFFu) == 0 || cudaSizeCheck == 0) return false;
  // Layout setting 101 doubles the width tested: an output width of 5000 counts as 10000 and
  // exceeds the row limit. The pixel count below uses the undoubled width, in 64 bits, because
  // 65536 x 65536 would wrap to 0 in 32.
  const std::uint64_t frameWidth = layoutSetting == 101 ? 2ull * outputWidth : outputWidth;
  return inputWidth > kGPUMaxWidth || frameWidth > kGPUMaxWidth ||
         std::uint64_t(outputWidth) * outputHeight > kGPUMaxPixels;
}

bool HLXOptraImpl_CUDA::ApplyParameters() {
  // The base call comes first because it builds the maps that the upload hands over. For frames
  // the CPU will convert the upload is skipped, so it cannot fail the call.
  if (!HLXOptraImpl::ApplyParameters()) return false;
  if (CPUConvertsForSize()) return true;
  // Without a CUDA object every frame goes to the CPU.
  if (cudaObject == nullptr) return true;
  const HLXOptraCUDAMapRecord record;
  // The lock RunOnGPU holds during a conversion, so the map is not replaced while a frame is using
  // it.
  std::lock_guard<std::mutex> hold(objectLock);
  return cudaObject->UploadMap(&record);
}

template <typename Call>
bool HLXOptraImpl_CUDA::RunOnGPU(std::int64_t frameIndex, Call call) {
  if (CPUConvertsForSize()) return false;
  bool ok = false;
  {
    // The lock spans preparing the per-frame map, using it and clearing its flag, so two threads
    // cannot mix their frames' maps. It is released before the caller starts the CPU fallback.
    std::lock_guard<std::mutex> hold(objectLock);
    // A frame index of -1 means that the frame has no place in the clip, so no stabilised map is
    // prepared for it.
    if (StabEnabled() && frameIndex != -1) PrepareStabilizedMap(frameIndex);
    StartTiming(conversionTiming);
    // A null mapB tells the CUDA call that there is no map for this particular frame.
    const HLXCoordinateMap* mapB = perFrameMapReady ? GetMapB() : nullptr;
    try {
      ok = cudaObject != nullptr && call(mapB);
    } catch (...) {
      ok = false;
    }
    // Reached after a refusal or an exception too: the next frame must not pick up this frame's
    // map, and the timing section must be closed.
    SetPerFrameMapReady(false);
    StopTiming(conversionTiming);
  }
  if (!ok) DebugPrint("m_pOptraCUDA->OpticalTransformImage return false \n");
  return ok;
}

bool HLXOptraImpl_CUDA::ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout,
                                                std::int64_t frameIndex) {
  // A null pointer skips the GPU and leaves the answer to the base method, as does a refused
  // frame.
  if (source != nullptr && destination != nullptr &&
      RunOnGPU(frameIndex, [&](const HLXCoordinateMap* mapB) {
        return cudaObject->OpticalTransformImage(source, destination, layout, mapB);
      }))
    return true;
  return HLXOptraImpl::ConvertBufferWithLayout(source, destination, layout, frameIndex);
}

bool HLXOptraImpl_CUDA::ConvertBufferToImageOnDevice(const void* source, HLXImageObject* destination,
                                                     std::int64_t frameIndex, const std::uint16_t* optionWord) {
  if (source != nullptr && destination != nullptr &&
      RunOnGPU(frameIndex, [&](const HLXCoordinateMap* mapB) {
        return cudaObject->TransformBufferToImage(source, destination, mapB, optionWord);
      }))
    return true;
  // The CPU path takes no option word, so `optionWord` affects the GPU conversion alone.
  return HLXOptraImpl::ConvertBufferToImage(source, destination, frameIndex);
}

bool HLXOptraImpl_CUDA::ConvertImageToDevice(HLXImageObject* source, HLXImageObject* destination,
                                             std::int64_t frameIndex, const std::uint16_t* optionWord) {
  if (source != nullptr && destination != nullptr &&
      RunOnGPU(frameIndex, [&](const HLXCoordinateMap* mapB) {
        // The plain call takes no map argument, so it serves only a single-view destination
        // without a per-frame map; other layouts go to TransformImage even when mapB is null.
        if (destination->layout == eStereoscopicImage_Single && mapB == nullptr)
          return cudaObject->TransformImagePlain(source, destination, optionWord);
        return cudaObject->TransformImage(source, destination, mapB, optionWord);
      }))
    return true;
  return ConvertForDevice(source, destination, frameIndex);
}

bool HLXOptraImpl_CUDA::ConvertImageDefault(HLXImageObject* source, HLXImageObject* destination) {
  // Index -1 keeps stabilisation out of this conversion, as in ConvertImageOption.
  return ConvertImageToDevice(source, destination, -1, &option);
}
bool HLXOptraImpl_CUDA::ConvertBufferToImage(const void* source, HLXImageObject* destination,
                                             std::int64_t frameIndex) {
  return ConvertBufferToImageOnDevice(source, destination, frameIndex, &option);
}
bool HLXOptraImpl_CUDA::ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) {
  return ConvertImageToDevice(source, destination, frameIndex, &option);
}
bool HLXOptraImpl_CUDA::ConvertImageOption(HLXImageObject* source, HLXImageObject* destination,
                                           const std::uint16_t* optionWord) {
  return ConvertImageToDevice(source, destination, -1, optionWord);
}

HLXMemoryAllocator* HLXOptraImpl_CUDA::GetMemoryAllocator() {
  if (cudaObject != nullptr) {
    if (HLXMemoryAllocator* gpu = cudaObject->GetMemoryAllocator()) return gpu;
  }
  return HLXOptraImpl::GetMemoryAllocator();
}

// The CPU remaps the source into a host RGB buffer, converts that to YCbCr in a second host buffer
// and copies the result to the device in one block.
bool HLXOptraImpl_CUDA::ConvertForDevice(HLXImageObject* source, HLXImageObject* destination,
                                         std::int64_t frameIndex) {
  if (source == nullptr || destination == nullptr) return false;
  // The base method is named explicitly: this class's ConvertImage would lead back to
  // ConvertImageToDevice and from there to here without end.
  if (destination->GetMemoryType() != eMemoryType_GPU) return HLXOptraImpl::ConvertImage(source, destination, frameIndex);
  // The CPU cannot read a source in GPU memory, and the final copy needs the CUDA object.
  if (source->GetMemoryType() == eMemoryType_GPU || cudaObject == nullptr) return false;
  const bool to444 = destination->pixelFormat == eImagePixelFormat_YCbCr444_10 &&
                     source->pixelFormat == eImagePixelFormat_RGB48;
  const bool toNV12 = destination->pixelFormat == eImagePixelFormat_NV12 &&
                      source->pixelFormat == eImagePixelFormat_RGB24;
  if (!to444 && !toNV12) return false;
  if (destination->width == 0 || destination->height == 0 || destination->width > 0xFFFFFFFFu ||
      destination->height > 0xFFFFFFFFu)
    return false;
  const std::uint32_t rgbFormat = to444 ? eOptraInput_RGB48 : eOptraInput_RGB24;
  const std::uint64_t rowBytes = OptraMinimumRowBytes(rgbFormat, std::uint32_t(destination->width));
  // The output descriptor takes its stride in 32 bits.
  if (rowBytes > 0xFFFFFFFFu) return false;
  std::vector<std::uint8_t> rgb;
  if (!AssignZeroed(rgb, rowBytes * destination->height)) return false;
  if (!OptraImageHolds(*source, OptraMinimumRowBytes(rgbFormat, std::uint32_t(source->width)))) return false;
  // With YCbCr input there are no descriptors: RGB ones serve this frame
  // only, so that no later buffer is ever read as RGB.
  const bool borrowed = !inputImage || !outputImage;
  if (borrowed) {
    // The borrowed descriptors must agree with the format that was set: a 4:4:4 destination needs
    // RGB48 and is refused while the input is set to RGB24.
    if (inputFormat != rgbFormat) return false;
    RebuildPackedImages(rgbFormat, inputSubFormat);
  } else if (inputImage->format != rgbFormat) {
    return false;
  }
  FitInputDescriptor(std::uint32_t(source->width), std::uint32_t(source->height), std::uint32_t(source->stride));
  FitOutputDescriptor(std::uint32_t(destination->width), std::uint32_t(destination->height),
                      static_cast<std::uint32_t>(rowBytes));
  // Called on the base class, so the remap runs on the CPU and the GPU is not tried again.
  const bool converted =
      HLXOptraImpl::ConvertBufferWithLayout(source->GetBuffer(), rgb.data(), destination->layout, frameIndex);
  // Done before the result is tested, so that a failed remap drops the borrowed descriptors as
  // well.
  if (borrowed) {
    inputImage.reset();
    outputImage.reset();
  }
  if (!converted) return false;

  const ConverterSetup wanted{destination->width, destination->height, destination->colorMatrix,
                              source->fullRange != 0, destination->fullRange != 0};
  if (wanted.matrix != eColorMatrix_BT709 && wanted.matrix != eColorMatrix_BT2020) return false;
  std::vector<std::uint8_t> ycbcr;
  if (to444) {
    // Made for one frame size; a new size needs a new converter.
    if (!converter444 || !(setup444 == wanted)) {
      converter444.reset(CreateRGBtoYCbCrThreadConverter2(8, wanted.width, wanted.height, wanted.matrix,
                                                          wanted.rgbFull, wanted.ycbcrFull));
      // After a failed creation the pointer is null, so the next frame tries again whatever the
      // setup holds.
      setup444 = converter444 ? wanted : ConverterSetup{};
    }
    if (!converter444) return false;
    // Three 16-bit samples a pixel: 1920 x 1080 needs 12,441,600 bytes.
    if (!AssignZeroed(ycbcr, wanted.width * wanted.height * 6)) return false;
    if (!converter444->ConvertRGB48toYCbCr444_10(rgb.data(), rowBytes, ycbcr.data())) return false;
  } else {
    if (!converterNV12 || !(setupNV12 == wanted)) {
      converterNV12.reset(CreateRGBtoYCbCrThreadConverter(8, wanted.width, wanted.height, wanted.matrix,
                                                          wanted.rgbFull, wanted.ycbcrFull));
      setupNV12 = converterNV12 ? wanted : ConverterSetup{};
    }
    if (!converterNV12) return false;
    // One luma byte a pixel and half as much again for chroma: 1920 x 1080 needs 3,110,400 bytes.
    if (!AssignZeroed(ycbcr, wanted.width * wanted.height * 3 / 2)) return false;
    if (!converterNV12->ConvertRGBtoNV12Buffer(rgb.data(), rowBytes, ycbcr.data())) return false;
  }
  // The copy is one block without strides, so the destination must have exactly the size of the
  // tightly packed frame; a larger buffer is refused too.
  if (ycbcr.size() != destination->GetSize()) return false;
  return cudaObject->CopyHostToDevice(destination->GetBuffer(), ycbcr.data(), ycbcr.size());
}

}  // namespace hlx::optra
