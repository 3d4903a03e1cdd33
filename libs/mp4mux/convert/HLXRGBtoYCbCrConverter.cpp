/*
 * Converts RGB frames to YCbCr, either NV12 or planar 4:4:4, on the calling thread or on a pool. A
 * factory checks the frame settings once through Configure; after that, a conversion picks the
 * fastest kernel that the processor and the switches allow, describes the rows in a small struct
 * and hands that to the kernel. The contiguous-buffer methods work out plane addresses and then
 * call a virtual method, which the threaded classes override to cut the same work into row ranges.
 * Slices running together share the converter's settings and only read them, so Configure must not
 * run during a conversion. The switches are process-wide and guarded by a mutex.
 */
#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>

#include "app/foundation/HLXQueueThread.h"
#include "app/foundation/MyThreadTask.h"
#include "libs/mp4mux/convert/HLXRegistryReader.h"
#include "libs/mp4mux/convert/HLXYCbCrKernels.h"

// ---------------------------------------------------------------------------
// Switches and processor features.

namespace {

// Guards both switchesRead and switches, so a reader can't see the flag set before the values are
// in place.
std::mutex switchesLock;
bool switchesRead = false;
RGBtoYCbCrSIMDSwitches switches;

// Touches none of the shared state, so it can run with the lock held, as on the first read, or
// without it, as in a reload.
RGBtoYCbCrSIMDSwitches ReadSwitches() {
  RGBtoYCbCrSIMDSwitches s;
  s.avx2Allowed = IsSIMDPathAllowed(u"DisableRGBtoYCbCrSIMD_AVX2");
  s.sse41Allowed = IsSIMDPathAllowed(u"DisableRGBtoYCbCrSIMD_SSE4_1");
  return s;
}

// __builtin_cpu_supports also checks that the system saves the vector state.
// The AVX2 kernels also use fused multiply-adds.
bool CpuHasAVX2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
// The SSE4.1 path needs no second feature, unlike the AVX2 one.
bool CpuHasSSE41() { return __builtin_cpu_supports("sse4.1"); }

// A byte count too large for size_t gives null instead of a truncated, too small block. The size
// argument may be null; otherwise it is written on failure too, as 0. The block comes from malloc,
// so it has to go back through ReleaseBuffer.
uint8_t* AllocateBytes(uint64_t bytes, size_t* size) {
  uint8_t* buffer = bytes <= SIZE_MAX ? static_cast<uint8_t*>(std::malloc(size_t(bytes))) : nullptr;
  if (size != nullptr) *size = buffer != nullptr ? size_t(bytes) : 0;
  return buffer;
}

// Width x height x factor / divisor in 64 bits; 0 when it does not fit.
uint64_t FrameBytes(uint64_t width, uint64_t height, uint64_t factor, uint64_t divisor) {
  // The division comes last so that the 3 / 2 of NV12 stays exact: 4 x 2 pixels give 8 * 3 / 2 =
  // 12 bytes. The price is that a product which overflows before the division yields 0 even if the
  // quotient would fit.
  uint64_t pixels, bytes;
  if (__builtin_mul_overflow(width, height, &pixels)) return 0;
  if (__builtin_mul_overflow(pixels, factor, &bytes)) return 0;
  return bytes / divisor;
}

// A non-empty frame whose largest buffer fits in 64 bits, one of the two
// matrices that have coefficients, and no video-range RGB to full-range
// YCbCr.
bool AcceptableConversion(uint64_t w, uint64_t h, uint32_t matrix, bool rgbFull, bool ycbcrFull,
                          uint64_t bytesPerPixel) {
  // With both sides non-zero and a divisor of 1, FrameBytes can return 0 only through overflow, so
  // 0 serves as the error mark here.
  if (w == 0 || h == 0 || FrameBytes(w, h, bytesPerPixel, 1) == 0) return false;
  // The value is later handed to MakeYCbCrCoefficients without another check, so this is where
  // other matrices are stopped.
  if (matrix != 1 && matrix != 2) return false;
  // Full-range RGB passes with either output range; video-range RGB passes only with video-range
  // output.
  return rgbFull || !ycbcrFull;
}

}  // namespace

