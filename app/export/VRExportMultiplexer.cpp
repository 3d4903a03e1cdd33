#include "app/export/VRExportMultiplexer.h"

#include <cstring>

#include "app/foundation/CUAutoLock.h"

namespace {

// a x b / c with a 128-bit product, truncated; saturated at 2^64 - 1.
std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  if (c == 0) return 0;
  const unsigned __int128 q = static_cast<unsigned __int128>(a) * b / c;
  return q > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(q);
}

}  // namespace

VRAudioSampleRange CalcAudioSampleRange(std::uint32_t rate, std::uint32_t scale, std::uint32_t firstFrame,
                                        std::uint32_t frameCount, std::uint32_t sampleRate) {
  VRAudioSampleRange range;
  if (rate == 0) return range;
  range.start = MulDiv(std::uint64_t{firstFrame} * sampleRate, scale, rate);
  if (frameCount != 0) {
    const std::uint32_t end = firstFrame + frameCount;  // 32-bit, as the callers count frames
    range.count = MulDiv(std::uint64_t{end} * sampleRate, scale, rate) - range.start;
  }
  return range;
}

VRExportFrameRate ExportFrameRate(std::uint32_t timeScale, std::uint32_t frameDuration) {
  if (timeScale == 0 || frameDuration == 0) return {timeScale, frameDuration};
  const std::uint64_t ts = timeScale, fd = frameDuration;
  if (ts % fd == 0 && ts / fd * 1000 <= UINT32_MAX) return {static_cast<std::uint32_t>(ts / fd * 1000), 1000};
  if (ts * 1001 % (fd * 1000) == 0 && ts * 1001 / fd <= UINT32_MAX)
    return {static_cast<std::uint32_t>(ts * 1001 / fd), 1001};
  return {timeScale, frameDuration};
}

VRExportMultiplexer::~VRExportMultiplexer() {
  Terminate();
  CUAutoLock hold(&m_videoLock);
  if (m_videoQueue) m_videoQueue->RemoveAllObjects();
  if (m_spareQueue) m_spareQueue->RemoveAllObjects();
  m_allocator.Reset();
}

FBCMovieKitResult VRExportMultiplexer::Initialize(const CUSharedPtr<VRExportMultiplexerInitParam>& p) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  if (!p) return ResultInitFailed;
  CUAutoLock hold(&m_videoLock);
  m_videoQueue = CUMutableArray::Create();
  m_spareQueue = CUMutableArray::Create();
  m_allocator = FBCMovieKitMemAllocator::Create(p->bufferSize, p->bufferCount);
  // Without its frames' pool the sink would never hand out a frame, and the
  // chain would wait for one for ever: the multiplexer is not made.
  if (!m_allocator) return ResultOutOfResources;
  m_firstFrame = p->firstFrame;
  m_lastFrame = p->lastFrame;
  m_baseName = p->outputName;
  m_outputFolder = p->outputFolder;
  m_sourcePath = p->sourcePath;
  m_lutTagged = p->lutApplied;
  m_videoInfo = p->videoInfo;
  m_audioInfo = p->GetAudioInfo();
  m_timecodeInfo = p->GetTimecodeInfo();
  m_commonInfo = p->commonInfo;
  m_rawSource = p->rawSource;
  m_hevc = p->hevc;
  m_projectionMode = p->projectionMode;
  m_sideBySideName = p->sideBySideName;
  m_twoDName = p->twoDName;
  const std::uint64_t rate = m_videoInfo.timeScale, scale = m_videoInfo.firstSampleDuration;
  const std::uint64_t sampleRate = m_audioInfo.sampleRate;
  const auto first = static_cast<std::uint64_t>(m_firstFrame > 0 ? m_firstFrame : 0);
  const auto end = static_cast<std::uint64_t>(m_lastFrame + 1 > 0 ? m_lastFrame + 1 : 0);
  m_audioStart = MulDiv(first * scale, sampleRate, rate);
  m_audioEnd = MulDiv(end * scale, sampleRate, rate);
  return m_videoQueue ? ResultSuccess : ResultInitFailed;
}

