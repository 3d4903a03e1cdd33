/*
 * Runs each queued RGB frame through an optical transform object and delivers the result
 * downstream, or uses one chosen frame to calibrate the lens. Process makes the transform on first
 * need, or earlier after PrepareTransform, fits it to the input size, and then calls
 * CalibrateFrame or TransformFrame. After a good frame it publishes which source pixels the
 * transform reads, so the upstream converter can make only those; frames made that way are checked
 * again before use. The sample lock guards this state, while the pool and a running calibration
 * have locks of their own.
 */
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"

#include <atomic>
#include <climits>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/dll/HLXOptraDLL.h"
#include "libs/optra/core/LensCalibrationBounds.h"

namespace {

// These two wrappers give the library's creation functions the plain signatures that the factory
// table holds.
HLXOptraIF* LibraryCreateCPU(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight) {
  return HLXOptraDLL::CreateCPU(path, threads, inFlight);
}

HLXOptraIF* LibraryCreateCUDA(const char16_t* path, std::uint32_t threads, std::uint32_t inFlight,
                              std::int32_t device) {
  return HLXOptraDLL::CreateCUDA(path, threads, inFlight, device);
}

constexpr FBCMovieKitOptraFactory kLibraryFactory = {LibraryCreateCPU, LibraryCreateCUDA};
// Only the pointer is kept, so a table given to SetTransformFactory must stay alive for as long as
// it is set. Being atomic, it can be swapped while a task's thread reads it.
std::atomic<const FBCMovieKitOptraFactory*> g_factory{&kLibraryFactory};

// One colour space with the gamma codes accepted for it, and the primaries and matrix codes it
// maps to. The transfer code depends on the gamma alone and comes from TransferForGamma.
struct MapRow {
  std::int32_t colorSpace;
  std::int32_t gammas[6];
  std::uint8_t primaries, matrix;
};
constexpr MapRow kColourRows[] = {
    {0, {5, 6, 65, 66, 258, 259}, 1, 1},
    {2, {5, 6, 258, 259, 260, -1}, 2, 1},
    {3, {5, 6, 258, 259, 131330, 131331}, 9, 9},
    {65537, {5, 6, 260, -1, -1, -1}, 11, 1},
};

std::uint8_t TransferForGamma(std::int32_t gamma) {
  switch (gamma) {
    case 5:
    case 6: return 2;
    case 65:
    case 66:
    case 258:
    case 259: return 1;
    case 260: return 17;
    case 131330: return 16;
    case 131331: return 18;
    default: return 0;
  }
}

bool InPanRange(std::int32_t v) { return v >= -200 && v <= 200; }

// The size an image of this layout takes, as the media allocators make it:
// two views stacked double the height, side by side the width.
void LayoutSize(std::uint32_t layout, std::uint64_t& width, std::uint64_t& height) {
  if (layout == eStereoscopicImage_TopBottom) height *= 2;
  if (layout == eStereoscopicImage_SideBySide) width *= 2;
}

}  // namespace

bool MapColorDescription(std::int32_t colorSpaceCode, std::int32_t gammaCode, std::uint8_t* colourPrimaries,
                         std::uint8_t* transferCharacteristics, std::uint8_t* matrixCoefficients,
                         std::uint8_t* rgbFullRange, std::uint8_t* ycbcrFullRange) {
  // Colour spaces are unique in the table, so the first match decides, and a gamma its row does
  // not list ends the search. On failure the outputs are left untouched; on success null pointers
  // are skipped.
  for (const MapRow& row : kColourRows) {
    if (row.colorSpace != colorSpaceCode) continue;
    bool accepted = false;
    for (std::int32_t g : row.gammas) accepted |= g == gammaCode;
    if (!accepted) return false;
    // Video range needs both colour space 0 and a gamma whose transfer is 1. Code 0 with gamma 258
    // therefore reports YCbCr full range 0, while code 2 with the same gamma reports 1.
    const bool videoRange = colorSpaceCode == 0 && TransferForGamma(gammaCode) == 1;
    if (colourPrimaries != nullptr) *colourPrimaries = row.primaries;
    if (transferCharacteristics != nullptr) *transferCharacteristics = TransferForGamma(gammaCode);
    if (matrixCoefficients != nullptr) *matrixCoefficients = row.matrix;
    if (rgbFullRange != nullptr) *rgbFullRange = 1;
    if (ycbcrFullRange != nullptr) *ycbcrFullRange = videoRange ? 0 : 1;
    return true;
  }
  return false;
}

