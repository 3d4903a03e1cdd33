/*
 * Makes GPU images in two YCbCr formats for a video encoder and moves data to and from them. An
 * image either gets a buffer of its own, allocated through the encoder, or wraps an input surface
 * the encoder already has. The origin stored in each image records which of the two it is, and
 * FreeBuffer relies on that mark to decide what to give back. Other memory types and the RGB
 * formats are refused with null. Allocation, release and copying all go through the encoder, so it
 * must outlive the images made here.
 */
#include "libs/mp4mux/tracks/HLXNVEncMemoryAllocator.h"

#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/codec/HLXNVEncoder.h"
#include "libs/mp4mux/tracks/CMP4SizeCalculator.h"

namespace {

constexpr uint32_t kImageKind444 = 7;
constexpr uint32_t kImageKindNV12 = 5;
// Rows per frame row, doubled: 4:4:4 has three full planes, NV12 a full
// luma plane and a half-height chroma plane.
constexpr uint32_t kRowsTimesTwo444 = 6;
// Doubling keeps the one and a half planes of NV12 a whole number; PitchedSize halves the product
// again.
constexpr uint32_t kRowsTimesTwoNV12 = 3;

// Bytes of a frame of `frameHeight` rows at `pitch`.
uint64_t PitchedSize(uint32_t frameHeight, uint32_t pitch, uint32_t rowsTimesTwo) {
  // Widened before multiplying so that large frames do not overflow 32 bits, and halved last so
  // that no half row is lost early. At 1080 rows and a pitch of 2048, NV12 takes 3317760 bytes and
  // 4:4:4 takes 6635520.
  return uint64_t{frameHeight} * pitch * rowsTimesTwo / 2;
}

}  // namespace

// The pitch is asked for once, for the given width and height, and then used for every image with
// a buffer of its own, so that its rows are spaced like those of the encoder's surfaces.
HLXNVEncMemoryAllocator::HLXNVEncMemoryAllocator(HLXNVEncoder* encoder, uint32_t width, uint32_t height)
    : encoder_(encoder) {
  // Only the pitch is wanted; the surface itself stays the encoder's.
  if (encoder_ != nullptr) encoder_->AcquireInputSurface(&surfacePitch_, width, height);
}

HLXNVEncMemoryAllocator::~HLXNVEncMemoryAllocator() = default;

// Plain memory objects are not offered, nor are the two RGB kinds below; callers must be ready for
// null whatever they pass.
HLXMemoryObject* HLXNVEncMemoryAllocator::CreateMemoryObject(uint32_t, uint64_t) { return nullptr; }

HLXImageObject_RGB24* HLXNVEncMemoryAllocator::CreateImageObject_RGB24(uint32_t, uint32_t, uint32_t, uint64_t,
                                                                       EStereoscopicImageType) {
  return nullptr;
}

HLXImageObject_RGB48* HLXNVEncMemoryAllocator::CreateImageObject_RGB48(uint32_t, uint32_t, uint32_t, uint64_t,
                                                                       EStereoscopicImageType) {
  return nullptr;
}

// Shared by both formats, which differ only in image class, pixel format tag and row factor. The
// image is given this allocator and its full size, and must hold its buffer once it is
// constructed.
template <class Image>
Image* HLXNVEncMemoryAllocator::CreateDeviceImage(uint32_t memoryType, uint32_t pixelFormat, uint32_t rowsTimesTwo,
                                                  uint32_t width, uint32_t height, EStereoscopicImageType layout,
                                                  uint32_t colorMatrix, uint8_t fullRange) {
  if (memoryType != eMemoryType_GPU) return nullptr;
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  // Buffer size and image dimensions follow the frame computed for the stereo layout, not the
  // width and height as passed in.
  GetStereoFrameSize(layout, width, height, &frameWidth, &frameHeight);
  const uint64_t size = PitchedSize(frameHeight, surfacePitch_, rowsTimesTwo);
  auto* image = new (std::nothrow)
      Image(this, eMemoryType_GPU, pixelFormat, frameWidth, frameHeight, surfacePitch_, size, layout);
  if (image == nullptr) return nullptr;
  // FreeBuffer gives back only images with this mark, so it has to be set before the image can be
  // released, including on the failure path below.
  image->origin = eImageBufferOrigin_Allocated;
  image->colorMatrix = colorMatrix;
  image->fullRange = fullRange;
  // An image without its buffer is of no use to anyone.
  if (image->GetBuffer() == nullptr) {
    ReleaseObject(image);
    return nullptr;
  }
  return image;
}

// The unnamed 64-bit argument is ignored, here and in the other YCbCr creators, because the size
// follows from pitch and rows.
HLXImageObject_YCbCr444_10* HLXNVEncMemoryAllocator::CreateImageObject_YCbCr444_10(
    uint32_t memoryType, uint32_t width, uint32_t height, uint64_t, EStereoscopicImageType layout,
    uint32_t colorMatrix, uint8_t fullRange) {
  // Notes the kind that was asked for, before it is known whether the image can be made. Releasing
  // does not depend on it.
  lastImageKind_ = kImageKind444;
  return CreateDeviceImage<HLXImageObject_YCbCr444_10>(memoryType, eImagePixelFormat_YCbCr444_10, kRowsTimesTwo444,
                                                       width, height, layout, colorMatrix, fullRange);
}

