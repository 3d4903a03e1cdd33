/*
 * Doubles the width and height of RGB pictures through an upscaler object obtained from a
 * process-wide pair of create and release functions. Initialize creates the upscaler and starts
 * the task thread only once both the input pool and the upscaler are ready. Process then takes a
 * queued sample, gets an output sample from the downstream unit, has UpscaleFrame write the
 * enlarged picture straight into it and passes it on. The sample lock guards the queue and the
 * upscaler, and Process gives it up only while it asks for the output sample.
 */
#include "app/moviekit/FBCMovieKitMovieImageDLUpscaleTask.h"

#include <memory>
#include <new>

#include "app/foundation/CUAutoLock.h"

namespace {

HLXDLUpscaleIF* LibraryCreate(int device) { return HLXDLUpscaleDLL::CreateDLUpscaleIF(device); }
void LibraryRelease(HLXDLUpscaleIF* upscaler) { HLXDLUpscaleDLL::ReleaseDLUpscaleIF(upscaler); }

constexpr FBCMovieKitUpscalerFactory kLibraryFactory = {LibraryCreate, LibraryRelease};
std::atomic<const FBCMovieKitUpscalerFactory*> g_factory{&kLibraryFactory};

// Ends an image or memory object that owns no buffer.
struct ReleaseObject {
  void operator()(HLXMemoryObject* object) const {
    if (object != nullptr) object->Release();
  }
};

}  // namespace

// Null puts the library's own pair back. Only the pointer is kept, so a table installed here must
// outlive every task created with it.
void FBCMovieKitMovieImageDLUpscaleTask::SetUpscalerFactory(const FBCMovieKitUpscalerFactory* factory) {
  g_factory.store(factory != nullptr ? factory : &kLibraryFactory);
}

CUSharedPtr<FBCMovieKitMovieImageDLUpscaleTask> FBCMovieKitMovieImageDLUpscaleTask::Create(
    const CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam>& parameters, FBCMovieKitResult* result) {
  CUSharedPtr<FBCMovieKitMovieImageDLUpscaleTask> task(new (std::nothrow) FBCMovieKitMovieImageDLUpscaleTask());
  const FBCMovieKitResult made = task ? task->Initialize(parameters) : ResultInitFailed;
  if (result != nullptr) *result = made;
  if (!MovieKitSucceeded(made)) return {};
  return task;
}

// Terminate comes before the lock is taken, because a Process step in progress needs that lock to
// finish. The upscaler goes only after that.
FBCMovieKitMovieImageDLUpscaleTask::~FBCMovieKitMovieImageDLUpscaleTask() {
  FBCMovieKitMovieQueueTask::Terminate();
  CUAutoLock hold(&SampleLock());
  ClearQueue();
  ReleaseUpscaler();
  m_parameters.Reset();
}

void FBCMovieKitMovieImageDLUpscaleTask::ReleaseUpscaler() {
  if (m_upscaler == nullptr) return;
  HLXDLUpscaleIF* upscaler = m_upscaler;
  // Cleared before the release call, so a release that throws cannot be repeated on the same
  // object.
  m_upscaler = nullptr;
  try {
    (m_factory != nullptr ? m_factory : &kLibraryFactory)->release(upscaler);
  } catch (...) {
    // Nothing is left to do with an upscaler whose release threw.
  }
}

