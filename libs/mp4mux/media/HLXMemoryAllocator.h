#pragma once
// The allocator interface that creates, fills and frees memory and image
// objects. Every creation operation returns the new object or null. An
// allocator must outlive every object it made.
#include <cstdint>

#include "libs/mp4mux/media/HLXMemoryObject.h"

class HLXMemoryAllocator {
 public:
  virtual ~HLXMemoryAllocator();

  virtual HLXMemoryObject* CreateMemoryObject(uint32_t memoryType, uint64_t size) = 0;

  // Width and height are those of one view; the layout derives the frame.
  virtual HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t memoryType, uint32_t width,
                                                        uint32_t height, uint64_t stride);
  virtual HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t memoryType, uint32_t width,
                                                        uint32_t height, uint64_t stride,
                                                        EStereoscopicImageType layout) = 0;
  virtual HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t memoryType, uint32_t width,
                                                        uint32_t height, uint64_t stride);
  virtual HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t memoryType, uint32_t width,
                                                        uint32_t height, uint64_t stride,
                                                        EStereoscopicImageType layout) = 0;
  // The matrix-code forms take an ITU-T H.273 matrix code point.
  virtual HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(uint32_t memoryType,
                                                                    uint32_t width, uint32_t height,
                                                                    uint64_t stride,
                                                                    uint16_t matrixCode,
                                                                    uint8_t fullRange);
  virtual HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(
      uint32_t memoryType, uint32_t width, uint32_t height, uint64_t stride,
      EStereoscopicImageType layout, uint32_t colorMatrix, uint8_t fullRange) = 0;
  virtual HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width,
                                                            uint32_t height, uint64_t stride,
                                                            uint16_t matrixCode,
                                                            uint8_t fullRange);
  virtual HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width,
                                                            uint32_t height, uint64_t stride,
                                                            EStereoscopicImageType layout,
                                                            uint32_t colorMatrix,
                                                            uint8_t fullRange) = 0;

  // Destroys and deletes an object made here; null is ignored.
  virtual void ReleaseObject(HLXMemoryObject* object) = 0;
  // A buffer of object->GetSize() bytes or null; error receives 0 on success.
  virtual void* AllocateBuffer(HLXMemoryObject* object, int32_t* error) = 0;
  // Frees the object's buffer.
  virtual void FreeBuffer(HLXMemoryObject* object) = 0;
};

// An allocator over device memory that can also hand out the encoder's own
// input surfaces and move pixels between host and device. The YCbCr device
// kinds copy only through an allocator of this kind.
class HLXDeviceMemoryAllocator : public HLXMemoryAllocator {
 public:
  ~HLXDeviceMemoryAllocator() override;

  virtual HLXImageObject_YCbCr444_10* CreateSurfaceImage_YCbCr444_10(
      uint32_t memoryType, uint32_t width, uint32_t height, uint64_t stride,
      EStereoscopicImageType layout, uint32_t colorMatrix, uint8_t fullRange) = 0;
  virtual HLXImageObject_NVENC_NV12* CreateSurfaceImage_NV12(
      uint32_t memoryType, uint32_t width, uint32_t height, uint64_t stride,
      EStereoscopicImageType layout, uint32_t colorMatrix, uint8_t fullRange) = 0;
  virtual bool CopyFromHostMemory(void* dst, const void* src, uint64_t size) = 0;
  virtual bool CopyFromDeviceMemory(void* dst, const void* src, uint64_t size) = 0;
  virtual bool CopyToHostMemory(void* dst, const void* src, uint64_t size) = 0;
};
