#pragma once
// The heap allocator: host memory and the RGB kinds only.
#include "libs/mp4mux/media/HLXMemoryAllocator.h"

class HLXStdLibMemoryAllocator : public HLXMemoryAllocator {
 public:
  using HLXMemoryAllocator::CreateImageObject_NV12;
  using HLXMemoryAllocator::CreateImageObject_RGB24;
  using HLXMemoryAllocator::CreateImageObject_RGB48;
  using HLXMemoryAllocator::CreateImageObject_YCbCr444_10;

  ~HLXStdLibMemoryAllocator() override;

  // Host memory only. A buffer that cannot be allocated gives no object.
  HLXMemoryObject* CreateMemoryObject(uint32_t memoryType, uint64_t size) override;
  // Host memory only. Layout 1 keeps the caller's stride (0: packed rows) and
  // leaves the buffer as allocated; every other layout uses packed rows and
  // clears the buffer. A stride shorter than one row, a size that does not
  // fit in 64 bits or a buffer that cannot be allocated gives no object.
  HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t memoryType, uint32_t width,
                                                uint32_t height, uint64_t stride,
                                                EStereoscopicImageType layout) override;
  HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t memoryType, uint32_t width,
                                                uint32_t height, uint64_t stride,
                                                EStereoscopicImageType layout) override;
  // The heap allocator makes no YCbCr kinds: always null.
  HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(uint32_t memoryType, uint32_t width,
                                                            uint32_t height, uint64_t stride,
                                                            EStereoscopicImageType layout,
                                                            uint32_t colorMatrix,
                                                            uint8_t fullRange) override;
  HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width,
                                                    uint32_t height, uint64_t stride,
                                                    EStereoscopicImageType layout,
                                                    uint32_t colorMatrix,
                                                    uint8_t fullRange) override;

  void ReleaseObject(HLXMemoryObject* object) override;
  // Sets error to 0, or to the run-time library's error number on failure.
  void* AllocateBuffer(HLXMemoryObject* object, int32_t* error) override;
  void FreeBuffer(HLXMemoryObject* object) override;
};

// Frame size, stride and buffer size of the heap allocator's RGB kinds for a
// view of width x height and bytesPerPixel; false when they do not fit in
// 64 bits or the caller's stride is shorter than a row.
struct HLXRGBFrameGeometry {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t stride = 0;
  uint64_t size = 0;
};
bool ComputeRGBFrameGeometry(uint32_t width, uint32_t height, uint64_t stride,
                             EStereoscopicImageType layout, uint32_t bytesPerPixel,
                             HLXRGBFrameGeometry* geometry);
