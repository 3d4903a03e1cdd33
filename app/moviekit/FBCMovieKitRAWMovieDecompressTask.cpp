/*
 * Decompresses queued frames through the SDK, one a step, and passes them to the downstream unit.
 * Initialisation must leave an open SDK process and the decode parameters behind before the thread
 * starts, since each step relies on them. A step borrows an output block from downstream, rebuilds
 * the header pack with the frame's own timed metadata, and lets the SDK write into that block. The
 * sample lock guards the queue and the SDK state, and is let go only while downstream is asked for
 * a block.
 */
#include "app/moviekit/FBCMovieKitRAWMovieDecompressTask.h"

#include "app/foundation/CUAutoLock.h"
#include "app/moviekit/FBCMovieKitMediaSample.h"
#include "app/moviekit/VRMainWindowPoster.h"

namespace {

constexpr std::uint32_t kItemsForTheWindow[3] = {0x60005, 0x60013, 0x60007};

}  // namespace

// Height counts only for the two lower classes, and the narrowest test comes first. 4096 x 2160
// gives 1 and 4512 x 2376 gives 2, but 4096 x 3000 fails both height tests and gives 3; a width of
// 6001 gives 4.
std::int32_t RawDecompressSizeClass(std::int32_t width, std::int32_t height) {
  if (width <= 4096 && height < 3000) return 1;
  if (width <= 4512 && height < 3000) return 2;
  if (width <= 6000) return 3;
  return 4;
}

CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> FBCMovieKitRAWMovieDecompressTask::Create(
    const CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam>& parameters) {
  CUSharedPtr<FBCMovieKitRAWMovieDecompressTask> task(new FBCMovieKitRAWMovieDecompressTask());
  if (!MovieKitSucceeded(task->Initialize(parameters))) return {};
  return task;
}

FBCMovieKitRAWMovieDecompressTask::~FBCMovieKitRAWMovieDecompressTask() {
  // Joining comes before the lock: a step in progress takes the sample lock, and would never
  // finish if this thread held it while waiting. After the join no step can still be using the
  // process or the headers.
  Terminate();
  CUAutoLock hold(&SampleLock());
  if (m_process != nullptr && m_sdk.KrxReleaseProcessRef != nullptr) m_sdk.KrxReleaseProcessRef(m_process);
  m_process = nullptr;
  m_headers.reset();
  m_parameters.reset();
}

FBCMovieKitResult FBCMovieKitRAWMovieDecompressTask::Initialize(
    const CUSharedPtr<FBCMovieKitRAWMovieDecompressTaskInitParam>& parameters) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  if (!parameters || parameters->metadataBox.empty() || parameters->rawSampleEntry.empty() ||
      parameters->timedMetadata.empty())
    return ResultInitFailed;
  CUAutoLock hold(&SampleLock());
  m_sdk = parameters->sdk;
  m_blockCount = parameters->blockCount;
  if (m_blockCount <= 0 || !MovieKitSucceeded(CreateSdkInputPool(kInputBlockBytes, m_blockCount, m_sdk)))
    return ResultInitFailed;
  m_headers = std::make_unique<FBCMovieKitRAWMovieHeaders>(m_sdk);
  if (m_headers->Copy(parameters->metadataBox, parameters->rawSampleEntry, parameters->timedMetadata)) {
    std::uint32_t length = 0;
    void* pack = m_headers->BuildPack(&length);
    if (pack != nullptr && length > 0) OpenWithPack(pack, length);
    m_headers->FreePack(pack);
  }
  // OpenWithPack returns nothing, so the process pointer carries its outcome: it is still null
  // when there was no pack, or when the format, the image size or the process could not be had.
  if (m_process == nullptr) return ResultInitFailed;
  return StartTaskThread();
}

void FBCMovieKitRAWMovieDecompressTask::OpenWithPack(void* pack, std::uint32_t length) {
  if (m_sdk.KrxGetFormatId == nullptr || m_sdk.KrxGetFormatId(pack, length, &m_formatId) != 0) return;
  if (m_sdk.KrxGetImageInfo != nullptr) {
    // The record's ownership goes to the main window with the message, so nothing here may touch
    // it afterwards.
    auto record = std::make_unique<VRRawImageInfoRecord>();
    for (int i = 0; i < 3; ++i) m_sdk.KrxGetImageInfo(m_formatId, pack, length, kItemsForTheWindow[i], &record->values[i]);
    VRPostToMainWindow(kVRMsgRawImageInfo, std::move(record));
  }
  std::int32_t width = 0, height = 0;
  if (m_sdk.KrxGetImageInfo != nullptr) {
    m_sdk.KrxGetImageInfo(m_formatId, pack, length, kKrxImageWidth, &width);
    m_sdk.KrxGetImageInfo(m_formatId, pack, length, kKrxImageHeight, &height);
  }
  // Both sizes start at 0, so an SDK without KrxGetImageInfo also ends here, with no process made.
  if (width <= 0 || height <= 0 || m_sdk.KrxCreateProcessRef == nullptr) return;
  // The class has to be known first, because the process is created for it.
  m_sizeClass = RawDecompressSizeClass(width, height);
  void* process = nullptr;
  if (m_sdk.KrxCreateProcessRef(&process, m_formatId, 1, 0, 2, static_cast<std::uint32_t>(m_sizeClass)) == 0)
    m_process = process;
  m_parameters = VRRAWMovieParameter::CreateBasic(m_formatId);
}