// The first caller reads the registry while holding the lock, so threads arriving together wait
// for that one read. The result is a copy, which a later reload doesn't change under the caller.
RGBtoYCbCrSIMDSwitches GetRGBtoYCbCrSIMDSwitches() {
  std::lock_guard<std::mutex> hold(switchesLock);
  if (!switchesRead) {
    switches = ReadSwitches();
    switchesRead = true;
  }
  return switches;
}

// The registry is read before the lock is taken, so conversions asking for the switches are not
// held up by it. A conversion that has already chosen its worker keeps it; the next choice sees
// the new values.
void ReloadRGBtoYCbCrSIMDSwitches() {
  const RGBtoYCbCrSIMDSwitches fresh = ReadSwitches();
  std::lock_guard<std::mutex> hold(switchesLock);
  switches = fresh;
  // Without this, a first Get after a reload would read the registry once more.
  switchesRead = true;
}

// ---------------------------------------------------------------------------
// NV12.

HLXRGBtoYCbCrConverterImpl::HLXRGBtoYCbCrConverterImpl() = default;
HLXRGBtoYCbCrConverterImpl::~HLXRGBtoYCbCrConverterImpl() = default;

// The fields are stored only after every check has passed, so a refused call leaves the earlier
// settings intact.
bool HLXRGBtoYCbCrConverterImpl::Configure(uint64_t w, uint64_t h, uint32_t m, bool rgbFull,
                                           bool ycbcrFull) {
  // The NV12 worker takes rows and columns in pairs: odd sizes would run
  // past the planes.
  if (w % 2 != 0 || h % 2 != 0) return false;
  // The 3 is the bytes per pixel of the RGB24 source, twice what NV12 needs, so the later width *
  // height and buffer size can't overflow.
  if (!AcceptableConversion(w, h, m, rgbFull, ycbcrFull, 3)) return false;
  width = w;
  height = h;
  matrix = m;
  rgbFullRange = rgbFull;
  ycbcrFullRange = ycbcrFull;
  return true;
}

// For 1920 x 1080 this is 2073600 * 3 / 2 = 3110400 bytes: one byte of Y per pixel and half as
// much again for CbCr.
uint8_t* HLXRGBtoYCbCrConverterImpl::AllocateNV12Buffer(size_t* size) {
  return AllocateBytes(FrameBytes(width, height, 3, 2), size);
}

// Pairs with the malloc in AllocateBytes; delete would not match it. Null is accepted, as free
// ignores it.
void HLXRGBtoYCbCrConverterImpl::ReleaseBuffer(uint8_t* buffer) { std::free(buffer); }

bool HLXRGBtoYCbCrConverterImpl::ConvertRGBtoNV12Buffer(const uint8_t* src, size_t srcPitch,
                                                        uint8_t* dst) {
  // The CbCr plane follows the Y plane with no gap. Its rows are also width bytes long, since
  // width / 2 pairs take two bytes each, but there are only half as many. For 4 x 2 pixels Y fills
  // bytes 0 to 7 and CbCr bytes 8 to 11.
  uint8_t* const planes[2] = {dst, dst + width * height};
  const uint64_t widths[2] = {width, width};
  const uint64_t heights[2] = {height, height / 2};
  const uint64_t pitches[2] = {width, width};
  // A virtual call: on a threaded converter this runs on the pool.
  return ConvertRGBtoNV12(src, srcPitch, planes, widths, heights, pitches);
}

// Tries the widest instruction set first. The switches are asked for on each call, so a reload
// takes effect from the next choice. Callers that split a frame choose once and pass the result
// on, which also saves taking the lock per band.
HLXRGBtoYCbCrConverterImpl::SliceWorker HLXRGBtoYCbCrConverterImpl::ChooseSliceWorker() const {
  const RGBtoYCbCrSIMDSwitches s = GetRGBtoYCbCrSIMDSwitches();
  if (CpuHasAVX2() && s.avx2Allowed) return &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_AVX2;
  if (CpuHasSSE41() && s.sse41Allowed)
    return &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_SSE4_1;
  return &HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12;
}

