// Preview copies: fast nearest-sample reductions of a frame by a power of
// two, with the two eyes of a dual-fisheye frame exchanged, or the centre
// square of a single-lens frame; run in row slices on the swap pool.
#include <cstring>

#include "libs/optra/dll/HLXOptraImpl.h"

namespace hlx::optra {

// Shrinks frames to previews by copying one sample group out of each run of `factor`, with no
// averaging. A public conversion fills a job with the caller's buffers, checks sizes and strides,
// then has PreviewRows copy a range of destination rows. Pooled runs go through RunPreview, which
// publishes the job in previewJob under previewLock so that PreviewSlice can find it from the
// object alone. Without a pool, the eye-swapping forms run the whole range on the calling thread.
// Checks must come before the copy, because PreviewRows relies on the strides and factor being
// valid.
struct HLXOptraImpl::PreviewJob {
  // The jobs below are filled by position, so this field order must match those initialisers;
  // swapping two 32-bit fields would still compile. The last two fields are omitted there and
  // start at zero.
  std::uint32_t format = 0;  // 0 RGB24, 2 YUY2, 4 v216
  bool centreCrop = false;
  const std::uint8_t* source = nullptr;
  // Widths and heights count pixels, strides count bytes.
  std::uint32_t sourceWidth = 0, sourceHeight = 0, sourceStride = 0;
  std::uint8_t* destination = nullptr;
  std::uint32_t factor = 1;
  std::uint32_t destinationWidth = 0, destinationHeight = 0, destinationStride = 0;
  // Set for eye-swapped frames only. A centre crop keeps 0, because its square already spans the
  // source height.
  std::uint32_t firstRow = 0;     // source row of destination row 0
  std::uint32_t firstColumn = 0;  // centre crop: the square's left column
};

namespace {

// Zero is refused here, so callers test the factor before they divide by it.
bool IsPreviewFactor(std::uint32_t factor) {
  return factor == 1 || factor == 2 || factor == 4 || factor == 8 || factor == 16;
}

// Bytes of one copy unit: a pixel for RGB24, a pixel pair for the 4:2:2 forms.
std::uint32_t UnitBytes(std::uint32_t format) { return format == 0 ? 3 : (format == 2 ? 4 : 8); }
// Chroma is shared by two pixels in the 4:2:2 forms, so columns are counted and skipped in whole
// pairs. At factor 2 the copied pixels are 0, 1, 4, 5, 8, 9 and so on, which keeps luma with its
// own chroma.
std::uint32_t UnitPixels(std::uint32_t format) { return format == 0 ? 1 : 2; }

// Zero bytes serve as black for RGB24 only; the 4:2:2 forms need their chroma filled in, so one
// black pair is repeated width / 2 times.
void ClearRow(std::uint32_t format, std::uint8_t* row, std::uint32_t width) {
  if (format == 0) {
    std::memset(row, 0, std::size_t(width) * 3);
    return;
  }
  // Black with neutral chroma.
  static const std::uint8_t kYUY2Black[4] = {0, 128, 0, 128};
  static const std::uint8_t kV216Black[8] = {0x00, 0x80, 0, 0, 0x00, 0x80, 0, 0};
  const std::uint8_t* pair = format == 2 ? kYUY2Black : kV216Black;
  const std::uint32_t bytes = UnitBytes(format);
  for (std::uint32_t k = 0; k < width / 2; ++k) std::memcpy(row + std::size_t(k) * bytes, pair, bytes);
}

// Fills destination rows from begin up to but not including end. Each row depends only on the job
// and its own index, so separate ranges can be run in any order or at the same time.
void PreviewRows(const HLXOptraImpl::PreviewJob& job, std::uint32_t begin, std::uint32_t end) {
  const std::uint32_t unitBytes = UnitBytes(job.format);
  const std::uint32_t unitPixels = UnitPixels(job.format);
  // Keeps a range that reaches past the last row inside the destination.
  end = std::min(end, job.destinationHeight);
  for (std::uint32_t i = begin; i < end; ++i) {
    std::uint8_t* out = job.destination + std::uint64_t(i) * job.destinationStride;
    // Computed in 64 bits so that large frames cannot wrap. With firstRow 180 and factor 4,
    // destination row 10 reads source row 220.
    const std::uint64_t sourceRow = job.firstRow + std::uint64_t(i) * job.factor;
    if (job.centreCrop) {
      if (sourceRow >= job.sourceHeight) continue;
      const std::uint8_t* in = job.source + sourceRow * job.sourceStride;
      const std::uint32_t units = job.destinationWidth / unitPixels;
      const std::uint64_t offsetUnits = job.firstColumn / unitPixels;
      // For a 1920x1080 YUY2 frame at factor 8, the square is 134 wide and starts at column 420:
      // 67 pairs are copied, from source pairs 210, 218, 226 up to 738, out of 960 in the row.
      for (std::uint32_t k = 0; k < units; ++k)
        std::memcpy(out + std::uint64_t(k) * unitBytes, in + (offsetUnits + std::uint64_t(k) * job.factor) * unitBytes,
                    unitBytes);
      continue;
    }
    // Clearing first also covers columns that neither eye fills. An RGB24 row 101 wide gets 50
    // pixels per eye, at 0 to 49 and 51 to 100, so column 50 stays black; a YUY2 row 102 wide gets
    // 25 pairs per eye and its last pair stays black.
    ClearRow(job.format, out, job.destinationWidth);
    // A frame lower than one eye is square: its missing rows stay black.
    if (sourceRow >= job.sourceHeight) continue;
    const std::uint8_t* in = job.source + sourceRow * job.sourceStride;
    const std::uint32_t halfUnits = job.destinationWidth / 2 / unitPixels;
    const std::uint64_t eyeUnits = job.sourceWidth / 2 / unitPixels;
    const std::uint64_t rightHalfStart = (job.destinationWidth - job.destinationWidth / 2) / unitPixels;
    // For YUY2, 5760 wide at factor 4, halfUnits is 360, eyeUnits 1440 and rightHalfStart 360. At
    // k = 5 the step is 20, so output pair 5 comes from source pair 1460 and output pair 365 from
    // source pair 20.
    for (std::uint32_t k = 0; k < halfUnits; ++k) {
      const std::uint64_t step = std::uint64_t(k) * job.factor;
      // Left output half: the right eye; right output half: the left eye.
      std::memcpy(out + std::uint64_t(k) * unitBytes, in + (eyeUnits + step) * unitBytes, unitBytes);
      std::memcpy(out + (rightHalfStart + k) * unitBytes, in + step * unitBytes, unitBytes);
    }
  }
}

// The pool passes on only the object and a row range, so the job is fetched from the object;
// without a published job the slice does nothing.
void PreviewSlice(HLXOptraRemapTarget* owner, std::uint32_t begin, std::uint32_t end) {
  const auto* job = static_cast<HLXOptraImpl*>(owner)->GetPreviewJob();
  if (job != nullptr) PreviewRows(*job, begin, end);
}

// The minimum row bytes of a preview format (0 RGB24, 2 YUY2, 4 v216).
std::uint64_t PreviewRowBytes(std::uint32_t format, std::uint32_t width) {
  return OptraMinimumRowBytes(format, width);
}

// The checks every preview copy of a dual-fisheye frame makes, with the
// caller's strides completed; false for anything the copy could not do
// within the two buffers.
bool PrepareEyeSwapJob(HLXOptraImpl::PreviewJob& job) {
  // The factor test has to precede the division by factor in the next condition.
  if (job.source == nullptr || job.destination == nullptr || !IsPreviewFactor(job.factor)) return false;
  // The division drops any remainder, so a source width that is not a multiple of the factor loses
  // its last columns. The output is always two squares side by side: 5760 at factor 4 must be
  // 1440x720.
  if (job.destinationWidth < 100 || job.destinationWidth != job.sourceWidth / job.factor ||
      job.destinationHeight != job.destinationWidth / 2 || job.sourceHeight == 0)
    return false;
  const std::uint64_t sourceMinimum = PreviewRowBytes(job.format, job.sourceWidth);
  const std::uint64_t destinationMinimum = PreviewRowBytes(job.format, job.destinationWidth);
  // A stride of 0 asks for the minimum row bytes. If that minimum does not fit in 32 bits, the
  // cast value is smaller than it and the comparison below refuses the job.
  if (job.sourceStride == 0) job.sourceStride = static_cast<std::uint32_t>(sourceMinimum);
  if (job.destinationStride == 0) job.destinationStride = static_cast<std::uint32_t>(destinationMinimum);
  if (job.sourceStride < sourceMinimum || job.destinationStride < destinationMinimum) return false;
  const std::uint32_t eye = job.sourceWidth / 2;
  // A frame taller than one eye is cropped equally above and below: 5760x3240 has an eye of 2880
  // and starts at row 180. A lower frame starts at row 0, so its black rows end up at the bottom.
  job.firstRow = job.sourceHeight > eye ? (job.sourceHeight - eye) / 2 : 0;
  return true;
}

}  // namespace

// There is a single previewJob slot, so previewLock lets one pooled preview run at a time. On
// false the destination may already be partly written.
bool HLXOptraImpl::RunPreview(PreviewJob& job) {
  std::lock_guard<std::mutex> hold(previewLock);
  previewFactor = job.factor;
  previewJob = &job;
  bool ok = true;
  try {
    swapPool->RunFunction(PreviewSlice, job.destinationHeight);
  } catch (...) {
    // An exception becomes a false result instead of leaving this method, so the resets below run
    // on both paths. The job is a local of the caller, and previewJob must not keep pointing to it
    // after the return.
    ok = false;
  }
  previewJob = nullptr;
  previewFactor = 0;
  previewOutput = nullptr;
  return ok;
}

// Defines a plain and a Threaded conversion per format. The plain one hands over to the Threaded
// one when swapPool exists; otherwise it copies all rows itself and needs no previewLock, as its
// job is never published.
#define HLX_PREVIEW_FORMS(Name, Code)                                                                               \
  bool HLXOptraImpl::ConvertToPreview##Name(const void* source, std::uint32_t sourceWidth,                         \
                                            std::uint32_t sourceHeight, std::uint32_t sourceStride,                \
                                            void* destination, std::uint32_t factor, std::uint32_t destinationWidth, \
                                            std::uint32_t destinationHeight, std::uint32_t destinationStride) {    \
    if (swapPool)                                                                                                   \
      return ConvertToPreview##Name##Threaded(source, sourceWidth, sourceHeight, sourceStride, destination, factor, \
                                              destinationWidth, destinationHeight, destinationStride);              \
    PreviewJob job{Code,        false,  static_cast<const std::uint8_t*>(source), sourceWidth, sourceHeight,       \
                   sourceStride, static_cast<std::uint8_t*>(destination), factor, destinationWidth,                \
                   destinationHeight, destinationStride};                                                          \
    if (!PrepareEyeSwapJob(job)) return false;                                                                      \
    PreviewRows(job, 0, job.destinationHeight);                                                                     \
    return true;                                                                                                    \
  }                                                                                                                 \
  bool HLXOptraImpl::ConvertToPreview##Name##Threaded(                                                              \
      const void* source, std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t sourceStride,       \
      void* destination, std::uint32_t factor, std::uint32_t destinationWidth, std::uint32_t destinationHeight,    \
      std::uint32_t destinationStride) {                                                                            \
    PreviewJob job{Code,        false,  static_cast<const std::uint8_t*>(source), sourceWidth, sourceHeight,       \
                   sourceStride, static_cast<std::uint8_t*>(destination), factor, destinationWidth,                \
                   destinationHeight, destinationStride};                                                          \
    if (!PrepareEyeSwapJob(job)) return false;                                                                      \
    return RunPreview(job);                                                                                         \
  }

