/*
 * Builds the reader's image objects and supplies their pixel memory from two sources, the heap and
 * the raw-movie SDK. A creator sizes the image as height x stride and gives the object its
 * allocator; AllocateBuffer then reads that size back from the object, FreeBuffer takes the buffer
 * from it, and ReleaseObject deletes the object itself. Kinds that an allocator does not make come
 * back as null, so a caller must test every creator's result. SDK memory is tied to one process
 * reference, which has to stay open until the last buffer is freed.
 */
#include "libs/stabreader/HLXReaderImageObjects.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "libs/stabreader/KrxSdkBinding.h"

namespace {

// height x stride, or 0 when it does not fit in 64 bits.
uint64_t ImageBytes(uint32_t height, uint64_t stride) {
  // The product is taken in 64 bits: 2160 rows of 15360 bytes give 33177600. A wrapped product
  // would describe a buffer smaller than its rows, so overflow becomes size 0, which the heap
  // allocator refuses.
  uint64_t bytes = 0;
  return __builtin_mul_overflow(uint64_t(height), stride, &bytes) ? 0 : bytes;
}

using DeviceAllocateProc = int32_t (*)(void* process, void** buffer, uint32_t size, uint32_t kind, uint32_t device);
using DeviceDeallocateProc = int32_t (*)(void* process, void* buffer);

}  // namespace

// The stride is in bytes and is taken as given, so the caller must make it cover a full row: a
// float luma row of 1920 pixels needs at least 7680.
HLXReaderImageObject::HLXReaderImageObject(HLXMemoryAllocator* allocator, uint32_t memoryType, uint32_t type,
                                           uint32_t width_, uint32_t height_, uint64_t stride_, int32_t transfer)
    : HLXImageObject(allocator, memoryType, type, width_, height_, stride_, ImageBytes(height_, stride_),
                     eStereoscopicImage_Single),
      transferKind(transfer) {}

// The size is passed in because planar kinds need more than height x stride: 1920 x 1080 NV12 with
// stride 1920 has 2073600 luma bytes plus 1036800 of chroma, 3110400 in all. The caller must keep
// data alive as long as the object uses it.
HLXReaderImageObject::HLXReaderImageObject(uint32_t type, uint32_t width_, uint32_t height_, uint64_t stride_,
                                           uint64_t size, int32_t transfer, void* data)
    : HLXImageObject(nullptr, eMemoryType_Host, type, width_, height_, stride_, size, eStereoscopicImage_Single,
                     data),
      transferKind(transfer) {}

HLXMemoryAllocatorForVRStab::~HLXMemoryAllocatorForVRStab() = default;

// ---- heap allocator ----

HLXStdLibMemoryAllocatorForVRStab::~HLXStdLibMemoryAllocatorForVRStab() = default;

// This allocator makes only luma and AYCbCr16 images; this creator and the four below answer null
// without allocating.
HLXMemoryObject* HLXStdLibMemoryAllocatorForVRStab::CreateMemoryObject(uint32_t, uint64_t) { return nullptr; }

HLXImageObject_RGB24* HLXStdLibMemoryAllocatorForVRStab::CreateImageObject_RGB24(uint32_t, uint32_t, uint32_t,
                                                                                 uint64_t, EStereoscopicImageType) {
  return nullptr;
}

HLXImageObject_RGB48* HLXStdLibMemoryAllocatorForVRStab::CreateImageObject_RGB48(uint32_t, uint32_t, uint32_t,
                                                                                 uint64_t, EStereoscopicImageType) {
  return nullptr;
}

HLXImageObject_YCbCr444_10* HLXStdLibMemoryAllocatorForVRStab::CreateImageObject_YCbCr444_10(
    uint32_t, uint32_t, uint32_t, uint64_t, EStereoscopicImageType, uint32_t, uint8_t) {
  return nullptr;
}

HLXImageObject_NVENC_NV12* HLXStdLibMemoryAllocatorForVRStab::CreateImageObject_NV12(uint32_t, uint32_t, uint32_t,
                                                                                    uint64_t, EStereoscopicImageType,
                                                                                    uint32_t, uint8_t) {
  return nullptr;
}

void HLXStdLibMemoryAllocatorForVRStab::ReleaseObject(HLXMemoryObject* object) { delete object; }

// The size comes from the object, so it must be set before this is called. A null object counts as
// size 0 and fails like an empty image.
void* HLXStdLibMemoryAllocatorForVRStab::AllocateBuffer(HLXMemoryObject* object, int32_t* error) {
  if (error != nullptr) *error = 0;
  const uint64_t size = object != nullptr ? object->GetSize() : 0;
  // Cleared first so that an errno left by some earlier call is not reported as this one's.
  errno = 0;
  void* buffer = size != 0 && size <= SIZE_MAX ? std::malloc(std::size_t(size)) : nullptr;
  // When malloc was never called, errno is still 0, so ENOMEM stands in and a failure never
  // carries the word 0.
  if (buffer == nullptr && error != nullptr) *error = errno != 0 ? errno : ENOMEM;
  return buffer;
}

// The object's pointer is not cleared here, so each buffer may pass through only once. A null
// buffer does no harm, since free ignores it.
void HLXStdLibMemoryAllocatorForVRStab::FreeBuffer(HLXMemoryObject* object) {
  if (object != nullptr) std::free(object->GetBuffer());
}

HLXImageObject_Luma<float>* HLXStdLibMemoryAllocatorForVRStab::CreateImageObject_Luma(uint32_t memoryType,
                                                                                      uint32_t width,
                                                                                      uint32_t height,
                                                                                      uint64_t stride,
                                                                                      int32_t transfer) {
  // malloc memory is host memory, so a request for any other kind is refused before an object
  // exists.
  if (memoryType != eMemoryType_Host) return nullptr;
  return new (std::nothrow)
      HLXImageObject_Luma<float>(this, memoryType, eReaderImage_LumaFloat, width, height, stride, transfer);
}

