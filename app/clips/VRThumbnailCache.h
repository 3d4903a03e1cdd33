#pragma once
// The process-wide store of clip thumbnails: bitmaps keyed by each clip's
// thumbnail key, most recently used first, at most 1000 of them. The entries
// are made once when the cache is created and reused from then on; an index
// from key to entry spares a look-up the walk over the order.
//
// Any thread: every operation takes the cache's lock, and bitmaps are handed
// out as shared references, so an evicted bitmap lives on while a cell still
// draws it.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"

class CUIBitmap;

struct VRThumbnailCacheEntry {
  std::uint64_t key = 0;
  std::shared_ptr<CUIBitmap> bitmap;
};

class VRThumbnailCache : public CUObject {
 public:
  static constexpr std::size_t kCapacity = 1000;

  // A new cache with its pooled entries; empty when memory runs out.
  static CUSharedPtr<VRThumbnailCache> Create();
  // The process-wide cache; empty until one is made.
  static CUSharedPtr<VRThumbnailCache> GetInstance();
  // The process-wide cache, made on the first call.
  static CUSharedPtr<VRThumbnailCache> GetOrCreateInstance();
  ~VRThumbnailCache() override;

  // The entry of the key (a copy of it), or none; with touch a found entry
  // becomes the most recently used.
  bool Find(std::uint64_t key, bool touch, VRThumbnailCacheEntry* found = nullptr);
  // Puts the bitmap under the key as the most recently used entry: a present
  // key is reused in place, else a pooled entry, else the least recently used
  // entry is evicted.
  void Store(std::uint64_t key, std::shared_ptr<CUIBitmap> bitmap);
  // Find with touch; the entry's bitmap or empty.
  std::shared_ptr<CUIBitmap> GetBitmap(std::uint64_t key);

  // The keys in use, most recently used first, and the pooled entries left.
  std::vector<std::uint64_t> KeysInOrder();
  std::size_t FreeCount();

 private:
  VRThumbnailCache() = default;
  using Order = std::list<VRThumbnailCacheEntry>;

  // Under the lock: the entry of the key moved to the front, or end().
  Order::iterator FindLocked(std::uint64_t key, bool touch);

  CURecursiveLock m_lock;
  Order m_order;  // in use, most recently used at the front
  Order m_pool;   // not yet used
  std::unordered_map<std::uint64_t, Order::iterator> m_index;
};
