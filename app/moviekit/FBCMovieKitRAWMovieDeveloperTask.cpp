/*
 * Develops decompressed frames into pictures of three channels with 8 or 16 bits each, one frame a
 * step, written into a block borrowed from the downstream unit. Initialisation copies the settings
 * and makes the parameter object; the SDK process itself is made by the first step that takes a
 * frame. The setters and SetUpstream write into the same parameters the steps hand to the SDK, so
 * they take the sample lock and need a task that has been initialised.
 */
#include "app/moviekit/FBCMovieKitRAWMovieDeveloperTask.h"

#include <cstring>

#include "app/foundation/CUAutoLock.h"
#include "app/moviekit/FBCMovieKitMediaSample.h"

namespace {

// The first five are positions in the word arrays of the decode and develop parameters; the last
// two are values of the white balance word. A wrong position would silently change another
// setting.
constexpr int kDecodeOutputWidth = 7;
constexpr int kDecodeOutputHeight = 8;
constexpr int kDecodeReduction = 15;
constexpr int kDevelopWhiteBalance = 3;
constexpr int kDevelopTransformBlock = 24;  // 24 and 25: one 64-bit address
constexpr std::uint32_t kWhiteBalanceClick = 3;
constexpr std::uint32_t kWhiteBalanceClicked = 16;

}  // namespace

// Kinds 16 and 20 give 16 bits with layout 18; other kinds fall back to 8 bits with layout 1.
void RawDeveloperOutputLayout(std::uint32_t outputKind, std::uint32_t* bits, std::uint32_t* layout) {
  const bool deep = outputKind == 16 || outputKind == 20;
  *bits = deep ? 16 : 8;
  *layout = deep ? 18 : 1;
}

CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> FBCMovieKitRAWMovieDeveloperTask::Create(
    const CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam>& parameters) {
  CUSharedPtr<FBCMovieKitRAWMovieDeveloperTask> task(new FBCMovieKitRAWMovieDeveloperTask());
  if (!MovieKitSucceeded(task->Initialize(parameters))) return {};
  return task;
}

FBCMovieKitRAWMovieDeveloperTask::~FBCMovieKitRAWMovieDeveloperTask() {
  // The thread is joined first, as a step could still be inside KrxGetImage with the process
  // released below.
  Terminate();
  CUAutoLock hold(&SampleLock());
  if (m_process != nullptr && m_sdk.KrxReleaseProcessRef != nullptr) m_sdk.KrxReleaseProcessRef(m_process);
  m_process = nullptr;
  m_headers.reset();
  m_transformBlock.clear();
  m_parameters.reset();
}

FBCMovieKitResult FBCMovieKitRAWMovieDeveloperTask::Initialize(
    const CUSharedPtr<FBCMovieKitRAWMovieDeveloperTaskInitParam>& parameters) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  if (!parameters) return ResultInitFailed;
  CUAutoLock hold(&SampleLock());
  m_formatId = parameters->formatId;
  m_modeValue = parameters->modeValue;
  m_blockSize = parameters->blockSize;
  m_blockCount = parameters->blockCount;
  m_processorMode = parameters->processorSetting.mode;
  m_deviceMask = parameters->processorSetting.deviceMask;
  m_sdk = parameters->sdk;
  if (m_blockSize <= 0 || m_blockCount <= 0 ||
      !MovieKitSucceeded(CreateSdkInputPool(m_blockSize, m_blockCount, m_sdk)))
    return ResultInitFailed;
  m_headers = std::make_unique<FBCMovieKitRAWMovieHeaders>(m_sdk);
  // Header entries are optional: without them the task is still made, with nothing copied into its
  // headers.
  if (parameters->headerEntries != nullptr) m_headers->Copy(parameters->headerEntries);
  // Must exist before the thread starts, because Process and the setters use it without a check.
  m_parameters = VRRAWMovieParameter::CreateWithDefaults(m_formatId);
  if (!m_parameters) return ResultInitFailed;
  return StartTaskThread();
}