void VRExportMultiplexer::SetSinkCallback(VRExportSinkCallback callback, void* userData) {
  CUAutoLock hold(&m_videoLock);
  m_callback = callback;
  m_callbackUserData = userData;
}

std::int32_t VRExportMultiplexer::Report(std::int32_t kind, double value) {
  return m_callback != nullptr ? m_callback(kind, value, m_callbackUserData) : 0;
}

bool VRExportMultiplexer::MarkAborted() {
  if (m_completed.load()) return false;
  m_aborted.store(true);
  return true;
}

std::int32_t VRExportMultiplexer::StoredBitsPerSample(const BasicAudioInfo& record) {
  constexpr std::uint32_t kIn24 = 0x696E3234u;
  if (record.bitsPerSample <= 0) return record.bitsPerSample;  // no sound
  if (record.hasPcmConfig != 0 && record.pcmSampleSize >= 8) return record.pcmSampleSize;
  if (record.sampleEntryType == kIn24) return 24;
  return record.bitsPerSample;
}

std::uint32_t VRExportMultiplexer::AudioFrameBytes(const BasicAudioInfo& record) {
  const std::int32_t bits = StoredBitsPerSample(record);
  if (record.channelCount <= 0 || bits < 8) return 0;
  return static_cast<std::uint32_t>(record.channelCount) * static_cast<std::uint32_t>(bits / 8);
}

void VRExportMultiplexer::GetOutputLocation(std::u16string& folder) { folder = m_outputFolder; }

std::size_t VRExportMultiplexer::QueuedFrames() { return m_queuedFrames.load(std::memory_order_acquire); }

std::size_t VRExportMultiplexer::HasPendingWork() { return QueuedFrames() + (m_finishDue.load() ? 1 : 0); }

CUSharedPtr<FBCMovieKitMemAllocator> VRExportMultiplexer::GetInputPool() {
  CUAutoLock hold(&m_videoLock);
  return m_allocator;
}

CUSharedPtr<FBCMovieKitMediaSample> VRExportMultiplexer::GetInputSample() {
  CUSharedPtr<FBCMovieKitMemAllocator> pool;
  {
    CUAutoLock hold(&m_videoLock);
    pool = m_allocator;
  }
  // Outside the lock: this waits while every buffer is out.
  return FBCMovieKitMediaSample::Create(pool);
}

FBCMovieKitResult VRExportMultiplexer::ReceiveSample(CUSharedPtr<CUObject> object) {
  CUAutoLock hold(&m_videoLock);
  if (!object || !m_videoQueue) return ResultFailed;
  if (IsDraining()) return ResultFailed;
  CUSharedPtr<FBCMovieKitMediaSample> sample = object.DynamicCast<FBCMovieKitMediaSample>();
  if (sample && sample->frameIndex == m_lastFrame) m_lastFrameReceived = true;
  m_videoQueue->AddObject(std::move(object));
  m_queuedFrames.store(m_videoQueue->Count(), std::memory_order_release);
  Resume();
  return ResultSuccess;
}

FBCMovieKitResult VRExportMultiplexer::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  return FBCMovieKitMovieBaseUnit::SetUpstream(std::move(unit));
}

FBCMovieKitResult VRExportMultiplexer::RequestDrain() {
  FBCMovieKitMovieTask::RequestDrain();
  CUSharedPtr<FBCMovieKitMemAllocator> pool;
  {
    CUAutoLock hold(&m_videoLock);
    pool = m_allocator;
  }
  if (pool) pool->Abort();
  return ResultSuccess;
}

FBCMovieKitResult VRExportMultiplexer::WaitDrained() {
  CUSharedPtr<FBCMovieKitMemAllocator> pool;
  {
    CUAutoLock hold(&m_videoLock);
    pool = m_allocator;
  }
  if (pool) pool->WaitAllReturned();
  return FBCMovieKitMovieTask::WaitDrained();
}

