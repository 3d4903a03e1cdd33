/*
 * Runs the middle of a chain: the upstream borrows a block with GetInputSample, fills it and
 * queues it through ReceiveSample, which resumes the task. Process then takes the front sample,
 * borrows an output sample from the downstream, has ProcessSample fill it and passes it on through
 * the downstream's own ReceiveSample. An atomic count follows the queue's length so that it can be
 * polled without the queue lock. Disconnecting, draining and destruction can each interrupt this
 * flow, so queued samples may be dropped unprocessed.
 */
#include "app/moviekit/FBCMovieKitMovieQueueTask.h"

#include "app/foundation/CUAutoLock.h"

// Virtual dispatch in a destructor stops at this class, so a derived task's override of Terminate
// is not reached from here.
FBCMovieKitMovieQueueTask::~FBCMovieKitMovieQueueTask() {
  Terminate();
  CUAutoLock hold(&m_sampleLock);
  ClearQueue();
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::CreateInputPool(std::int32_t blockSize, std::int32_t blockCount) {
  // Allocated before the lock is taken, so the queue is held up just for the pointer swap; a
  // failed allocation leaves the earlier pool in place.
  CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::Create(blockSize, blockCount);
  if (!pool) return ResultInitFailed;
  CUAutoLock hold(&m_queueLock);
  m_inputPool = pool;
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::CreateSdkInputPool(std::int32_t blockSize, std::int32_t blockCount,
                                                              const KrxSdkFunc& sdk) {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = FBCMovieKitMemAllocator::CreateWithSdk(blockSize, blockCount, sdk);
  if (!pool) return ResultInitFailed;
  CUAutoLock hold(&m_queueLock);
  m_inputPool = pool;
  return ResultSuccess;
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMovieQueueTask::GetInputPool() {
  CUAutoLock hold(&m_queueLock);
  // The returned reference keeps the pool alive for the caller even if another pool replaces it
  // once the lock is released.
  return m_inputPool;
}

CUSharedPtr<FBCMovieKitMediaSample> FBCMovieKitMovieQueueTask::GetInputSample() {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = GetInputPool();
  // Without a lock: this waits while the pool is exhausted.
  return FBCMovieKitMediaSample::Create(pool);
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::ReceiveSample(CUSharedPtr<CUObject> sample) {
  return QueueInputSample(std::move(sample));
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::QueueInputSample(CUSharedPtr<CUObject> sample) {
  // The queue lock only: the sample lock is held through the task's work.
  CUAutoLock hold(&m_queueLock);
  if (!sample || IsDraining()) return ResultFailed;
  m_inputQueue.AddObject(std::move(sample));
  // Published before Resume, so that the woken task finds a nonzero count in HasPendingWork.
  m_queued.store(m_inputQueue.Count(), std::memory_order_release);
  Resume();
  return ResultSuccess;
}

CUSharedPtr<CUObject> FBCMovieKitMovieQueueTask::TakeFrontSample() {
  CUAutoLock hold(&m_queueLock);
  if (m_inputQueue.Count() == 0) return {};
  CUSharedPtr<CUObject> front = m_inputQueue.ObjectAtIndex(0);
  m_inputQueue.RemoveFirstObject();
  m_queued.store(m_inputQueue.Count(), std::memory_order_release);
  return front;
}

CUSharedPtr<CUObject> FBCMovieKitMovieQueueTask::FrontSample() const {
  CUAutoLock hold(&m_queueLock);
  if (m_inputQueue.Count() == 0) return {};
  return m_inputQueue.ObjectAtIndex(0);
}

void FBCMovieKitMovieQueueTask::ClearQueue() {
  CUAutoLock hold(&m_queueLock);
  m_inputQueue.RemoveAllObjects();
  m_queued.store(0, std::memory_order_release);
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&m_sampleLock);
  CUSharedPtr<FBCMovieKitMovieBaseUnit> old = DownstreamReference();
  // The old unit drops its link to this task before the new one is stored; an empty unit therefore
  // just disconnects.
  if (old) old->SetUpstream({});
  FBCMovieKitMovieBaseUnit::SetDownstream(unit);
  if (!unit) return ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> self(static_cast<FBCMovieKitMovieBaseUnit*>(this));
  const FBCMovieKitResult result = unit->SetUpstream(self);
  if (MovieKitSucceeded(result)) Resume();
  return result;
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) {
  CUAutoLock hold(&m_sampleLock);
  FBCMovieKitMovieBaseUnit::SetUpstream(unit);
  // Size and duration are a snapshot: a later change in the upstream is not seen until it is
  // connected again.
  if (unit) {
    m_inputWidth = unit->GetOutputWidth();
    m_inputHeight = unit->GetOutputHeight();
    m_inputFrameDuration = unit->GetTimeStamp();
  } else {
    m_inputWidth = 0;
    m_inputHeight = 0;
    m_inputFrameDuration.Reset();
  }
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::SyncToReferenceTime(std::int32_t latenessMilliseconds) {
  (void)latenessMilliseconds;
  CUAutoLock hold(&m_sampleLock);
  CUSharedPtr<FBCMovieKitMovieReferenceTime> clock = ReferenceTimeReference();
  if (!clock) return ResultNotSupported;
  CUSharedPtr<FBCMovieKitTimeStamp> now = clock->GetTime();
  if (!now) return ResultNotSupported;
  CUAutoLock queue(&m_queueLock);
  // TakeFrontSample locks the queue again, which the recursive lock permits. With three samples
  // queued and the first two classified as neither 1 nor 2, both go and the third stays
  // unclassified. An object that is not a media sample is dropped like a passed one.
  while (m_inputQueue.Count() > 1) {
    CUSharedPtr<FBCMovieKitMediaSample> front = m_inputQueue.ObjectAtIndex(0).DynamicCast<FBCMovieKitMediaSample>();
    if (front) {
      const std::uint32_t where = ClassifyTimeStampInRange(front, now);
      if (where == 1 || where == 2) break;
    }
    TakeFrontSample();
  }
  return ResultNotSupported;
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::RequestDrain() {
  FBCMovieKitMovieTask::RequestDrain();
  CUSharedPtr<FBCMovieKitMemAllocator> pool = GetInputPool();
  // Ends the wait of an upstream blocked in GetInputSample on an exhausted pool.
  if (pool) pool->Abort();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::WaitDrained() {
  CUSharedPtr<FBCMovieKitMemAllocator> pool = GetInputPool();
  // Queued samples hold blocks of this pool until Process clears the queue under the sample lock,
  // so a caller holding that lock would wait forever.
  if (pool) pool->WaitAllReturned();
  return FBCMovieKitMovieTask::WaitDrained();
}

std::size_t FBCMovieKitMovieQueueTask::HasPendingWork() {
  if (GetDownstream() == nullptr) return 0;
  return m_queued.load(std::memory_order_acquire);
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::ProcessSample(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                                          const CUSharedPtr<FBCMovieKitMediaSample>& output) {
  (void)input;
  (void)output;
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieQueueTask::Process() {
  CUAutoLock hold(&m_sampleLock);
  if (IsDraining()) {
    ClearQueue();
    return ResultNoMoreData;
  }
  FBCMovieKitResult result = ResultSuccess;
  CUSharedPtr<FBCMovieKitMovieBaseUnit> downstream = DownstreamReference();
  if (downstream && QueuedCount() != 0) {
    CUSharedPtr<CUObject> front = TakeFrontSample();
    // The downstream may make this wait for a free block, so the sample lock is let go meanwhile.
    // One Unlock frees a recursive lock just when it is held once: Process must not be entered
    // with it held. The local reference keeps the downstream alive, and the output goes to the
    // unit that lent the block even if the link changes during the wait.
    m_sampleLock.Unlock();
    CUSharedPtr<FBCMovieKitMediaSample> output = downstream->GetInputSample();
    m_sampleLock.Lock();
    CUSharedPtr<FBCMovieKitMediaSample> input = front.DynamicCast<FBCMovieKitMediaSample>();
    if (!output) {
      // The downstream's pool was aborted by a drain: the input is dropped.
    } else if (!input) {
      // Not a media sample: nothing to work from.
    } else {
      result = ProcessSample(input, output);
      if (MovieKitSucceeded(result)) {
        output->CopyProperties(input);
        // Set after the copy, so the output carries this task's format whatever the input's
        // properties were.
        output->outputFormat = static_cast<std::int32_t>(GetOutputFormat());
        result = downstream->ReceiveSample(CUSharedPtr<CUObject>(output));
      }
    }
  }
  // With two samples queued, the first successful step returns ResultSuccess and the second
  // ResultNoMoreData. A failure is returned as it is, even when the queue is empty.
  if (MovieKitSucceeded(result) && (QueuedCount() == 0 || !downstream)) return ResultNoMoreData;
  return result;
}
