// Counts the blocks of one size asked of operator new while a BlockCount
// lives, on any thread (the video renderer copies frames on the source's
// streaming thread). The test program's plain and array forms of operator
// new and delete are replaced for this; they allocate with malloc as the
// library's own do.
#pragma once

#include <cstddef>

namespace hlx::dshow::testing {

class BlockCount {
 public:
  explicit BlockCount(std::size_t bytes);
  ~BlockCount();
  BlockCount(const BlockCount&) = delete;
  BlockCount& operator=(const BlockCount&) = delete;

  // How many blocks of exactly `bytes` bytes were asked for so far.
  std::size_t Blocks() const;
};

}  // namespace hlx::dshow::testing