// Converts the whole frame as a single slice on the calling thread; the threaded class replaces
// this method.
bool HLXRGBtoYCbCrConverterImpl::ConvertRGBtoNV12(const uint8_t* src, size_t srcPitch,
                                                  uint8_t* const planes[2],
                                                  const uint64_t planeWidths[2],
                                                  const uint64_t planeHeights[2],
                                                  const uint64_t planePitches[2]) {
  const SliceWorker worker = ChooseSliceWorker();
  return (this->*worker)(src, srcPitch, planes, planeWidths, planeHeights, planePitches, 0,
                         height);
}

namespace {

// Gathers a slice's arguments for a kernel. src and luma stay at row 0 of what the caller passed,
// with beginRow saying where to start, whereas chroma is already moved to the slice's first row. A
// kernel must not add the chroma offset again.
NV12Rows MakeNV12Rows(const YCbCrCoefficients& k, const uint8_t* src, size_t srcPitch,
                      uint8_t* const planes[2], const uint64_t planePitches[2], uint64_t width,
                      uint64_t frameHeight, uint64_t beginRow, uint64_t endRow) {
  NV12Rows rows;
  rows.k = k;
  rows.src = src;
  rows.srcPitch = srcPitch;
  rows.luma = planes[0];
  rows.lumaPitch = size_t(planePitches[0]);
  // One CbCr row serves two Y rows: a slice starting at row 4 starts at CbCr row 2, so with a
  // pitch of 1920 the pointer moves 3840 bytes.
  rows.chroma = planes[1] + (beginRow / 2) * planePitches[1];
  rows.chromaPitch = size_t(planePitches[1]);
  rows.width = width;
  rows.beginRow = beginRow;
  // Whole row pairs: an odd band end still converts its last pair.
  rows.endRow = beginRow < endRow ? beginRow + 2 * ((endRow - beginRow - 1) / 2 + 1) : beginRow;
  // Rounding up from an odd beginRow can overshoot: rows 1 to 6 of a 6-row frame give 1 + 2 * (4 /
  // 2 + 1) = 7, cut back to 6. An even start such as 0 to 5 gives 6 and needs no cut.
  if (rows.endRow > frameHeight) rows.endRow = frameHeight;  // never past the frame
  return rows;
}

}  // namespace

namespace {

using NV12Kernel = void (*)(const NV12Rows&);

}  // namespace

// The plane widths and heights are unnamed because they are not used: the extent comes from the
// configured width and the row range. They stay in the signature so that all three workers fit
// SliceWorker.
bool HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12(const uint8_t* src, size_t srcPitch,
                                                  uint8_t* const planes[2], const uint64_t[2],
                                                  const uint64_t[2],
                                                  const uint64_t planePitches[2],
                                                  uint64_t beginRow, uint64_t endRow) {
  return RunNV12Kernel(ConvertNV12Rows_Scalar, src, srcPitch, planes, planePitches, beginRow,
                       endRow);
}

// May run only where the processor has AVX2 and fused multiply-add. Nothing here checks that;
// ChooseSliceWorker does it beforehand.
bool HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_AVX2(const uint8_t* src, size_t srcPitch,
                                                       uint8_t* const planes[2],
                                                       const uint64_t[2], const uint64_t[2],
                                                       const uint64_t planePitches[2],
                                                       uint64_t beginRow, uint64_t endRow) {
  return RunNV12Kernel(ConvertNV12Rows_AVX2, src, srcPitch, planes, planePitches, beginRow,
                       endRow);
}

// Requires SSE4.1, again checked only by ChooseSliceWorker.
bool HLXRGBtoYCbCrConverterImpl::ConvertSliceNV12_SSE4_1(const uint8_t* src, size_t srcPitch,
                                                         uint8_t* const planes[2],
                                                         const uint64_t[2], const uint64_t[2],
                                                         const uint64_t planePitches[2],
                                                         uint64_t beginRow, uint64_t endRow) {
  return RunNV12Kernel(ConvertNV12Rows_SSE4_1, src, srcPitch, planes, planePitches, beginRow,
                       endRow);
}

