#pragma once
// The transform object of the GPU: the CPU object whose core builds the maps
// as usual, handing the per-frame remap to a CUDA transform object of the
// CUDA library. It also accepts YCbCr 4:2:0 input, which only the GPU path
// converts, and delivers into images in GPU memory. Whenever the GPU path
// refuses a frame, or the image is too large for it, the CPU converts it.
#include <memory>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "libs/optra/dll/HLXOptraCUDAIF.h"
#include "libs/optra/dll/HLXOptraImpl.h"

namespace hlx::optra {

class HLXOptraImpl_CUDA : public HLXOptraImpl, public HLXOptraCUDAOwner {
 public:
  // With a device index of -1 the CUDA library chooses the device
  // (CreateOptraCUDA2); any other index asks for that device
  // (CreateOptraCUDA3). `forceCreate3` asks through CreateOptraCUDA3 even
  // for -1.
  HLXOptraImpl_CUDA(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint64_t hostBuffers,
                    std::uint32_t workers, std::uint32_t activeWorkers, std::int32_t device, bool forceCreate3,
                    bool metadataFlag, HLXOptraClipSource* source = nullptr);
  ~HLXOptraImpl_CUDA() override;

  bool GetCUDADeviceIndex(std::int32_t& device) override;
  bool SetInputPixelFormatYCbCr(std::uint32_t kind, std::uint32_t format, std::uint16_t matrixCode,
                                std::uint8_t fullRange) override;
  bool SetInputPixelFormat(std::uint32_t format, std::uint8_t option1, std::uint8_t option2) override;
  bool SetInputPixelFormatRGB(std::uint32_t format) override;
  bool SetInputPixelFormatPacked(std::uint32_t format, std::uint8_t fullRange) override;
  bool ApplyParameters() override;
  bool ConvertImageDefault(HLXImageObject* source, HLXImageObject* destination) override;
  bool ConvertBufferWithLayout(const void* source, void* destination, EStereoscopicImageType layout,
                               std::int64_t frameIndex) override;
  bool ConvertBufferToImage(const void* source, HLXImageObject* destination, std::int64_t frameIndex) override;
  bool ConvertImage(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex) override;
  HLXMemoryAllocator* GetMemoryAllocator() override;
  bool ConvertImageToDevice(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex,
                            const std::uint16_t* option) override;

  virtual bool ConvertImageOption(HLXImageObject* source, HLXImageObject* destination, const std::uint16_t* option);
  virtual bool ConvertBufferToImageOnDevice(const void* source, HLXImageObject* destination,
                                            std::int64_t frameIndex, const std::uint16_t* option);

  // ---- HLXOptraCUDAOwner ----
  HLXCoordinateMap* GetCUDACoordinateMap() override { return GetMapA(); }
  std::uint8_t GetCUDAInputFullRange() override { return GetInputFullRange(); }

  // True when the frame is too large for the GPU path and the CPU converts.
  bool CPUConvertsForSize();
  HLXOptraCUDAIF* GetCUDAObject() const { return cudaObject; }

 private:
  // The GPU call of one conversion under the object lock, with its timing;
  // false sends the frame to the CPU.
  template <typename Call>
  bool RunOnGPU(std::int64_t frameIndex, Call call);
  // The CPU conversion of a frame for a destination in GPU memory.
  bool ConvertForDevice(HLXImageObject* source, HLXImageObject* destination, std::int64_t frameIndex);

  HLXOptraCUDAIF* cudaObject = nullptr;
  std::uint16_t option = 0;
  std::uint16_t reserved[3] = {0, 0, 0};
  // The converters of the device delivery and the sizes they were made for.
  std::unique_ptr<HLXRGBtoYCbCrConverter2> converter444;
  std::unique_ptr<HLXRGBtoYCbCrConverter> converterNV12;
  struct ConverterSetup {
    std::uint64_t width = 0, height = 0;
    std::uint32_t matrix = 0;
    bool rgbFull = false, ycbcrFull = false;
    bool operator==(const ConverterSetup&) const = default;
  };
  ConverterSetup setup444;
  ConverterSetup setupNV12;
};

}  // namespace hlx::optra
