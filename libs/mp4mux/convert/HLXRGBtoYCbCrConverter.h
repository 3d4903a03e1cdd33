#pragma once
// Converters of rendered RGB frames to the YCbCr the encoders take: NV12
// (8-bit 4:2:0) from RGB24, and planar 4:4:4 from RGB24 (8-bit) or RGB48
// (10-bit in the upper bits of 16-bit words). Single-precision arithmetic
// with BT.709 or BT.2020 and full or video range on either side. Scalar,
// SSE4.1 and AVX2 workers give identical bytes; the choice only changes the
// speed. The threaded forms cut the frame into bands of even rows and run
// them on a pool of their own.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class HLXQueueThread;
struct NV12Rows;

class HLXRGBtoYCbCrConverter {
 public:
  virtual ~HLXRGBtoYCbCrConverter() = default;
  // A heap buffer of width x height x 3 / 2 bytes; size receives that, or 0
  // with a null result when it cannot be had.
  virtual uint8_t* AllocateNV12Buffer(size_t* size) = 0;
  virtual void ReleaseBuffer(uint8_t* buffer) = 0;
  // The whole frame into one contiguous NV12 buffer.
  virtual bool ConvertRGBtoNV12Buffer(const uint8_t* src, size_t srcPitch, uint8_t* dst) = 0;
};

// Rows of an NV12 conversion: the Y plane and the interleaved CbCr plane.
// Only the pitches of the plane arrays are read.
class HLXRGBtoYCbCrConverterImpl : public HLXRGBtoYCbCrConverter {
 public:
  HLXRGBtoYCbCrConverterImpl();
  ~HLXRGBtoYCbCrConverterImpl() override;

  using SliceWorker = bool (HLXRGBtoYCbCrConverterImpl::*)(
      const uint8_t*, size_t, uint8_t* const[2], const uint64_t[2], const uint64_t[2],
      const uint64_t[2], uint64_t, uint64_t);

  uint8_t* AllocateNV12Buffer(size_t* size) override;
  void ReleaseBuffer(uint8_t* buffer) override;
  bool ConvertRGBtoNV12Buffer(const uint8_t* src, size_t srcPitch, uint8_t* dst) override;

  virtual bool ConvertRGBtoNV12(const uint8_t* src, size_t srcPitch, uint8_t* const planes[2],
                                const uint64_t planeWidths[2], const uint64_t planeHeights[2],
                                const uint64_t planePitches[2]);
  // The workers convert rows [beginRow, endRow) in pairs.
  virtual bool ConvertSliceNV12(const uint8_t* src, size_t srcPitch, uint8_t* const planes[2],
                                const uint64_t planeWidths[2], const uint64_t planeHeights[2],
                                const uint64_t planePitches[2], uint64_t beginRow,
                                uint64_t endRow);
  virtual bool ConvertSliceNV12_AVX2(const uint8_t* src, size_t srcPitch,
                                     uint8_t* const planes[2], const uint64_t planeWidths[2],
                                     const uint64_t planeHeights[2],
                                     const uint64_t planePitches[2], uint64_t beginRow,
                                     uint64_t endRow);
  virtual bool ConvertSliceNV12_SSE4_1(const uint8_t* src, size_t srcPitch,
                                       uint8_t* const planes[2], const uint64_t planeWidths[2],
                                       const uint64_t planeHeights[2],
                                       const uint64_t planePitches[2], uint64_t beginRow,
                                       uint64_t endRow);

  // Rows [beginRow, endRow) of the frame (both even) from a band of RGB
  // rows whose first row, at `band`, is frame row beginRow: the bytes a
  // whole-frame conversion writes into those rows of the planes. For a
  // producer that makes the frame band by band and converts each band while
  // it is still in the cache; it passes the worker it chose once for the
  // frame (ChooseSliceWorker), or none to have one chosen for this call.
  bool ConvertBandNV12(const uint8_t* band, size_t bandPitch, uint8_t* const planes[2],
                       const uint64_t planePitches[2], uint64_t beginRow, uint64_t endRow,
                       SliceWorker worker = nullptr);

