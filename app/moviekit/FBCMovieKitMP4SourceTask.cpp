/*
 * Runs one clip as the head of a task chain. OpenClip fills the reader, the track values and the
 * calculator, and SetDownstream links the unit that takes the samples. Each Process step then gets
 * an empty sample from that unit, has the calculator pick a frame, fills the sample through
 * ReadFrame and hands it on. The fields are shared under m_sampleLock, which Process lets go
 * around file reads and calls into the downstream unit.
 */
#include "app/moviekit/FBCMovieKitMP4SourceTask.h"

#include <cmath>

#include "app/foundation/CUAutoLock.h"
#include "libs/container/YbxDescriptor.h"
#include "platform/bytes/ByteReader.h"

namespace {

// Room for the largest compressed frame the readers write (20 MiB and the
// parameter sets in front of a key frame).
constexpr std::int32_t kCompressedBlockSize = 0x1400400;
// A full pool takes 5 * 20,972,544 = 104,862,720 bytes, so raising either constant costs a lot of
// memory.
constexpr std::int32_t kCompressedBlockCount = 5;

constexpr std::uint32_t kSampleEntryAvc = 0x61766331;  // 'avc1'
constexpr std::uint32_t kSampleEntryHevc = 0x68766331; // 'hvc1'

}  // namespace

// The derived part is already gone here and ReadAttachments is pure virtual again, so a derived
// class calls Terminate in its own destructor first, as the export task does.
FBCMovieKitMP4SourceTask::~FBCMovieKitMP4SourceTask() { Terminate(); }

// The reader is opened before the lock is taken, so a failure leaves m_reader and the track values
// as they were. Success does not mean the clip is usable: without a video track the values keep
// their defaults, so the caller checks IsComplete before it starts the thread.
FBCMovieKitResult FBCMovieKitMP4SourceTask::OpenClip(const std::u16string& path, bool skippingAllowed) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  std::shared_ptr<VRMovieSourceReader> reader = VRMovieSourceReader::Create(path);
  if (!reader) return ResultFailed;
  CUAutoLock hold(&m_sampleLock);
  m_reader = reader;
  m_video = reader->GetVideoTrackReader();
  if (m_video) {
    m_frameCount = m_video->GetFrameCount();
    // The range begins as the whole clip with an inclusive end: 300 frames give 0 to 299. An empty
    // clip leaves the end at 0, not -1.
    if (m_frameCount > 0) m_rangeLast = m_frameCount - 1;
    m_width = static_cast<std::int32_t>(m_video->width);
    m_height = static_cast<std::int32_t>(m_video->height);
    m_intraOnly = m_video->IsIntraOnly();
    // The time stamp takes a signed 32-bit scale. A zero duration, or a scale that is zero or too
    // large for that, leaves m_frameDuration null, which makes IsComplete false.
    if (m_video->frameDuration > 0 && m_video->timeScale > 0 && m_video->timeScale <= 0x7FFFFFFFu)
      m_frameDuration = FBCMovieKitTimeStamp::Create(m_video->frameDuration, static_cast<std::int32_t>(m_video->timeScale));
    // Any other sample entry gives kind 0, which IsComplete rejects.
    if (m_video->codecType == kSampleEntryAvc) m_codecKind = kOutputH264;
    else if (m_video->codecType == kSampleEntryHevc) m_codecKind = kOutputHEVC;
    else m_codecKind = 0;
    m_calculator = FBCMovieKitDropFrameCalculator::Create(
        CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF>(static_cast<FBCMovieKitDropFrameCalculatorStreamIF*>(m_video.Get())),
        skippingAllowed);
  }
  m_timecode = reader->GetTimecodeTrackReader();
  return ResultSuccess;
}

// Takes no lock itself; the caller holds the sample lock, as the export task's Initialize does.
bool FBCMovieKitMP4SourceTask::IsComplete() const {
  return m_frameCount > 0 && m_width > 0 && m_height > 0 && m_frameDuration && m_calculator && m_codecKind != 0;
}

FBCMovieKitResult FBCMovieKitMP4SourceTask::SetPlaybackRate(float rate) {
  {
    CUAutoLock hold(&m_sampleLock);
    m_rate = std::fabs(rate) < 1e-6f ? 0.0f : rate;
  }
  Resume();
  return ResultSuccess;
}

float FBCMovieKitMP4SourceTask::GetPlaybackRate() {
  CUAutoLock hold(&m_sampleLock);
  return m_rate;
}

bool FBCMovieKitMP4SourceTask::IsIntraOnly() {
  CUAutoLock hold(&m_sampleLock);
  return m_intraOnly;
}

std::int64_t FBCMovieKitMP4SourceTask::GetFrameCount() {
  CUAutoLock hold(&m_sampleLock);
  return m_frameCount;
}

