#pragma once
// The buffer objects every library hands frames and samples in: a memory
// object (a buffer, its size and the allocator that made it) and image
// objects (a memory object that also knows its geometry and pixel format).
// Objects are ended with Release, never deleted directly.
#include <cstddef>
#include <cstdint>

#include "libs/mp4mux/media/HLXMediaTypes.h"

class HLXMemoryAllocator;

class HLXMemoryObject {
 public:
  // An object whose buffer comes from allocator->AllocateBuffer(this, ...).
  HLXMemoryObject(HLXMemoryAllocator* allocator, uint32_t memoryType, uint64_t size);
  // An object over a buffer obtained elsewhere. With a null allocator it is a
  // wrapper: Release deletes the object and leaves the buffer to its owner.
  HLXMemoryObject(HLXMemoryAllocator* allocator, uint32_t memoryType, uint64_t size, void* data);

  HLXMemoryObject(const HLXMemoryObject&) = delete;
  HLXMemoryObject& operator=(const HLXMemoryObject&) = delete;

  // Ends the object's life: through the allocator's ReleaseObject when there
  // is one, else the object deletes itself.
  virtual void Release();
  virtual const void* GetBuffer() const;
  virtual void* GetBuffer();
  virtual uint64_t GetSize() const;
  // Returns the buffer through the allocator's FreeBuffer when there is one.
  virtual ~HLXMemoryObject();

  HLXMemoryAllocator* GetAllocator() const { return allocator_; }
  uint32_t GetMemoryType() const { return memoryType_; }

 protected:
  HLXMemoryAllocator* allocator_;
  uint32_t memoryType_;
  uint64_t size_;
  void* data_;
};

class HLXImageObject : public HLXMemoryObject {
 public:
  // The common image constructor of every allocator: the buffer comes from
  // the allocator's AllocateBuffer; colour matrix 0, full range 1.
  HLXImageObject(HLXMemoryAllocator* allocator, uint32_t memoryType, uint32_t pixelFormat,
                 uint64_t width, uint64_t height, uint64_t stride, uint64_t size,
                 EStereoscopicImageType layout);
  // The same over a buffer obtained elsewhere (allocator may be null: a wrapper).
  HLXImageObject(HLXMemoryAllocator* allocator, uint32_t memoryType, uint32_t pixelFormat,
                 uint64_t width, uint64_t height, uint64_t stride, uint64_t size,
                 EStereoscopicImageType layout, void* data);

  uint32_t pixelFormat;
  uint64_t width;   // frame size in pixels, already doubled for layouts 2 and 101
  uint64_t height;
  uint64_t stride;  // bytes from one row to the next (of each plane for planar kinds)
  EStereoscopicImageType layout;
  uint32_t reserved[2];
  uint32_t colorMatrix;  // EColorMatrix
  uint8_t fullRange;     // 1 full range, 0 video range

 private:
  void SetImageFields(uint32_t pixelFormat, uint64_t width, uint64_t height, uint64_t stride,
                      EStereoscopicImageType layout);
};

class HLXImageObject_RGB24 : public HLXImageObject {
 public:
  using HLXImageObject::HLXImageObject;
};

class HLXImageObject_RGB48 : public HLXImageObject {
 public:
  using HLXImageObject::HLXImageObject;
};

// Where the buffer of a YCbCr kind came from.
enum EImageBufferOrigin : uint32_t {
  eImageBufferOrigin_None = 0,
  eImageBufferOrigin_Allocated = 2,       // AllocateBuffer; returned through FreeBuffer
  eImageBufferOrigin_EncoderSurface = 3,  // an input surface that belongs to the encoder
};

// The YCbCr kinds fed to the hardware encoder. Their copy operations work
// only when the allocator is a device allocator (HLXDeviceMemoryAllocator).
class HLXImageObjectYCbCrDevice : public HLXImageObject {
 public:
  using HLXImageObject::HLXImageObject;

  virtual bool CopyFromHostMemory(const void* src, uint64_t size);
  virtual bool CopyFromDeviceMemory(const void* src, uint64_t size);
  virtual bool CopyToHostMemory(void* dst, uint64_t size);

  uint32_t origin = eImageBufferOrigin_None;

 protected:
  // Hands the buffer back while the object still has its own class (the
  // allocator tells the kinds apart), then clears the allocator so the base
  // destructor does not return it a second time.
  void ReturnBufferNow();
};

class HLXImageObject_NVENC_NV12 : public HLXImageObjectYCbCrDevice {
 public:
  using HLXImageObjectYCbCrDevice::HLXImageObjectYCbCrDevice;
  ~HLXImageObject_NVENC_NV12() override;
};

class HLXImageObject_YCbCr444_10 : public HLXImageObjectYCbCrDevice {
 public:
  using HLXImageObjectYCbCrDevice::HLXImageObjectYCbCrDevice;
  ~HLXImageObject_YCbCr444_10() override;
};