  // Accepts the arguments or refuses them (false): width and height even and
  // non-zero, matrix 1 or 2, and not video-range RGB to full-range YCbCr.
  bool Configure(uint64_t width, uint64_t height, uint32_t matrix, bool rgbFullRange,
                 bool ycbcrFullRange);

  // The worker for this call: AVX2, else SSE4.1, else scalar, each when the
  // processor has it and its switch does not forbid it.
  SliceWorker ChooseSliceWorker() const;

 protected:
  uint64_t width = 0;
  uint64_t height = 0;
  uint32_t matrix = 1;
  bool rgbFullRange = true;
  bool ycbcrFullRange = false;

 private:
  bool RunNV12Kernel(void (*kernel)(const NV12Rows&), const uint8_t* src, size_t srcPitch,
                     uint8_t* const planes[2], const uint64_t planePitches[2], uint64_t beginRow,
                     uint64_t endRow) const;
};

class HLXRGBtoYCbCrThreadConverterImpl : public HLXRGBtoYCbCrConverterImpl {
 public:
  explicit HLXRGBtoYCbCrThreadConverterImpl(std::unique_ptr<HLXQueueThread> pool);
  // Stops and joins the pool's threads.
  ~HLXRGBtoYCbCrThreadConverterImpl() override;
  // Runs one band per worker and waits for all; true when every band was.
  bool ConvertRGBtoNV12(const uint8_t* src, size_t srcPitch, uint8_t* const planes[2],
                        const uint64_t planeWidths[2], const uint64_t planeHeights[2],
                        const uint64_t planePitches[2]) override;

 private:
  std::unique_ptr<HLXQueueThread> pool;
};

class HLXRGBtoYCbCrConverter2 {
 public:
  virtual ~HLXRGBtoYCbCrConverter2() = default;
  virtual uint8_t* Allocate444Buffer8(size_t* size) = 0;   // width x height x 3
  virtual uint8_t* Allocate444Buffer16(size_t* size) = 0;  // width x height x 6
  virtual uint8_t* AllocateNV12Buffer(size_t* size) = 0;   // width x height x 3 / 2
  virtual void ReleaseBuffer(uint8_t* buffer) = 0;
  // Three planes of width bytes (Y, Cb, Cr) one after the other.
  virtual bool ConvertRGB24toYCbCr444_8(const uint8_t* src, size_t srcPitch, uint8_t* dst) = 0;
  // Three planes of 2 x width bytes of 16-bit words, the value in the upper ten bits.
  virtual bool ConvertRGB48toYCbCr444_10(const uint8_t* src, size_t srcPitch, uint8_t* dst) = 0;
};

class HLXRGBtoYCbCrConverter2Impl : public HLXRGBtoYCbCrConverter2 {
 public:
  HLXRGBtoYCbCrConverter2Impl();
  ~HLXRGBtoYCbCrConverter2Impl() override;

  uint8_t* Allocate444Buffer8(size_t* size) override;
  uint8_t* Allocate444Buffer16(size_t* size) override;
  uint8_t* AllocateNV12Buffer(size_t* size) override;
  void ReleaseBuffer(uint8_t* buffer) override;
  bool ConvertRGB24toYCbCr444_8(const uint8_t* src, size_t srcPitch, uint8_t* dst) override;
  bool ConvertRGB48toYCbCr444_10(const uint8_t* src, size_t srcPitch, uint8_t* dst) override;