// The common body of the three workers, which differ only in the kernel. It is const and builds
// its coefficients and row description locally, so several bands can run on one converter at once.
bool HLXRGBtoYCbCrConverterImpl::RunNV12Kernel(void (*kernel)(const NV12Rows&),
                                               const uint8_t* src, size_t srcPitch,
                                               uint8_t* const planes[2],
                                               const uint64_t planePitches[2], uint64_t beginRow,
                                               uint64_t endRow) const {
  const YCbCrCoefficients k = MakeYCbCrCoefficients(matrix, rgbFullRange, ycbcrFullRange, 8, 8);
  kernel(MakeNV12Rows(k, src, srcPitch, planes, planePitches, width, height, beginRow, endRow));
  // Kernels return nothing, so a slice that gets this far counts as done.
  return true;
}

// Runs on the calling thread even for a threaded converter, since it calls the worker directly and
// not ConvertRGBtoNV12.
bool HLXRGBtoYCbCrConverterImpl::ConvertBandNV12(const uint8_t* band, size_t bandPitch,
                                                 uint8_t* const planes[2],
                                                 const uint64_t planePitches[2], uint64_t beginRow,
                                                 uint64_t endRow, SliceWorker worker) {
  // Both ends must be even because a CbCr row is made from a whole row pair; a band cut inside a
  // pair would lack half of its source.
  if (band == nullptr || beginRow % 2 != 0 || endRow % 2 != 0 || beginRow >= endRow || endRow > height)
    return false;
  if (worker == nullptr) worker = ChooseSliceWorker();
  // The band's rows counted from its own first row, the planes moved to it.
  uint8_t* const bandPlanes[2] = {planes[0] + beginRow * planePitches[0],
                                  planes[1] + (beginRow / 2) * planePitches[1]};
  // For rows 4 to 8 the Y pointer above moves by 4 pitches and the CbCr pointer by 2, leaving a
  // band of 4 Y rows and 2 CbCr rows.
  const uint64_t widths[2] = {width, width};
  const uint64_t heights[2] = {endRow - beginRow, (endRow - beginRow) / 2};
  // The range restarts at 0 because the band holds only its own rows and the planes are already
  // moved; passing beginRow would apply the offset twice.
  return (this->*worker)(band, bandPitch, bandPlanes, widths, heights, planePitches, 0, endRow - beginRow);
}

namespace {

// One NV12 conversion on a pool: the frame's rows in bands, each band's
// result combined into the task's.
class MyRGBToYCbCrThreadTask : public MyThreadTask {
 public:
  using Worker = HLXRGBtoYCbCrConverterImpl::SliceWorker;
  // The plane arrays are copied element by element, as array parameters are only pointers. The
  // pixels themselves are not copied or owned, so source and planes must outlive the run.
  MyRGBToYCbCrThreadTask(HLXRGBtoYCbCrConverterImpl& converter, Worker worker, uint64_t height,
                         const uint8_t* src, size_t srcPitch, uint8_t* const planes[2],
                         const uint64_t planeWidths[2], const uint64_t planeHeights[2],
                         const uint64_t planePitches[2])
      : converter_(converter), worker_(worker), height_(height), src_(src), srcPitch_(srcPitch) {
    for (int i = 0; i < 2; ++i) {
      planes_[i] = planes[i];
      widths_[i] = planeWidths[i];
      heights_[i] = planeHeights[i];
      pitches_[i] = planePitches[i];
    }
  }
  // The cast can't lose bits: the threaded factory refuses heights above kMaxPooledHeight.
  int GetTotalCount() override { return int(height_); }
  // May run on several threads at once with different row ranges. A failed slice only sets the
  // flag, so the others still finish.
  void RunSlice(int begin, int end) override {
    if (!(converter_.*worker_)(src_, srcPitch_, planes_, widths_, heights_, pitches_,
                               uint64_t(begin), uint64_t(end)))
      failed_ = true;
  }
  // Meaningful only once the pool's Run has returned; before that a slice may still fail.
  bool Succeeded() const { return !failed_; }