OptraThreadCounts OptraTaskThreadCounts(std::uint32_t workers) {
  if (workers == 0) workers = 1;
  // Half as many frames in flight as threads, but at least one: 8 workers give 8 and 4, 3 give 3
  // and 1, and 0 or 1 give 1 and 1.
  return {workers, workers / 2 > 0 ? workers / 2 : 1};
}

std::int32_t OptraTaskBytesPerPixel(std::uint32_t outputFormat) {
  switch (outputFormat) {
    case 12:
    case 18: return 3;
    case 13: return 4;
    case 16:
    case 19: return 6;
    case 20: return 8;
    default: return 0;
  }
}

void FBCMovieKitMovieOptraIFTask::SetTransformFactory(const FBCMovieKitOptraFactory* factory) {
  g_factory.store(factory != nullptr ? factory : &kLibraryFactory);
}

const FBCMovieKitOptraFactory& FBCMovieKitMovieOptraIFTask::TransformFactory() { return *g_factory.load(); }

CUSharedPtr<FBCMovieKitMovieOptraIFTask> FBCMovieKitMovieOptraIFTask::Create(
    const CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam>& parameters) {
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> task(new (std::nothrow) FBCMovieKitMovieOptraIFTask());
  if (!task || !MovieKitSucceeded(task->Initialize(parameters))) return {};
  return task;
}

FBCMovieKitMovieOptraIFTask::~FBCMovieKitMovieOptraIFTask() {
  // The thread must have ended before the queue, the transform and the parameters are released,
  // since Process works with all of them.
  FBCMovieKitMovieQueueTask::Terminate();
  CUAutoLock hold(&SampleLock());
  ClearQueue();
  m_transform.reset();
  m_parameters.Reset();
  m_transformPath.Reset();
}

FBCMovieKitResult FBCMovieKitMovieOptraIFTask::Initialize(
    const CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam>& parameters) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  if (!parameters) return ResultInitFailed;
  // Frames of a raw clip arrive in the SDK's memory; every other chain
  // hands over host blocks (the SDK pool has no blocks without the SDK).
  CUSharedPtr<FBCMovieKitMemAllocator> pool =
      parameters->rawSource
          ? FBCMovieKitMemAllocator::CreateWithSdk(parameters->blockSize, parameters->blockCount, parameters->sdk)
          : FBCMovieKitMemAllocator::Create(parameters->blockSize, parameters->blockCount);
  if (!pool) return ResultInitFailed;
  {
    CUAutoLock hold(&SampleLock());
    m_parameters = parameters;
    m_transformPath = parameters->sourcePath;
    m_blockSize = parameters->blockSize;
    m_blockCount = parameters->blockCount;
  }
  {
    // The pool has its own lock, so callers that only need the pool do not wait for a frame or a
    // calibration that holds the sample lock.
    CUAutoLock hold(&m_poolLock);
    m_pool = pool;
  }
  return StartTaskThread();
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMovieOptraIFTask::Pool() {
  // The caller gets a counted reference, which keeps the pool alive after the lock is released.
  CUAutoLock hold(&m_poolLock);
  return m_pool;
}

CUSharedPtr<FBCMovieKitMediaSample> FBCMovieKitMovieOptraIFTask::GetInputSample() {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = Pool();
  // Without a lock: this waits while the pool is exhausted.
  return FBCMovieKitMediaSample::Create(pool);
}

