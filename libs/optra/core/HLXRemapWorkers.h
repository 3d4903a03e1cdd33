#pragma once
// The per-frame remap of the optical transform on the CPU. A remap worker
// walks every output pixel of its rows, asks where in the source that pixel
// comes from and with which weight, samples the source there with the
// bicubic filter, scales the result by the weight and stores it where the
// output's stereoscopic layout puts it. One worker exists per input pixel
// format at three instruction-set levels (portable, SSE4.1 with groups of 4
// output pixels, AVX2 with groups of 8); v210 has the portable one only.
#include <cstdint>

#include "libs/optra/models/HLXCoordinateMap.h"
#include "libs/optra/sampling/HLXFixedBicubic.h"
#include "libs/optra/sampling/HLXPackedImage.h"

namespace hlx::optra {

class HLXCompactMap;

// Where output pixels come from. Lookups run on every pool thread at once and
// must only read.
class HLXRemapPointSource {
 public:
  virtual ~HLXRemapPointSource() = default;
  // The source point (input pixels, pixel centres at +0.5) and weight of
  // output pixel (column, row); the pixel is usable when true is returned and
  // the weight is greater than 0.
  virtual bool RemapLookup(double& x, double& y, double& weight, std::uint32_t column, std::uint32_t row) const = 0;
  // The elements of one output row of a full map that answers every lookup
  // of that row exactly as RemapLookup would, for an output of `width`
  // columns; null when lookups must go through RemapLookup.
  virtual const CoordMapElement* RemapMapRow(std::uint32_t row, std::uint32_t width) const {
    (void)row;
    (void)width;
    return nullptr;
  }
  // The compact form (see HLXCompactMap.h) whose row `row` holds the same
  // points, for 24-bit RGB remaps; null when there is none. The pixels it
  // leaves to the exact sampler are sampled from RemapMapRow's elements
  // or, without a full-map row, from the elements it keeps for the source
  // (it is not used for a source it keeps none for).
  virtual const HLXCompactMap* RemapCompactMap(std::uint32_t row, std::uint32_t width) const {
    (void)row;
    (void)width;
    return nullptr;
  }
};

// What a remap worker reads of the transform object; it changes none of it
// except the destination pixels.
class HLXOptraRemapTarget {
 public:
  virtual ~HLXOptraRemapTarget() = default;
  // Output width W, output height H and the stereoscopic layout of the frame.
  virtual void GetRemapOutputInfo(std::uint32_t& width, std::uint32_t& height, std::uint32_t& layout) const = 0;
  // 0 RGB24, 1 RGB48, 2 YUY2, 3 v210, 4 v216; all bits set while none is set.
  virtual std::uint32_t GetRemapInputFormat() const = 0;
  // 8 with format 0: channels 0 and 2 are exchanged on the way.
  virtual std::uint32_t GetRemapInputSubFormat() const = 0;
  // Source and destination descriptors of the input format's class, bound
  // to the frame's buffers; null when there are none.
  virtual CPackedImage* GetRemapSourceImage() = 0;
  virtual CPackedImage* GetRemapDestinationImage() = 0;
  virtual const HLXRemapPointSource* GetRemapPointSource() const = 0;
};

// Processes the output rows [first, end) completely.
using RemapWorker = void (*)(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);

enum class RemapInstructionSet : std::uint8_t { kPortable = 0, kSSE4_1 = 1, kAVX2 = 2 };

// The process-wide processor flags the worker choice reads: both false until
// the library initialisation sets them (once per process), so a process that
// never sets them converts with the portable workers.
void SetOptraSIMDFlags(bool avx2Usable, bool sse41Usable);
bool GetOptraSIMDFlagAVX2();
bool GetOptraSIMDFlagSSE4_1();

// The worker for the target's input format and sub-format at the highest
// level the processor flags allow; null for a format outside 0 to 4.
RemapWorker SelectRemapWorker(const HLXOptraRemapTarget& target);
// The same at a given level (v210 is portable at every level). Call a SIMD
// level only on a processor that has it.
RemapWorker SelectRemapWorkerFor(std::uint32_t format, std::uint32_t subFormat, RemapInstructionSet level);

// Where an RGB output pixel (x, y) of a W x H output goes under a layout;
// false when the layout writes nothing for it.
bool PlaceRemapPixel(std::uint32_t layout, std::uint32_t width, std::uint32_t height, std::uint32_t x,
                     std::uint32_t y, std::uint32_t& ox, std::uint32_t& oy);

// The workers themselves.
void RemapSlice_8bitRGB(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_8bitRGBSwap(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_16bitRGB(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_YUY2(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_v210(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_v216(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_8bitRGB_SSE4_1(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_8bitRGBSwap_SSE4_1(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_16bitRGB_SSE4_1(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_YUY2_SSE4_1(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_v216_SSE4_1(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_8bitRGB_AVX2(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_8bitRGBSwap_AVX2(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_16bitRGB_AVX2(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_YUY2_AVX2(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);
void RemapSlice_v216_AVX2(HLXOptraRemapTarget* target, std::uint32_t first, std::uint32_t end);

}  // namespace hlx::optra