FBCMovieKitResult FBCMovieKitRAWMovieDecompressTask::Process() {
  CUAutoLock hold(&SampleLock());
  FBCMovieKitResult result = ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  // Emptying the queue makes the end of this method report no more data, which is what lets the
  // base task leave Draining.
  if (IsDraining()) {
    ClearQueue();
  } else if (downstream && FrontSample()) {
    CUSharedPtr<CUObject> front = FrontSample();
    // The lock is let go so that threads needing it are not held up while downstream finds a
    // block. `front` keeps the sample alive and is compared with the queue's head afterwards.
    SampleLock().Unlock();
    CUSharedPtr<FBCMovieKitMediaSample> output = downstream->GetInputSample();
    SampleLock().Lock();
    // Without an output the input stays queued for the next step; a drain
    // meanwhile may have emptied the queue.
    if (output && FrontSample().Get() == front.Get()) {
      TakeFrontSample();
      // Failure is assumed from here on; a sample of the wrong type, missing metadata or an SDK
      // error all leave this code standing.
      result = ResultDecodeFailed;
      CUSharedPtr<FBCMovieKitMediaSample> input = front.DynamicCast<FBCMovieKitMediaSample>();
      void* pack = nullptr;
      std::uint32_t packLength = 0;
      const CUSharedPtr<FBCMovieKitSampleBuffer> metadata = input ? input->GetMetadata() : CUSharedPtr<FBCMovieKitSampleBuffer>();
      if (metadata && metadata->GetSize() > 0 &&
          m_headers->SetTimedMetadata(static_cast<const std::uint8_t*>(metadata->GetData()),
                                      static_cast<std::uint32_t>(metadata->GetSize()))) {
        pack = m_headers->BuildPack(&packLength);
      }
      std::uint32_t written = 0;
      // Stays at -1 when the SDK is not called, which counts as a failure like other non-zero
      // codes.
      KrxError decompressed = -1;
      if (pack != nullptr && packLength > 0 && m_parameters && m_sdk.KrxGetOutImageSize != nullptr &&
          m_sdk.KrxGetImage != nullptr) {
        std::uint32_t width = 0, height = 0;
        m_sdk.KrxGetOutImageSize(&m_parameters->decode, &width, &height, pack, packLength);
        // Two bytes for each pixel of a row: a width of 4096 gives a pitch of 8192. It is kept for
        // GetRowPitch.
        m_rowPitch = static_cast<std::int32_t>(2 * width);
        decompressed = m_sdk.KrxGetImage(m_process, output->GetData(), static_cast<std::uint32_t>(output->GetCapacity()),
                                         &written, 0, 0, 2 * width, 0, input->GetData(),
                                         static_cast<std::uint32_t>(input->GetSize()), &m_parameters->develop,
                                         &m_parameters->decode, pack, packLength);
      }
      m_headers->FreePack(pack);
      if (decompressed == 0) {
        output->CopyProperties(input);
        // A count above the block's capacity is not taken over as its size.
        if (written <= static_cast<std::uint32_t>(output->GetCapacity()))
          output->SetSize(static_cast<std::int32_t>(written));
        downstream->ReceiveSample(CUSharedPtr<CUObject>(output));
        result = ResultSuccess;
      }
    }
  }
  // Success with frames still queued asks for another step at once, also when no output block was
  // to be had. A failure goes out as it is and stops a Running task, the failed frame being
  // already off the queue.
  if (MovieKitSucceeded(result) && QueuedCount() == 0) return ResultNoMoreData;
  return result;
}

std::uint32_t FBCMovieKitRAWMovieDecompressTask::GetOutputFormat() {
  CUAutoLock hold(&SampleLock());
  return 0;
}

// The kind asked for has no effect; GetOutputFormat answers 0 whatever is set.
void FBCMovieKitRAWMovieDecompressTask::SetOutputFormat(std::uint32_t) {}

// The input size is handed through, and a developer task linked behind this one takes it in
// SetUpstream as its own.
std::int32_t FBCMovieKitRAWMovieDecompressTask::GetOutputWidth() {
  CUAutoLock hold(&SampleLock());
  return m_inputWidth;
}

std::int32_t FBCMovieKitRAWMovieDecompressTask::GetOutputHeight() {
  CUAutoLock hold(&SampleLock());
  return m_inputHeight;
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitRAWMovieDecompressTask::GetTimeStamp() {
  CUAutoLock hold(&SampleLock());
  return FBCMovieKitTimeStamp::Copy(m_inputFrameDuration);
}

// Each call asks for a new allocator. A block is 60 MiB, so three blocks come to 180 MiB.
CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitRAWMovieDecompressTask::GetAllocator() {
  return FBCMovieKitMemAllocator::Create(kOutputBlockBytes, m_blockCount);
}

FBCMovieKitResult FBCMovieKitRAWMovieDecompressTask::SyncToReferenceTime(std::int32_t) {
  CUAutoLock hold(&SampleLock());
  return ResultNotSupported;
}

std::uint32_t FBCMovieKitRAWMovieDecompressTask::GetFormatId() {
  CUAutoLock hold(&SampleLock());
  return m_formatId;
}

std::int32_t FBCMovieKitRAWMovieDecompressTask::GetSizeClass() {
  CUAutoLock hold(&SampleLock());
  return m_sizeClass;
}

// Hands out the object the steps use, so a change made through it reaches the next KrxGetImage
// call.
std::shared_ptr<VRRAWMovieParameter> FBCMovieKitRAWMovieDecompressTask::GetParameters() {
  CUAutoLock hold(&SampleLock());
  return m_parameters;
}

// Zero until the first frame has had its output size worked out.
std::int32_t FBCMovieKitRAWMovieDecompressTask::GetRowPitch() {
  CUAutoLock hold(&SampleLock());
  return m_rowPitch;
}
