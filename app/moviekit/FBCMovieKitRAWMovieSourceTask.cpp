/*
 * Feeds a raw-movie chain: the task's thread runs Process, which asks the downstream for an empty
 * sample, asks the calculator which frame is due, fills the sample through ReadFrame and hands it
 * over. Control calls come from other threads and share the position, range and readers with that
 * thread under one recursive lock. The lock is released around file reads and around the sample
 * calls to the downstream, so Process works on references it took beforehand. A downstream has to
 * be connected for frames to flow, since without one a step reports no more data.
 */
#include "app/moviekit/FBCMovieKitRAWMovieSourceTask.h"

#include <cmath>
#include <cstring>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/moviekit/FBCMovieKitExportSourceTask.h"
#include "app/moviekit/FBCMovieKitFrameTime.h"
#include "app/moviekit/FBCMovieKitMP4SourceTask.h"
#include "app/moviekit/FBCMovieKitMediaSample.h"

namespace {

constexpr std::uint32_t kCodecRaw = 4;
constexpr std::uint32_t kCodecAvc = 1;
constexpr std::uint32_t kCodecHevc = 2;

// An entry type outside the three gives 0, which initialisation stores like the others and later
// reports as the output format.
std::uint32_t CodecKindOf(std::uint32_t entryType) {
  switch (entryType) {
    case 0x51524157: return kCodecRaw;   // "QRAW"
    case 0x61766331: return kCodecAvc;   // "avc1"
    case 0x68766331: return kCodecHevc;  // "hvc1"
    default: return 0;
  }
}

// Swaps the four bytes end for end: 0x01020304 gives the parts 0x01, 0x0200, 0x030000 and
// 0x04000000, together 0x04030201.
std::uint32_t Reversed(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

}  // namespace

CUSharedPtr<FBCMovieKitRAWMovieSourceTask> FBCMovieKitRAWMovieSourceTask::Create(const std::u16string& path,
                                                                                 bool nativeTimecodeOrder,
                                                                                 std::int32_t blockCount) {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> task(new (std::nothrow) FBCMovieKitRAWMovieSourceTask());
  if (!task || !MovieKitSucceeded(task->Initialize(path, nativeTimecodeOrder, blockCount))) return {};
  return task;
}

// Makes the checks Initialize relies on without starting a thread. The size is tested as the
// signed 32-bit value that Initialize stores, and the time scale is held to 0x7FFFFFFF because a
// time stamp takes a signed one. The trial time stamp at the end catches a duration that passes
// the tests but cannot be built.
bool FBCMovieKitRAWMovieSourceTask::ServesReader(const VRRAWMovieSourceReader& reader) {
  const CUSharedPtr<VRRAWVideoTrackReader> video = reader.GetRAWVideoTrackReader();
  if (!video || video->GetFrameCount() <= 0) return false;
  if (static_cast<std::int32_t>(video->width) <= 0 || static_cast<std::int32_t>(video->height) <= 0) return false;
  if (video->frameDuration <= 0 || video->timeScale == 0 || video->timeScale > 0x7FFFFFFFu) return false;
  return FBCMovieKitTimeStamp::Create(video->frameDuration, static_cast<std::int32_t>(video->timeScale)) != nullptr;
}

// Terminate has to run here, while the members still exist: Process uses them, and they are gone
// by the time a base class destructor runs.
FBCMovieKitRAWMovieSourceTask::~FBCMovieKitRAWMovieSourceTask() { Terminate(); }

// The wake event comes first and the thread last, so Process cannot start on half-filled members.
// A block count of 0 or less creates no metadata pool and therefore ends in ResultFailed.
FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::Initialize(const std::u16string& path, bool nativeTimecodeOrder,
                                                            std::int32_t blockCount) {
  const FBCMovieKitResult wake = CreateWakeEvent();
  if (!MovieKitSucceeded(wake)) return wake;
  std::shared_ptr<VRRAWMovieSourceReader> reader = VRRAWMovieSourceReader::Create(path);
  if (!reader || !ServesReader(*reader)) return ResultFailed;
  {
    CUAutoLock hold(&m_lock);
    m_nativeTimecodeOrder = nativeTimecodeOrder;
    m_reader = reader;
    m_video = reader->GetRAWVideoTrackReader();
    m_blockCount = blockCount;
    if (m_video) {
      m_frameCount = m_video->GetFrameCount();
      // The range starts as the whole clip, both ends included: 240 frames give 0 to 239.
      if (m_frameCount > 0) m_rangeLast = m_frameCount - 1;
      m_width = static_cast<std::int32_t>(m_video->width);
      m_height = static_cast<std::int32_t>(m_video->height);
      m_intraOnly = m_video->IsIntraOnly();
      if (m_video->frameDuration > 0 && m_video->timeScale > 0 && m_video->timeScale <= 0x7FFFFFFFu)
        m_frameDuration =
            FBCMovieKitTimeStamp::Create(m_video->frameDuration, static_cast<std::int32_t>(m_video->timeScale));
      m_codecKind = CodecKindOf(m_video->codecType);
      m_calculator = FBCMovieKitDropFrameCalculator::Create(
          CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF>(
              static_cast<FBCMovieKitDropFrameCalculatorStreamIF*>(m_video.Get())),
          false);
    }
    m_timecode = reader->GetTimecodeTrackReader();
    if (blockCount > 0) m_metadataPool = FBCMovieKitExpandableMemAllocator::Create(kMetadataBlockSize, blockCount);
    // The clip itself was found servable above; what is left can only fail
    // for want of memory.
    if (!m_metadataPool || !m_frameDuration || !m_calculator) return ResultFailed;
  }
  return StartTaskThread();
}

FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::SetPlaybackRate(float rate) {
  {
    CUAutoLock hold(&m_lock);
    // A rate closer to zero than 0.000001, of either sign, is stored as exactly 0. Resume follows
    // for every rate, 0 included, once the lock is released.
    m_rate = std::fabs(rate) < 1e-6f ? 0.0f : rate;
  }
  Resume();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::SetRange(std::int64_t first, std::int64_t last) {
  CUAutoLock hold(&m_lock);
  // Both ends are inclusive, so a clip of 100 frames takes 0 to 99 and refuses a last frame of
  // 100. The calculator gets the same range, because it picks the frames while Process tests them
  // against the members.
  if (first < 0 || first > last || last >= m_frameCount || !m_calculator) return ResultFailed;
  m_rangeFirst = first;
  m_rangeLast = last;
  return m_calculator->SetRange(first, last);
}

FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::Seek(std::int64_t index) {
  CUAutoLock hold(&m_lock);
  // The index is checked against the clip, not against the range from SetRange.
  if (index < 0 || index >= m_frameCount || !m_calculator) return ResultFailed;
  m_current = index;
  m_calculator->Seek(index);
  return ResultSuccess;
}

std::int64_t FBCMovieKitRAWMovieSourceTask::GetFrameCount() {
  CUAutoLock hold(&m_lock);
  return m_frameCount;
}

std::int64_t FBCMovieKitRAWMovieSourceTask::GetCurrentFrame() {
  CUAutoLock hold(&m_lock);
  return m_current;
}

std::shared_ptr<VRRAWMovieSourceReader> FBCMovieKitRAWMovieSourceTask::GetReader() {
  CUAutoLock hold(&m_lock);
  return m_reader;
}

// One step delivers at most one frame. Each Unlock must be matched by a Lock before the method
// returns, because the guard releases the lock once more on the way out.
FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::Process() {
  CUAutoLock hold(&m_lock);
  if (IsDraining()) return ResultNoMoreData;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  CUSharedPtr<FBCMovieKitMediaSample> sample;
  if (downstream) {
    m_lock.Unlock();
    sample = downstream->GetInputSample();
    m_lock.Lock();
  }
  // A downstream with no free sample is no error: the step succeeds with nothing done and can be
  // repeated. The calculator is asked only after this point, so such a step uses up no frame.
  if (!sample) return downstream ? ResultSuccess : ResultNoMoreData;
  bool skip = false, reset = false, end = false;
  const std::int64_t index = m_calculator->GetNextFrame(&skip, &reset, &end);
  m_current = index;
  // This reference keeps the calculator alive while the lock is released for the read.
  CUSharedPtr<FBCMovieKitDropFrameCalculator> calculator = m_calculator;
  m_lock.Unlock();
  calculator->BeginRead();
  FBCMovieKitResult result = ReadFrame(sample, index);
  // The flags are set and EndRead is called even when the read failed, so each BeginRead has its
  // partner; the result is looked at only afterwards.
  sample->skip = skip;
  sample->reset = reset;
  sample->end = end;
  calculator->EndRead();
  m_lock.Lock();
  // Fetched again, since SetDownstream may have replaced or cleared it while the lock was free.
  downstream = DownstreamReference();
  if (!MovieKitSucceeded(result)) return result;
  if (downstream && index >= m_rangeFirst && index <= m_rangeLast) {
    // Handed over without the lock: the downstream takes its own sample
    // lock, and its SetUpstream holds that lock while asking this task.
    m_lock.Unlock();
    result = downstream->ReceiveSample(CUSharedPtr<CUObject>(sample));
    m_lock.Lock();
  }
  // A frame flagged as the end is handed over first if it lies in the range, and the same step
  // then reports no more data. A failed delivery keeps its own result instead.
  if (MovieKitSucceeded(result) && (!downstream || end)) return ResultNoMoreData;
  return result;
}

// Copies the shared references under the lock and reads without it, so a slow file does not block
// the control calls. Only the frame data is essential: a time code or timed metadata that cannot
// be had leaves that part of the sample unset and the result a success.
FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::ReadFrame(const CUSharedPtr<FBCMovieKitMediaSample>& sample,
                                                           std::int64_t index) {
  if (!sample) return ResultFailed;
  CUSharedPtr<VRRAWVideoTrackReader> video;
  std::shared_ptr<VRRAWMovieSourceReader> reader;
  std::shared_ptr<VRTimecodeTrackReader> timecode;
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> pool;
  CUSharedPtr<FBCMovieKitTimeStamp> duration;
  bool native = false;
  {
    CUAutoLock hold(&m_lock);
    video = m_video;
    reader = m_reader;
    timecode = m_timecode;
    pool = m_metadataPool;
    duration = m_frameDuration;
    native = m_nativeTimecodeOrder;
    sample->outputFormat = static_cast<std::int32_t>(m_codecKind);
    sample->width = m_width;
    sample->height = m_height;
  }
  if (!duration || !video || index < 0) return ResultFailed;
  auto* data = static_cast<std::uint8_t*>(sample->GetData());
  const std::int32_t capacity = sample->GetCapacity();
  std::uint32_t size = 0;
  if (data == nullptr || capacity <= 0 ||
      !video->ReadSample(static_cast<std::uint64_t>(index), data, static_cast<std::uint64_t>(capacity), &size, nullptr))
    return ResultFailed;
  const std::int64_t step = duration->GetValue();
  const std::int32_t scale = duration->GetTimeScale();
  // Start and end are both derived from the index instead of being summed up, so one frame's end
  // is the next one's start and no error builds up after a seek.
  sample->SetTimeStamps(FBCMovieKitFrameTime(*duration, index), FBCMovieKitFrameTime(*duration, index + 1));
  if (size <= static_cast<std::uint32_t>(capacity)) sample->SetSize(static_cast<std::int32_t>(size));
  sample->frameIndex = index;
  // The export source's rule: the covering time-code sample plus the frame's
  // offset in it, in the file's byte order for the native order.
  std::uint32_t value = static_cast<std::uint32_t>(index);
  bool known = true;
  // Without a time-code track the frame index itself serves as the value; with one, a failed
  // lookup leaves the sample's time code untouched.
  if (timecode) known = FBCMovieKitMP4SourceTask::TimecodeForFrame(*timecode, index, step, scale, &value);
  if (known) {
    const auto stored = static_cast<std::uint32_t>(TimecodeInFileOrder(value));
    sample->timecode = static_cast<std::int32_t>(native ? stored : Reversed(stored));
  }
  const std::vector<std::uint8_t> bytes = reader->ReadTimedMetadata(static_cast<std::uint32_t>(index));
  // The upper limit is there because a buffer's size is a signed 32-bit number.
  if (!bytes.empty() && bytes.size() <= 0x7FFFFFFF) {
    const auto length = static_cast<std::int32_t>(bytes.size());
    // A sample larger than a block gets a buffer of its own size: never cut.
    CUSharedPtr<FBCMovieKitMediaSample> buffer =
        length <= kMetadataBlockSize ? FBCMovieKitMediaSample::Create(pool)
                                     : FBCMovieKitMediaSample::Create(FBCMovieKitMemAllocator::Create(length, 1));
    if (buffer && buffer->SetSize(length)) {
      std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
      sample->SetMetadata(CUSharedPtr<FBCMovieKitSampleBuffer>(buffer));
    }
  }
  return ResultSuccess;
}

std::uint32_t FBCMovieKitRAWMovieSourceTask::GetOutputFormat() {
  CUAutoLock hold(&m_lock);
  return m_codecKind;
}

std::int32_t FBCMovieKitRAWMovieSourceTask::GetOutputWidth() {
  CUAutoLock hold(&m_lock);
  return m_width;
}

std::int32_t FBCMovieKitRAWMovieSourceTask::GetOutputHeight() {
  CUAutoLock hold(&m_lock);
  return m_height;
}

// Gives the duration of one frame, not the current position, as a copy made under the lock.
CUSharedPtr<FBCMovieKitTimeStamp> FBCMovieKitRAWMovieSourceTask::GetTimeStamp() {
  CUAutoLock hold(&m_lock);
  return FBCMovieKitTimeStamp::Copy(m_frameDuration);
}

// An empty unit disconnects: the old downstream is told to drop this task before the reference to
// it is cleared, and the call returns ResultFailed even so. Otherwise the link is made on this
// side first and then on the unit's. The lock stays held throughout; being recursive, it lets the
// unit ask this task for its format or size from within SetUpstream.
FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&m_lock);
  if (!unit) {
    CUSharedPtr<FBCMovieKitMovieBaseUnit> old = DownstreamReference();
    if (old) old->SetUpstream({});
    FBCMovieKitMovieBaseUnit::SetDownstream({});
    return ResultFailed;
  }
  FBCMovieKitResult result = FBCMovieKitMovieBaseUnit::SetDownstream(unit);
  if (!MovieKitSucceeded(result)) return result;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> self(static_cast<FBCMovieKitMovieBaseUnit*>(this));
  result = unit->SetUpstream(self);
  return MovieKitSucceeded(result) ? ResultSuccess : result;
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitRAWMovieSourceTask::GetAllocator() {
  // Each call makes a new allocator whose block size is fixed and does not follow the clip. Three
  // blocks of 21,012,480 bytes come to 63,037,440.
  return FBCMovieKitMemAllocator::Create(kOutputBlockBytes, m_blockCount);
}

// Passes the lateness on to the calculator together with the reference clock's position in
// milliseconds. With no clock set, the position is worked out from an empty time stamp, and the
// call succeeds either way.
FBCMovieKitResult FBCMovieKitRAWMovieSourceTask::SyncToReferenceTime(std::int32_t latenessMilliseconds) {
  CUAutoLock hold(&m_lock);
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = ReferenceTimeReference();
  const std::int64_t position =
      FBCMovieKitMP4SourceTask::ReferenceMilliseconds(clock ? clock->GetTime() : CUSharedPtr<FBCMovieKitTimeStamp>());
  if (m_calculator) m_calculator->ReportLateness(latenessMilliseconds, position);
  return ResultSuccess;
}