 private:
  HLXRGBtoYCbCrConverterImpl& converter_;
  // Chosen once for the frame, so a switch reload in the middle can't mix workers.
  Worker worker_;
  uint64_t height_;
  const uint8_t* src_;
  size_t srcPitch_;
  uint8_t* planes_[2];
  uint64_t widths_[2], heights_[2], pitches_[2];
  // Atomic because several slices may set it together. It is never reset, so a task serves for one
  // run.
  std::atomic<bool> failed_{false};
};

// Heights a pool can cut: its row counts are ints.
constexpr uint64_t kMaxPooledHeight = 0x7FFFFFFE;

}  // namespace

HLXRGBtoYCbCrThreadConverterImpl::HLXRGBtoYCbCrThreadConverterImpl(
    std::unique_ptr<HLXQueueThread> p)
    : pool(std::move(p)) {}

// Defined here, where HLXQueueThread is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
HLXRGBtoYCbCrThreadConverterImpl::~HLXRGBtoYCbCrThreadConverterImpl() = default;

// The task lives on this stack frame and refers to this converter, which works because Run blocks
// until the bands are done.
bool HLXRGBtoYCbCrThreadConverterImpl::ConvertRGBtoNV12(const uint8_t* src, size_t srcPitch,
                                                        uint8_t* const planes[2],
                                                        const uint64_t planeWidths[2],
                                                        const uint64_t planeHeights[2],
                                                        const uint64_t planePitches[2]) {
  MyRGBToYCbCrThreadTask task(*this, ChooseSliceWorker(), height, src, srcPitch, planes,
                              planeWidths, planeHeights, planePitches);
  try {
    // An exception from the pool becomes a plain false. Some rows of the planes may have been
    // written by then, so the output is not to be used after a failure.
    pool->Run(task);
  } catch (...) {
    return false;
  }
  return task.Succeeded();
}

// ---------------------------------------------------------------------------
// Planar 4:4:4.

HLXRGBtoYCbCrConverter2Impl::HLXRGBtoYCbCrConverter2Impl() = default;
HLXRGBtoYCbCrConverter2Impl::~HLXRGBtoYCbCrConverter2Impl() = default;

bool HLXRGBtoYCbCrConverter2Impl::Configure(uint64_t w, uint64_t h, uint32_t m, bool rgbFull,
                                            bool ycbcrFull) {
  // The 6 covers the largest case, three 16-bit samples per pixel, so buffers of either depth fit.
  // Odd sizes are accepted, unlike for NV12, because in 4:4:4 every pixel has its own Cb and Cr.
  // The bit depth is not touched here.
  if (!AcceptableConversion(w, h, m, rgbFull, ycbcrFull, 6)) return false;
  width = w;
  height = h;
  matrix = m;
  rgbFullRange = rgbFull;
  ycbcrFullRange = ycbcrFull;
  return true;
}

uint8_t* HLXRGBtoYCbCrConverter2Impl::Allocate444Buffer8(size_t* size) {
  return AllocateBytes(FrameBytes(width, height, 3, 1), size);
}

// Three samples of two bytes per pixel: 1920 x 1080 gives 12441600 bytes.
uint8_t* HLXRGBtoYCbCrConverter2Impl::Allocate444Buffer16(size_t* size) {
  return AllocateBytes(FrameBytes(width, height, 6, 1), size);
}

uint8_t* HLXRGBtoYCbCrConverter2Impl::AllocateNV12Buffer(size_t* size) {
  return AllocateBytes(FrameBytes(width, height, 3, 2), size);
}

void HLXRGBtoYCbCrConverter2Impl::ReleaseBuffer(uint8_t* buffer) { std::free(buffer); }

