#include "app/moviekit/FBCMovieKitExportSourceTask.h"

#include <cstring>
#include <new>

#include "app/foundation/CUAutoLock.h"

std::int32_t TimecodeInFileOrder(std::uint32_t value) {
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                 static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  std::int32_t stored = 0;
  std::memcpy(&stored, bytes, sizeof stored);
  return stored;
}

CUSharedPtr<FBCMovieKitExportSourceTask> FBCMovieKitExportSourceTask::Create(const std::u16string& path) {
  CUSharedPtr<FBCMovieKitExportSourceTask> task(new (std::nothrow) FBCMovieKitExportSourceTask());
  if (!task || !MovieKitSucceeded(task->Initialize(path))) return {};
  return task;
}

FBCMovieKitExportSourceTask::~FBCMovieKitExportSourceTask() { Terminate(); }

FBCMovieKitResult FBCMovieKitExportSourceTask::Initialize(const std::u16string& path) {
  const FBCMovieKitResult opened = OpenClip(path, false);
  if (!MovieKitSucceeded(opened)) return opened;
  {
    CUAutoLock hold(&SampleLock());
    m_commonInfo = m_reader->GetBasicCommonInfo();
    m_videoInfo = m_reader->GetBasicVideoInfo();
    m_audioInfo = m_reader->GetBasicAudioInfo();
    m_timecodeInfo = m_reader->GetBasicTimecodeInfo();
    // The audio track reader is not opened: nothing reads it through this
    // task (the audio source tasks have their own).
    m_metadataPool = FBCMovieKitExpandableMemAllocator::Create(kMetadataBlockSize, 5);
    if (!m_metadataPool || !IsComplete()) return ResultFailed;
  }
  return StartTaskThread();
}

FBCMovieKitResult FBCMovieKitExportSourceTask::SetRange(std::int64_t first, std::int64_t last) {
  CUAutoLock hold(&SampleLock());
  if (first < 0 || first > last || last >= m_frameCount || !m_calculator) return ResultFailed;
  m_rangeFirst = first;
  m_current = first;
  m_rangeLast = last;
  const FBCMovieKitResult result = m_calculator->SetRange(first, last);
  // The calculator starts from the first frame of the range (through the
  // key frame before it, the frames ahead marked skip); left where it was,
  // it would deliver the frames before the range as part of it.
  if (MovieKitSucceeded(result)) m_calculator->Seek(first);
  return result;
}

std::int64_t FBCMovieKitExportSourceTask::GetRangeFirst() {
  CUAutoLock hold(&SampleLock());
  return m_rangeFirst;
}

std::int64_t FBCMovieKitExportSourceTask::GetRangeLast() {
  CUAutoLock hold(&SampleLock());
  return m_rangeLast;
}

BasicVideoInfo FBCMovieKitExportSourceTask::GetVideoInfo() {
  CUAutoLock hold(&SampleLock());
  return m_videoInfo;
}

BasicTimecodeInfo FBCMovieKitExportSourceTask::GetTimecodeInfo() {
  CUAutoLock hold(&SampleLock());
  return m_timecodeInfo;
}

BasicAudioInfo FBCMovieKitExportSourceTask::GetAudioInfo() {
  CUAutoLock hold(&SampleLock());
  return m_audioInfo;
}

BasicCommonInfo FBCMovieKitExportSourceTask::GetCommonInfo() {
  CUAutoLock hold(&SampleLock());
  return m_commonInfo;
}

std::shared_ptr<VRMovieSourceReader> FBCMovieKitExportSourceTask::GetReader() {
  CUAutoLock hold(&SampleLock());
  return m_reader;
}

void FBCMovieKitExportSourceTask::ReadAttachments(const CUSharedPtr<FBCMovieKitMediaSample>& sample,
                                                  std::int64_t index) {
  std::shared_ptr<VRMovieSourceReader> reader;
  std::shared_ptr<VRTimecodeTrackReader> timecode;
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> pool;
  CUSharedPtr<FBCMovieKitTimeStamp> duration;
  {
    CUAutoLock hold(&SampleLock());
    reader = m_reader;
    timecode = m_timecode;
    pool = m_metadataPool;
    duration = m_frameDuration;
  }
  const std::vector<std::uint8_t> bytes = reader->ReadTimedMetadata(static_cast<std::uint32_t>(index));
  if (!bytes.empty() && bytes.size() <= 0x7FFFFFFF) {
    const auto size = static_cast<std::int32_t>(bytes.size());
    // A sample larger than a block gets a buffer of its own size: never cut.
    CUSharedPtr<FBCMovieKitMediaSample> buffer =
        size <= kMetadataBlockSize ? FBCMovieKitMediaSample::Create(pool)
                                   : FBCMovieKitMediaSample::Create(FBCMovieKitMemAllocator::Create(size, 1));
    if (buffer && buffer->SetSize(size)) {
      std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
      sample->SetMetadata(buffer);
    }
  }
  if (timecode) {
    std::uint32_t value = 0;
    sample->timecode = TimecodeForFrame(*timecode, index, duration->GetValue(), duration->GetTimeScale(), &value)
                           ? TimecodeInFileOrder(value)
                           : 0;
  } else {
    // The same byte order as a clip's own time code, so the sinks read one form.
    sample->timecode = TimecodeInFileOrder(static_cast<std::uint32_t>(index));
  }
}