FBCMovieKitResult FBCMovieKitMovieOptraIFTask::RequestDrain() {
  // The drain is marked before the pool is aborted, so Process already sees it when an upstream
  // that was waiting for a block carries on.
  FBCMovieKitMovieQueueTask::RequestDrain();
  CUSharedPtr<FBCMovieKitMemAllocator> pool = Pool();
  if (pool) pool->Abort();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieOptraIFTask::WaitDrained() {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = Pool();
  // Queued frames hold blocks of this pool. This wait therefore relies on Process emptying the
  // queue during a drain, and on other holders letting go of their samples.
  if (pool) pool->WaitAllReturned();
  return FBCMovieKitMovieQueueTask::WaitDrained();
}

void FBCMovieKitMovieOptraIFTask::RequestCalibration(std::uint32_t frameIndex, bool fallbackAccepted,
                                                     FBCMovieKitCalibrationCallback callback, void* userData) {
  CUAutoLock hold(&SampleLock());
  m_calibrationFrame = frameIndex;
  m_calibrationFallback = fallbackAccepted;
  m_calibrationCallback = callback;
  m_calibrationUserData = userData;
  // From here on Process sends frames to CalibrateFrame instead of downstream, until
  // EndCalibration clears the flag.
  m_calibrationPending = true;
  // The frame calibrated must be whole.
  if (m_readsLink) m_readsLink->Set(nullptr);
}

FBCMovieKitCalibrationResult FBCMovieKitMovieOptraIFTask::GetCalibrationResult() {
  CUAutoLock hold(&SampleLock());
  return m_calibration;
}

std::int32_t FBCMovieKitMovieOptraIFTask::CancelCalibration() {
  // Process holds the sample lock for the whole calibration, so taking that lock here would wait
  // until there was nothing left to cancel. The small lock covers only the pointer, which is set
  // just while a calibration runs. The result is 2 when none is running.
  std::lock_guard<std::mutex> hold(m_calibratingLock);
  return m_calibrating != nullptr ? m_calibrating->CancelCalibParam() : 2;
}

void FBCMovieKitMovieOptraIFTask::Terminate() {
  {
    CUAutoLock hold(&SampleLock());
    // Makes a later Process create and configure a new transform. The present object stays until
    // it is replaced or the task is destroyed.
    m_transformCreated = false;
  }
  FBCMovieKitMovieQueueTask::Terminate();
}

std::uint32_t FBCMovieKitMovieOptraIFTask::GetOutputFormat() {
  CUAutoLock hold(&SampleLock());
  return m_outputFormat;
}

void FBCMovieKitMovieOptraIFTask::SetOutputFormat(std::uint32_t kind) {
  CUAutoLock hold(&SampleLock());
  m_outputFormat = kind;
  // The size stays 0 when the export names no size, the format is unknown or the product exceeds
  // INT32_MAX; TransformFrame then works it out from the transform's own size. For example,
  // 1920x1080 per eye, top-bottom, in format 12 gives 1920 * 2160 * 3 = 12441600.
  std::int64_t bytes = 0;
  if (m_parameters && m_parameters->outputWidth > 0 && m_parameters->outputHeight > 0) {
    // Both views of a stacked layout: the frame the sink writes.
    std::uint64_t width = static_cast<std::uint64_t>(m_parameters->outputWidth);
    std::uint64_t height = static_cast<std::uint64_t>(m_parameters->outputHeight);
    LayoutSize(static_cast<std::uint32_t>(m_parameters->projectionMode), width, height);
    bytes = static_cast<std::int64_t>(width * height) * OptraTaskBytesPerPixel(kind);
  }
  m_outputFrameBytes = bytes > 0 && bytes <= INT32_MAX ? static_cast<std::int32_t>(bytes) : 0;
}

std::int32_t FBCMovieKitMovieOptraIFTask::GetOutputWidth() {
  CUAutoLock hold(&SampleLock());
  return m_parameters ? m_parameters->outputWidth : 0;
}

std::int32_t FBCMovieKitMovieOptraIFTask::GetOutputHeight() {
  CUAutoLock hold(&SampleLock());
  return m_parameters ? m_parameters->outputHeight : 0;
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitMovieOptraIFTask::GetTimeStamp() {
  CUAutoLock hold(&SampleLock());
  return FBCMovieKitTimeStamp::Copy(m_inputFrameDuration);
}

FBCMovieKitResult FBCMovieKitMovieOptraIFTask::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&SampleLock());
  // Read before the move below, which empties `unit`.
  const bool connecting = static_cast<bool>(unit);
  const FBCMovieKitResult result = FBCMovieKitMovieQueueTask::SetUpstream(std::move(unit));
  if (!connecting) {
    // A disconnected task is done: it refuses sizes and frames from now on.
    m_parameters.Reset();
    m_inputFrameDuration.Reset();
    m_outputFrameBytes = 0;
  }
  return result;
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMovieOptraIFTask::GetAllocator() {
  std::int32_t size = 0, count = 0;
  {
    CUAutoLock hold(&SampleLock());
    size = m_blockSize;
    count = m_blockCount;
  }
  // Each call makes a new host-memory allocator of the configured size. It is separate from the
  // pool behind GetInputSample, even for raw clips, whose input pool is made with the SDK.
  return FBCMovieKitMemAllocator::Create(size, count);
}

bool FBCMovieKitMovieOptraIFTask::IsOnCUDA() {
  CUAutoLock hold(&SampleLock());
  return m_onCUDA;
}

bool FBCMovieKitMovieOptraIFTask::HasTransform() {
  CUAutoLock hold(&SampleLock());
  return static_cast<bool>(m_transform);
}

// Called with the sample lock held. The old transform is dropped first, so a failed creation
// leaves none and the frames fail instead of using outdated settings.
bool FBCMovieKitMovieOptraIFTask::CreateTransform() {
  m_transform.reset();
  if (!m_parameters) return false;
  const OptraThreadCounts counts = OptraTaskThreadCounts(GetWorkerThreadCount());
  const VRProcessorSetting& setting = m_parameters->processorSetting;
  const char16_t* path = m_transformPath ? m_transformPath->GetWideChars() : u"";
  const FBCMovieKitOptraFactory* factory = g_factory.load();
  HLXOptraIF* made = nullptr;
  // A failed CUDA creation is not retried on the processor: the frames then
  // fail, as the GPU was what the export asked for.
  m_onCUDA = setting.mode != 1 && setting.useForTransform;
  if (m_onCUDA) {
    made = factory->createCUDA(path, counts.threads, counts.inFlight, setting.deviceNumber);
  } else {
    made = factory->createCPU(path, counts.threads, counts.inFlight);
  }
  if (made == nullptr) return false;
  m_transform = std::shared_ptr<HLXOptraIF>(made, [](HLXOptraIF* t) { delete t; });
  return ConfigureTransform();
}

bool FBCMovieKitMovieOptraIFTask::DescribeYCbCrInput(std::uint16_t& matrixCode, std::uint8_t& fullRange) {
  const FBCMovieKitMovieOptraIFTaskInitParam& p = *m_parameters;
  // A raw clip has its colours described by the export's codes, not by a video record. A pair that
  // MapColorDescription does not know makes the whole configuration fail.
  if (p.rawSource) {
    std::uint8_t matrix = 0, ycbcrFull = 0;
    if (!MapColorDescription(p.colorSpaceCode, p.gammaCode, nullptr, nullptr, &matrix, nullptr, &ycbcrFull))
      return false;
    matrixCode = matrix;
    fullRange = ycbcrFull;
    return true;
  }
  // Code 2 stays in place when the clip's primaries are of no known kind; the clip's own range
  // flag is then still used.
  matrixCode = 2;
  // Once a LUT has been applied the clip's own description no longer fits the pixels, so fixed
  // values replace it.
  if (p.lutApplied) {
    matrixCode = 1;
    fullRange = 0;
    return true;
  }
  fullRange = p.videoInfo.fullRange;
  switch (p.videoInfo.GetColorPrimariesKind()) {
    case 1:
      matrixCode = 1;
      // Primaries 1 with transfer 1 is taken as limited range even if the clip's record says full.
      // With another transfer the record's flag stands.
      if (p.videoInfo.GetTransferKind() == 1) fullRange = 0;
      break;
    case 2: matrixCode = 9; break;
    case 3: matrixCode = 1; break;
    default: break;
  }
  return true;
}

// Needs a transform and parameters, and the sample lock held. It runs after creation and again
// after a calibration, so it sets everything anew from m_parameters. A false return can leave the
// transform partly configured.
bool FBCMovieKitMovieOptraIFTask::ConfigureTransform() {
  HLXOptraIF& t = *m_transform;
  const FBCMovieKitMovieOptraIFTaskInitParam& p = *m_parameters;
  std::uint32_t inputFormat = 0;
  switch (m_outputFormat) {
    // Formats 5 and 7 are chosen only on CUDA with the matching HEVC export, and lead to the YCbCr
    // call below. The same output formats otherwise give 0 and 1.
    case 12: inputFormat = m_onCUDA && p.format.IsHEVC8() ? 5 : 0; break;
    case 16: inputFormat = m_onCUDA && p.format.IsHEVC10() ? 7 : 1; break;
    case 19: inputFormat = 1; break;
    case 20: inputFormat = eOptraInput_None; break;
    default: inputFormat = 0; break;
  }
  const std::int32_t mode = p.projectionMode;
  bool fisheye = false, flagA = false, flagB = false;
  std::uint32_t outputType = p.inputVariant ? 1 : 3;
  // The projection mode picks the output type and which lens settings apply. Modes 4 to 6 give 5,
  // or 1 with the input variant; 100 and 101 give 2 and 102 to 105 give 4, whatever the variant;
  // the rest give 3, or 1 with the variant.
  if (mode >= 4 && mode <= 6) {
    fisheye = true;
    outputType = p.inputVariant ? 1 : 5;
  } else if (mode == 100 || mode == 101) {
    flagA = true;
    outputType = 2;
  } else if (mode >= 102 && mode <= 105) {
    flagB = true;
    outputType = 4;
  }

  if (inputFormat == 5 || inputFormat == 7) {
    std::uint16_t matrix = 2;
    std::uint8_t full = 0;
    if (!DescribeYCbCrInput(matrix, full)) return false;
    if (!t.SetInputPixelFormatYCbCr(inputFormat == 7 ? 1 : 0, inputFormat, matrix, full)) return false;
  } else if (!t.SetInputPixelFormat(inputFormat, p.inputVariant ? 1 : 0, fisheye ? 1 : 0)) {
    return false;
  }

  std::uint32_t width = static_cast<std::uint32_t>(p.outputWidth), height = static_cast<std::uint32_t>(p.outputHeight);
  // Without a requested size the output is as wide as the transform's input and half as high: an
  // input width of 8192 gives 8192x4096. The result is kept in m_transformWidth and
  // m_transformHeight, since m_parameters still holds the unset size.
  if (p.outputWidth <= 0 || p.outputHeight <= 0) {
    std::uint32_t inputHeight = 0, stride = 0;
    t.GetInputImageInfo(width, inputHeight, stride);
    height = width / 2;
  }
  m_transformWidth = width;
  m_transformHeight = height;
  if (!t.SetOutputImageInfo(outputType, width, height, 0, static_cast<EStereoscopicImageType>(mode))) return false;
  t.SetAutoHorizontalCorrectionTiltFlag(p.autoTilt);
  t.SetAutoHorizontalCorrectionRollFlag(p.autoRoll);
  // The three angles go in together or not at all: one value outside -200 to 200 keeps the other
  // two from being set.
  if (InPanRange(p.pan) && InPanRange(p.tilt) && InPanRange(p.roll)) t.SetParamMHCr(p.pan, p.tilt, p.roll);
  t.SetLensImageAdjustState(flagA || flagB ? 0 : (p.calibrationValid ? 1 : 0));
  // Modes 100 to 105 skip the lens mask, the calibration values and the stabilisation altogether.
  if (!flagA && !flagB) {
    if (fisheye) {
      t.SetLensMaskState(mode == 4 && p.lensMask3DSBS ? 1 : 0);
    } else {
      t.SetLensMaskState(p.lensMask ? 1 : 0);
    }
    const std::array<double, 8>& v = p.calibrationValues;
    // Values out of bounds are passed over without an error, but values within bounds that the
    // transform refuses fail the configuration.
    if (hlx::optra::LensCalibrationInBounds(v) &&
        !t.SetLensImageAdjustParam(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]))
      return false;
    const auto dataMode = static_cast<StabParamMode>(p.stabilisationDataMode);
    t.LoadStabParamMode(dataMode);
    t.SetStabParamMode(dataMode);
    t.SetStabCorrectionParam(p.stabilisationCorrection);
    t.SetStabEnabled(p.stabilisation ? 1 : 0);
  }
  // Comes last, after all the settings above, and its result decides whether the configuration
  // succeeded.
  return t.ApplyParameters();
}

