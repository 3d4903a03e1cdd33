// Allocation failure on demand for the tests of this folder: while a
// ScopedFailingAllocations lives, every operator new on its thread of at
// least `atLeast` bytes throws std::bad_alloc (the nothrow forms answer
// nullptr), as a machine out of memory would. Every form of the test
// program's operator new and delete is replaced for this.
#pragma once

#include <cstddef>

namespace hlx::optra::test {

class ScopedFailingAllocations {
 public:
  explicit ScopedFailingAllocations(std::size_t atLeast);
  ~ScopedFailingAllocations();
  ScopedFailingAllocations(const ScopedFailingAllocations&) = delete;
  ScopedFailingAllocations& operator=(const ScopedFailingAllocations&) = delete;

  // How many allocations were refused so far.
  std::size_t Refused() const;

 private:
  std::size_t previous_;
};

}  // namespace hlx::optra::test
