/*
 * Lends equal memory blocks from a free list guarded by one mutex. Host pools cut the blocks from
 * a single area, while SDK pools allocate them one by one. m_blockCount counts free and lent
 * blocks together, so a free list of that length means nothing is out; the destructor of an SDK
 * pool and WaitAllReturned both rely on this. The expandable pool uses the same list but adds
 * another area where the plain pool would sleep.
 */
#include "app/moviekit/FBCMovieKitMemAllocator.h"

#include <new>

namespace {
constexpr std::align_val_t kAreaAlignment{64};
}

void* MovieKitAllocateArea(std::size_t bytes) { return ::operator new(bytes, kAreaAlignment, std::nothrow); }

// Memory from the aligned operator new has to go back through the delete that takes the same
// alignment; plain delete would be undefined behaviour.
void MovieKitFreeArea(void* area) {
  if (area != nullptr) ::operator delete(area, kAreaAlignment);
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMemAllocator::Create(std::int32_t blockSize, std::int32_t blockCount) {
  CUSharedPtr<FBCMovieKitMemAllocator> pool(new (std::nothrow) FBCMovieKitMemAllocator());
  if (!pool || pool->Initialize(blockSize, blockCount) != ResultSuccess) return {};
  return pool;
}

CUSharedPtr<FBCMovieKitMemAllocator> FBCMovieKitMemAllocator::CreateWithSdk(std::int32_t blockSize,
                                                                           std::int32_t blockCount,
                                                                           const KrxSdkFunc& sdk) {
  CUSharedPtr<FBCMovieKitMemAllocator> pool(new (std::nothrow) FBCMovieKitMemAllocator());
  if (!pool || pool->InitializeWithSdk(blockSize, blockCount, kKrxMemoryKindHost, sdk) != ResultSuccess) return {};
  return pool;
}

FBCMovieKitMemAllocator::~FBCMovieKitMemAllocator() {
  if (m_sdkMemory) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_aborting = true;
    m_poolEvent.notify_all();
    // SDK blocks are freed one by one from the free list, so a block still lent would be missed.
    // The wait gives up the mutex while it sleeps, which lets ReturnBlock get in.
    m_poolEvent.wait(hold, [this] { return m_freeList.size() >= static_cast<std::size_t>(m_blockCount); });
    if (m_sdk.KrxDeallocate != nullptr) {
      for (void* block : m_freeList) m_sdk.KrxDeallocate(block, m_memoryKind);
    }
    m_freeList.clear();
  }
  FreeHostMemory();
}

void FBCMovieKitMemAllocator::FreeHostMemory() {
  MovieKitFreeArea(m_memory);
  // The expandable pool's destructor calls this and the base destructor calls it again; the null
  // makes the second call do nothing.
  m_memory = nullptr;
}

FBCMovieKitResult FBCMovieKitMemAllocator::Initialize(std::int32_t blockSize, std::int32_t blockCount) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_aborting = false;
  m_sdkMemory = false;
  if (blockSize <= 0 || blockCount <= 0) return ResultInvalidArgument;
  const std::size_t size = static_cast<std::size_t>(blockSize);
  // The product is formed in size_t: 300 blocks of 8294400 bytes need 2488320000 bytes, more than
  // an int32 holds.
  void* area = MovieKitAllocateArea(size * static_cast<std::size_t>(blockCount));
  if (area == nullptr) return ResultOutOfResources;
  try {
    // The list is built aside, so a failed allocation leaves the pool's current list and area
    // untouched.
    std::vector<void*> blocks;
    blocks.reserve(static_cast<std::size_t>(blockCount));
    // With blockSize 1000 and three blocks the offsets are 0, 1000 and 2000, and the block at 2000
    // is lent first. The area's start is aligned to 64 bytes; later blocks share that alignment
    // only when blockSize is a multiple of 64.
    for (std::int32_t i = 0; i < blockCount; ++i) blocks.push_back(static_cast<std::uint8_t*>(area) + size * i);
    m_freeList = std::move(blocks);
  } catch (const std::bad_alloc&) {
    MovieKitFreeArea(area);
    return ResultOutOfResources;
  }
  // The previous area goes away here, so a pool may be initialized again only when none of its
  // blocks is lent.
  MovieKitFreeArea(m_memory);
  m_memory = area;
  m_blockSize = blockSize;
  m_blockCount = blockCount;
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMemAllocator::InitializeWithSdk(std::int32_t blockSize, std::int32_t blockCount,
                                                            std::uint32_t memoryKind, const KrxSdkFunc& sdk) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_aborting = false;
  m_sdkMemory = true;
  m_memoryKind = memoryKind;
  m_sdk = sdk;
  if (blockSize <= 0 || blockCount <= 0) return ResultInvalidArgument;
  m_blockSize = blockSize;
  m_blockCount = blockCount;
  std::int32_t made = 0;
  try {
    m_freeList.reserve(static_cast<std::size_t>(blockCount));
    while (made < blockCount && m_sdk.KrxAllocate != nullptr) {
      void* block = nullptr;
      if (m_sdk.KrxAllocate(&block, static_cast<std::uint32_t>(blockSize), memoryKind) != 0 || block == nullptr) break;
      m_freeList.push_back(block);
      ++made;
    }
  } catch (const std::bad_alloc&) {
  }
  if (made == blockCount) return ResultSuccess;
  // If 3 of 8 blocks were made, the count becomes 3 and matches the free list. Left at 8, the
  // destructor would wait for five blocks that do not exist.
  m_blockCount = made;
  return ResultOutOfResources;
}

