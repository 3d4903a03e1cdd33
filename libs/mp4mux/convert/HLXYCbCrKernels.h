#pragma once
// The per-row kernels behind the RGB to YCbCr converters. The constants are
// prepared once per conversion in portable code and read by every kernel.
// The vector kernels perform the scalar kernels' single-precision operations
// or ones that give the same values (a division from a reciprocal, a
// halving taken into a divisor; HLXYCbCrKernels.inl says why each does), and
// every kernel gives identical bytes.
//
// Included by the SSE4.1 and AVX2 files: declarations and plain data only.
#include <cstddef>
#include <cstdint>

struct YCbCrCoefficients {
  // Matrix: Y = kg G + kr R + kb B; Cb = (B - Y) 0.5 / cbDivisor; Cr likewise.
  float kr, kg, kb;
  float cbDivisor, crDivisor;  // 1 - kb and 1 - kr
  // Normalisation of an input sample: (v - inputOffset) / inputDivisor.
  int32_t inputOffset;
  float inputDivisor;
  // Quantisation: truncate(value x scale + offset + 0.5), clamped to [0, maximum].
  float lumaScale, lumaOffset;
  float chromaScale, chromaOffset;
  int32_t maximum;
};

// matrix 1 BT.709 or 2 BT.2020; inputBits 8 or 16; outputBits 8 or 10.
YCbCrCoefficients MakeYCbCrCoefficients(uint32_t matrix, bool rgbFullRange, bool ycbcrFullRange,
                                        int inputBits, int outputBits);

struct NV12Rows {
  YCbCrCoefficients k;
  const uint8_t* src;
  size_t srcPitch;
  uint8_t* luma;
  size_t lumaPitch;
  uint8_t* chroma;  // the CbCr row of the first row pair
  size_t chromaPitch;
  uint64_t width;
  uint64_t beginRow, endRow;
};

struct Planar444Rows {
  YCbCrCoefficients k;
  const uint8_t* src;
  size_t srcPitch;
  uint8_t* planes[3];
  size_t dstPitch;
  uint64_t width;
  uint64_t beginRow, endRow;
};

// Portable kernels. The column forms convert columns [firstColumn, width)
// and finish the rows the vector kernels start.
void ConvertNV12Rows_Scalar(const NV12Rows& rows);
void ConvertNV12Columns_Scalar(const NV12Rows& rows, uint64_t firstColumn);
void Convert444Rows8_Scalar(const Planar444Rows& rows);
void Convert444Columns8_Scalar(const Planar444Rows& rows, uint64_t firstColumn);
void Convert444Rows10_Scalar(const Planar444Rows& rows);
void Convert444Columns10_Scalar(const Planar444Rows& rows, uint64_t firstColumn);

// SSE4.1 and AVX2 kernels: sixteen columns at a time (eight for RGB48), the
// rest with the portable column forms.
void ConvertNV12Rows_SSE4_1(const NV12Rows& rows);
void Convert444Rows8_SSE4_1(const Planar444Rows& rows);
void Convert444Rows10_SSE4_1(const Planar444Rows& rows);
void ConvertNV12Rows_AVX2(const NV12Rows& rows);
void Convert444Rows8_AVX2(const Planar444Rows& rows);
void Convert444Rows10_AVX2(const Planar444Rows& rows);

// A pixel's values before quantisation.
struct YCbCrValues {
  float y, cb, cr;
};
// The values the 8-bit kernels of each path compute for n pixels of RGB24
// (the vector forms take n a multiple of 16): the paths agree to the bit,
// not only in the bytes these round to.
void YCbCrValues8_Scalar(const YCbCrCoefficients& k, const uint8_t* rgb, size_t n, YCbCrValues* out);
void YCbCrValues8_SSE4_1(const YCbCrCoefficients& k, const uint8_t* rgb, size_t n, YCbCrValues* out);
void YCbCrValues8_AVX2(const YCbCrCoefficients& k, const uint8_t* rgb, size_t n, YCbCrValues* out);
