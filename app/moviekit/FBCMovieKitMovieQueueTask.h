#pragma once
// What every task with an input queue shares (the decoder, the raw
// decompress and developer tasks, the pixel converter, the transform and
// upscale tasks, the export multiplexers): the input queue and pool, the
// queueing form of ReceiveSample, the drain of the pool, and the shared
// work step that turns the front sample into one output sample for the
// downstream.
//
// Locks: the sample lock guards the task's working state and is held for a
// whole step, the task's own work included; the queue and the pool have a
// lock of their own, held only for a queue operation, so that the upstream
// hands in the next sample (and borrows a block) while this task works.
// Lock order: the sample lock, then the queue lock, then the unit lock and
// the task lock; never the other way round.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "app/foundation/CUArray.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitMemAllocator.h"
#include "app/moviekit/FBCMovieKitMovieBaseUnit.h"
#include "app/moviekit/FBCMovieKitMovieTask.h"

class FBCMovieKitMovieQueueTask : public FBCMovieKitMovieTask, public FBCMovieKitMovieBaseUnit {
 public:
  ~FBCMovieKitMovieQueueTask() override;

  // Unit side.
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override;
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> sample) override;
  FBCMovieKitResult SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  FBCMovieKitResult SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit> unit) override;
  // Drops queued samples that the reference time has passed, keeping at
  // least one; ResultNotSupported in every case.
  FBCMovieKitResult SyncToReferenceTime(std::int32_t latenessMilliseconds) override;

  // Task side.
  FBCMovieKitResult RequestDrain() override;
  FBCMovieKitResult WaitDrained() override;
  // The queued samples while there is a downstream to deliver them to. A
  // task at the end of an unfinished chain rests instead of stepping
  // round after round over samples it cannot hand on; connecting it
  // resumes it.
  std::size_t HasPendingWork() override;
  // The shared work step (see ProcessSample).
  FBCMovieKitResult Process() override;

  // The queueing form of ReceiveSample: ResultFailed for an empty sample or
  // while draining (the sample is let go), else queued and the task resumed.
  FBCMovieKitResult QueueInputSample(CUSharedPtr<CUObject> sample);

  std::size_t QueuedCount() const { return m_queued.load(std::memory_order_acquire); }
  CUSharedPtr<FBCMovieKitMemAllocator> GetInputPool();

 protected:
  FBCMovieKitMovieQueueTask() = default;

  // Makes the input pool (part of the task's initialisation).
  FBCMovieKitResult CreateInputPool(std::int32_t blockSize, std::int32_t blockCount);
  // The same with blocks of the raw-movie SDK's memory.
  FBCMovieKitResult CreateSdkInputPool(std::int32_t blockSize, std::int32_t blockCount, const KrxSdkFunc& sdk);
  // The task's own work from `input` into `output` (a sample of the
  // downstream's pool); called with the sample lock held (not the queue
  // lock: the upstream queues meanwhile). The shared step
  // then copies the input's properties, sets the output kind and hands the
  // output on. The base copies nothing.
  virtual FBCMovieKitResult ProcessSample(const CUSharedPtr<FBCMovieKitMediaSample>& input,
                                          const CUSharedPtr<FBCMovieKitMediaSample>& output);
  // Removes and returns the front of the queue (empty when there is none).
  CUSharedPtr<CUObject> TakeFrontSample();
  // The front of the queue, left queued (empty when there is none).
  CUSharedPtr<CUObject> FrontSample() const;
  void ClearQueue();

  CURecursiveLock& SampleLock() { return m_sampleLock; }

  // Copied from the upstream when it is connected.
  std::int32_t m_inputWidth = 0;
  std::int32_t m_inputHeight = 0;
  CUSharedPtr<FBCMovieKitTimeStamp> m_inputFrameDuration;

 private:
  CURecursiveLock m_sampleLock;
  // Guards the input queue and the input pool's pointer.
  mutable CURecursiveLock m_queueLock;
  CUMutableArray m_inputQueue;
  std::atomic<std::size_t> m_queued{0};
  CUSharedPtr<FBCMovieKitMemAllocator> m_inputPool;
};