bool HLXRGBtoYCbCrConverter2Impl::ConvertRGB24toYCbCr444_8(const uint8_t* src, size_t srcPitch,
                                                           uint8_t* dst) {
  // Remembered for later calls that name no depth. This conversion passes its own 8 instead of
  // reading the field back, so another thread storing 10 in between does no harm.
  bitDepth = 8;
  const uint64_t plane = width * height;
  uint8_t* const planes[3] = {dst, dst + plane, dst + 2 * plane};
  return ConvertRGBtoYCbCr444AtDepth(src, srcPitch, planes, size_t(width), 8);
}

bool HLXRGBtoYCbCrConverter2Impl::ConvertRGB48toYCbCr444_10(const uint8_t* src, size_t srcPitch,
                                                            uint8_t* dst) {
  bitDepth = 10;
  // Counted in bytes, not samples: a 4 x 2 frame has planes of 16 bytes, with Cb at offset 16 and
  // Cr at 32. The row pitch doubles for the same reason.
  const uint64_t plane = 2 * width * height;
  uint8_t* const planes[3] = {dst, dst + plane, dst + 2 * plane};
  return ConvertRGBtoYCbCr444AtDepth(src, srcPitch, planes, size_t(2 * width), 10);
}

// For a contiguous buffer with padded rows: the planes lie dstPitch * height bytes apart, padding
// included. The depth is the remembered one, so a contiguous conversion or SetBitDepth has to come
// first.
bool HLXRGBtoYCbCrConverter2Impl::ConvertRGBtoYCbCr444Buffer(const uint8_t* src,
                                                             size_t srcPitch, uint8_t* dst,
                                                             size_t dstPitch) {
  const uint64_t plane = uint64_t(dstPitch) * height;
  uint8_t* const planes[3] = {dst, dst + plane, dst + 2 * plane};
  return ConvertRGBtoYCbCr444(src, srcPitch, planes, dstPitch);
}

bool HLXRGBtoYCbCrConverter2Impl::ConvertRGBtoYCbCr444(const uint8_t* src, size_t srcPitch,
                                                       uint8_t* const planes[3],
                                                       size_t dstPitch) {
  // The depth is loaded once and passed on as a value, so the whole frame uses the same one. While
  // it is still 0, the conversion returns false.
  return ConvertRGBtoYCbCr444AtDepth(src, srcPitch, planes, dstPitch, bitDepth.load());
}

bool HLXRGBtoYCbCrConverter2Impl::ConvertRGBtoYCbCr444AtDepth(const uint8_t* src, size_t srcPitch,
                                                              uint8_t* const planes[3], size_t dstPitch,
                                                              uint32_t depth) {
  return ConvertSlice444On(ChoosePath(), depth, src, srcPitch, planes, dstPitch, 0, height);
}

// Static, as the choice depends only on the processor and the switches, not on a converter's
// settings.
HLXRGBtoYCbCrConverter2Impl::Path HLXRGBtoYCbCrConverter2Impl::ChoosePath() {
  const RGBtoYCbCrSIMDSwitches s = GetRGBtoYCbCrSIMDSwitches();
  if (CpuHasAVX2() && s.avx2Allowed) return Path::AVX2;
  if (CpuHasSSE41() && s.sse41Allowed) return Path::SSE4_1;
  return Path::Scalar;
}

// Path and depth are looked up afresh on each call, so two slices of one frame could differ if
// either changes in between. The pool task calls ConvertSlice444On with fixed values for that
// reason.
bool HLXRGBtoYCbCrConverter2Impl::ConvertSlice444(const uint8_t* src, size_t srcPitch,
                                                  uint8_t* const planes[3], size_t dstPitch,
                                                  uint64_t beginRow, uint64_t endRow) {
  return ConvertSlice444On(ChoosePath(), bitDepth.load(), src, srcPitch, planes, dstPitch, beginRow, endRow);
}