FBCMovieKitResult FBCMovieKitMovieOptraIFTask::TransformFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                                              const CUSharedPtr<FBCMovieKitMediaSample>& output) {
  if (input->GetSize() < 1) {
    output->SetSize(0);
    return ResultProcessFailed;
  }
  // Without a transform object (its creation failed, or the device was
  // refused) there is nothing to fall back to: every frame fails.
  if (!m_transform || !m_parameters) return ResultProcessFailed;
  HLXOptraIF& t = *m_transform;
  const FBCMovieKitMovieOptraIFTaskInitParam& p = *m_parameters;
  const VRExportFormatTraits& format = p.format;
  const auto layout = static_cast<EStereoscopicImageType>(p.projectionMode);
  const std::uint64_t inWidth = static_cast<std::uint64_t>(input->width > 0 ? input->width : 0);
  const std::uint64_t inHeight = static_cast<std::uint64_t>(input->height > 0 ? input->height : 0);
  // The export format says what the frames are: RGB48 for the DPX formats
  // and HEVC 10-bit, RGB24 for the 8-bit MP4 formats.
  const bool inWide = format.CarriesRGB48();
  // Bytes in one input row: a width of 3840 gives 23040 for RGB48 and 11520 for RGB24. It is 0
  // when the export format carries neither.
  const std::uint64_t inRow = inWide ? inWidth * 6 : format.CarriesRGB24() ? inWidth * 3 : 0;
  if (p.rawSource) {
    // The sample gives the reduction as a divisor and the transform takes a step: 2 becomes 1, 4
    // becomes 2, and anything else 0.
    const std::uint32_t scale = input->reduction == 2 ? 1 : input->reduction == 4 ? 2 : 0;
    t.SetRawInputScale(scale, static_cast<std::uint32_t>(inWidth) * 3);
    // A transform whose lens is not the raw movie's own keeps the input
    // size of the file it was made from: it takes the developed frame's
    // size, and a frame of another size than the transform reads is
    // refused rather than read past its end.
    std::uint32_t width = 0, height = 0, stride = 0;
    t.GetInputImageInfo(width, height, stride);
    if ((width != inWidth || height != inHeight) && inRow <= 0xFFFFFFFFu)
      t.SetInputImageSize(static_cast<std::uint32_t>(inWidth), static_cast<std::uint32_t>(inHeight),
                          static_cast<std::uint32_t>(inRow));
    t.GetInputImageInfo(width, height, stride);
    if (width != inWidth || height != inHeight) return ResultProcessFailed;
  }
  // A temporary image over the sample's pixels, which it does not own. The image object attached
  // by the converter is not consulted, so the colour fields are set here.
  FBCImageObject source(nullptr, eMemoryType_Host, inWide ? eImagePixelFormat_RGB48 : eImagePixelFormat_RGB24, inWidth,
                        inHeight, inRow, static_cast<std::uint64_t>(input->GetSize()), layout, input->GetData());
  source.colorMatrix = 0;
  source.fullRange = 1;

  // There are three places to write to: the encoder's lent picture for HEVC on CUDA, a lent NV12
  // host picture for 8-bit frames on the processor, or else the sample's own block. A lent picture
  // of another kind is ignored on the processor and the block is used.
  const bool toEncoderSurface = m_onCUDA && format.IsHEVC();
  // On the processor an 8-bit frame goes into the software writer's own
  // NV12 picture when the multiplexer lent one: converted as it is made.
  HLXImageObject* picture = m_onCUDA || !format.CarriesRGB24() ? nullptr : LentImageOf(output->GetImageObject());
  const bool intoPicture = picture != nullptr && picture->pixelFormat == eImagePixelFormat_NV12 &&
                           picture->GetMemoryType() == eMemoryType_Host;
  HLXImageObject* destination = nullptr;
  std::unique_ptr<FBCImageObject> overBlock;
  if (toEncoderSurface) {
    // The encoder's own picture, lent to the sample by the multiplexer.
    destination = LentImageOf(output->GetImageObject());
  } else if (intoPicture) {
    destination = picture;
  } else if (inWide || format.CarriesRGB24()) {
    // The transformed frame goes straight into the downstream's block.
    std::uint64_t width = m_transformWidth, height = m_transformHeight;
    LayoutSize(layout, width, height);
    const std::uint64_t row = width * (inWide ? 6 : 3);
    // The whole picture must fit before anything is written. Two 3840x1920 views side by side in
    // RGB24 need 7680 * 3 * 1920 = 44236800 bytes.
    if (width == 0 || height == 0 || row * height > static_cast<std::uint64_t>(output->GetCapacity()))
      return ResultProcessFailed;
    overBlock.reset(new (std::nothrow) FBCImageObject(nullptr, eMemoryType_Host,
                                                      inWide ? eImagePixelFormat_RGB48 : eImagePixelFormat_RGB24,
                                                      width, height, row, row * height, layout, output->GetData()));
    destination = overBlock.get();
  }
  // Reached with null when the multiplexer lent no picture for the encoder, when the format
  // carries neither RGB kind, or when the image object could not be allocated.
  if (destination == nullptr) return ResultProcessFailed;
  // A frame made in part holds what the maps read when it was made: one the
  // maps now read more of (or read unknowably) would come out wrong.
  if (input->sourceReads) {
    const std::shared_ptr<const hlx::optra::HLXSourceReads> now = CurrentReads();
    if (!now || !input->sourceReads->Covers(*now)) return ResultProcessFailed;
  }
  if (!t.ConvertImage(&source, destination, input->frameIndex)) return ResultProcessFailed;
  // Attached only after the conversion worked. The sample then owns the description, while the
  // pixels were in its block all along.
  if (overBlock) output->SetImageObject(std::move(overBlock));
  // Without a size of its own the output is the size the transform derived.
  std::int64_t frameBytes = m_outputFrameBytes;
  if (frameBytes == 0) {
    std::uint64_t width = m_transformWidth, height = m_transformHeight;
    LayoutSize(layout, width, height);
    frameBytes = static_cast<std::int64_t>(width * height) * OptraTaskBytesPerPixel(m_outputFormat);
  }
  // Only frames in the sample's own block get a byte size. A lent picture holds its pixels
  // elsewhere, so the sample's size is left as it was.
  if (!toEncoderSurface && !intoPicture && frameBytes >= 0 && frameBytes <= output->GetCapacity())
    output->SetSize(static_cast<std::int32_t>(frameBytes));
  return ResultSuccess;
}

