#include "libs/optra/dll/tests/FailingAllocations.h"

#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kNever = static_cast<std::size_t>(-1);
thread_local std::size_t t_failFrom = kNever;
thread_local std::size_t t_refused = 0;

void* Allocate(std::size_t size) {
  if (size >= t_failFrom) {
    ++t_refused;
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
  if (size >= t_failFrom) {
    ++t_refused;
    throw std::bad_alloc();
  }
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = (size + align - 1) / align * align;
  if (void* block = std::aligned_alloc(align, rounded != 0 ? rounded : align)) return block;
  throw std::bad_alloc();
}

// The nothrow forms refuse the same sizes, answering nullptr as the
// library's own nothrow operator new does when the throwing one throws.
template <typename Alloc>
void* AllocateOrNull(Alloc alloc) noexcept {
  try {
    return alloc();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// Every form is replaced, so that whatever form a block comes from (the
// nothrow and aligned ones included), the matching delete is ours too and
// frees it with the allocator it came from.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull([size] { return Allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull([size] { return Allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return AllocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull([=] { return AllocateAligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return AllocateOrNull([=] { return AllocateAligned(size, alignment); });
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }

namespace hlx::optra::test {

ScopedFailingAllocations::ScopedFailingAllocations(std::size_t atLeast) : previous_(t_failFrom) {
  t_failFrom = atLeast;
  t_refused = 0;
}

ScopedFailingAllocations::~ScopedFailingAllocations() { t_failFrom = previous_; }

std::size_t ScopedFailingAllocations::Refused() const { return t_refused; }

}  // namespace hlx::optra::test