  // planes: Y, Cb, Cr; dstPitch: bytes between rows of each plane. Converts
  // at the bit depth of the last contiguous conversion; false before one.
  virtual bool ConvertRGBtoYCbCr444(const uint8_t* src, size_t srcPitch, uint8_t* const planes[3],
                                    size_t dstPitch);
  // The same at the given bit depth (8 or 10), which travels with the call
  // to every worker: another caller's depth cannot reach this conversion.
  virtual bool ConvertRGBtoYCbCr444AtDepth(const uint8_t* src, size_t srcPitch, uint8_t* const planes[3],
                                           size_t dstPitch, uint32_t depth);
  virtual bool ConvertRGBtoYCbCr444Buffer(const uint8_t* src, size_t srcPitch, uint8_t* dst,
                                          size_t dstPitch);
  // Rows [beginRow, endRow) at the current bit depth with the worker chosen
  // for this call; false for a depth other than 8 or 10.
  virtual bool ConvertSlice444(const uint8_t* src, size_t srcPitch, uint8_t* const planes[3],
                               size_t dstPitch, uint64_t beginRow, uint64_t endRow);

  // The instruction set of the 4:4:4 workers.
  enum class Path { Scalar, SSE4_1, AVX2 };
  // Rows at the given bit depth on the given path (the path must be usable);
  // false for a depth other than 8 or 10.
  bool ConvertSlice444On(Path path, uint32_t depth, const uint8_t* src, size_t srcPitch,
                         uint8_t* const planes[3], size_t dstPitch, uint64_t beginRow,
                         uint64_t endRow);
  static Path ChoosePath();

  // Width and height non-zero, and not video-range RGB to full-range YCbCr.
  bool Configure(uint64_t width, uint64_t height, uint32_t matrix, bool rgbFullRange,
                 bool ycbcrFullRange);
  void SetBitDepth(uint32_t depth) { bitDepth = depth; }

 protected:
  uint64_t width = 0;
  uint64_t height = 0;
  uint32_t matrix = 1;
  bool rgbFullRange = true;
  bool ycbcrFullRange = false;
  std::atomic<uint32_t> bitDepth{0};  // 8 or 10 once a contiguous conversion set it
};

class HLXRGBtoYCbCrThreadConverter2Impl : public HLXRGBtoYCbCrConverter2Impl {
 public:
  explicit HLXRGBtoYCbCrThreadConverter2Impl(std::unique_ptr<HLXQueueThread> pool);
  ~HLXRGBtoYCbCrThreadConverter2Impl() override;
  // Runs one band per worker and waits for all; true when every band was.
  bool ConvertRGBtoYCbCr444AtDepth(const uint8_t* src, size_t srcPitch, uint8_t* const planes[3],
                                   size_t dstPitch, uint32_t depth) override;

 private:
  std::unique_ptr<HLXQueueThread> pool;
};

// Factories; null for arguments they refuse or when the pool cannot start.
HLXRGBtoYCbCrConverter* CreateRGBtoYCbCrConverter(uint64_t width, uint64_t height,
                                                  uint32_t matrix, bool rgbFullRange,
                                                  bool ycbcrFullRange);
HLXRGBtoYCbCrConverter* CreateRGBtoYCbCrThreadConverter(uint32_t workers, uint64_t width,
                                                        uint64_t height, uint32_t matrix,
                                                        bool rgbFullRange, bool ycbcrFullRange);
HLXRGBtoYCbCrConverter2* CreateRGBtoYCbCrConverter2(uint64_t width, uint64_t height,
                                                    uint32_t matrix, bool rgbFullRange,
                                                    bool ycbcrFullRange);
HLXRGBtoYCbCrConverter2* CreateRGBtoYCbCrThreadConverter2(uint32_t workers, uint64_t width,
                                                          uint64_t height, uint32_t matrix,
                                                          bool rgbFullRange,
                                                          bool ycbcrFullRange);

// The two registry switches of the vector paths, read once per process (the
// conversions run per frame); Reload reads them again.
struct RGBtoYCbCrSIMDSwitches {
  bool avx2Allowed = true;
  bool sse41Allowed = true;
};
RGBtoYCbCrSIMDSwitches GetRGBtoYCbCrSIMDSwitches();
void ReloadRGBtoYCbCrSIMDSwitches();
