#pragma once
// The allocator a CUDA transform object hands out: frames of memory kind 0
// come from a pool of large host buffers reserved once, kind 1 is
// page-locked host memory and kind 2 device memory, so that every frame
// buffer fits the GPU path. It makes RGB24 and RGB48 images and plain
// memory objects; no planar kinds.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "libs/mp4mux/media/HLXMemoryAllocator.h"

// One pool buffer holds the largest frame: 8192 x 8192 pixels of 6 bytes.
inline constexpr std::size_t kOptraCUDAPoolBufferBytes = 0x18000000;

class HLXOptraCUDAMemoryAllocator : public HLXMemoryAllocator {
 public:
  using HLXMemoryAllocator::CreateImageObject_NV12;
  using HLXMemoryAllocator::CreateImageObject_RGB24;
  using HLXMemoryAllocator::CreateImageObject_RGB48;
  using HLXMemoryAllocator::CreateImageObject_YCbCr444_10;

  // A pool of `bufferCount` buffers of `bufferBytes` each (tests ask for
  // small ones). Device memory is allocated on `device` (-1: the calling
  // thread's current device).
  explicit HLXOptraCUDAMemoryAllocator(std::size_t bufferCount, int device = -1,
                                       std::size_t bufferBytes = kOptraCUDAPoolBufferBytes);
  ~HLXOptraCUDAMemoryAllocator() override;

  // A memory object of the kind, or null when its buffer cannot be had.
  HLXMemoryObject* CreateMemoryObject(uint32_t memoryType, uint64_t size) override;
  // Layout 1 keeps the caller's stride (0: packed rows); 2 doubles the
  // height, 101 the width, with packed rows. Host buffers of layouts other
  // than 1 are cleared. Null when the geometry is refused or the buffer
  // cannot be had.
  HLXImageObject_RGB24* CreateImageObject_RGB24(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  HLXImageObject_RGB48* CreateImageObject_RGB48(uint32_t memoryType, uint32_t width, uint32_t height,
                                                uint64_t stride, EStereoscopicImageType layout) override;
  // No planar images here: always null.
  HLXImageObject_YCbCr444_10* CreateImageObject_YCbCr444_10(uint32_t memoryType, uint32_t width, uint32_t height,
                                                            uint64_t stride, EStereoscopicImageType layout,
                                                            uint32_t colorMatrix, uint8_t fullRange) override;
  HLXImageObject_NVENC_NV12* CreateImageObject_NV12(uint32_t memoryType, uint32_t width, uint32_t height,
                                                    uint64_t stride, EStereoscopicImageType layout,
                                                    uint32_t colorMatrix, uint8_t fullRange) override;

  void ReleaseObject(HLXMemoryObject* object) override;
  // By memory kind: 0 the pool, 1 page-locked host memory, 2 device memory;
  // other kinds null. The error word gets 0, -2 for a kind-0 object larger
  // than a pool buffer, or the failure's code.
  void* AllocateBuffer(HLXMemoryObject* object, int32_t* error) override;
  void FreeBuffer(HLXMemoryObject* object) override;

  // A page-locked host copy of an image's buffer (freed with
  // FreePinnedHost) and its stride; null for an object that is not an
  // image or when the copy fails.
  virtual void* CopyImageToPinnedHost(HLXMemoryObject* object, uint64_t* stride);
  virtual void FreePinnedHost(void* pointer);
  // A pool buffer for a kind-0 object: with no pool the heap; with one
  // buffer that buffer, else the heap; with more, the next free buffer,
  // waiting for a release while all are lent out.
  virtual void* AllocatePoolBuffer(HLXMemoryObject* object, int32_t* error);
  virtual void ReleasePoolBuffer(HLXMemoryObject* object);

  // Whether [pointer, pointer + bytes) lies in the pool and the pool is
  // page-locked (it is registered once, at construction, when it can be).
  bool IsPageLockedPool(const void* pointer, std::size_t bytes) const;

  // The kind word of this allocator among the allocators (1).
  std::uint32_t GetAllocatorKind() const { return allocatorKind_; }
  std::size_t GetPoolBufferCount() const { return bufferCount_; }
  std::size_t GetPoolBufferBytes() const { return bufferBytes_; }
  bool HasPool() const { return region_ != nullptr; }
  // Free pool buffers now.
  std::size_t GetFreePoolBufferCount();

 private:
  bool InRegion(const void* pointer) const;
  void SelectDevice() const;

  const std::uint32_t allocatorKind_ = 1;
  const std::size_t bufferCount_;
  const std::size_t bufferBytes_;
  const int device_;
  void* region_ = nullptr;
  std::size_t regionBytes_ = 0;
  bool regionRegistered_ = false;
  std::vector<void*> free_;  // in address order, taken from the back
  std::mutex lock_;
  // With more than one buffer: one signal per returned buffer; a waiter
  // takes a signal and looks at the list again.
  bool haveSignal_ = false;
  std::condition_variable returned_;
  std::size_t signals_ = 0;
};