// These codes go into the job's format field, where 0 selects single-pixel units, 2 four-byte
// pairs and 4 eight-byte pairs.
HLX_PREVIEW_FORMS(RGB24, 0)
HLX_PREVIEW_FORMS(YUY2, 2)
HLX_PREVIEW_FORMS(V216, 4)
#undef HLX_PREVIEW_FORMS

bool HLXOptraImpl::ConvertToPreview(std::uint32_t format, const void* source, std::uint32_t sourceWidth,
                                    std::uint32_t sourceHeight, std::uint32_t sourceStride, void* destination,
                                    std::uint32_t factor, std::uint32_t destinationWidth,
                                    std::uint32_t destinationHeight, std::uint32_t destinationStride) {
  switch (format) {
    case eOptraInput_RGB24:
      return ConvertToPreviewRGB24(source, sourceWidth, sourceHeight, sourceStride, destination, factor,
                                   destinationWidth, destinationHeight, destinationStride);
    case eOptraInput_YUY2:
      return ConvertToPreviewYUY2(source, sourceWidth, sourceHeight, sourceStride, destination, factor,
                                  destinationWidth, destinationHeight, destinationStride);
    case eOptraInput_v216:
      return ConvertToPreviewV216(source, sourceWidth, sourceHeight, sourceStride, destination, factor,
                                  destinationWidth, destinationHeight, destinationStride);
    // Other input formats have no preview form and are refused before either buffer is touched.
    default:
      return false;
  }
}

