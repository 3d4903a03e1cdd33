/*
 * Ties the life of a buffer to the object that describes it. A constructor either asks the
 * allocator for the buffer or adopts a given pointer, and destruction hands it back through the
 * same allocator if there is one. The YCbCr kinds return their buffer earlier, in their own
 * destructors, and pass copies on to a device allocator after common checks.
 */
#include "libs/mp4mux/media/HLXMemoryObject.h"

#include "libs/mp4mux/media/HLXMemoryAllocator.h"

HLXMemoryObject::HLXMemoryObject(HLXMemoryAllocator* allocator, uint32_t memoryType,
                                 uint64_t size)
    : allocator_(allocator), memoryType_(memoryType), size_(size), data_(nullptr) {
  // The members are already set, so the allocator can call GetSize on this object. Derived parts
  // do not exist yet, so it cannot tell the image kind here. The error code is dropped; a failed
  // allocation shows only as a null GetBuffer.
  if (allocator_ != nullptr) {
    int32_t error = 0;
    data_ = allocator_->AllocateBuffer(this, &error);
  }
}

HLXMemoryObject::HLXMemoryObject(HLXMemoryAllocator* allocator, uint32_t memoryType,
                                 uint64_t size, void* data)
    : allocator_(allocator), memoryType_(memoryType), size_(size), data_(data) {}

void HLXMemoryObject::Release() {
  if (allocator_ != nullptr) {
    // The allocator may delete this object, so no member may be touched after the call.
    allocator_->ReleaseObject(this);
    return;
  }
  delete this;
}

const void* HLXMemoryObject::GetBuffer() const { return data_; }

void* HLXMemoryObject::GetBuffer() { return data_; }

uint64_t HLXMemoryObject::GetSize() const { return size_; }

HLXMemoryObject::~HLXMemoryObject() {
  if (allocator_ != nullptr) allocator_->FreeBuffer(this);
}

HLXImageObject::HLXImageObject(HLXMemoryAllocator* allocator, uint32_t memoryType,
                               uint32_t pixelFormat_, uint64_t width_, uint64_t height_,
                               uint64_t stride_, uint64_t size, EStereoscopicImageType layout_)
    : HLXMemoryObject(allocator, memoryType, size) {
  SetImageFields(pixelFormat_, width_, height_, stride_, layout_);
}

HLXImageObject::HLXImageObject(HLXMemoryAllocator* allocator, uint32_t memoryType,
                               uint32_t pixelFormat_, uint64_t width_, uint64_t height_,
                               uint64_t stride_, uint64_t size, EStereoscopicImageType layout_,
                               void* data)
    : HLXMemoryObject(allocator, memoryType, size, data) {
  SetImageFields(pixelFormat_, width_, height_, stride_, layout_);
}

void HLXImageObject::SetImageFields(uint32_t pixelFormat_, uint64_t width_, uint64_t height_,
                                    uint64_t stride_, EStereoscopicImageType layout_) {
  pixelFormat = pixelFormat_;
  width = width_;
  height = height_;
  stride = stride_;
  layout = layout_;
  reserved[0] = reserved[1] = 0;
  // These are starting values; an allocator that knows the matrix and range overwrites them after
  // construction.
  colorMatrix = eColorMatrix_Unspecified;
  fullRange = 1;
}

namespace {

// The checks every copy of a YCbCr device kind makes before it moves bytes.
HLXDeviceMemoryAllocator* DeviceAllocatorFor(HLXMemoryObject& object, uint64_t size) {
  if (size > object.GetSize()) return nullptr;
  // The cast gives null both for a wrapper without an allocator and for an allocator that is not a
  // device allocator, so one test below refuses both.
  auto* device = dynamic_cast<HLXDeviceMemoryAllocator*>(object.GetAllocator());
  if (device == nullptr || object.GetBuffer() == nullptr) return nullptr;
  return device;
}

}  // namespace

bool HLXImageObjectYCbCrDevice::CopyFromHostMemory(const void* src, uint64_t size) {
  HLXDeviceMemoryAllocator* device = DeviceAllocatorFor(*this, size);
  return device != nullptr && device->CopyFromHostMemory(GetBuffer(), src, size);
}

bool HLXImageObjectYCbCrDevice::CopyFromDeviceMemory(const void* src, uint64_t size) {
  HLXDeviceMemoryAllocator* device = DeviceAllocatorFor(*this, size);
  return device != nullptr && device->CopyFromDeviceMemory(GetBuffer(), src, size);
}

bool HLXImageObjectYCbCrDevice::CopyToHostMemory(void* dst, uint64_t size) {
  HLXDeviceMemoryAllocator* device = DeviceAllocatorFor(*this, size);
  return device != nullptr && device->CopyToHostMemory(dst, GetBuffer(), size);
}

void HLXImageObjectYCbCrDevice::ReturnBufferNow() {
  if (allocator_ != nullptr) allocator_->FreeBuffer(this);
  // The base destructor runs later and skips FreeBuffer when it finds a null allocator.
  allocator_ = nullptr;
}

// This call belongs in the destructor of the concrete class: once a base destructor runs,
// dynamic_cast no longer sees the NV12 kind.
HLXImageObject_NVENC_NV12::~HLXImageObject_NVENC_NV12() { ReturnBufferNow(); }

HLXImageObject_YCbCr444_10::~HLXImageObject_YCbCr444_10() { ReturnBufferNow(); }