FBCMovieKitResult VRExportMultiplexer::Process() {
  CUSharedPtr<FBCMovieKitMediaSample> sample;
  bool finishDue = false;
  {
    CUAutoLock hold(&m_videoLock);
    if (IsDraining() || m_aborted.load()) {
      if (m_videoQueue) m_videoQueue->RemoveAllObjects();
      m_queuedFrames.store(0, std::memory_order_release);
      if (m_spareQueue) m_spareQueue->RemoveAllObjects();
      // A stopped output is not completed: no step is left pending for it.
      m_finishDue.store(false);
      // One stop report per job: the task is stepped again while the chain
      // drains, and every later round finds the queue already emptied.
      if (m_aborted.load() && !m_abortReported.exchange(true)) Report(SinkAborted, 0.0);
      return ResultNoMoreData;
    }
    // Nothing queued: the task rests until ReceiveSample wakes it, or the
    // sound wakes it to complete the output.
    if (!m_videoQueue || m_videoQueue->Count() == 0) {
      finishDue = m_finishDue.exchange(false);
      if (!finishDue) return ResultNoMoreData;
    } else {
      CUSharedPtr<CUObject> front = m_videoQueue->ObjectAtIndex(0);
      m_videoQueue->RemoveFirstObject();
      m_queuedFrames.store(m_videoQueue->Count(), std::memory_order_release);
      sample = front.DynamicCast<FBCMovieKitMediaSample>();
    }
  }
  if (finishDue) {
    // The sound reached the range's end after the last frame was written:
    // the output is completed here, on the thread that writes it. The task
    // rests again: a stop that came during the completion is told now, as
    // no later round is due to tell it.
    FinishWhenComplete();
    if (m_aborted.load() && !m_abortReported.exchange(true)) Report(SinkAborted, 0.0);
    return ResultNoMoreData;
  }
  if (!sample) return ResultSuccess;
  const auto t = static_cast<std::uint64_t>(sample->frameIndex);
  if (t < static_cast<std::uint64_t>(m_firstFrame) || t > static_cast<std::uint64_t>(m_lastFrame)) return ResultSuccess;
  // The frame is converted and encoded (or written) outside the video
  // lock; frames are still written one at a time, in the order queued,
  // since only this thread takes them.
  CUAutoLock writing(&m_writeLock);
  // Stopped while this frame was taken: Abort has ended the writers, and the
  // next round reports the stop.
  if (m_aborted.load()) return ResultSuccess;
  if (WriteVideo(sample) != ResultSuccess) {
    Report(SinkError, 3.0);
    return ResultNoMoreData;
  }
  const std::int64_t pixels = static_cast<std::int64_t>(sample->width) * sample->height;
  Report(SinkProgress, static_cast<double>(static_cast<std::uint64_t>(pixels)));
  if (sample->frameIndex == m_lastFrame) {
    {
      CUAutoLock audio(&m_audioLock);
      m_videoWritten = true;
    }
    // The sound may still be on its way: then its last delivery wakes this
    // thread to complete the output.
    FinishWhenComplete();
  }
  return ResultSuccess;
}

void VRExportMultiplexer::ExpectAudio(std::int32_t stream) {
  if (stream < 0 || stream >= static_cast<std::int32_t>(m_audioExpected.size())) return;
  CUAutoLock audio(&m_audioLock);
  m_audioExpected[static_cast<std::size_t>(stream)] = true;
}

bool VRExportMultiplexer::AudioReachedEnd(std::int32_t stream) {
  if (stream < 0 || stream >= static_cast<std::int32_t>(m_audioEnded.size())) return false;
  CUAutoLock audio(&m_audioLock);
  const auto s = static_cast<std::size_t>(stream);
  if (m_audioEnded[s]) return false;
  m_audioEnded[s] = true;
  return m_videoWritten;
}

void VRExportMultiplexer::EndOfAudio(std::int32_t stream) {
  if (AudioReachedEnd(stream)) FinishFromTheTask();
}

