#pragma once
// The allocator of the hardware encoder's input pictures: YCbCr images over
// device buffers the encoder allocates or over the encoder's own input
// surface, and the copies between host memory, device memory and surfaces.
// Every GPU request goes through the codec library's encoder object; the
// allocator holds no GPU state of its own.
#include <cstdint>

#include "libs/mp4mux/media/HLXMemoryAllocator.h"

class HLXNVEncoder;

class HLXNVEncMemoryAllocator : public HLXDeviceMemoryAllocator {
 public:
  using HLXMemoryAllocator::CreateImageObject_NV12;
  using HLXMemoryAllocator::CreateImageObject_RGB24;
  using HLXMemoryAllocator::CreateImageObject_RGB48;
  using HLXMemoryAllocator::CreateImageObject_YCbCr444_10;

  // Learns the surface pitch from one surface request for a picture of
  // width x height; the encoder must have an open session and outlive the
  // allocator.
  HLXNVEncMemoryAllocator(HLXNVEncoder* encoder, uint32_t width, uint32_t height);
  ~HLXNVEncMemoryAllocator() override;

  // No plain memory and no RGB kinds: null.
  HLXMemoryObject* CreateMemoryObject(uint32_t memoryType, uint64_t size) override;
  HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  // Images over device buffers of frame height x surface pitch rows (x 3 for
  // 4:4:4, x 3 / 2 for NV12); the caller's stride is not used. GPU memory
  // only; null when the buffer cannot be had.
  HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(uint32_t memoryType, uint32_t width,
                                                            uint32_t height, uint64_t stride,
                                                            EStereoscopicImageType layout,
                                                            uint32_t colorMatrix,
                                                            uint8_t fullRange) override;
  HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width, uint32_t height,
                                                    uint64_t stride, EStereoscopicImageType layout,
                                                    uint32_t colorMatrix, uint8_t fullRange) override;

  void ReleaseObject(HLXMemoryObject* object) override;
  // Device memory for a GPU object (error -10 when the encoder has none);
  // any other kind prints "Not eMemoryType_GPU is Not Supported\n" (-1).
  void* AllocateBuffer(HLXMemoryObject* object, int32_t* error) override;
  // Returns the device buffer of a YCbCr image made by AllocateBuffer, of
  // either kind; surfaces belong to the encoder and are never freed here.
  void FreeBuffer(HLXMemoryObject* object) override;

  // Images over the encoder's input surface, with its pitch.
  HLXImageObject_YCbCr444_10* CreateSurfaceImage_YCbCr444_10(uint32_t memoryType, uint32_t width,
                                                             uint32_t height, uint64_t stride,
                                                             EStereoscopicImageType layout,
                                                             uint32_t colorMatrix,
                                                             uint8_t fullRange) override;
  HLXImageObject_NVENC_NV12* CreateSurfaceImage_NV12(uint32_t memoryType, uint32_t width, uint32_t height,
                                                     uint64_t stride, EStereoscopicImageType layout,
                                                     uint32_t colorMatrix, uint8_t fullRange) override;

  bool CopyFromHostMemory(void* dst, const void* src, uint64_t size) override;
  bool CopyFromDeviceMemory(void* dst, const void* src, uint64_t size) override;
  bool CopyToHostMemory(void* dst, const void* src, uint64_t size) override;

  uint32_t GetSurfacePitch() const { return surfacePitch_; }
  uint32_t GetLastImageKind() const { return lastImageKind_; }

 private:
  template <class Image>
  Image* CreateDeviceImage(uint32_t memoryType, uint32_t pixelFormat, uint32_t rowsTimesTwo, uint32_t width,
                           uint32_t height, EStereoscopicImageType layout, uint32_t colorMatrix,
                           uint8_t fullRange);
  template <class Image>
  Image* CreateSurfaceImage(uint32_t memoryType, uint32_t pixelFormat, uint32_t rowsTimesTwo, uint32_t width,
                            uint32_t height, EStereoscopicImageType layout, uint32_t colorMatrix,
                            uint8_t fullRange);

  HLXNVEncoder* encoder_;
  uint32_t surfacePitch_ = 0;
  uint32_t lastImageKind_ = UINT32_MAX;  // 7 after a 4:4:4 image, 5 after an NV12 image
};