void FBCMovieKitMovieOptraIFTask::EndCalibration(bool success) {
  // Cleared before the callback, so the request is already closed when the owner hears of it. The
  // callback runs on the task's thread with the sample lock held and should return quickly.
  m_calibrationPending = false;
  if (m_calibrationCallback != nullptr) m_calibrationCallback(success, m_calibrationFrame, m_calibrationUserData);
}

FBCMovieKitResult FBCMovieKitMovieOptraIFTask::CalibrateFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input) {
  // Frames other than the requested one are used up without reaching the downstream. If the last
  // frame passes without a match, the callback is told of the failure.
  if (input->frameIndex != static_cast<std::int64_t>(m_calibrationFrame)) {
    // The requested frame never comes once the last one has gone by.
    if (input->end) EndCalibration(false);
    return ResultSuccess;
  }
  bool success = false;
  // A frame made only in part lacks pixels that calibration may look at, so it counts as a
  // failure.
  if (m_transform && m_parameters && input->GetSize() > 0 && !input->sourceReads) {
    double values[8] = {};
    HLXOptraCalibResult status;
    {
      // Makes the transform visible to CancelCalibration for just the length of the call below.
      // The sample lock held by Process keeps the object from being replaced meanwhile.
      std::lock_guard<std::mutex> hold(m_calibratingLock);
      m_calibrating = m_transform.get();
    }
    const bool done = m_transform->CreateCalibParam(
        static_cast<const std::uint8_t*>(input->GetData()), static_cast<std::uint32_t>(input->width),
        static_cast<std::uint32_t>(input->height), 0, m_calibrationFallback ? 1 : 0, values, &status);
    {
      std::lock_guard<std::mutex> hold(m_calibratingLock);
      m_calibrating = nullptr;
    }
    auto store = [&] {
      for (int i = 0; i < 8; ++i) m_calibration.values[i] = values[i];
      m_calibration.status = status;
    };
    if (done && status.status == 0) {
      store();
    } else if (done && status.status == -997 &&
               (!m_calibration.fallbackHeld || m_calibration.status.values[3] > status.values[3])) {
      store();
      m_calibration.fallbackHeld = true;
    } else if (!m_calibration.fallbackHeld) {
      m_calibration.status = status;
    }
    // With the fallback accepted, the stored values are tried even if this attempt failed, and
    // they may come from an earlier one. The bounds check then decides. Failing it switches
    // calibration off in the parameters, and the transform is configured again either way.
    if ((done && status.status == 0) || m_calibrationFallback) {
      success = hlx::optra::LensCalibrationInBounds(m_calibration.values);
      m_parameters->calibrationValid = success;
      if (success) m_parameters->calibrationValues = m_calibration.values;
      ConfigureTransform();
    }
  }
  EndCalibration(success);
  return ResultNoMoreData;
}

