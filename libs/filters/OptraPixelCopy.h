#pragma once
// The last pass of every frame of the Optra filter: the transform's RGB24
// picture into the renderer's 32-bit sample, each pixel (R, G, B) becoming
// the bytes B, G, R, 0. Up to 16 M pixels a frame, so the pass has an SSSE3
// kernel (OptraPixelCopySSSE3.cpp) chosen at run time, the scalar loop as
// its reference, and a split of the rows over a worker pool.
#include <cstddef>
#include <cstdint>

class HLXQueueThread;

namespace tvrflts {

// Converts `pixels` packed RGB24 pixels into `pixels` BGRX pixels.
using Rgb24ToBgrxKernel = void (*)(const std::uint8_t* rgb, std::uint8_t* bgrx, std::size_t pixels);

void Rgb24ToBgrxScalar(const std::uint8_t* rgb, std::uint8_t* bgrx, std::size_t pixels);
// Needs SSSE3; only through SelectRgb24ToBgrxKernel or where the caller has
// checked the processor.
void Rgb24ToBgrxSsse3(const std::uint8_t* rgb, std::uint8_t* bgrx, std::size_t pixels);
bool CanUseRgb24ToBgrxSsse3();

// The SSSE3 kernel when the processor has it, else the scalar one.
Rgb24ToBgrxKernel SelectRgb24ToBgrxKernel();

// A whole picture of width x height (rows packed: width x 3 bytes in,
// width x 4 out), cut into one band of rows per active worker of `pool`
// (this thread alone when null), each band converted by `kernel` (the
// selected one when null).
void CopyRgb24ToBgrx(const std::uint8_t* rgb, std::uint8_t* bgrx, std::uint32_t width, std::uint32_t height,
                     HLXQueueThread* pool, Rgb24ToBgrxKernel kernel = nullptr);

}  // namespace tvrflts