void FBCMovieKitRAWMovieDeveloperTask::SetOptraParamBlock(const std::vector<std::uint8_t>& bytes) {
  CUAutoLock hold(&SampleLock());
  // The SDK is given an address, not the bytes, so the task keeps its own copy. Assigning may move
  // the vector's storage, so the address has to be written again after each change; empty bytes
  // give a null address. The lock keeps a step from developing with the block while it is
  // replaced.
  m_transformBlock = bytes;
  const auto address = reinterpret_cast<std::uintptr_t>(m_transformBlock.empty() ? nullptr : m_transformBlock.data());
  // Widened to 64 bits so that both words are written even where a pointer has 32; memcpy spreads
  // the value over two 32-bit words without an alignment demand.
  const std::uint64_t wide = address;
  std::memcpy(&m_parameters->develop.words[kDevelopTransformBlock], &wide, sizeof wide);
}

FBCMovieKitResult FBCMovieKitRAWMovieDeveloperTask::Process() {
  CUAutoLock hold(&SampleLock());
  if (IsDraining()) {
    ClearQueue();
    return ResultNoMoreData;
  }
  FBCMovieKitResult result = ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  if (downstream && FrontSample()) {
    // The frame leaves the queue before the lock is let go, so a drain in between cannot remove
    // it. If downstream then gives no block, the frame is dropped and the step still counts as a
    // success.
    CUSharedPtr<FBCMovieKitMediaSample> input = TakeFrontSample().DynamicCast<FBCMovieKitMediaSample>();
    if (!m_processMade) {
      if (m_process != nullptr && m_sdk.KrxReleaseProcessRef != nullptr) m_sdk.KrxReleaseProcessRef(m_process);
      m_process = nullptr;
      void* process = nullptr;
      if (m_sdk.KrxCreateProcessRef != nullptr &&
          m_sdk.KrxCreateProcessRef(&process, m_formatId, static_cast<std::uint32_t>(m_processorMode), m_deviceMask,
                                    1, static_cast<std::uint32_t>(m_modeValue)) == 0)
        m_process = process;
      // Set even when creation failed, so it is tried only once.
      m_processMade = true;
    }
    SampleLock().Unlock();
    CUSharedPtr<FBCMovieKitMediaSample> output = downstream->GetInputSample();
    SampleLock().Lock();
    if (output && input) {
      // Failure is the starting point; an empty frame keeps it and is not passed on.
      result = ResultProcessFailed;
      std::uint32_t width = 0, height = 0;
      if (input->GetSize() < 1) {
        output->SetSize(0);
      } else {
        void* pack = nullptr;
        std::uint32_t packLength = 0;
        const CUSharedPtr<FBCMovieKitSampleBuffer> metadata = input->GetMetadata();
        // A frame without metadata still goes to the SDK, with a null pack of length 0, whereas
        // the decompress task fails such a frame.
        if (metadata && metadata->GetSize() > 0 &&
            m_headers->SetTimedMetadata(static_cast<const std::uint8_t*>(metadata->GetData()),
                                        static_cast<std::uint32_t>(metadata->GetSize()))) {
          pack = m_headers->BuildPack(&packLength);
        }
        std::uint32_t bits = 8, layout = 1;
        RawDeveloperOutputLayout(m_outputKind, &bits, &layout);
        if (m_sdk.KrxGetOutImageSize != nullptr)
          m_sdk.KrxGetOutImageSize(&m_parameters->decode, &width, &height, pack, packLength);
        // Bytes in a row of three channels: a width of 1920 gives 5760 at 8 bits and 11520 at 16.
        const std::uint32_t pitch = width * 3 * bits / 8;
        std::uint32_t& whiteBalance = m_parameters->develop.words[kDevelopWhiteBalance];
        // The reference changes the stored parameters, so later frames are developed with 16 too.
        // While the frame number is -1 the value 3 stays.
        if (whiteBalance == kWhiteBalanceClick && m_parameters->frame != -1) whiteBalance = kWhiteBalanceClicked;
        std::uint32_t written = 0;
        KrxError developed = -1;
        if (m_sdk.KrxGetImage != nullptr)
          developed = m_sdk.KrxGetImage(m_process, output->GetData(), static_cast<std::uint32_t>(output->GetCapacity()),
                                        &written, bits, 3, pitch, layout, input->GetData(),
                                        static_cast<std::uint32_t>(input->GetSize()), &m_parameters->develop,
                                        &m_parameters->decode, pack, packLength);
        if (written <= static_cast<std::uint32_t>(output->GetCapacity()))
          output->SetSize(static_cast<std::int32_t>(written));
        m_headers->FreePack(pack);
        if (developed == 0) result = ResultSuccess;
      }
      // Asked again because the link may have changed while the lock was let go; the frame goes to
      // the unit linked now, or nowhere.
      downstream = DownstreamReference();
      if (MovieKitSucceeded(result) && downstream && MovieKitSucceeded(output->CopyProperties(input))) {
        // Set after CopyProperties, so that nothing copied from the input can replace the values
        // of the developed picture.
        output->width = static_cast<std::int32_t>(width);
        output->height = static_cast<std::int32_t>(height);
        output->outputFormat = static_cast<std::int32_t>(m_outputKind);
        output->reduction = static_cast<std::int32_t>(m_parameters->decode.words[kDecodeReduction]);
        // The receiver's answer becomes the step's result, so a failure there stops this task when
        // it is Running.
        result = downstream->ReceiveSample(CUSharedPtr<CUObject>(output));
      }
    }
  }
  // Without a downstream unit the queued frames have nowhere to go; reporting no more data lets
  // the task rest instead of stepping in a loop.
  if (MovieKitSucceeded(result) && (!DownstreamReference() || QueuedCount() == 0)) return ResultNoMoreData;
  return result;
}