void FBCMovieKitMovieOptraIFTask::SetSourceReadsLink(std::shared_ptr<FBCMovieKitSourceReadsLink> link) {
  CUAutoLock hold(&SampleLock());
  m_readsLink = std::move(link);
}

std::shared_ptr<const hlx::optra::HLXSourceReads> FBCMovieKitMovieOptraIFTask::CurrentReads() {
  // Null stands for unknown reads, either because there is no transform or because it offers no
  // such interface. The converter then makes whole frames.
  HLXOptraIFEx* files = m_transform ? HLXOptraDLLEx::GetOptraIFEx(m_transform.get()) : nullptr;
  return files != nullptr ? files->GetSourceReads() : nullptr;
}

void FBCMovieKitMovieOptraIFTask::PublishReads() {
  // Nothing is published while a calibration waits, as that would undo the null set by
  // RequestCalibration and bring back partial frames.
  if (m_readsLink && !m_calibrationPending) m_readsLink->Set(CurrentReads());
}

void FBCMovieKitMovieOptraIFTask::PrepareTransform() {
  {
    CUAutoLock hold(&SampleLock());
    // Only a flag is raised here, so the costly creation happens on the task's thread and not on
    // the caller's. Resume is called after the lock is released, so the woken thread can take it
    // at once.
    if (m_transformCreated) return;
    m_prepareRequested = true;
  }
  Resume();
}

