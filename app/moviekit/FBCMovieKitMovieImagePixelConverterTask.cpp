/*
 * Turns each queued YCbCr frame into RGB, written directly into a sample that belongs to the next
 * unit in the chain. Process takes one frame per call, has the converter built or rebuilt when
 * needed, asks the downstream for a sample, and lets ConvertFrame check sizes, convert and
 * describe the pixels before the sample is handed on. The converter, its settings and the frame
 * size are shared with callers on other threads, so the sample lock guards them. Process gives up
 * that lock only while it waits for an output sample.
 */
#include "app/moviekit/FBCMovieKitMovieImagePixelConverterTask.h"

#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/manager/VideoKinds.h"

namespace {

// Bytes of input a converter of this size reads for an input kind; 0 for a
// kind it does not convert.
std::uint64_t InputFrameBytes(std::int32_t kind, std::uint64_t width, std::uint64_t height) {
  // A 1920x1080 frame needs 3110400 bytes as NV12 and 8294400 as X210. The arithmetic is 64-bit,
  // and ConvertFrame treats the 0 for other kinds as a refusal.
  if (kind == kOutputNV12) return width * height * 3 / 2;
  if (kind == kOutputX210) return width * height * 4;
  return 0;
}

bool IsSixteenBitFormat(std::uint32_t format) { return format == 16 || format == 20; }

}  // namespace

std::int32_t ChoosePixelConversionKind(const BasicVideoInfo& video) {
  const std::int32_t formatClass = hlx::mediainfo::GetVideoFormatClass(video);
  const int primaries = video.GetColorPrimariesKind();
  const int transfer = video.GetTransferKind();
  if (formatClass == hlx::mediainfo::kVideoFormatUnknown) return -1;
  // The 4:2:2 10-bit class has kinds of its own for transfers 4 and 5 only: primaries 2 with
  // transfer 4 gives 13, where other known classes get 10. With another transfer it shares the
  // table below, so primaries 2 with transfer 1 gives 6 for either class.
  if (formatClass == hlx::mediainfo::kVideoFormat422x10 && (transfer == 4 || transfer == 5)) {
    if (primaries == 1) return transfer == 4 ? 12 : 15;
    if (primaries == 2) return transfer == 4 ? 13 : 16;
    if (primaries == 3) return transfer == 4 ? 14 : 17;
  }
  switch (primaries) {
    case 1:
      switch (transfer) {
        case 1: return 0;
        case 3: return 1;
        case 4: return 9;
        case 5: return 3;
        default: return -1;
      }
    case 2:
      switch (transfer) {
        case 1: return 6;
        case 2: return 7;
        case 3: return 2;
        case 4: return 10;
        case 5: return 4;
        case 6: return 8;
        default: return -1;
      }
    case 3:
      if (transfer == 4) return 11;
      if (transfer == 5) return 5;
      return -1;
    default:
      return -1;
  }
}

std::int32_t PixelConverterBytesPerPixel(std::uint32_t outputFormat) {
  switch (outputFormat) {
    case 12:
    case 18: return 3;
    case 13: return 4;
    case 16:
    case 19: return 6;
    default: return 0;
  }
}

void SetImageColourDescription(HLXImageObject& image, std::int32_t gamutKind, std::int32_t gammaKind,
                               std::int32_t matrixKind, bool fullRange) {
  // The kinds are signed but the words are not. The casts keep the bits, so a kind of -1 comes
  // back as -1 from ImageGamutKind and ImageGammaKind.
  image.reserved[0] = static_cast<std::uint32_t>(gamutKind);
  image.reserved[1] = static_cast<std::uint32_t>(gammaKind);
  image.colorMatrix = static_cast<std::uint32_t>(matrixKind);
  image.fullRange = fullRange ? 1 : 0;
}

CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> FBCMovieKitMovieImagePixelConverterTask::Create(
    const CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam>& parameters) {
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> task(new (std::nothrow)
                                                                FBCMovieKitMovieImagePixelConverterTask());
  if (!task || !MovieKitSucceeded(task->Initialize(parameters))) return {};
  return task;
}