std::int64_t FBCMovieKitMP4SourceTask::GetCurrentFrame() {
  CUAutoLock hold(&m_sampleLock);
  return m_current;
}

std::uint32_t FBCMovieKitMP4SourceTask::GetOutputFormat() {
  CUAutoLock hold(&m_sampleLock);
  return m_codecKind;
}

std::int32_t FBCMovieKitMP4SourceTask::GetOutputWidth() {
  CUAutoLock hold(&m_sampleLock);
  return m_width;
}

std::int32_t FBCMovieKitMP4SourceTask::GetOutputHeight() {
  CUAutoLock hold(&m_sampleLock);
  return m_height;
}

CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitMP4SourceTask::GetTimeStamp() {
  CUAutoLock hold(&m_sampleLock);
  return m_frameDuration ? FBCMovieKitTimeStamp::Copy(m_frameDuration) : CUSharedPtr<FBCMovieKitTimeStamp>();
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMP4SourceTask::GetAllocator() {
  return FBCMovieKitMemAllocator::Create(kCompressedBlockSize, kCompressedBlockCount);
}

// Null unlinks both ends and still returns ResultFailed, so that result does not mean the old link
// remains. The old unit is fetched first because clearing the base link drops the reference to it.
FBCMovieKitResult FBCMovieKitMP4SourceTask::SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  if (!unit) {
    CUSharedPtr<FBCMovieKitMovieBaseUnit> old = DownstreamReference();
    if (old) old->SetUpstream({});
    FBCMovieKitMovieBaseUnit::SetDownstream({});
    return ResultFailed;
  }
  const FBCMovieKitResult linked = FBCMovieKitMovieBaseUnit::SetDownstream(unit);
  if (!MovieKitSucceeded(linked)) return linked;
  const FBCMovieKitResult told =
      unit->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(static_cast<FBCMovieKitMovieBaseUnit*>(this)));
  return MovieKitSucceeded(told) ? ResultSuccess : told;
}

// 45045 on a scale of 30000 is 1501.5 ms and gives 1501, the fraction cut off. The long double
// product keeps a large value times 1000 from overflowing 64 bits.
std::int64_t FBCMovieKitMP4SourceTask::ReferenceMilliseconds(const CUSharedPtr<FBCMovieKitTimeStamp>& time) {
  if (!time || time->GetTimeScale() <= 0) return 0;
  // In milliseconds, not whole seconds times 1000.
  return static_cast<std::int64_t>(static_cast<long double>(time->GetValue()) * 1000.0L / time->GetTimeScale());
}

FBCMovieKitResult FBCMovieKitMP4SourceTask::SyncToReferenceTime(std::int32_t latenessMilliseconds) {
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = ReferenceTimeReference();
  const std::int64_t position = clock ? ReferenceMilliseconds(clock->GetTime()) : 0;
  CUSharedPtr<FBCMovieKitDropFrameCalculator> calculator;
  {
    CUAutoLock hold(&m_sampleLock);
    // The local reference keeps the calculator alive for the call below, which runs without the
    // sample lock.
    calculator = m_calculator;
  }
  if (calculator) calculator->ReportLateness(latenessMilliseconds, position);
  return ResultSuccess;
}

bool FBCMovieKitMP4SourceTask::TimecodeForFrame(const VRTimecodeTrackReader& track, std::int64_t index,
                                                std::int64_t frameDuration, std::int32_t videoTimeScale,
                                                std::uint32_t* value) {
  YbxMediaDataHandler* handler = track.dataHandler.get();
  if (!handler || index < 0 || frameDuration <= 0 || videoTimeScale <= 0) return false;
  const std::uint32_t scale = handler->GetTimeScale();
  const std::uint64_t count = handler->GetSampleCount();
  if (scale == 0 || count == 0) return false;
  // The frame's start on the time-code track's clock.
  const long double frameSeconds = static_cast<long double>(frameDuration) / videoTimeScale;
  // Frame 45 of 1001/30000 s on a track scale of 30000 lies at 45 * 1001 = 45045.
  const long double at = static_cast<long double>(index) * frameSeconds * scale;
  for (std::uint64_t k = 0; k < count; ++k) {
    const long double start = static_cast<long double>(handler->GetSamplePresentTime(k));
    const std::uint64_t duration = handler->GetSampleDuration(k);
    const bool last = k + 1 == count;
    // A last sample of no stated length covers the rest of the clip.
    if (at + 0.5L < start) return false;
    // Moves on while the frame lies at or past this sample's end. The samples are taken in time
    // order, so a start more than half a tick beyond the frame ends the search above.
    if (!(at < start + static_cast<long double>(duration)) && !(last && duration == 0)) continue;
    std::uint8_t bytes[16] = {};
    std::uint32_t read = 0;
    // The value is the first four bytes, big-endian; a shorter sample cannot hold one.
    if (!handler->ReadSamples(k, 1, bytes, sizeof bytes, &read) || read < 4) return false;
    const std::uint32_t first = hlx::bytes::LoadBE32(bytes);
    // Rounding absorbs small differences between the two clocks. A sample starting at 30030 begins
    // at frame 30030 / 1001 = 30, so frame 45 gets its value plus 15.
    const auto firstFrame = static_cast<std::int64_t>(std::llround(start / (frameSeconds * scale)));
    *value = first + static_cast<std::uint32_t>(index - firstFrame);
    return true;
  }
  return false;
}

