#pragma once
// Bicubic sampling of the transform's source images: a separable cubic
// convolution (a = -1) over the 4 x 4 pixels around a position given in
// source pixels, pixel centres at +0.5.
//
// Scalar samplers take one position in double precision, test it against the
// image, leave taps outside the image out and divide by the weights that took
// part; they give integers. Group samplers (SSE4.1: 4 lanes, AVX2: 8 lanes)
// take single-precision positions, make no test, repeat the border pixels for
// taps outside and give single-precision values clamped to the channel range.
// Call a group sampler only when the processor has its instruction set.
#include <cstdint>

#include "libs/optra/sampling/HLXPackedImage.h"

// The four tap weights of the cubic kernel for a fractional part t in [0, 1),
// in exactly these single-precision forms (every sampler uses them).
inline void BicubicTapWeights(float t, float w[4]) {
  float d = t + 1.0f;
  w[0] = ((5.0f - d) * d - 8.0f) * d + 4.0f;
  w[1] = (t - 2.0f) * t * t + 1.0f;
  d = 1.0f - t;
  w[2] = (d - 2.0f) * d * d + 1.0f;
  d = 2.0f - t;
  w[3] = ((5.0f - d) * d - 8.0f) * d + 4.0f;
}

// RGB, scalar: three channels in memory order; 0 outside the image.
void SampleBicubic_8bitRGB(const CPackedImage_8bitRGB& src, double sx, double sy, uint32_t* c0,
                           uint32_t* c1, uint32_t* c2);
// The same with channels 0 and 2 exchanged in the results.
void SampleBicubic_8bitRGBSwap(const CPackedImage_8bitRGB& src, double sx, double sy,
                               uint32_t* c0, uint32_t* c1, uint32_t* c2);
void SampleBicubic_16bitRGB(const CPackedImage_16bitRGB& src, double sx, double sy,
                            uint32_t* c0, uint32_t* c1, uint32_t* c2);

// RGB, group samplers.
void SampleBicubic4_8bitRGB(const CPackedImage_8bitRGB& src, const float sx[4],
                            const float sy[4], float c0[4], float c1[4], float c2[4]);
void SampleBicubic4_16bitRGB(const CPackedImage_16bitRGB& src, const float sx[4],
                             const float sy[4], float c0[4], float c1[4], float c2[4]);
void SampleBicubic8_8bitRGB(const CPackedImage_8bitRGB& src, const float sx[8],
                            const float sy[8], float c0[8], float c1[8], float c2[8]);
void SampleBicubic8_16bitRGB(const CPackedImage_16bitRGB& src, const float sx[8],
                             const float sy[8], float c0[8], float c1[8], float c2[8]);

// 4:2:2, scalar: luma and the chroma component of the parity (0 Cb, 1 Cr),
// chroma signed around the mid value; both 0 outside the image. v216 keeps
// its taps inside the half of the image that holds sx unless fullWidth.
void SampleBicubic_YUY2(const CPackedImage_YUY2& src, double sx, double sy, uint32_t parity,
                        int32_t* y, int32_t* c);
void SampleBicubic_v210(const CPackedImage_v210& src, double sx, double sy, uint32_t parity,
                        int32_t* y, int32_t* c);
void SampleBicubic_v216(const CPackedImage_v216& src, double sx, double sy, uint32_t parity,
                        bool fullWidth, int32_t* y, int32_t* c);

// 4:2:2, group samplers. YUY2 lane j asks for parity j mod 2.
void SampleBicubic4_YUY2(const CPackedImage_YUY2& src, const float sx[4], const float sy[4],
                         float y[4], float c[4]);
void SampleBicubic8_YUY2(const CPackedImage_YUY2& src, const float sx[8], const float sy[8],
                         float y[8], float c[8]);
void SampleBicubic4_v216(const CPackedImage_v216& src, const float sx[4], const float sy[4],
                         const uint32_t parity[4], bool fullWidth, float y[4], float c[4]);
void SampleBicubic8_v216(const CPackedImage_v216& src, const float sx[8], const float sy[8],
                         const uint32_t parity[8], bool fullWidth, float y[8], float c[8]);

// The group algorithms lane by lane in portable code, with the same
// single-precision operations in the same order as the vector samplers (so
// their results are equal bit for bit). The vector samplers fall back to these
// for images whose byte offsets do not fit in 32 bits or that are too small
// for a 4-byte load.
void SampleBicubicGroupPortable_8bitRGB(const CPackedImage_8bitRGB& src, int lanes,
                                        const float* sx, const float* sy, float* c0, float* c1,
                                        float* c2);
void SampleBicubicGroupPortable_16bitRGB(const CPackedImage_16bitRGB& src, int lanes,
                                         const float* sx, const float* sy, float* c0, float* c1,
                                         float* c2);
void SampleBicubicGroupPortable_YUY2(const CPackedImage_YUY2& src, int lanes, const float* sx,
                                     const float* sy, float* y, float* c);
void SampleBicubicGroupPortable_v216(const CPackedImage_v216& src, int lanes, const float* sx,
                                     const float* sy, const uint32_t* parity, bool fullWidth,
                                     float* y, float* c);