FBCMovieKitMovieImagePixelConverterTask::~FBCMovieKitMovieImagePixelConverterTask() {
  // The thread has to end before the converter goes, because Process uses it. The base version is
  // named since a virtual call from a destructor would not reach a more derived class anyway.
  FBCMovieKitMovieQueueTask::Terminate();
  CUAutoLock hold(&SampleLock());
  m_converter.reset();
}

FBCMovieKitResult FBCMovieKitMovieImagePixelConverterTask::Initialize(
    const CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam>& parameters) {
  // The wake event, the parameters and the input pool are all in place before the thread starts,
  // so the thread does not see a half-made task. Create drops the particular error and returns an
  // empty pointer.
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  if (!parameters) return ResultInitFailed;
  {
    CUAutoLock hold(&SampleLock());
    m_parameters = parameters;
  }
  if (!MovieKitSucceeded(CreateInputPool(parameters->blockSize, parameters->blockCount))) return ResultInitFailed;
  return StartTaskThread();
}

void FBCMovieKitMovieImagePixelConverterTask::SetSourceReadsLink(std::shared_ptr<FBCMovieKitSourceReadsLink> link) {
  CUAutoLock hold(&SampleLock());
  m_readsLink = std::move(link);
}

std::uint64_t FBCMovieKitMovieImagePixelConverterTask::GetFramesMadeInPart() {
  CUAutoLock hold(&SampleLock());
  return m_framesMadeInPart;
}

void FBCMovieKitMovieImagePixelConverterTask::SetApplyLUT(bool apply) {
  CUAutoLock hold(&SampleLock());
  // Setting the same value again costs nothing. A change only raises a flag here; Process does the
  // rebuild on the task's thread, between two frames.
  if (apply == m_applyLut) return;
  m_applyLut = apply;
  m_rebuildRequested = true;
}

void FBCMovieKitMovieImagePixelConverterTask::Terminate() {
  {
    // The step uses the converter only under the sample lock.
    CUAutoLock hold(&SampleLock());
    if (m_converterBuilt) {
      // Clearing the flag along with the converter makes a later Process build a new one instead
      // of going on without any.
      m_converterBuilt = false;
      m_converter.reset();
    }
  }
  FBCMovieKitMovieQueueTask::Terminate();
}

std::uint32_t FBCMovieKitMovieImagePixelConverterTask::GetOutputFormat() {
  CUAutoLock hold(&SampleLock());
  return m_outputFormat;
}

void FBCMovieKitMovieImagePixelConverterTask::SetOutputFormat(std::uint32_t kind) {
  CUAutoLock hold(&SampleLock());
  m_outputFormat = kind;
  RecomputeFrameBytes();
}

std::int32_t FBCMovieKitMovieImagePixelConverterTask::GetOutputWidth() {
  CUAutoLock hold(&SampleLock());
  return m_inputWidth;
}

std::int32_t FBCMovieKitMovieImagePixelConverterTask::GetOutputHeight() {
  CUAutoLock hold(&SampleLock());
  return m_inputHeight;
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitMovieImagePixelConverterTask::GetTimeStamp() {
  CUAutoLock hold(&SampleLock());
  return FBCMovieKitTimeStamp::Copy(m_inputFrameDuration);
}

FBCMovieKitResult FBCMovieKitMovieImagePixelConverterTask::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&SampleLock());
  // Read before the move below, which leaves `unit` unfit for the test.
  const bool connecting = static_cast<bool>(unit);
  const FBCMovieKitResult result = FBCMovieKitMovieQueueTask::SetUpstream(std::move(unit));
  if (connecting) {
    RecomputeFrameBytes();
    // The outcome of this build is not part of the returned result. A clip the converter refuses
    // still connects, and shows up later as a failure of each frame.
    RebuildConverter();
  } else {
    m_outputFrameBytes = 0;
  }
  return result;
}

std::int32_t FBCMovieKitMovieImagePixelConverterTask::GetConversionKind() {
  CUAutoLock hold(&SampleLock());
  return m_conversionKind;
}

bool FBCMovieKitMovieImagePixelConverterTask::HasConverter() {
  CUAutoLock hold(&SampleLock());
  return static_cast<bool>(m_converter);
}

