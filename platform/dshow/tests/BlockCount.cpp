/*
 * Replaces the program's plain and array operator new and delete with ones over malloc and free
 * that also count the requests of one chosen size. Two global atomics hold the state: the
 * BlockCount constructor clears the count and sets the size, the operators compare and add, and
 * the destructor turns counting off. As the state is global, one BlockCount may live at a time.
 */
#include "platform/dshow/tests/BlockCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// 0: nothing is counted.
std::atomic<std::size_t> g_countedBytes{0};
std::atomic<std::size_t> g_countedBlocks{0};

void* AllocateCounted(std::size_t size) noexcept {
  const std::size_t counted = g_countedBytes.load(std::memory_order_relaxed);
  if (counted != 0 && size == counted) g_countedBlocks.fetch_add(1, std::memory_order_relaxed);
  // malloc may answer a request for 0 bytes with null, which AllocateOrThrow would take for a
  // failure, so 1 byte is asked for.
  return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(std::size_t size) {
  if (void* block = AllocateCounted(size)) return block;
  throw std::bad_alloc();
}

}  // namespace

// The aligned forms stay the library's own: they allocate with
// aligned_alloc and free with free, as ours do.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateCounted(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateCounted(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace hlx::dshow::testing {

BlockCount::BlockCount(std::size_t bytes) {
  // Cleared before the size is set: another thread may start counting as soon as it is.
  g_countedBlocks = 0;
  g_countedBytes = bytes;
}

BlockCount::~BlockCount() { g_countedBytes = 0; }

std::size_t BlockCount::Blocks() const { return g_countedBlocks; }

}  // namespace hlx::dshow::testing
