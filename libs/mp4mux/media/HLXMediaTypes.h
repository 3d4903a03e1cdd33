#pragma once
// Codes shared by every library that passes image and memory objects.
#include <cstdint>

// Where a buffer lives; the first argument of every creation operation.
enum EMemoryType : uint32_t {
  eMemoryType_Host = 0,        // ordinary heap memory of the process
  eMemoryType_HostPinned = 1,  // page-locked host memory (CUDA allocators)
  eMemoryType_GPU = 2,         // device memory
};

// Pixel format codes of the image kinds made here. Other libraries add their
// own codes from 4 upward; a consumer treats an unknown code as unsupported.
enum EImagePixelFormat : uint32_t {
  eImagePixelFormat_RGB24 = 0,
  eImagePixelFormat_RGB48 = 1,
  eImagePixelFormat_YCbCr444_10 = 2,
  eImagePixelFormat_NV12 = 3,
};

// Stereoscopic layout of an image or an output (1 to 6 and 100 to 105). The
// underlying type is fixed so every 32-bit value is representable; only the
// values that change the frame geometry of an image object are named here.
enum EStereoscopicImageType : uint32_t {
  eStereoscopicImage_Single = 1,
  eStereoscopicImage_TopBottom = 2,    // two views stacked: twice the view height
  eStereoscopicImage_SideBySide = 101, // two views side by side: twice the view width
};

// Colour matrix numbering inside the libraries.
enum EColorMatrix : uint32_t {
  eColorMatrix_Unspecified = 0,
  eColorMatrix_BT709 = 1,
  eColorMatrix_BT2020 = 2,
};

// Maps a matrix code point of ITU-T H.273 to the library numbering:
// 1 (BT.709) gives 1, 9 (BT.2020 non-constant) gives 2, anything else 0.
constexpr uint32_t ColorMatrixFromH273(uint16_t matrixCode) {
  if (matrixCode == 1) return eColorMatrix_BT709;
  if (matrixCode == 9) return eColorMatrix_BT2020;
  return eColorMatrix_Unspecified;
}