// Previews a frame laid out as the object's current input, so the caller describes only the
// destination. The null test for destination is left to PrepareEyeSwapJob, which also checks the
// sizes again against the reported input layout.
bool HLXOptraImpl::ConvertInputToPreview(const void* source, void* destination, std::uint32_t factor,
                                         std::uint32_t destinationWidth, std::uint32_t destinationHeight,
                                         std::uint32_t destinationStride) {
  if (source == nullptr || !IsPreviewFactor(factor)) return false;
  if (destinationWidth < 100 || destinationWidth != inputWidth / factor ||
      destinationHeight != destinationWidth / 2)
    return false;
  const std::uint64_t minimum = OptraMinimumRowBytes(inputFormat, destinationWidth);
  if (destinationStride == 0) destinationStride = static_cast<std::uint32_t>(minimum);
  // A minimum of 0 gives no usable row size, so it is refused even when the caller supplies a
  // stride.
  if (minimum == 0 || destinationStride < minimum) return false;
  std::uint32_t width = 0, height = 0, stride = 0;
  GetInputImageInfo(width, height, stride);
  return ConvertToPreview(inputFormat, source, width, height, stride, destination, factor, destinationWidth,
                          destinationHeight, destinationStride);
}

// Copies the middle square of a frame at least as wide as it is high, without exchanging halves,
// and always through RunPreview.
bool HLXOptraImpl::ConvertToPreviewCentreCrop(std::uint32_t format, const void* source, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t stride, void* destination,
                                              std::uint32_t factor, std::uint32_t destinationWidth,
                                              std::uint32_t destinationHeight, std::uint32_t destinationStride) {
  if (format != 0 && format != 2 && format != 4) return false;
  if (source == nullptr || destination == nullptr || !IsPreviewFactor(factor) || width < height) return false;
  // Rounded down to an even side so that 4:2:2 rows hold whole pairs: 1080 / 8 is 135 and gives
  // 134. A height below two factors gives 0 and is refused.
  const std::uint32_t side = (height / factor) & ~1u;
  if (side == 0 || destinationWidth != side || destinationHeight != side) return false;
  const std::uint64_t sourceMinimum = PreviewRowBytes(format, width);
  const std::uint64_t destinationMinimum = PreviewRowBytes(format, destinationWidth);
  if (stride == 0) stride = static_cast<std::uint32_t>(sourceMinimum);
  if (destinationStride == 0) destinationStride = static_cast<std::uint32_t>(destinationMinimum);
  if (stride < sourceMinimum || destinationStride < destinationMinimum) return false;
  PreviewJob job{format, true, static_cast<const std::uint8_t*>(source), width, height, stride,
                 static_cast<std::uint8_t*>(destination), factor, destinationWidth, destinationHeight,
                 destinationStride};
  job.firstColumn = (width - height) / 2;
  // A 4:2:2 square has to start on a pair boundary: 1922x1080 gives column 421, which becomes 420.
  // RGB24 can start at any column.
  if (format != 0) job.firstColumn &= ~1u;
  return RunPreview(job);
}

}  // namespace hlx::optra
