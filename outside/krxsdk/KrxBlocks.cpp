// The SDK's memory of kind 1: host blocks, counted in a table so that only
// addresses this library handed out are ever freed.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "outside/krxsdk/KrxCompanions.h"

namespace {

struct Blocks {
  std::mutex lock;
  std::unordered_map<const void*, std::size_t> live;
};

Blocks& Table() {
  static Blocks* blocks = new Blocks();  // never destroyed: blocks may be freed at exit
  return *blocks;
}

}  // namespace

void* KrxBlockAllocate(std::size_t size) {
  if (size == 0) return nullptr;
  const std::size_t rounded = (size + 63) / 64 * 64;
  if (rounded < size) return nullptr;
  void* block = std::aligned_alloc(64, rounded);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, rounded);
  Blocks& blocks = Table();
  try {
    std::lock_guard<std::mutex> hold(blocks.lock);
    blocks.live.emplace(block, size);
  } catch (...) {
    std::free(block);
    return nullptr;
  }
  return block;
}

int KrxBlockFree(void* block) {
  Blocks& blocks = Table();
  {
    std::lock_guard<std::mutex> hold(blocks.lock);
    if (blocks.live.erase(block) == 0) return -1;
  }
  std::free(block);
  return 0;
}

std::size_t KrxBlockSize(const void* block) {
  Blocks& blocks = Table();
  std::lock_guard<std::mutex> hold(blocks.lock);
  const auto found = blocks.live.find(block);
  return found == blocks.live.end() ? 0 : found->second;
}

std::size_t KrxBlockCount() {
  Blocks& blocks = Table();
  std::lock_guard<std::mutex> hold(blocks.lock);
  return blocks.live.size();
}
