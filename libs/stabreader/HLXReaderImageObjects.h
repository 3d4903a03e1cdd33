#pragma once
// The frame reader's own image kinds (decoder output and the linear luma the
// stabiliser reads) and its two allocators: one over the raw-movie SDK's own
// memory, one over the heap for the luma and AYCbCr16 images.
#include <cstdint>

#include "libs/mp4mux/media/HLXMemoryAllocator.h"

// Image type words of the reader's kinds (beside the shared 0 to 3).
enum EReaderImageType : uint32_t {
  eReaderImage_NV12 = 3,
  eReaderImage_X210 = 4,
  eReaderImage_LumaFloat = 5,
  eReaderImage_AYCbCr16 = 6,
};

// Transfer kinds as the media information records give them; -1 marks raw
// SDK output on its 14-bit scale with no curve.
inline constexpr int32_t kTransferRaw14 = -1;

// The reader's images also carry the transfer curve of their pixels.
class HLXReaderImageObject : public HLXImageObject {
 public:
  HLXReaderImageObject(HLXMemoryAllocator* allocator, uint32_t memoryType, uint32_t type, uint32_t width,
                       uint32_t height, uint64_t stride, int32_t transfer);
  // Over a buffer owned elsewhere (no allocator: Release leaves it alone).
  HLXReaderImageObject(uint32_t type, uint32_t width, uint32_t height, uint64_t stride, uint64_t size,
                       int32_t transfer, void* data);

  int32_t transferKind;
};

// Luma plane (stride x height bytes), then interleaved Cb, Cr at half height.
class HLXImageObject_NV12 : public HLXReaderImageObject {
 public:
  using HLXReaderImageObject::HLXReaderImageObject;
};
// 16-bit planar 4:2:2: luma plane (stride x height bytes), then a Cb and a Cr
// plane of width bytes a row at full height.
class HLXImageObject_X210 : public HLXReaderImageObject {
 public:
  using HLXReaderImageObject::HLXReaderImageObject;
};
// One value of T a pixel, stride x height bytes.
template <typename T>
class HLXImageObject_Luma : public HLXReaderImageObject {
 public:
  using HLXReaderImageObject::HLXReaderImageObject;
};
// Four 16-bit words a pixel (A, Y, Cb, Cr), stride x height bytes.
class HLXImageObject_AYCbCr16 : public HLXReaderImageObject {
 public:
  using HLXReaderImageObject::HLXReaderImageObject;
};

// Planar creators forward with the planar kind code: 1 stays 1, 9 becomes 2,
// others 0. Plain memory, RGB and the encoder's planar kinds are not made.
class HLXMemoryAllocatorForVRStab : public HLXMemoryAllocator {
 public:
  using HLXMemoryAllocator::CreateImageObject_NV12;
  using HLXMemoryAllocator::CreateImageObject_RGB24;
  using HLXMemoryAllocator::CreateImageObject_RGB48;
  using HLXMemoryAllocator::CreateImageObject_YCbCr444_10;

  ~HLXMemoryAllocatorForVRStab() override;
  // Heap memory (kind 0) only; any other kind gives null.
  virtual HLXImageObject_Luma<float>* CreateImageObject_Luma(uint32_t memoryType, uint32_t width, uint32_t height,
                                                              uint64_t stride, int32_t transfer) = 0;
  virtual HLXImageObject_AYCbCr16* CreateImageObject_AYCbCr16(uint32_t memoryType, uint32_t width,
                                                               uint32_t height, uint64_t stride,
                                                               int32_t transfer) = 0;
};

class HLXStdLibMemoryAllocatorForVRStab : public HLXMemoryAllocatorForVRStab {
 public:
  using HLXMemoryAllocatorForVRStab::CreateImageObject_NV12;
  using HLXMemoryAllocatorForVRStab::CreateImageObject_RGB24;
  using HLXMemoryAllocatorForVRStab::CreateImageObject_RGB48;
  using HLXMemoryAllocatorForVRStab::CreateImageObject_YCbCr444_10;

  ~HLXStdLibMemoryAllocatorForVRStab() override;
  HLXMemoryObject* CreateMemoryObject(uint32_t memoryType, uint64_t size) override;
  HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(uint32_t memoryType, uint32_t width, uint32_t height,
                                                            uint64_t stride, EStereoscopicImageType layout,
                                                            uint32_t colorMatrix, uint8_t fullRange) override;
  HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width, uint32_t height,
                                                    uint64_t stride, EStereoscopicImageType layout,
                                                    uint32_t colorMatrix, uint8_t fullRange) override;
  void ReleaseObject(HLXMemoryObject* object) override;
  // A heap block of the object's size; errno in the error word on failure.
  void* AllocateBuffer(HLXMemoryObject* object, int32_t* error) override;
  void FreeBuffer(HLXMemoryObject* object) override;
  HLXImageObject_Luma<float>* CreateImageObject_Luma(uint32_t memoryType, uint32_t width, uint32_t height,
                                                      uint64_t stride, int32_t transfer) override;
  HLXImageObject_AYCbCr16* CreateImageObject_AYCbCr16(uint32_t memoryType, uint32_t width, uint32_t height,
                                                       uint64_t stride, int32_t transfer) override;
};

class KrxSdkHandle;

// Lets the raw-movie SDK place developed frames in memory it allocates
// itself (on the GPU when it develops there). The handle and the process
// reference belong to the development context that made the allocator.
class HLXKrxSdkMemoryAllocatorEx : public HLXMemoryAllocator {
 public:
  using HLXMemoryAllocator::CreateImageObject_NV12;
  using HLXMemoryAllocator::CreateImageObject_RGB24;
  using HLXMemoryAllocator::CreateImageObject_RGB48;
  using HLXMemoryAllocator::CreateImageObject_YCbCr444_10;

  // The error word of a buffer the SDK cannot address: its size is 32-bit.
  static constexpr int32_t kSizeBeyond32Bits = -2;
  // The error word when the SDK offers no allocation entry point.
  static constexpr int32_t kNoEntryPoint = -3;

  HLXKrxSdkMemoryAllocatorEx(KrxSdkHandle* sdk, uint32_t deviceNumber, void* processRef);
  ~HLXKrxSdkMemoryAllocatorEx() override;

  HLXMemoryObject* CreateMemoryObject(uint32_t memoryType, uint64_t size) override;
  // The given stride as is; size = height x stride. A layout other than 1
  // clears a host buffer (device memory is left as the SDK gave it).
  HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(uint32_t memoryType, uint32_t width, uint32_t height,
                                                            uint64_t stride, EStereoscopicImageType layout,
                                                            uint32_t colorMatrix, uint8_t fullRange) override;
  HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width, uint32_t height,
                                                    uint64_t stride, EStereoscopicImageType layout,
                                                    uint32_t colorMatrix, uint8_t fullRange) override;
  void ReleaseObject(HLXMemoryObject* object) override;
  // KrxDeviceAllocate (process, out buffer, 32-bit size, 2, device number).
  void* AllocateBuffer(HLXMemoryObject* object, int32_t* error) override;
  // KrxDeviceDeallocate (process, buffer).
  void FreeBuffer(HLXMemoryObject* object) override;

  uint32_t DeviceNumber() const { return deviceNumber_; }

 private:
  uint32_t allocatorKind_ = 2;
  KrxSdkHandle* sdk_;
  uint32_t deviceNumber_;
  void* processRef_;
};
