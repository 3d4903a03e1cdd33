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

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace hlx::optra::test {

ScopedFailingAllocations::ScopedFailingAllocations(std::size_t atLeast) : previous_(t_failFrom) {
  t_failFrom = atLeast;
  t_refused = 0;
}

ScopedFailingAllocations::~ScopedFailingAllocations() { t_failFrom = previous_; }

std::size_t ScopedFailingAllocations::Refused() const { return t_refused; }

}  // namespace hlx::optra::test