bool HLXRGBtoYCbCrConverter2Impl::ConvertSlice444On(Path path, uint32_t depth, const uint8_t* src,
                                                    size_t srcPitch, uint8_t* const planes[3],
                                                    size_t dstPitch, uint64_t beginRow,
                                                    uint64_t endRow) {
  // Checked before any row is written; further down, anything other than 8 is treated as 10.
  if (depth != 8 && depth != 10) return false;
  Planar444Rows rows;
  rows.k = MakeYCbCrCoefficients(matrix, rgbFullRange, ycbcrFullRange, depth == 8 ? 8 : 16,
                                 depth == 8 ? 8 : 10);
  rows.src = src;
  rows.srcPitch = srcPitch;
  for (int i = 0; i < 3; ++i) rows.planes[i] = planes[i];
  rows.dstPitch = dstPitch;
  rows.width = width;
  // The row range is passed on as it is, without rounding to pairs, and the plane pointers stay at
  // row 0 of the frame.
  rows.beginRow = beginRow;
  rows.endRow = endRow;
  using Kernel = void (*)(const Planar444Rows&);
  // Indexed by Path and then depth, so the rows must keep the order of the enum: AVX2 at 10 bits
  // is kKernels[2][1]. Reordering Path without this table could run a kernel that the processor
  // lacks.
  static constexpr Kernel kKernels[3][2] = {
      {Convert444Rows8_Scalar, Convert444Rows10_Scalar},
      {Convert444Rows8_SSE4_1, Convert444Rows10_SSE4_1},
      {Convert444Rows8_AVX2, Convert444Rows10_AVX2},
  };
  kKernels[int(path)][depth == 8 ? 0 : 1](rows);
  return true;
}

namespace {

// The 4:4:4 counterpart of the NV12 task. It carries a path and a depth instead of a member
// pointer, and ConvertSlice444On turns them into a kernel for each slice.
class My444ThreadTask : public MyThreadTask {
 public:
  My444ThreadTask(HLXRGBtoYCbCrConverter2Impl& converter, HLXRGBtoYCbCrConverter2Impl::Path path,
                  uint32_t depth, uint64_t height, const uint8_t* src, size_t srcPitch,
                  uint8_t* const planes[3], size_t dstPitch)
      : converter_(converter),
        path_(path),
        depth_(depth),
        height_(height),
        src_(src),
        srcPitch_(srcPitch),
        planes_{planes[0], planes[1], planes[2]},
        dstPitch_(dstPitch) {}
  // Fits in an int thanks to the same height limit in the factory.
  int GetTotalCount() override { return int(height_); }
  void RunSlice(int begin, int end) override {
    if (!converter_.ConvertSlice444On(path_, depth_, src_, srcPitch_, planes_, dstPitch_,
                                      uint64_t(begin), uint64_t(end)))
      failed_ = true;
  }
  bool Succeeded() const { return !failed_; }

 private:
  HLXRGBtoYCbCrConverter2Impl& converter_;
  // Must come from ChoosePath or be known to be usable, as the slices don't check the processor
  // again.
  HLXRGBtoYCbCrConverter2Impl::Path path_;
  uint32_t depth_;  // the caller's, fixed for the whole run
  uint64_t height_;
  const uint8_t* src_;
  size_t srcPitch_;
  uint8_t* planes_[3];
  size_t dstPitch_;
  std::atomic<bool> failed_{false};
};

}  // namespace

HLXRGBtoYCbCrThreadConverter2Impl::HLXRGBtoYCbCrThreadConverter2Impl(
    std::unique_ptr<HLXQueueThread> p)
    : pool(std::move(p)) {}

// Placed here for the same reason as the NV12 one: the pool's type has to be complete.
HLXRGBtoYCbCrThreadConverter2Impl::~HLXRGBtoYCbCrThreadConverter2Impl() = default;

bool HLXRGBtoYCbCrThreadConverter2Impl::ConvertRGBtoYCbCr444AtDepth(const uint8_t* src, size_t srcPitch,
                                                                    uint8_t* const planes[3], size_t dstPitch,
                                                                    uint32_t depth) {
  // Refuses a bad depth before the pool is put to work, including the 0 that ConvertRGBtoYCbCr444
  // passes while no depth has been set.
  if (depth != 8 && depth != 10) return false;
  My444ThreadTask task(*this, ChoosePath(), depth, height, src, srcPitch, planes, dstPitch);
  try {
    pool->Run(task);
  } catch (...) {
    return false;
  }
  return task.Succeeded();
}

