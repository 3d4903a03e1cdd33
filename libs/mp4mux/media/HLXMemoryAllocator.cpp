/*
 * Turns the short image creation calls into the full ones that a concrete allocator implements.
 * The RGB forms add the single-view layout, and the YCbCr forms also translate the H.273 matrix
 * code into the library numbering. The full forms are virtual, so the object or null that a caller
 * receives is whatever the derived allocator returned.
 */
#include "libs/mp4mux/media/HLXMemoryAllocator.h"

HLXMemoryAllocator::~HLXMemoryAllocator() = default;

HLXImageObject_RGB24* HLXMemoryAllocator::CreateImageObject_RGB24(uint32_t memoryType,
                                                                  uint32_t width,
                                                                  uint32_t height,
                                                                  uint64_t stride) {
  // The fifth argument selects the pure virtual overload; without it this function would call
  // itself.
  return CreateImageObject_RGB24(memoryType, width, height, stride, eStereoscopicImage_Single);
}

HLXImageObject_RGB48* HLXMemoryAllocator::CreateImageObject_RGB48(uint32_t memoryType,
                                                                  uint32_t width,
                                                                  uint32_t height,
                                                                  uint64_t stride) {
  return CreateImageObject_RGB48(memoryType, width, height, stride, eStereoscopicImage_Single);
}

HLXImageObject_YCbCr444_10* HLXMemoryAllocator::CreateImageObject_YCbCr444_10(
    uint32_t memoryType, uint32_t width, uint32_t height, uint64_t stride, uint16_t matrixCode,
    uint8_t fullRange) {
  // The matrix is translated exactly once, here: code 9 goes on as 2, code 1 as 1 and code 6 as 0.
  // Implementations of the full form therefore receive library numbers, not H.273 codes.
  return CreateImageObject_YCbCr444_10(memoryType, width, height, stride,
                                       eStereoscopicImage_Single, ColorMatrixFromH273(matrixCode),
                                       fullRange);
}

HLXImageObject_NVENC_NV12* HLXMemoryAllocator::CreateImageObject_NV12(uint32_t memoryType,
                                                                      uint32_t width,
                                                                      uint32_t height,
                                                                      uint64_t stride,
                                                                      uint16_t matrixCode,
                                                                      uint8_t fullRange) {
  return CreateImageObject_NV12(memoryType, width, height, stride, eStereoscopicImage_Single,
                                ColorMatrixFromH273(matrixCode), fullRange);
}

HLXDeviceMemoryAllocator::~HLXDeviceMemoryAllocator() = default;
