#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"

#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/moviekit/VRMovieSourceReader.h"

namespace {

// Compressed samples of up to 20 MiB; pictures of up to 60 MiB (a 4:2:2
// 16-bit picture of 8K x 4K needs 4 bytes a pixel).
constexpr std::int32_t kInputBlockSize = 0x1400000;
constexpr std::int32_t kOutputBlockSize = 0x3C00000;

}  // namespace

CUSharedPtr<FBCMovieKitMovieDecoderTask> FBCMovieKitMovieDecoderTask::Create(bool intraOnly, bool preferX210,
                                                                             std::int32_t blockCount) {
  CUSharedPtr<FBCMovieKitMovieDecoderTask> task(new (std::nothrow) FBCMovieKitMovieDecoderTask());
  if (!task) return {};
  if (!MovieKitSucceeded(task->Initialize(intraOnly, preferX210, blockCount))) return {};
  return task;
}

FBCMovieKitMovieDecoderTask::~FBCMovieKitMovieDecoderTask() {
  Terminate();
  CUAutoLock hold(&SampleLock());
  m_properties.RemoveAllObjects();
  m_current.Reset();
  m_decoder.Reset();  // its destructor closes the stream
}

FBCMovieKitResult FBCMovieKitMovieDecoderTask::Initialize(bool intraOnly, bool preferX210, std::int32_t blockCount) {
  // Loads what is still missing; a missing library shows later, as inputs
  // that nothing consumes.
  MCDecoderLoadLibraries();
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  if (blockCount <= 0 || !MovieKitSucceeded(CreateInputPool(kInputBlockSize, blockCount))) return ResultInitFailed;
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> holders = FBCMovieKitExpandableMemAllocator::Create(1, 128);
  if (!holders) return ResultInitFailed;
  {
    CUAutoLock hold(&SampleLock());
    m_holderPool = holders;
    m_inputWidth = 0;
    m_inputHeight = 0;
    m_intraOnly = intraOnly;
    m_preferX210 = preferX210;
    m_blockCount = blockCount;
  }
  return StartTaskThread();
}

std::uint32_t FBCMovieKitMovieDecoderTask::GetOutputFormat() {
  CUAutoLock hold(&SampleLock());
  return m_outputKind.load();
}

void FBCMovieKitMovieDecoderTask::SetOutputFormat(std::uint32_t kind) {
  // Under the sample lock, so the decoder cannot be replaced meanwhile; the
  // step never holds it while it decodes.
  CUAutoLock hold(&SampleLock());
  m_outputKind.store(kind);
  if (m_decoder && m_decoderOpen.load()) {
    m_decoder->Close();
    m_decoderOpen.store(false);
  }
}

std::int32_t FBCMovieKitMovieDecoderTask::GetOutputWidth() {
  CUAutoLock hold(&SampleLock());
  return m_inputWidth;
}

std::int32_t FBCMovieKitMovieDecoderTask::GetOutputHeight() {
  CUAutoLock hold(&SampleLock());
  return m_inputHeight;
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitMovieDecoderTask::GetTimeStamp() {
  CUAutoLock hold(&SampleLock());
  return m_inputFrameDuration ? FBCMovieKitTimeStamp::Copy(m_inputFrameDuration) : CUSharedPtr<FBCMovieKitTimeStamp>();
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMovieDecoderTask::GetAllocator() {
  return FBCMovieKitMemAllocator::Create(kOutputBlockSize, m_blockCount);
}

std::uint32_t FBCMovieKitMovieDecoderTask::GetCodecKind() {
  CUAutoLock hold(&SampleLock());
  return m_codecKind;
}

std::size_t FBCMovieKitMovieDecoderTask::GetPropertyQueueCount() {
  CUAutoLock hold(&SampleLock());
  return m_properties.Count();
}

CUSharedPtr<IFBCMovieDecoder> FBCMovieKitMovieDecoderTask::GetDecoder() {
  CUAutoLock hold(&SampleLock());
  return m_decoder;
}

FBCMovieKitResult FBCMovieKitMovieDecoderTask::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&SampleLock());
  const FBCMovieKitResult base = FBCMovieKitMovieQueueTask::SetUpstream(unit);
  if (!MovieKitSucceeded(base) || !unit) {
    m_inputWidth = 0;
    m_inputHeight = 0;
    m_inputFrameDuration.Reset();
    m_decoder.Reset();
    m_decoderOpen.store(false);
    return base;
  }
  const std::uint32_t codec = unit->GetOutputFormat();
  if (codec == kOutputH264) {
    m_decoder = CUSharedPtr<IFBCMovieDecoder>(new (std::nothrow) CMCH264Decoder());
    m_decoderOpen.store(false);
    m_codecKind = kOutputH264;
    m_outputKind.store(kOutputNV12);
  } else if (codec == kOutputHEVC) {
    m_decoder = CUSharedPtr<IFBCMovieDecoder>(new (std::nothrow) CMCH265Decoder());
    m_decoderOpen.store(false);
    m_codecKind = kOutputHEVC;
    m_outputKind.store(m_preferX210 ? kOutputX210 : kOutputNV12);
  }
  auto* source = dynamic_cast<FBCMovieKitVideoRecordSource*>(unit.Get());
  if (!source) return m_decoder ? ResultSuccess : ResultProcessFailed;
  const VRVideoFacts facts = DeriveVideoFacts(source->GetVideoInfo());
  const BasicVideoInfo video = source->GetVideoInfo();
  if (facts.formatClass == 2 || (facts.formatFlags & 0x40000000u) != 0) {
    m_outputKind.store(kOutputX210);
  } else if (video.chromaFormat == 1 && video.bitDepthLumaMinus8 == 0) {
    m_outputKind.store(kOutputNV12);
  } else if (video.chromaFormat == 2 && video.bitDepthLumaMinus8 == 2) {
    m_outputKind.store(kOutputX210);
  }
  return m_decoder ? ResultSuccess : ResultProcessFailed;
}