void FBCMovieKitMovieOptraIFTask::MakeTransform() {
  CreateTransform();
  // Set even when creation failed, so it is tried once and not again for every frame. A new
  // transform has its own input size, which is why the size match starts over.
  m_transformCreated = true;
  m_inputSizeMatched = false;
}

FBCMovieKitResult FBCMovieKitMovieOptraIFTask::Process() {
  CUAutoLock hold(&SampleLock());
  if (IsDraining()) {
    ClearQueue();
    return ResultNoMoreData;
  }
  FBCMovieKitResult result = ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  if (m_prepareRequested) {
    // Asked for before the first frame: the object and its maps are made
    // while the upstream decodes and converts the first frames.
    m_prepareRequested = false;
    // With no output format set yet the request simply lapses, and the transform is made at the
    // first frame instead.
    if (!m_transformCreated && m_outputFormat != 0) {
      MakeTransform();
      PublishReads();
    }
  }
  if (downstream && QueuedCount() != 0) {
    CUSharedPtr<FBCMovieKitMediaSample> input = TakeFrontSample().DynamicCast<FBCMovieKitMediaSample>();
    if (input && m_outputFormat != 0) {
      if (!m_transformCreated) MakeTransform();
      // Done once for each transform, with the first frame it meets. Raw clips are left out
      // because TransformFrame checks their size on every frame.
      if (!m_inputSizeMatched) {
        m_inputSizeMatched = true;
        if (m_transform && m_parameters && !m_parameters->rawSource) {
          std::uint32_t width = 0, height = 0, stride = 0;
          m_transform->GetInputImageInfo(width, height, stride);
          if (input->width > 0 && width != static_cast<std::uint32_t>(input->width)) {
            // The row length comes from the sample itself: 6220800 bytes over 1080 rows gives
            // 5760. A height of 0 gives 0 and avoids the division.
            const std::uint32_t rowBytes =
                input->height > 0 ? static_cast<std::uint32_t>(input->GetSize() / input->height) : 0;
            m_transform->SetInputImageSize(static_cast<std::uint32_t>(input->width),
                                           static_cast<std::uint32_t>(input->height), rowBytes);
          }
        }
      }
      if (m_calibrationPending) {
        result = CalibrateFrame(input);
      } else {
        // Getting a sample can block until the downstream has one free, so the lock is not held
        // meanwhile. The upstream may be disconnected in that gap, hence the new tests of
        // m_parameters here and in TransformFrame. Without a sample the frame is dropped and no
        // error is returned.
        SampleLock().Unlock();
        CUSharedPtr<FBCMovieKitMediaSample> output = downstream->GetInputSample();
        SampleLock().Lock();
        if (output) {
          result = TransformFrame(input, output);
          // The maps may have been made or remade for this frame.
          if (MovieKitSucceeded(result)) PublishReads();
          if (MovieKitSucceeded(result)) result = output->CopyProperties(input);
          if (MovieKitSucceeded(result)) {
            // These follow CopyProperties so that the output's own size and format replace
            // whatever was copied from the input.
            output->width = m_parameters ? m_parameters->outputWidth : 0;
            output->height = m_parameters ? m_parameters->outputHeight : 0;
            output->outputFormat = static_cast<std::int32_t>(m_outputFormat);
            result = downstream->ReceiveSample(CUSharedPtr<CUObject>(output));
          }
        }
      }
    }
  }
  // ResultSuccess tells the caller that frames are still queued, and ResultNoMoreData that there
  // is nothing to do for now. Failures are returned as they are.
  if (MovieKitSucceeded(result) && (!downstream || QueuedCount() == 0)) return ResultNoMoreData;
  return result;
}
