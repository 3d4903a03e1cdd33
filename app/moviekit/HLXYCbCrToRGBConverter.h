#pragma once
// Converters of one decoded YCbCr frame (NV12, X210, YUY2, v216) into
// interleaved RGB of 8 or 16 bits a component. The colour arithmetic is the
// LUT library's (PNXLut_*); a converter picks the library's settings from a
// conversion kind, computes plane addresses and pitches, and the thread
// variant spreads a frame over its worker pool in even-row slices.
//
// Source layouts (one contiguous block; width and height the converter's):
//   NV12  luma width x height bytes, then interleaved Cb/Cr rows of width bytes
//   X210  4:2:2 planar, 16-bit samples: luma pitch 2 x width, then the Cb
//         and Cr planes (pitch width bytes each) at 2wh and 3wh bytes
//   YUY2  packed 4:2:2, 8-bit, pitch 2 x width
//   v216  packed 4:2:2, 16-bit little-endian Cb, Y0, Cr, Y1, pitch 4 x width
//
// The order of the virtual operations below is the classes' interface.
#include <cstdint>
#include <memory>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "libs/optra/core/HLXSourceReads.h"

class HLXYCbCrToRGBConverter {
 public:
  virtual ~HLXYCbCrToRGBConverter();
  virtual bool ConvertX210(const void* src, void* dst) = 0;
  virtual bool ConvertNV12(const void* src, void* dst) = 0;
  // Every pointer may be null and is then skipped.
  virtual bool GetOutputColorInfo(std::int32_t* outputDepth, bool* outputFullRange, std::int32_t* gamutKind,
                                  std::int32_t* gammaKind, std::int32_t* matrixKind) = 0;
};

class HLXYCbCrToRGBConverterEx : public HLXYCbCrToRGBConverter {
 public:
  ~HLXYCbCrToRGBConverterEx() override;
  virtual bool ConvertYUY2(const void* src, void* dst) = 0;
  virtual bool ConvertV216(const void* src, void* dst) = 0;
  // Once, before any conversion. outputDepth 0: RGB24, 1: RGB48. A pitch
  // of 0 means the packed row size.
  virtual bool Setup(std::int32_t kind, bool inputFullRange, bool applyLut, std::uint64_t width, std::uint64_t height,
                     std::int32_t outputDepth, bool outputFullRange, std::uint64_t pitch) = 0;
  virtual bool ConvertNV12ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) = 0;
  virtual bool ConvertYUY2ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) = 0;
  virtual bool ExpandRGB24ToRGB48(const void* src, std::uint64_t srcPitch, void* dst, std::uint64_t dstPitch) = 0;
};

// Row bytes of an RGB row: width x 3 for depth 0, width x 6 for depth 1,
// 0 for any other depth.
std::uint64_t CalcRGBRowBytes(std::int32_t outputDepth, std::uint64_t width);

// The LUT library's input colour settings of a conversion kind (0 to 17)
// and the colour kinds a converter of that kind reports.
struct HLXConversionKindRow {
  std::uint32_t matrix, gamut, gamma;           // PNXLutInputColorInfo fields
  std::int32_t reportedGamut, reportedGamma;    // the kit's colour kinds
  bool bt2020Formula;                           // ConvertV216's coefficients
};
// Null outside 0 to 17.
const HLXConversionKindRow* FindConversionKind(std::int32_t kind);

class HLXYCbCrToRGBConverterImpl : public HLXYCbCrToRGBConverterEx {
 public:
  HLXYCbCrToRGBConverterImpl() = default;
  ~HLXYCbCrToRGBConverterImpl() override;
  HLXYCbCrToRGBConverterImpl(const HLXYCbCrToRGBConverterImpl&) = delete;
  HLXYCbCrToRGBConverterImpl& operator=(const HLXYCbCrToRGBConverterImpl&) = delete;