FBCMovieKitResult FBCMovieKitMovieDecoderTask::SyncToReferenceTime(std::int32_t latenessMilliseconds) {
  {
    CUAutoLock hold(&SampleLock());
    if (!m_intraOnly) return ResultNotSupported;
  }
  return FBCMovieKitMovieQueueTask::SyncToReferenceTime(latenessMilliseconds);
}

void FBCMovieKitMovieDecoderTask::QueueHolder(const CUSharedPtr<FBCMovieKitMediaSample>& source) {
  CUSharedPtr<FBCMovieKitMediaSample> holder = FBCMovieKitMediaSample::Create(m_holderPool);
  if (!holder) return;
  holder->CopyProperties(source);
  m_properties.AddObject(CUSharedPtr<CUObject>(holder));
}

CUSharedPtr<FBCMovieKitMediaSample> FBCMovieKitMovieDecoderTask::TakeHolder() {
  if (m_properties.Count() == 0) return {};
  CUSharedPtr<FBCMovieKitMediaSample> head = m_properties.ObjectAtIndex(0).DynamicCast<FBCMovieKitMediaSample>();
  m_properties.RemoveFirstObject();
  return head;
}

void FBCMovieKitMovieDecoderTask::CloseDecoder() {
  m_decoderOpen.store(false);
  m_current.Reset();
  m_consumed = 0;
  m_endState = 0;
  if (m_decoder) m_decoder->Close();
  m_resetPending = false;
}

