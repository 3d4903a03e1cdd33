#pragma once
// Bounded pools of equal blocks. A producer that wants to hand a frame
// downstream takes a block from the downstream's pool and waits while the
// pool is exhausted; the block comes back when the last reference to its
// sample goes. The pool's size is what makes a fast producer wait for a
// slow consumer.
//
// Waiters (takers and WaitAllReturned) sleep on one condition and are all
// woken on every return and on Abort, so no waiter misses a block.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/moviekit/FBCMovieKitResult.h"
#include "app/moviekit/KrxSdkFunc.h"

class FBCMovieKitMemAllocator : public CUObject {
 public:
  // A pool on which Initialize succeeded; empty otherwise.
  static CUSharedPtr<FBCMovieKitMemAllocator> Create(std::int32_t blockSize, std::int32_t blockCount);
  // A pool whose blocks come from the SDK's KrxAllocate (memory kind 1);
  // empty unless every block could be made.
  static CUSharedPtr<FBCMovieKitMemAllocator> CreateWithSdk(std::int32_t blockSize, std::int32_t blockCount,
                                                             const KrxSdkFunc& sdk);

  ~FBCMovieKitMemAllocator() override;

  // ResultInvalidArgument for a size or count that is not positive,
  // ResultOutOfResources when the memory cannot be had.
  virtual FBCMovieKitResult Initialize(std::int32_t blockSize, std::int32_t blockCount);
  // As Initialize with SDK blocks; when fewer blocks than asked are made the
  // count becomes the number made and the result is ResultOutOfResources.
  virtual FBCMovieKitResult InitializeWithSdk(std::int32_t blockSize, std::int32_t blockCount,
                                              std::uint32_t memoryKind, const KrxSdkFunc& sdk);
  virtual std::int32_t GetBlockSize();
  virtual bool HasFreeBlock();
  // Every present and future TakeBlock returns null until WaitAllReturned
  // has seen all blocks back.
  virtual void Abort();
  // Waits until every block is back, then ends an abort.
  virtual void WaitAllReturned();
  // The most recently returned free block; waits while none is free; null
  // while (or once) the pool is aborted.
  virtual void* TakeBlock();
  // A null block is ignored.
  virtual void ReturnBlock(void* block);

  std::int32_t GetBlockCount();

 protected:
  FBCMovieKitMemAllocator() = default;
  // Frees the host area(s); called by the destructor of the class that made them.
  void FreeHostMemory();

  std::mutex m_lock;
  std::condition_variable m_poolEvent;
  void* m_memory = nullptr;
  std::vector<void*> m_freeList;  // last in, first out
  std::int32_t m_blockSize = 0;
  std::int32_t m_blockCount = 0;
  bool m_aborting = false;
  bool m_sdkMemory = false;
  std::uint32_t m_memoryKind = 0;
  KrxSdkFunc m_sdk;
};

// A pool that never waits: when no block is free it grows by its growth step.
class FBCMovieKitExpandableMemAllocator : public FBCMovieKitMemAllocator {
 public:
  static CUSharedPtr<FBCMovieKitExpandableMemAllocator> Create(std::int32_t blockSize, std::int32_t growthStep);
  ~FBCMovieKitExpandableMemAllocator() override;

  FBCMovieKitResult Initialize(std::int32_t blockSize, std::int32_t blockCount) override;
  void* TakeBlock() override;

 private:
  FBCMovieKitExpandableMemAllocator() = default;

  std::int32_t m_growthStep = 0;
  std::vector<void*> m_extraAreas;
};

// Host areas are aligned for the vector kernels that read the blocks.
void* MovieKitAllocateArea(std::size_t bytes);
void MovieKitFreeArea(void* area);
