// The SDK's memory of kind 1: host blocks, counted in a table so that only
// addresses this library handed out are ever freed.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "outside/krxsdk/KrxCompanions.h"

namespace {

struct Blocks {
  std::unordered_map<const void*, std::size_t> live;
};

// The table: made when the library is loaded, given back when it is
// unloaded (or the process ends) with no block live. Blocks still live then
// may be freed later at exit, so they keep the table, and the last of them
// freed gives it back.
std::mutex g_lock;
Blocks* g_blocks = new (std::nothrow) Blocks();
bool g_unloading = false;

struct BlocksAtUnload {
  ~BlocksAtUnload() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_unloading = true;
    if (g_blocks != nullptr && g_blocks->live.empty()) {
      delete g_blocks;
      g_blocks = nullptr;
    }
  }
} g_blocksAtUnload;

}  // namespace

void* KrxBlockAllocate(std::size_t size) {
  if (size == 0) return nullptr;
  const std::size_t rounded = (size + 63) / 64 * 64;
  if (rounded < size) return nullptr;
  void* block = std::aligned_alloc(64, rounded);
  if (block == nullptr) return nullptr;
  std::memset(block, 0, rounded);
  try {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_blocks == nullptr) throw std::bad_alloc();
    g_blocks->live.emplace(block, size);
  } catch (...) {
    std::free(block);
    return nullptr;
  }
  return block;
}

int KrxBlockFree(void* block) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_blocks == nullptr || g_blocks->live.erase(block) == 0) return -1;
    if (g_unloading && g_blocks->live.empty()) {
      delete g_blocks;
      g_blocks = nullptr;
    }
  }
  std::free(block);
  return 0;
}

std::size_t KrxBlockSize(const void* block) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_blocks == nullptr) return 0;
  const auto found = g_blocks->live.find(block);
  return found == g_blocks->live.end() ? 0 : found->second;
}

std::size_t KrxBlockCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_blocks == nullptr ? 0 : g_blocks->live.size();
}