std::int32_t FBCMovieKitMovieImagePixelConverterTask::GetOutputFrameBytes() {
  CUAutoLock hold(&SampleLock());
  return m_outputFrameBytes;
}

void FBCMovieKitMovieImagePixelConverterTask::RecomputeFrameBytes() {
  // Widened before multiplying, so large frames do not overflow 32 bits. 1920x1080 in format 16
  // gives 2073600 * 6 = 12441600 bytes; a product above INT32_MAX, or an unknown format, is stored
  // as 0.
  const std::int64_t bytes = static_cast<std::int64_t>(m_inputWidth) * m_inputHeight *
                             PixelConverterBytesPerPixel(m_outputFormat);
  m_outputFrameBytes = bytes > 0 && bytes <= INT32_MAX ? static_cast<std::int32_t>(bytes) : 0;
}

bool FBCMovieKitMovieImagePixelConverterTask::RebuildConverter() {
  // The old converter goes first, so a failed rebuild leaves none at all rather than one with
  // outdated settings. The chosen kind is stored even when setup fails, which lets
  // GetConversionKind show a -1 as the cause.
  m_converter.reset();
  if (!m_parameters) return false;
  const BasicVideoInfo& video = m_parameters->videoInfo;
  m_conversionKind = ChoosePixelConversionKind(video);
  std::unique_ptr<HLXYCbCrToRGBThreadConverterImpl> converter =
      HLXYCbCrToRGBThreadConverterImpl::Create(GetWorkerThreadCount());
  if (converter && !converter->Setup(m_conversionKind, video.fullRange != 0, m_applyLut, video.width, video.height,
                                     IsSixteenBitFormat(m_outputFormat) ? 1 : 0, true, 0)) {
    converter.reset();
  }
  m_converter = std::move(converter);
  return static_cast<bool>(m_converter);
}

FBCMovieKitResult FBCMovieKitMovieImagePixelConverterTask::ConvertFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                                                        const CUSharedPtr<FBCMovieKitMediaSample>& output) {
  if (input->GetSize() < 1) {
    output->SetSize(0);
    return ResultProcessFailed;
  }
  // Without a converter (no kind fits the clip, or it refused the
  // settings) every frame fails.
  if (!m_converter || !m_parameters) return ResultProcessFailed;
  const BasicVideoInfo& video = m_parameters->videoInfo;
  // Depth 0 means 24-bit and 1 means 48-bit output. The start value of -1 matches neither, so if
  // the call leaves it alone the partial path below is not taken.
  std::int32_t depth = -1;
  m_converter->GetOutputColorInfo(&depth, nullptr, nullptr, nullptr, nullptr);
  // The converter reads and writes frames of the record's size: a sample
  // too small for either is refused before a byte is touched.
  const std::uint64_t needed = InputFrameBytes(input->outputFormat, video.width, video.height);
  const std::uint64_t written = m_converter->GetOutputPitch() * video.height;
  if (needed == 0 || static_cast<std::uint64_t>(input->GetSize()) < needed) return ResultProcessFailed;
  if (written > static_cast<std::uint64_t>(output->GetCapacity())) return ResultProcessFailed;

  // Where the transform after this task has told what it reads of a frame
  // of this size, an NV12 frame into 24-bit RGB is made only there.
  std::shared_ptr<const hlx::optra::HLXSourceReads> reads;
  if (m_readsLink && input->outputFormat == kOutputNV12 && depth == 0) {
    reads = m_readsLink->Get();
    // Reads worked out for another frame size would select the wrong pixels. They are dropped here
    // and the whole frame is converted instead.
    if (reads && (static_cast<std::int64_t>(reads->Width()) != video.width ||
                  static_cast<std::int64_t>(reads->Height()) != video.height))
      reads.reset();
  }
  bool converted = false;
  if (reads)
    converted = m_converter->ConvertNV12Reads(input->GetData(), output->GetData(), *reads);
  else if (input->outputFormat == kOutputNV12)
    converted = m_converter->ConvertNV12(input->GetData(), output->GetData());
  else
    converted = m_converter->ConvertX210(input->GetData(), output->GetData());
  if (!converted) return ResultProcessFailed;
  if (reads) ++m_framesMadeInPart;
  // Assigned for whole frames too, where it is null. The transform task relies on this mark to
  // tell a partial frame from a whole one.
  output->sourceReads = std::move(reads);
  std::int32_t gamut = 0, gamma = 0, matrix = 0;
  bool fullRange = true;
  if (!m_converter->GetOutputColorInfo(&depth, &fullRange, &gamut, &gamma, &matrix)) {
    output->SetSize(0);
    return ResultProcessFailed;
  }
  if (m_outputFrameBytes >= 0 && m_outputFrameBytes <= output->GetCapacity()) output->SetSize(m_outputFrameBytes);

  const std::uint32_t pixelKind = depth == 1 ? eImagePixelFormat_RGB48 : eImagePixelFormat_RGB24;
  // A negative size becomes 0 here; cast directly to an unsigned type it would turn into a huge
  // number.
  const std::uint64_t width = static_cast<std::uint64_t>(input->width > 0 ? input->width : 0);
  const std::uint64_t height = static_cast<std::uint64_t>(input->height > 0 ? input->height : 0);
  const std::uint64_t rowBytes = width * (depth == 1 ? 6 : 3);
  FBCImageObject* image = output->GetImageObject();
  // An image object is reused only while it still points at this sample's own pixels. Otherwise a
  // new one is made over the buffer, which it borrows from the sample.
  if (image == nullptr || image->GetBuffer() != output->GetData()) {
    auto made = std::unique_ptr<FBCImageObject>(new (std::nothrow) FBCImageObject(
        nullptr, eMemoryType_Host, pixelKind, width, height, rowBytes, height * rowBytes, eStereoscopicImage_Single,
        output->GetData()));
    if (!made) return ResultProcessFailed;
    image = made.get();
    output->SetImageObject(std::move(made));
  } else {
    // Made once per sample buffer and brought up to date afterwards.
    image->pixelFormat = pixelKind;
    image->width = width;
    image->height = height;
    image->stride = rowBytes;
    image->layout = eStereoscopicImage_Single;
  }
  SetImageColourDescription(*image, gamut, gamma, matrix, fullRange);
  return ResultSuccess;
}