FBCMovieKitResult FBCMovieKitMovieDecoderTask::Process() {
  CURecursiveLock& lock = SampleLock();
  CUAutoLock hold(&lock);

  // 1. Drain.
  if (IsDraining()) {
    ClearQueue();
    m_properties.RemoveAllObjects();
    if (m_decoderOpen.load()) {
      CloseDecoder();
    } else {
      m_current.Reset();
      m_consumed = 0;
      m_endState = 0;
      m_resetPending = false;
    }
    return ResultNoMoreData;
  }

  // 2. Nowhere to deliver.
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  if (!downstream) return ResultNoMoreData;

  // 3. The input.
  if (!m_current && QueuedCount() != 0 && !m_resetPending) {
    CUSharedPtr<CUObject> front = TakeFrontSample();
    CUSharedPtr<FBCMovieKitMediaSample> sample = front.DynamicCast<FBCMovieKitMediaSample>();
    if (!sample) return ResultSuccess;  // not a sample: nothing to decode, go on with the next
    m_current = sample;
    m_consumed = 0;
    if (!m_decoderOpen.load()) {
      m_decoderOpen.store(true);
      m_endState = 0;
      if (m_decoder) {
        MovieDecoderInitParam param;
        param.fourcc = m_outputKind.load() == kOutputX210 ? kFourccX210 : kFourccNV12;
        param.codedWidth = sample->width;
        param.codedHeight = sample->height;
        param.useLibraryThreadDefault = false;
        m_decoder->Initialize(param);
      }
    }
    if (sample->end) m_endState = 1;
    if (sample->reset) m_resetPending = true;
    if (sample->GetSize() <= 0) {
      // An empty sample cannot be decoded; left as the current input it
      // would stall the chain for good.
      m_current.Reset();
      return ResultDecodeFailed;
    }
  }
  if (!m_current) {
    if (m_resetPending && m_properties.Count() == 0) {
      // Every held picture is out (or none was held): finish the reset.
      CloseDecoder();
      return ResultSuccess;
    }
    // Nothing to feed and no flush to run: rest until a sample arrives
    // (ReceiveSample resumes the task) instead of stepping round empty.
    if (m_endState != 2 && !m_resetPending) return ResultNoMoreData;
    if (m_endState == 2 && m_properties.Count() == 0) {
      m_endState = 0;
      return ResultNoMoreData;
    }
  }

  // 4. An output sample of the downstream's pool, without the lock.
  lock.Unlock();
  CUSharedPtr<FBCMovieKitMediaSample> output = downstream->GetInputSample();
  lock.Lock();

  // 5. None: a drain aborted the pool, or it failed.
  if (!output) {
    if (IsDraining()) return ResultNoMoreData;
    if (m_current) return ResultDecodeFailed;
    return ResultSuccess;
  }

  // 7. Decode without the lock.
  CUSharedPtr<FBCMovieKitMediaSample> input = m_current;
  CUSharedPtr<IFBCMovieDecoder> decoder = m_decoder;
  const std::uint8_t* bytes = nullptr;
  std::uint32_t fed = 0;
  if (input) {
    bytes = static_cast<const std::uint8_t*>(input->GetData()) + m_consumed;
    fed = static_cast<std::uint32_t>(input->GetSize()) - m_consumed;
  }
  std::uint32_t pictureSize = 0;
  bool ready = false;
  bool error = false;
  std::uint32_t consumed = 0;
  const bool call = input || m_endState == 2 || m_resetPending;
  if (call && decoder) {
    auto* out = static_cast<std::uint8_t*>(output->GetData());
    const auto capacity = static_cast<std::uint32_t>(output->GetCapacity());
    lock.Unlock();
    decoder->Decode(bytes, fed, out, capacity, &pictureSize, &ready, &error, &consumed);
    lock.Lock();
  }

  // 8. What was consumed.
  const bool partly = input && consumed != fed;
  if (input && consumed == 0 && !ready && !error) {
    // The decoder took nothing and gave nothing (no library, no stream):
    // stepping again would feed the same bytes forever.
    return ResultDecodeFailed;
  }
  if (partly) {
    m_consumed += consumed;
  } else if (input) {
    m_current.Reset();
    m_consumed = 0;
    if (m_endState == 1) m_endState = 2;
  }
  const bool fullyConsumed = input && !partly;

  // 9. Properties for the picture.
  CUSharedPtr<FBCMovieKitMediaSample> properties;
  if (ready) {
    if (m_properties.Count() != 0) {
      properties = TakeHolder();
      if (fullyConsumed) QueueHolder(input);
    } else {
      properties = input;
    }
  } else if (fullyConsumed) {
    QueueHolder(input);
  } else if (!input && !error && m_properties.Count() != 0 && (m_endState == 2 || m_resetPending)) {
    // The flush has ended with samples still waiting for pictures that will
    // never come.
    return ResultDecodeFailed;
  }

  // 10. Deliver.
  FBCMovieKitResult result = ResultSuccess;
  if (properties && !properties->skip && !error) {
    const FBCMovieKitResult copied = output->CopyProperties(properties);
    if (!MovieKitSucceeded(copied)) return copied;
    if (pictureSize <= static_cast<std::uint32_t>(output->GetCapacity()))
      output->SetSize(static_cast<std::int32_t>(pictureSize));
    output->outputFormat = static_cast<std::int32_t>(m_outputKind.load());
    result = downstream->ReceiveSample(CUSharedPtr<CUObject>(output));
  }
  if (ready && m_resetPending && m_properties.Count() == 0 && !m_current) CloseDecoder();

  // 11. A decoder error stops the chain.
  if (error) result = ResultDecodeFailed;
  output.Reset();

  // 12.
  if (MovieKitSucceeded(result)) {
    if (!DownstreamReference()) return ResultNoMoreData;
    if (m_endState == 2 && m_properties.Count() == 0) {
      // The flush is over: a later input starts a new stream instead of
      // being flushed as it arrives.
      m_endState = 0;
      return ResultNoMoreData;
    }
  }
  return result;
}