std::uint32_t FBCMovieKitRAWMovieDeveloperTask::GetOutputFormat() {
  CUAutoLock hold(&SampleLock());
  return m_outputKind;
}

void FBCMovieKitRAWMovieDeveloperTask::SetOutputFormat(std::uint32_t kind) {
  CUAutoLock hold(&SampleLock());
  m_outputKind = kind;
}

// Read from the decode parameters, so the answer follows changes made through GetParameters as
// well as SetUpstream.
std::int32_t FBCMovieKitRAWMovieDeveloperTask::GetOutputWidth() {
  CUAutoLock hold(&SampleLock());
  return static_cast<std::int32_t>(m_parameters->decode.words[kDecodeOutputWidth]);
}

std::int32_t FBCMovieKitRAWMovieDeveloperTask::GetOutputHeight() {
  CUAutoLock hold(&SampleLock());
  return static_cast<std::int32_t>(m_parameters->decode.words[kDecodeOutputHeight]);
}

FBCMovieKitResult FBCMovieKitRAWMovieDeveloperTask::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&SampleLock());
  FBCMovieKitMovieBaseUnit::SetUpstream(unit);
  m_inputWidth = unit ? unit->GetOutputWidth() : 0;
  m_inputHeight = unit ? unit->GetOutputHeight() : 0;
  // Unlinking sets the input size to 0 but leaves the last output size in the decode parameters.
  if (unit) {
    m_parameters->decode.words[kDecodeOutputWidth] = static_cast<std::uint32_t>(m_inputWidth);
    m_parameters->decode.words[kDecodeOutputHeight] = static_cast<std::uint32_t>(m_inputHeight);
  }
  return ResultSuccess;
}

// The blocks have the same size and count as this task's own input pool.
CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitRAWMovieDeveloperTask::GetAllocator() {
  return FBCMovieKitMemAllocator::Create(m_blockSize, m_blockCount);
}

std::shared_ptr<VRRAWMovieParameter> FBCMovieKitRAWMovieDeveloperTask::GetParameters() {
  CUAutoLock hold(&SampleLock());
  return m_parameters;
}
