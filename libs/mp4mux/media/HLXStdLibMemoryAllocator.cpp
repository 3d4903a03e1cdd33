/*
 * Serves memory objects and RGB images from the C heap and refuses every other memory type and the
 * YCbCr kinds. An image request first has its geometry computed with overflow checks, then the
 * object is constructed, and its base constructor calls back into AllocateBuffer. Release takes
 * the reverse path: ReleaseObject deletes the object, whose destructor calls FreeBuffer.
 */
#include "libs/mp4mux/media/HLXStdLibMemoryAllocator.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool MultiplyFits(uint64_t a, uint64_t b, uint64_t* product) {
  // The builtin returns true on overflow, hence the negation.
  return !__builtin_mul_overflow(a, b, product);
}

// Builds an RGB kind on the heap; null when the geometry is refused or the
// buffer cannot be had (an object without its buffer is of no use to anyone).
template <typename Kind>
Kind* CreateRGBImage(HLXMemoryAllocator* allocator, uint32_t memoryType, uint32_t pixelFormat,
                     uint32_t bytesPerPixel, uint32_t width, uint32_t height, uint64_t stride,
                     EStereoscopicImageType layout) {
  if (memoryType != eMemoryType_Host) return nullptr;
  HLXRGBFrameGeometry frame;
  if (!ComputeRGBFrameGeometry(width, height, stride, layout, bytesPerPixel, &frame))
    return nullptr;
  auto* image = new (std::nothrow) Kind(allocator, eMemoryType_Host, pixelFormat, frame.width,
                                        frame.height, frame.stride, frame.size, layout);
  if (image == nullptr) return nullptr;
  // A null buffer is a failure only when bytes were asked for, because malloc(0) may return null.
  // Release then deletes the half-made object, and free accepts its null pointer.
  if (image->GetBuffer() == nullptr && frame.size != 0) {
    image->Release();
    return nullptr;
  }
  if (layout != eStereoscopicImage_Single && frame.size != 0)
    std::memset(image->GetBuffer(), 0, frame.size);
  return image;
}

}  // namespace

bool ComputeRGBFrameGeometry(uint32_t width, uint32_t height, uint64_t stride,
                             EStereoscopicImageType layout, uint32_t bytesPerPixel,
                             HLXRGBFrameGeometry* geometry) {
  HLXRGBFrameGeometry frame;
  frame.width = width;
  frame.height = height;
  // The 2ull factor widens the product to 64 bits; in 32 bits a height of 0x80000000 would double
  // to 0.
  if (layout == eStereoscopicImage_TopBottom) frame.height = 2ull * height;
  if (layout == eStereoscopicImage_SideBySide) frame.width = 2ull * width;
  // Fits: at most 2^33 pixels of at most 6 bytes.
  const uint64_t packedRow = frame.width * bytesPerPixel;
  frame.stride = packedRow;
  if (layout == eStereoscopicImage_Single && stride != 0) {
    // A row of 100 RGB24 pixels takes 300 bytes, so a stride of 299 is refused and 300 or more is
    // kept.
    if (stride < packedRow) return false;
    frame.stride = stride;
  }
  // The result is written only after this check, so a refused request leaves the caller's geometry
  // unchanged.
  if (!MultiplyFits(frame.height, frame.stride, &frame.size)) return false;
  *geometry = frame;
  return true;
}

HLXStdLibMemoryAllocator::~HLXStdLibMemoryAllocator() = default;

HLXMemoryObject* HLXStdLibMemoryAllocator::CreateMemoryObject(uint32_t memoryType,
                                                              uint64_t size) {
  if (memoryType != eMemoryType_Host) return nullptr;
  auto* object = new (std::nothrow) HLXMemoryObject(this, eMemoryType_Host, size);
  if (object == nullptr) return nullptr;
  if (object->GetBuffer() == nullptr && size != 0) {
    object->Release();
    return nullptr;
  }
  return object;
}

HLXImageObject_RGB24* HLXStdLibMemoryAllocator::CreateImageObject_RGB24(
    uint32_t memoryType, uint32_t width, uint32_t height, uint64_t stride,
    EStereoscopicImageType layout) {
  return CreateRGBImage<HLXImageObject_RGB24>(this, memoryType, eImagePixelFormat_RGB24, 3,
                                              width, height, stride, layout);
}

HLXImageObject_RGB48* HLXStdLibMemoryAllocator::CreateImageObject_RGB48(
    uint32_t memoryType, uint32_t width, uint32_t height, uint64_t stride,
    EStereoscopicImageType layout) {
  return CreateRGBImage<HLXImageObject_RGB48>(this, memoryType, eImagePixelFormat_RGB48, 6,
                                              width, height, stride, layout);
}

HLXImageObject_YCbCr444_10* HLXStdLibMemoryAllocator::CreateImageObject_YCbCr444_10(
    uint32_t, uint32_t, uint32_t, uint64_t, EStereoscopicImageType, uint32_t, uint8_t) {
  return nullptr;
}

HLXImageObject_NVENC_NV12* HLXStdLibMemoryAllocator::CreateImageObject_NV12(
    uint32_t, uint32_t, uint32_t, uint64_t, EStereoscopicImageType, uint32_t, uint8_t) {
  return nullptr;
}

// Deleting through the base pointer is correct because the destructor is virtual, and deleting
// null does nothing.
void HLXStdLibMemoryAllocator::ReleaseObject(HLXMemoryObject* object) { delete object; }

void* HLXStdLibMemoryAllocator::AllocateBuffer(HLXMemoryObject* object, int32_t* error) {
  if (error != nullptr) *error = 0;
  const uint64_t size = object->GetSize();
  // This matters where size_t is narrower than 64 bits: the cast below would cut the size and
  // malloc would return too small a buffer.
  if (size > SIZE_MAX) {
    if (error != nullptr) *error = ENOMEM;
    return nullptr;
  }
  // Clearing errno keeps an older error from being reported; ENOMEM stands in if malloc fails
  // without setting it.
  errno = 0;
  void* buffer = std::malloc(static_cast<size_t>(size));
  if (buffer == nullptr && error != nullptr) *error = errno != 0 ? errno : ENOMEM;
  return buffer;
}

void HLXStdLibMemoryAllocator::FreeBuffer(HLXMemoryObject* object) {
  std::free(object->GetBuffer());
}