// ---------------------------------------------------------------------------
// Factories.

namespace {

// Turns a constructor exception into null, so that the factories report every failure in one way.
std::unique_ptr<HLXQueueThread> StartPool(uint32_t workers) {
  if (workers == 0) return nullptr;
  try {
    return std::make_unique<HLXQueueThread>(workers, workers);
  } catch (...) {
    return nullptr;  // no thread could be started, or no memory
  }
}

// Takes ownership of the converter: it comes back configured, or is deleted and null comes back. A
// null argument passes through, so the result of a nothrow new can be given directly.
template <typename Converter>
Converter* Configured(Converter* converter, uint64_t width, uint64_t height, uint32_t matrix,
                      bool rgbFullRange, bool ycbcrFullRange) {
  if (converter == nullptr) return nullptr;
  if (!converter->Configure(width, height, matrix, rgbFullRange, ycbcrFullRange)) {
    delete converter;
    return nullptr;
  }
  return converter;
}

}  // namespace

// The caller owns the result and deletes it through the interface, whose destructor is virtual.
HLXRGBtoYCbCrConverter* CreateRGBtoYCbCrConverter(uint64_t width, uint64_t height,
                                                  uint32_t matrix, bool rgbFullRange,
                                                  bool ycbcrFullRange) {
  return Configured(new (std::nothrow) HLXRGBtoYCbCrConverterImpl, width, height, matrix,
                    rgbFullRange, ycbcrFullRange);
}

HLXRGBtoYCbCrConverter* CreateRGBtoYCbCrThreadConverter(uint32_t workers, uint64_t width,
                                                        uint64_t height, uint32_t matrix,
                                                        bool rgbFullRange, bool ycbcrFullRange) {
  // The pool counts rows as ints, so a taller frame can't be described to it; the unthreaded
  // factory has no such limit.
  if (height > kMaxPooledHeight) return nullptr;
  // Check the arguments before any thread starts.
  HLXRGBtoYCbCrConverterImpl probe;
  // The probe is a plain converter on the stack, used only for its checks, so refused arguments
  // cost no thread start.
  if (!probe.Configure(width, height, matrix, rgbFullRange, ycbcrFullRange)) return nullptr;
  std::unique_ptr<HLXQueueThread> pool = StartPool(workers);
  if (!pool) return nullptr;
  // If this allocation fails, the unique_ptr still destroys the pool and the caller gets null.
  return Configured(new (std::nothrow) HLXRGBtoYCbCrThreadConverterImpl(std::move(pool)), width,
                    height, matrix, rgbFullRange, ycbcrFullRange);
}

// Accepts odd widths and heights, which the NV12 factories refuse.
HLXRGBtoYCbCrConverter2* CreateRGBtoYCbCrConverter2(uint64_t width, uint64_t height,
                                                    uint32_t matrix, bool rgbFullRange,
                                                    bool ycbcrFullRange) {
  return Configured(new (std::nothrow) HLXRGBtoYCbCrConverter2Impl, width, height, matrix,
                    rgbFullRange, ycbcrFullRange);
}

HLXRGBtoYCbCrConverter2* CreateRGBtoYCbCrThreadConverter2(uint32_t workers, uint64_t width,
                                                          uint64_t height, uint32_t matrix,
                                                          bool rgbFullRange,
                                                          bool ycbcrFullRange) {
  if (height > kMaxPooledHeight) return nullptr;
  HLXRGBtoYCbCrConverter2Impl probe;
  // Uses the 4:4:4 rules, so the probe has to be of this family and not the NV12 one.
  if (!probe.Configure(width, height, matrix, rgbFullRange, ycbcrFullRange)) return nullptr;
  std::unique_ptr<HLXQueueThread> pool = StartPool(workers);
  if (!pool) return nullptr;
  return Configured(new (std::nothrow) HLXRGBtoYCbCrThreadConverter2Impl(std::move(pool)), width,
                    height, matrix, rgbFullRange, ycbcrFullRange);
}