HLXImageObject_AYCbCr16* HLXStdLibMemoryAllocatorForVRStab::CreateImageObject_AYCbCr16(uint32_t memoryType,
                                                                                        uint32_t width,
                                                                                        uint32_t height,
                                                                                        uint64_t stride,
                                                                                        int32_t transfer) {
  if (memoryType != eMemoryType_Host) return nullptr;
  return new (std::nothrow)
      HLXImageObject_AYCbCr16(this, memoryType, eReaderImage_AYCbCr16, width, height, stride, transfer);
}

// ---- SDK allocator ----

HLXKrxSdkMemoryAllocatorEx::HLXKrxSdkMemoryAllocatorEx(KrxSdkHandle* sdk, uint32_t deviceNumber, void* processRef)
    : sdk_(sdk), deviceNumber_(deviceNumber), processRef_(processRef) {}

HLXKrxSdkMemoryAllocatorEx::~HLXKrxSdkMemoryAllocatorEx() = default;

HLXMemoryObject* HLXKrxSdkMemoryAllocatorEx::CreateMemoryObject(uint32_t, uint64_t) { return nullptr; }

namespace {

// One body for both RGB kinds; Image and the type word must be passed as a matching pair.
template <typename Image>
Image* CreateSdkRgb(HLXMemoryAllocator* allocator, uint32_t memoryType, uint32_t type, uint32_t width,
                    uint32_t height, uint64_t stride, EStereoscopicImageType layout) {
  auto* image = new (std::nothrow)
      Image(allocator, memoryType, type, width, height, stride, ImageBytes(height, stride), layout);
  if (image == nullptr) return nullptr;
  // With more than one view in the buffer, zeroing gives bytes that no view writes a defined
  // value. The memory type is tested because memset cannot write device memory, and the buffer
  // because the object can exist without one.
  if (layout != eStereoscopicImage_Single && memoryType != eMemoryType_GPU && image->GetBuffer() != nullptr)
    std::memset(image->GetBuffer(), 0, std::size_t(image->GetSize()));
  return image;
}

}  // namespace

HLXImageObject_RGB24* HLXKrxSdkMemoryAllocatorEx::CreateImageObject_RGB24(uint32_t memoryType, uint32_t width,
                                                                          uint32_t height, uint64_t stride,
                                                                          EStereoscopicImageType layout) {
  return CreateSdkRgb<HLXImageObject_RGB24>(this, memoryType, eImagePixelFormat_RGB24, width, height, stride,
                                            layout);
}

HLXImageObject_RGB48* HLXKrxSdkMemoryAllocatorEx::CreateImageObject_RGB48(uint32_t memoryType, uint32_t width,
                                                                          uint32_t height, uint64_t stride,
                                                                          EStereoscopicImageType layout) {
  return CreateSdkRgb<HLXImageObject_RGB48>(this, memoryType, eImagePixelFormat_RGB48, width, height, stride,
                                            layout);
}

HLXImageObject_YCbCr444_10* HLXKrxSdkMemoryAllocatorEx::CreateImageObject_YCbCr444_10(
    uint32_t, uint32_t, uint32_t, uint64_t, EStereoscopicImageType, uint32_t, uint8_t) {
  return nullptr;
}

HLXImageObject_NVENC_NV12* HLXKrxSdkMemoryAllocatorEx::CreateImageObject_NV12(uint32_t, uint32_t, uint32_t,
                                                                             uint64_t, EStereoscopicImageType,
                                                                             uint32_t, uint8_t) {
  return nullptr;
}

void HLXKrxSdkMemoryAllocatorEx::ReleaseObject(HLXMemoryObject* object) { delete object; }

void* HLXKrxSdkMemoryAllocatorEx::AllocateBuffer(HLXMemoryObject* object, int32_t* error) {
  // The local takes the error when the caller passes no pointer, so the code below can write the
  // word unconditionally.
  int32_t ignored = 0;
  int32_t& word = error != nullptr ? *error : ignored;
  word = 0;
  // Here the word stays 0, so the returned pointer, not the word, tells whether there is a buffer.
  if (object == nullptr) return nullptr;
  // The SDK takes a 32-bit size. Without this test 65536 rows of 65536 bytes, 2 to the power 32,
  // would be cast to 0.
  if (object->GetSize() > UINT32_MAX) {
    word = kSizeBeyond32Bits;
    return nullptr;
  }
  auto allocate = sdk_ != nullptr ? sdk_->Function<DeviceAllocateProc>(eKrxDeviceAllocate) : nullptr;
  if (allocate == nullptr) {
    word = kNoEntryPoint;
    return nullptr;
  }
  void* buffer = nullptr;
  const int32_t result = allocate(processRef_, &buffer, uint32_t(object->GetSize()), 2, deviceNumber_);
  // The SDK's own code is passed on unchanged, next to the two negative codes of this class.
  if (result != 0) word = result;
  return buffer;
}

void HLXKrxSdkMemoryAllocatorEx::FreeBuffer(HLXMemoryObject* object) {
  // Deallocation needs the same process reference as allocation, so it must run before that
  // reference is released.
  if (object == nullptr || object->GetBuffer() == nullptr || sdk_ == nullptr) return;
  if (auto deallocate = sdk_->Function<DeviceDeallocateProc>(eKrxDeviceDeallocate))
    deallocate(processRef_, object->GetBuffer());
}