FBCMovieKitResult FBCMovieKitMovieImageDLUpscaleTask::Initialize(
    const CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam>& parameters) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  if (!parameters) return ResultInitFailed;
  {
    CUAutoLock hold(&SampleLock());
    m_parameters = parameters;
    m_blockSize = parameters->blockSize;
    m_blockCount = parameters->blockCount;
  }
  // A failed pool does not return at once: the upscaler is still created and stored, and the
  // destructor releases it when Create drops the task.
  const bool pool = MovieKitSucceeded(CreateInputPool(parameters->blockSize, parameters->blockCount));
  const FBCMovieKitUpscalerFactory* factory = g_factory.load();
  HLXDLUpscaleIF* upscaler = nullptr;
  try {
    upscaler = factory->create(parameters->processorSetting.deviceNumber);
  } catch (...) {
    upscaler = nullptr;
  }
  bool refused = false;
  if (upscaler != nullptr) {
    const BasicCommonInfo common = parameters->commonInfo;
    const BasicVideoInfo video = parameters->videoInfo;
    bool accepted = false;
    try {
      accepted = upscaler->Initialize(common, video);
    } catch (...) {
      accepted = false;
    }
    // A refused upscaler goes back through the table that made it and is never stored. The flag
    // lets the caller tell a refusal (ResultFailed) from a failed creation or pool
    // (ResultInitFailed).
    if (!accepted) {
      try {
        factory->release(upscaler);
      } catch (...) {
      }
      upscaler = nullptr;
      refused = true;
    }
  }
  {
    // The table is stored beside its upscaler, so a later SetUpscalerFactory cannot send the
    // release to another table. Both must be in place before the thread starts, since Process uses
    // the upscaler.
    CUAutoLock hold(&SampleLock());
    m_upscaler = upscaler;
    m_factory = factory;
  }
  if (pool && upscaler != nullptr) return StartTaskThread();
  return refused ? ResultFailed : ResultInitFailed;
}

std::uint32_t FBCMovieKitMovieImageDLUpscaleTask::GetOutputFormat() {
  CUAutoLock hold(&SampleLock());
  return m_outputFormat.load();
}

void FBCMovieKitMovieImageDLUpscaleTask::SetOutputFormat(std::uint32_t kind) { m_outputFormat.store(kind); }

std::int32_t FBCMovieKitMovieImageDLUpscaleTask::GetOutputWidth() {
  CUAutoLock hold(&SampleLock());
  return m_inputWidth;
}