FBCMovieKitResult FBCMovieKitMP4SourceTask::ReadFrame(const CUSharedPtr<FBCMovieKitMediaSample>& sample,
                                                      std::int64_t index) {
  CUSharedPtr<FBCMovieKitTimeStamp> duration;
  CUSharedPtr<VRVideoTrackReader> video;
  {
    CUAutoLock hold(&m_sampleLock);
    duration = m_frameDuration;
    video = m_video;
    if (sample) {
      sample->outputFormat = static_cast<std::int32_t>(m_codecKind);
      sample->width = m_width;
      sample->height = m_height;
    }
  }
  if (!sample || !duration || !video || index < 0) return ResultFailed;
  auto* data = static_cast<std::uint8_t*>(sample->GetData());
  const std::int32_t capacity = sample->GetCapacity();
  if (!data || capacity <= 0) return ResultFailed;
  std::uint32_t size = 0;
  SampleTiming timing;
  if (!video->ReadSample(static_cast<std::uint64_t>(index), data, static_cast<std::uint64_t>(capacity), &size, &timing))
    return ResultFailed;
  const std::int64_t step = duration->GetValue();
  const std::int32_t scale = duration->GetTimeScale();
  if (size <= static_cast<std::uint32_t>(capacity)) sample->SetSize(static_cast<std::int32_t>(size));
  sample->frameIndex = index;
  // Both stamps are multiplied from the index, not summed, so no error builds up and each end
  // equals the next start: frame 30 of 1001/30000 s runs from 30030 to 31031.
  sample->SetTimeStamps(FBCMovieKitTimeStamp::Create(index * step, scale),
                        FBCMovieKitTimeStamp::Create((index + 1) * step, scale));
  // Comes last, once the bytes, index and stamps are set. It returns nothing, so absent metadata
  // or time code does not fail the frame.
  ReadAttachments(sample, index);
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMP4SourceTask::Process() {
  CUAutoLock hold(&m_sampleLock);
  if (IsDraining()) return ResultNoMoreData;
  FBCMovieKitResult result = ResultSuccess;
  bool end = false;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  CUSharedPtr<FBCMovieKitMediaSample> sample;
  if (downstream) {
    // Each Unlock in this step is paired with a Lock before any return, because `hold` releases
    // the lock once more on leaving.
    m_sampleLock.Unlock();
    sample = downstream->GetInputSample();
    m_sampleLock.Lock();
  }
  // The calculator is asked only once a sample is in hand, so no frame is picked with nowhere to
  // read it into.
  if (sample && m_calculator) {
    bool skip = false;
    bool reset = false;
    const std::int64_t index = m_calculator->GetNextFrame(&skip, &reset, &end);
    m_current = index;
    CUSharedPtr<FBCMovieKitDropFrameCalculator> calculator = m_calculator;
    m_sampleLock.Unlock();
    // No return may come between BeginRead and EndRead; a failed read is therefore reported only
    // after the lock is back.
    calculator->BeginRead();
    result = ReadFrame(sample, index);
    sample->skip = skip;
    sample->reset = reset;
    sample->end = end;
    calculator->EndRead();
    m_sampleLock.Lock();
    // Fetched again because the link may have changed while the lock was free.
    downstream = DownstreamReference();
    if (!MovieKitSucceeded(result)) return result;
    if (downstream && m_current < m_frameCount) {
      // Handed over without the lock: the downstream takes its own sample
      // lock, and its SetUpstream holds that lock while asking this task.
      m_sampleLock.Unlock();
      result = downstream->ReceiveSample(CUSharedPtr<CUObject>(sample));
      m_sampleLock.Lock();
    }
  } else if (!sample && downstream) {
    // The downstream's pool was aborted (a drain): nothing can be read into,
    // so the task rests instead of asking again at once.
    return ResultNoMoreData;
  }
  if (MovieKitSucceeded(result)) {
    if (!downstream) return ResultNoMoreData;
    // The end frame has been handed over by now. With a range of 0 to 299, frame 298 returns
    // success and 299, marked end, returns ResultNoMoreData.
    if (end) return ResultNoMoreData;
  }
  return result;
}
