/*
 * Opens a movie clip, starts the task thread, then answers seeks and queries from other threads
 * and gives each sample its time code. The sample lock guards the reader, the calculator, the time
 * code track and the position. Methods that read from the clip copy the shared pointer under the
 * lock and use it after letting go, so a slow read does not hold up the others.
 */
#include "app/moviekit/FBCMovieKitMovieSourceTask.h"

#include <new>

#include "app/foundation/CUAutoLock.h"

CUSharedPtr<FBCMovieKitMovieSourceTask> FBCMovieKitMovieSourceTask::Create(const std::u16string& path) {
  CUSharedPtr<FBCMovieKitMovieSourceTask> task(new (std::nothrow) FBCMovieKitMovieSourceTask());
  if (!task || !MovieKitSucceeded(task->Initialize(path))) return {};
  return task;
}

FBCMovieKitMovieSourceTask::~FBCMovieKitMovieSourceTask() { Terminate(); }

FBCMovieKitResult FBCMovieKitMovieSourceTask::Initialize(const std::u16string& path) {
  const FBCMovieKitResult opened = OpenClip(path, true);
  if (!MovieKitSucceeded(opened)) return opened;
  {
    // The scope ends before StartTaskThread, which blocks until the new thread has reached its
    // first idle round; the sample lock is not held through that wait.
    CUAutoLock hold(&SampleLock());
    m_pool = FBCMovieKitExpandableMemAllocator::Create(1024, 32);
    if (!m_pool || !IsComplete()) return ResultFailed;
  }
  return StartTaskThread();
}

FBCMovieKitResult FBCMovieKitMovieSourceTask::Seek(std::int64_t frame) {
  CUAutoLock hold(&SampleLock());
  if (frame < 0 || frame >= m_frameCount || !m_calculator) return ResultFailed;
  // Position and calculator move under one hold of the lock, so no other holder sees one moved
  // without the other.
  m_current = frame;
  m_calculator->Seek(frame);
  return ResultSuccess;
}

BasicVideoInfo FBCMovieKitMovieSourceTask::GetVideoInfo() {
  std::shared_ptr<VRMovieSourceReader> reader;
  {
    CUAutoLock hold(&SampleLock());
    reader = m_reader;
  }
  return reader ? reader->GetBasicVideoInfo() : BasicVideoInfo();
}

CUSharedPtr<FBCMovieKitDropFrameCalculator> FBCMovieKitMovieSourceTask::GetCalculator() {
  CUAutoLock hold(&SampleLock());
  return m_calculator;
}

void FBCMovieKitMovieSourceTask::ReadAttachments(const CUSharedPtr<FBCMovieKitMediaSample>& sample,
                                                 std::int64_t index) {
  std::shared_ptr<VRTimecodeTrackReader> timecode;
  CUSharedPtr<FBCMovieKitTimeStamp> duration;
  {
    CUAutoLock hold(&SampleLock());
    timecode = m_timecode;
    duration = m_frameDuration;
  }
  if (timecode) {
    std::uint32_t value = 0;
    // A failed lookup gives 0, not the frame index; only a clip without a time code track counts
    // frames.
    sample->timecode = TimecodeForFrame(*timecode, index, duration->GetValue(), duration->GetTimeScale(), &value)
                           ? static_cast<std::int32_t>(value)
                           : 0;
  } else {
    sample->timecode = static_cast<std::int32_t>(index);
  }
}