std::int32_t FBCMovieKitMovieImageDLUpscaleTask::GetOutputHeight() {
  CUAutoLock hold(&SampleLock());
  return m_inputHeight;
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitMovieImageDLUpscaleTask::GetTimeStamp() {
  CUAutoLock hold(&SampleLock());
  return FBCMovieKitTimeStamp::Copy(m_inputFrameDuration);
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMovieImageDLUpscaleTask::GetAllocator() {
  std::int32_t size = 0, count = 0;
  {
    CUAutoLock hold(&SampleLock());
    size = m_blockSize;
    count = m_blockCount;
  }
  return FBCMovieKitMemAllocator::Create(size, count);
}

// Names the base unit's version directly, so any override in the queue task is bypassed.
FBCMovieKitResult FBCMovieKitMovieImageDLUpscaleTask::SyncToReferenceTime(std::int32_t latenessMilliseconds) {
  return FBCMovieKitMovieBaseUnit::SyncToReferenceTime(latenessMilliseconds);
}

bool FBCMovieKitMovieImageDLUpscaleTask::HasUpscaler() {
  CUAutoLock hold(&SampleLock());
  return m_upscaler != nullptr;
}

// Called by Process with the sample lock held, which keeps the upscaler in place during the
// library call.
FBCMovieKitResult FBCMovieKitMovieImageDLUpscaleTask::UpscaleFrame(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                                                   const CUSharedPtr<FBCMovieKitMediaSample>& output) {
  if (input->GetSize() < 1) {
    output->SetSize(0);
    return ResultProcessFailed;
  }
  FBCImageObject* source = input->GetImageObject();
  if (m_upscaler == nullptr || source == nullptr) return ResultProcessFailed;
  const std::uint32_t pixelKind = source->pixelFormat;
  if (pixelKind != eImagePixelFormat_RGB24 && pixelKind != eImagePixelFormat_RGB48) return ResultProcessFailed;
  const std::uint64_t width = source->width, height = source->height;
  // Bytes of one doubled row, without padding: 2 x 3 for RGB24, 2 x 6 for RGB48. A 1920 x 1080
  // RGB24 input gives rows of 11520 bytes and a size of 2 x 1080 x 11520 = 24883200.
  const std::uint64_t rowBytes = width * (pixelKind == eImagePixelFormat_RGB48 ? 12 : 6);
  const std::uint64_t size = 2 * height * rowBytes;
  // The doubled frame must fit the downstream's block it is written into.
  if (width == 0 || height == 0 || size > static_cast<std::uint64_t>(output->GetCapacity())) return ResultProcessFailed;

  // Stays null when the sample has no metadata or the wrapper cannot be allocated; the upscale
  // then runs without it.
  std::unique_ptr<HLXMemoryObject, ReleaseObject> metadata;
  if (const CUSharedPtr<FBCMovieKitSampleBuffer>& block = input->GetMetadata(); block && block->GetSize() > 0) {
    metadata.reset(new (std::nothrow) HLXMemoryObject(nullptr, eMemoryType_Host,
                                                      static_cast<std::uint64_t>(block->GetSize()), block->GetData()));
  }
  std::unique_ptr<FBCImageObject> destination(new (std::nothrow) FBCImageObject(
      nullptr, eMemoryType_Host, pixelKind, 2 * width, 2 * height, rowBytes, size, eStereoscopicImage_Single,
      output->GetData()));
  if (!destination) return ResultProcessFailed;
  destination->fullRange = 1;
  bool upscaled = false;
  try {
    upscaled = m_upscaler->Upscale(source, metadata.get(), destination.get());
  } catch (...) {
    upscaled = false;
  }
  // Reached after a throw as well, so the wrappers go while both samples still hold the memory
  // they describe. The source pointer must not be used from here on; width and height are already
  // in locals.
  metadata.reset();
  input->SetImageObject(nullptr);  // the input's description has served
  destination.reset();             // the output sample keeps no image object
  if (!upscaled) return ResultProcessFailed;

  // Copied first, so that the doubled size and the output format set below are not overwritten by
  // the input's values.
  const FBCMovieKitResult copied = output->CopyProperties(input);
  if (!MovieKitSucceeded(copied)) return copied;
  output->width = static_cast<std::int32_t>(2 * width);
  output->height = static_cast<std::int32_t>(2 * height);
  output->outputFormat = static_cast<std::int32_t>(m_outputFormat.load());
  if (size <= static_cast<std::uint64_t>(output->GetCapacity())) output->SetSize(static_cast<std::int32_t>(size));
  return ResultSuccess;
}

// Handles at most one queued object per call. With three samples queued and none arriving
// meanwhile, two successful calls return ResultSuccess and the third returns ResultNoMoreData.
FBCMovieKitResult FBCMovieKitMovieImageDLUpscaleTask::Process() {
  CUAutoLock hold(&SampleLock());
  if (IsDraining()) {
    ClearQueue();
    return ResultNoMoreData;
  }
  FBCMovieKitResult result = ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  if (downstream && QueuedCount() != 0) {
    CUSharedPtr<FBCMovieKitMediaSample> input = TakeFrontSample().DynamicCast<FBCMovieKitMediaSample>();
    if (input) {
      // Getting an output sample may wait for a free block, and holding the lock meanwhile would
      // block everyone else who needs it. The local references keep the input and the downstream
      // unit alive, and the lock is retaken before the upscaler is touched.
      SampleLock().Unlock();
      CUSharedPtr<FBCMovieKitMediaSample> output = downstream->GetInputSample();
      SampleLock().Lock();
      if (output) {
        result = UpscaleFrame(input, output);
        if (MovieKitSucceeded(result)) result = downstream->ReceiveSample(CUSharedPtr<CUObject>(output));
      }
    }
  }
  if (MovieKitSucceeded(result) && (!downstream || QueuedCount() == 0)) return ResultNoMoreData;
  return result;
}