  bool ConvertX210(const void* src, void* dst) override;
  bool ConvertNV12(const void* src, void* dst) override;
  bool GetOutputColorInfo(std::int32_t* outputDepth, bool* outputFullRange, std::int32_t* gamutKind,
                          std::int32_t* gammaKind, std::int32_t* matrixKind) override;
  bool ConvertYUY2(const void* src, void* dst) override;
  // The library-free path: always 8-bit RGB (3 bytes a pixel) at the output
  // pitch, whatever depth was set up.
  bool ConvertV216(const void* src, void* dst) override;
  bool Setup(std::int32_t kind, bool inputFullRange, bool applyLut, std::uint64_t width, std::uint64_t height,
             std::int32_t outputDepth, bool outputFullRange, std::uint64_t pitch) override;
  bool ConvertNV12ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) override;
  bool ConvertYUY2ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) override;
  // Each 8-bit component v becomes (v << 8) | v, that is v x 257, so 255
  // stays full white (65535). Always true.
  bool ExpandRGB24ToRGB48(const void* src, std::uint64_t srcPitch, void* dst, std::uint64_t dstPitch) override;

  // An NV12 frame into 24-bit RGB at the output pitch, only the pixels
  // `reads` holds (each as ConvertNV12 makes it); the rest of dst is left as
  // it was. False at another depth than 0 or for reads of another size.
  virtual bool ConvertNV12Reads(const void* src, void* dst, const hlx::optra::HLXSourceReads& reads);

  std::int32_t GetKind() const { return kind; }
  std::uint64_t GetOutputPitch() const { return outputPitch; }

 protected:
  // Rows [first, first + rows) of the library conversions and the widening.
  bool ConvertX210Rows(const std::uint8_t* src, std::uint8_t* dst, std::uint64_t first, std::uint64_t rows);
  bool ConvertNV12Rows(const std::uint8_t* src, std::uint8_t* dst, std::uint64_t dstPitch, std::uint64_t first,
                       std::uint64_t rows);
  void ExpandRows(const std::uint8_t* src, std::uint64_t srcPitch, std::uint8_t* dst, std::uint64_t dstPitch,
                  std::uint64_t first, std::uint64_t rows);
  // ConvertNV12Reads of rows [first, first + rows).
  bool ConvertNV12ReadRows(const std::uint8_t* src, std::uint8_t* dst, const hlx::optra::HLXSourceReads& reads,
                           std::uint64_t first, std::uint64_t rows);
  bool ReadsFit(const hlx::optra::HLXSourceReads& reads) const {
    return outputDepth == 0 && kind >= 0 && reads.Width() == width && reads.Height() == height;
  }
  // The 8-bit frame ConvertNV12 and ConvertYUY2 widen at depth 1: made at
  // the first such call and reused (a converter serves one thread at a time).
  std::uint8_t* EightBitFrame();

  void* lutHandle = nullptr;
  std::int32_t kind = -1;
  bool inputFullRange = true;
  bool applyLut = false;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::int32_t outputDepth = -1;
  bool outputFullRange = true;
  std::uint64_t outputPitch = 0;

 private:
  std::unique_ptr<std::uint8_t[]> eightBitFrame;
};

// The same conversions with X210, NV12 and the widening cut into even-row
// slices on a worker pool of its own.
class HLXYCbCrToRGBThreadConverterImpl : public HLXYCbCrToRGBConverterImpl {
 public:
  // A converter whose pool has `threads` workers, all active (at least
  // one); null when the pool's threads cannot be started.
  static std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl> Create(std::uint32_t threads);
  // Stops the pool before the library context goes.
  ~HLXYCbCrToRGBThreadConverterImpl() override;

  // False when any slice failed.
  bool ConvertX210(const void* src, void* dst) override;
  bool ConvertNV12ToBuffer(const void* src, void* dst, std::uint64_t dstPitch) override;
  bool ExpandRGB24ToRGB48(const void* src, std::uint64_t srcPitch, void* dst, std::uint64_t dstPitch) override;
  bool ConvertNV12Reads(const void* src, void* dst, const hlx::optra::HLXSourceReads& reads) override;

 protected:
  // Throws std::system_error when the pool's threads cannot be started.
  explicit HLXYCbCrToRGBThreadConverterImpl(std::uint32_t threads);

 private:
  template <class Slice>
  bool RunSliced(Slice slice);

  std::unique_ptr<HLXQueueThread> pool;
};