// Handles at most one frame per call. ResultSuccess means more frames are queued, ResultNoMoreData
// that the queue is empty or there is no downstream, and a failure is passed on unchanged. A frame
// that arrives while the output format is 0 is taken off the queue and dropped.
FBCMovieKitResult FBCMovieKitMovieImagePixelConverterTask::Process() {
  CUAutoLock hold(&SampleLock());
  if (IsDraining()) {
    ClearQueue();
    return ResultNoMoreData;
  }
  FBCMovieKitResult result = ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  if (downstream && QueuedCount() != 0) {
    CUSharedPtr<FBCMovieKitMediaSample> input = TakeFrontSample().DynamicCast<FBCMovieKitMediaSample>();
    if (input && m_outputFormat != 0) {
      if (!m_converterBuilt) {
        RebuildConverter();
        m_converterBuilt = true;
      } else if (m_rebuildRequested) {
        RebuildConverter();
        m_rebuildRequested = false;
      }
      // The downstream may block until one of its samples is free, and holding the lock meanwhile
      // would stall everyone who calls this task. Terminate can release the converter in that gap,
      // which is why ConvertFrame tests for it again. The local references keep the input and the
      // downstream alive.
      SampleLock().Unlock();
      CUSharedPtr<FBCMovieKitMediaSample> output = downstream->GetInputSample();
      SampleLock().Lock();
      if (output) {
        result = ConvertFrame(input, output);
        if (MovieKitSucceeded(result)) result = output->CopyProperties(input);
        if (MovieKitSucceeded(result)) {
          // Set after the properties are copied, so the RGB format stands whatever the copy
          // brought from the YCbCr input.
          output->outputFormat = static_cast<std::int32_t>(m_outputFormat);
          result = downstream->ReceiveSample(CUSharedPtr<CUObject>(output));
        }
      }
    }
  }
  if (MovieKitSucceeded(result) && (!downstream || QueuedCount() == 0)) return ResultNoMoreData;
  return result;
}