void VRExportMultiplexer::FinishFromTheTask() {
  m_finishDue.store(true);
  Resume();
}

void VRExportMultiplexer::FinishWhenComplete() {
  CUAutoLock writing(&m_writeLock);
  // Stopped meanwhile: Abort has ended the writers.
  if (m_aborted.load()) return;
  {
    CUAutoLock audio(&m_audioLock);
    if (!m_videoWritten || m_finishCalled) return;
    for (std::size_t s = 0; s < m_audioExpected.size(); ++s)
      if (m_audioExpected[s] && !m_audioEnded[s]) return;
    m_finishCalled = true;
  }
  Finish();
}

FBCMovieKitResult VRExportMultiplexer::ReceiveAudioSample(const CUSharedPtr<FBCMovieKitMediaSample>& sample) {
  bool complete = false;
  {
    CUAutoLock audio(&m_audioLock);
    if (!sample) return ResultFailed;
    // The drain flag has a lock of its own; the video lock is not needed here.
    if (IsDraining()) return ResultFailed;
    const bool reachesEnd = CutAudioToRange(*sample);
    if (sample->GetSize() > 0) WriteAudio(sample);
    if (reachesEnd) complete = AudioReachedEnd(0);
  }
  if (complete) FinishFromTheTask();
  return ResultSuccess;
}

bool VRExportMultiplexer::CutAudioToRange(FBCMovieKitMediaSample& sample) { return CutAudioToRange(sample, m_audioInfo); }

bool VRExportMultiplexer::CutAudioToRange(FBCMovieKitMediaSample& sample, const BasicAudioInfo& record) {
  const std::uint32_t b = AudioFrameBytes(record);
  // A record without channels or sample bytes has no frames to place.
  if (b == 0) {
    sample.SetSize(0);
    return false;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(sample.GetSize() > 0 ? sample.GetSize() : 0);
  const std::uint64_t e = size / b;
  // The sample's first frame, from its start stamp at the sample rate; a
  // sample without a stamp is taken for one of equally long samples.
  std::uint64_t f = e * static_cast<std::uint64_t>(sample.frameIndex > 0 ? sample.frameIndex : 0);
  if (const CUSharedPtr<FBCMovieKitTimeStamp>& start = sample.GetStartTime();
      start && start->GetTimeScale() > 0 && start->GetValue() >= 0) {
    f = MulDiv(static_cast<std::uint64_t>(start->GetValue()), record.sampleRate,
               static_cast<std::uint64_t>(start->GetTimeScale()));
  }
  // The range at this record's rate.
  const std::uint64_t rate = m_videoInfo.timeScale, scale = m_videoInfo.firstSampleDuration;
  const auto firstFrame = static_cast<std::uint64_t>(m_firstFrame > 0 ? m_firstFrame : 0);
  const auto endFrame = static_cast<std::uint64_t>(m_lastFrame + 1 > 0 ? m_lastFrame + 1 : 0);
  const std::uint64_t audioStart = MulDiv(firstFrame * scale, record.sampleRate, rate);
  const std::uint64_t audioEnd = MulDiv(endFrame * scale, record.sampleRate, rate);
  const bool reachesEnd = f + e >= audioEnd;
  // Wholly outside, or only touching the range: nothing is kept.
  if (f + e <= audioStart || f >= audioEnd) {
    sample.SetSize(0);
    return reachesEnd;
  }
  auto* data = static_cast<std::uint8_t*>(sample.GetData());
  std::uint64_t keptFirst = f;
  if (f < audioStart) {
    const std::uint64_t drop = (audioStart - f) * b;
    std::memmove(data, data + drop, size - drop);
    keptFirst = audioStart;
  }
  const std::uint64_t keptEnd = std::min(f + e, audioEnd);
  const std::uint64_t kept = (keptEnd - keptFirst) * b;
  if (kept <= static_cast<std::uint64_t>(sample.GetCapacity())) sample.SetSize(static_cast<std::int32_t>(kept));
  return reachesEnd;
}