std::int32_t FBCMovieKitMemAllocator::GetBlockSize() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_blockSize;
}

std::int32_t FBCMovieKitMemAllocator::GetBlockCount() {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_blockCount;
}

bool FBCMovieKitMemAllocator::HasFreeBlock() {
  std::lock_guard<std::mutex> hold(m_lock);
  return !m_freeList.empty();
}

void FBCMovieKitMemAllocator::Abort() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_aborting = true;
  m_poolEvent.notify_all();
}

void FBCMovieKitMemAllocator::WaitAllReturned() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_poolEvent.wait(hold, [this] { return m_freeList.size() >= static_cast<std::size_t>(m_blockCount); });
  m_aborting = false;
}

void* FBCMovieKitMemAllocator::TakeBlock() {
  std::unique_lock<std::mutex> hold(m_lock);
  m_poolEvent.wait(hold, [this] { return m_aborting || !m_freeList.empty(); });
  // Abort is tested before the list, so an aborted pool gives null even when blocks are free.
  if (m_aborting) return nullptr;
  void* block = m_freeList.back();
  m_freeList.pop_back();
  return block;
}

// Each lent block must come back once and to its own pool. Nothing here checks that, and a block
// listed twice would be lent to two takers.
void FBCMovieKitMemAllocator::ReturnBlock(void* block) {
  if (block == nullptr) return;
  std::lock_guard<std::mutex> hold(m_lock);
  // The list has room for every block the pool owns (reserved when made).
  m_freeList.push_back(block);
  m_poolEvent.notify_all();
}

CUSharedPtr<FBCMovieKitExpandableMemAllocator> FBCMovieKitExpandableMemAllocator::Create(std::int32_t blockSize,
                                                                                         std::int32_t growthStep) {
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> pool(new (std::nothrow) FBCMovieKitExpandableMemAllocator());
  if (!pool || pool->Initialize(blockSize, growthStep) != ResultSuccess) return {};
  return pool;
}

FBCMovieKitExpandableMemAllocator::~FBCMovieKitExpandableMemAllocator() {
  for (void* area : m_extraAreas) MovieKitFreeArea(area);
  m_extraAreas.clear();
  FreeHostMemory();
}

FBCMovieKitResult FBCMovieKitExpandableMemAllocator::Initialize(std::int32_t blockSize, std::int32_t blockCount) {
  {
    // The inner scope releases m_lock before the base Initialize locks it again; std::mutex is not
    // recursive, so holding it across the call would deadlock.
    std::lock_guard<std::mutex> hold(m_lock);
    m_growthStep = blockCount;
  }
  return FBCMovieKitMemAllocator::Initialize(blockSize, blockCount);
}

void* FBCMovieKitExpandableMemAllocator::TakeBlock() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_aborting) return nullptr;
  if (m_freeList.empty() && m_blockSize > 0 && m_growthStep > 0) {
    const std::size_t size = static_cast<std::size_t>(m_blockSize);
    const std::size_t step = static_cast<std::size_t>(m_growthStep);
    const bool countFits = m_blockCount <= INT32_MAX - m_growthStep;
    void* area = countFits ? MovieKitAllocateArea(size * step) : nullptr;
    if (area != nullptr) {
      try {
        // Both reservations come before the first push, so nothing after them can throw and the
        // catch frees an area that no list knows yet. With a step of 4 and all 4 blocks lent, the
        // list gets room for 8, the count becomes 8, and 3 blocks stay free after this call.
        m_extraAreas.reserve(m_extraAreas.size() + 1);
        m_freeList.reserve(static_cast<std::size_t>(m_blockCount) + step);
        m_extraAreas.push_back(area);
        for (std::size_t i = 0; i < step; ++i) m_freeList.push_back(static_cast<std::uint8_t*>(area) + size * i);
        m_blockCount += m_growthStep;
      } catch (const std::bad_alloc&) {
        MovieKitFreeArea(area);
      }
    }
  }
  // When growth was impossible the caller gets null instead of waiting for a return.
  if (m_freeList.empty()) return nullptr;
  void* block = m_freeList.back();
  m_freeList.pop_back();
  return block;
}