HLXImageObject_NVENC_NV12* HLXNVEncMemoryAllocator::CreateImageObject_NV12(uint32_t memoryType, uint32_t width,
                                                                           uint32_t height, uint64_t,
                                                                           EStereoscopicImageType layout,
                                                                           uint32_t colorMatrix, uint8_t fullRange) {
  lastImageKind_ = kImageKindNV12;
  return CreateDeviceImage<HLXImageObject_NVENC_NV12>(memoryType, eImagePixelFormat_NV12, kRowsTimesTwoNV12, width,
                                                      height, layout, colorMatrix, fullRange);
}

// Wraps a surface instead of allocating a buffer. The image uses the pitch returned with this very
// surface, not the one stored by the constructor, since the two may have been asked for with
// different dimensions.
template <class Image>
Image* HLXNVEncMemoryAllocator::CreateSurfaceImage(uint32_t memoryType, uint32_t pixelFormat, uint32_t rowsTimesTwo,
                                                   uint32_t width, uint32_t height, EStereoscopicImageType layout,
                                                   uint32_t colorMatrix, uint8_t fullRange) {
  if (memoryType != eMemoryType_GPU || encoder_ == nullptr) return nullptr;
  uint32_t pitch = 0;
  void* surface = encoder_->AcquireInputSurface(&pitch, width, height);
  if (surface == nullptr) return nullptr;
  uint32_t frameWidth = 0;
  uint32_t frameHeight = 0;
  GetStereoFrameSize(layout, width, height, &frameWidth, &frameHeight);
  const uint64_t size = PitchedSize(frameHeight, pitch, rowsTimesTwo);
  auto* image = new (std::nothrow)
      Image(this, eMemoryType_GPU, pixelFormat, frameWidth, frameHeight, pitch, size, layout, surface);
  if (image == nullptr) return nullptr;
  image->colorMatrix = colorMatrix;
  image->fullRange = fullRange;
  image->reserved[0] = image->reserved[1] = 0;
  // Marks the memory as the encoder's own, so FreeBuffer leaves it alone.
  image->origin = eImageBufferOrigin_EncoderSurface;
  return image;
}

HLXImageObject_YCbCr444_10* HLXNVEncMemoryAllocator::CreateSurfaceImage_YCbCr444_10(
    uint32_t memoryType, uint32_t width, uint32_t height, uint64_t, EStereoscopicImageType layout,
    uint32_t colorMatrix, uint8_t fullRange) {
  return CreateSurfaceImage<HLXImageObject_YCbCr444_10>(memoryType, eImagePixelFormat_YCbCr444_10, kRowsTimesTwo444,
                                                        width, height, layout, colorMatrix, fullRange);
}

HLXImageObject_NVENC_NV12* HLXNVEncMemoryAllocator::CreateSurfaceImage_NV12(uint32_t memoryType, uint32_t width,
                                                                            uint32_t height, uint64_t,
                                                                            EStereoscopicImageType layout,
                                                                            uint32_t colorMatrix,
                                                                            uint8_t fullRange) {
  return CreateSurfaceImage<HLXImageObject_NVENC_NV12>(memoryType, eImagePixelFormat_NV12, kRowsTimesTwoNV12, width,
                                                       height, layout, colorMatrix, fullRange);
}

// Matches the new used by both creation templates; null is harmless.
void HLXNVEncMemoryAllocator::ReleaseObject(HLXMemoryObject* object) { delete object; }

// Reports through error, which may be null: 0 on success, -1 for a missing object or one that is
// not in GPU memory, and -10 when no buffer could be had.
void* HLXNVEncMemoryAllocator::AllocateBuffer(HLXMemoryObject* object, int32_t* error) {
  if (error != nullptr) *error = 0;
  if (object == nullptr || object->GetMemoryType() != eMemoryType_GPU) {
    DebugPrint("Not eMemoryType_GPU is Not Supported\n");
    if (error != nullptr) *error = -1;
    return nullptr;
  }
  void* buffer = nullptr;
  // The order of the tests matters: a missing encoder or an empty object is ruled out before the
  // encoder is asked. A call that succeeds but leaves the buffer null also counts as failure.
  if (encoder_ != nullptr && object->GetSize() != 0 && encoder_->AllocateSurfaceBuffer(&buffer, object->GetSize()) &&
      buffer != nullptr) {
    return buffer;
  }
  if (error != nullptr) *error = -10;
  return nullptr;
}

void HLXNVEncMemoryAllocator::FreeBuffer(HLXMemoryObject* object) {
  // Each image says what it is: a device buffer of either YCbCr kind goes
  // back, whatever kind was made last.
  auto* image = dynamic_cast<HLXImageObjectYCbCrDevice*>(object);
  // The cast gives null for a null object and for any other class, so those are ignored, as are
  // wrapped surfaces and images that never got a buffer.
  if (image == nullptr || image->origin != eImageBufferOrigin_Allocated || image->GetBuffer() == nullptr) return;
  if (encoder_ != nullptr) encoder_->FreeSurfaceBuffer(image->GetBuffer());
}

// The three copy methods differ only in the encoder transfer they call; all pass the destination
// first and give false when there is no encoder.
bool HLXNVEncMemoryAllocator::CopyFromHostMemory(void* dst, const void* src, uint64_t size) {
  return encoder_ != nullptr && encoder_->SurfaceTransfer1(dst, src, size);
}

bool HLXNVEncMemoryAllocator::CopyFromDeviceMemory(void* dst, const void* src, uint64_t size) {
  return encoder_ != nullptr && encoder_->SurfaceTransfer2(dst, src, size);
}

bool HLXNVEncMemoryAllocator::CopyToHostMemory(void* dst, const void* src, uint64_t size) {
  return encoder_ != nullptr && encoder_->SurfaceTransfer3(dst, src, size);
}
