/*
 * Keeps bitmaps in least-recently-used order with two lists and a hash index. Nodes move between
 * m_pool and m_order by splice alone, so the iterators in m_index stay valid and no list node is
 * allocated after Create. Find, Store and GetBitmap take m_lock and then go through FindLocked,
 * while g_cacheMutex guards just the shared instance pointer.
 */
#include "app/clips/VRThumbnailCache.h"

#include <mutex>
#include <new>

#include "app/foundation/CUAutoLock.h"
#include "app/ui/CUIDrawing.h"

namespace {

std::mutex g_cacheMutex;  // guards g_cache
CUSharedPtr<VRThumbnailCache> g_cache;

}  // namespace

VRThumbnailCache::~VRThumbnailCache() = default;

CUSharedPtr<VRThumbnailCache> VRThumbnailCache::Create() {
  try {
    CUSharedPtr<VRThumbnailCache> cache(new VRThumbnailCache());
    cache->m_pool.resize(kCapacity);
    cache->m_index.reserve(kCapacity);
    return cache;
  } catch (...) {
    return CUSharedPtr<VRThumbnailCache>();
  }
}

CUSharedPtr<VRThumbnailCache> VRThumbnailCache::GetInstance() {
  std::lock_guard lock(g_cacheMutex);
  return g_cache;
}

CUSharedPtr<VRThumbnailCache> VRThumbnailCache::GetOrCreateInstance() {
  std::lock_guard lock(g_cacheMutex);
  // If Create fails, g_cache stays empty and the next call tries again.
  if (!g_cache) g_cache = Create();
  return g_cache;
}

VRThumbnailCache::Order::iterator VRThumbnailCache::FindLocked(std::uint64_t key, bool touch) {
  const auto it = m_index.find(key);
  if (it == m_index.end()) return m_order.end();
  if (touch) m_order.splice(m_order.begin(), m_order, it->second);  // iterators stay valid
  return it->second;
}

bool VRThumbnailCache::Find(std::uint64_t key, bool touch, VRThumbnailCacheEntry* found) {
  CUAutoLock lock(&m_lock);
  const auto it = FindLocked(key, touch);
  if (it == m_order.end()) return false;
  if (found != nullptr) *found = *it;
  return true;
}

void VRThumbnailCache::Store(std::uint64_t key, std::shared_ptr<CUIBitmap> bitmap) {
  CUAutoLock lock(&m_lock);
  auto it = FindLocked(key, true);
  if (it == m_order.end()) {
    // The first 1000 distinct keys use up the pool; the next new key evicts.
    if (!m_pool.empty()) {
      m_order.splice(m_order.begin(), m_pool, std::prev(m_pool.end()));
    } else if (!m_order.empty()) {
      // The least recently used entry makes room.
      m_index.erase(m_order.back().key);
      m_order.splice(m_order.begin(), m_order, std::prev(m_order.end()));
    } else {
      return;
    }
    it = m_order.begin();
    // An evicted key must be out of the index by now, or it would lead to the new key's bitmap.
    it->key = key;
    // Lets go of the evicted bitmap here, so a node returned to the pool holds none.
    it->bitmap.reset();
    try {
      m_index[key] = it;
    } catch (...) {
      // Without its index the entry could never be found: back to the pool.
      m_pool.splice(m_pool.end(), m_order, it);
      return;
    }
  }
  it->bitmap = std::move(bitmap);
}

// Null means either no entry or an entry stored with an empty bitmap; Find tells the two apart.
std::shared_ptr<CUIBitmap> VRThumbnailCache::GetBitmap(std::uint64_t key) {
  CUAutoLock lock(&m_lock);
  const auto it = FindLocked(key, true);
  if (it == m_order.end()) return nullptr;
  return it->bitmap;
}

std::vector<std::uint64_t> VRThumbnailCache::KeysInOrder() {
  CUAutoLock lock(&m_lock);
  std::vector<std::uint64_t> keys;
  keys.reserve(m_order.size());
  for (const VRThumbnailCacheEntry& entry : m_order) keys.push_back(entry.key);
  return keys;
}

std::size_t VRThumbnailCache::FreeCount() {
  CUAutoLock lock(&m_lock);
  return m_pool.size();
}
