// The thumbnail cache in use order with its 1000 pooled entries, and the
// request list's visible and surrounding clips.
#include <gtest/gtest.h>

#include <vector>

#include "app/clips/VRThumbnailCache.h"
#include "app/clips/VRThumbnailRequireList.h"
#include "app/clips/tests/ClipsTestSupport.h"
#include "app/ui/CUIDrawing.h"

namespace {

// Makes a 2 x 2 bitmap of one grey: each row is 2 pixels of 3 bytes, hence the stride of 6 and the
// 12 bytes in all.
std::shared_ptr<CUIBitmap> Bitmap(unsigned char shade) {
  const unsigned char rgb[12] = {shade, shade, shade, shade, shade, shade, shade, shade, shade, shade, shade, shade};
  return CUIBitmap::CreateWithMemory(rgb, sizeof rgb, 2, 2, 6);
}

TEST(VRThumbnailCache, KeepsTheThousandMostRecentlyUsedKeys) {
  for (const bool fetchFirst : {false, true}) {
    SCOPED_TRACE(fetchFirst ? "first key fetched in between" : "no fetch");
    const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::Create();
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->FreeCount(), 1000u);
    const auto bitmap = Bitmap(1);
    // Fills the pool exactly, so the store of key 1001 further down finds no free entry and has to
    // evict one.
    for (std::uint64_t key = 1; key <= 1000; ++key) {
      cache->Store(key, bitmap);
      if (fetchFirst && key == 500) {
        EXPECT_TRUE(cache->GetBitmap(1));
      }
    }
    EXPECT_EQ(cache->FreeCount(), 0u);
    cache->Store(1001, bitmap);

    const std::vector<std::uint64_t> keys = cache->KeysInOrder();
    ASSERT_EQ(keys.size(), 1000u);
    EXPECT_EQ(keys.front(), 1001u);
    // Keys are stored in ascending order, so key 1 is the oldest unless the fetch at key 500 moved
    // it forward; then key 2 is the oldest.
    const std::uint64_t gone = fetchFirst ? 2 : 1;
    EXPECT_FALSE(cache->Find(gone, false));
    EXPECT_TRUE(cache->Find(fetchFirst ? 1 : 2, false));
    // The rest in use order: newest first, the fetched key where its fetch
    // put it.
    std::vector<std::uint64_t> expected{1001};
    for (std::uint64_t key = 1000; key >= 1; --key) {
      if (key == gone) continue;
      // The fetch came after 500 was stored and before 501, so key 1 sits between them: 501, 1,
      // 500. Its old place at the end is skipped below, or it would be listed twice.
      if (fetchFirst && key == 500) expected.push_back(1);
      if (fetchFirst && key == 1) continue;
      expected.push_back(key);
    }
    EXPECT_EQ(keys, expected);
  }
}

TEST(VRThumbnailCache, FindTouchesOnlyWhenAskedAndStoreReusesAPresentKey) {
  const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::Create();
  ASSERT_TRUE(cache);
  const auto first = Bitmap(10);
  const auto second = Bitmap(20);
  cache->Store(7, first);
  cache->Store(8, first);
  cache->Store(9, first);
  EXPECT_TRUE(cache->Find(7, false));
  EXPECT_EQ(cache->KeysInOrder(), (std::vector<std::uint64_t>{9, 8, 7}));
  VRThumbnailCacheEntry entry;
  // The third argument receives a copy of the entry's key and bitmap, while the true moves key 7
  // to the front: 9, 8, 7 becomes 7, 9, 8.
  EXPECT_TRUE(cache->Find(7, true, &entry));
  EXPECT_EQ(entry.key, 7u);
  EXPECT_EQ(entry.bitmap, first);
  EXPECT_EQ(cache->KeysInOrder(), (std::vector<std::uint64_t>{7, 9, 8}));
  EXPECT_FALSE(cache->Find(6, true));
  EXPECT_FALSE(cache->GetBitmap(6));

  const std::size_t free = cache->FreeCount();
  // Key 8 is present, so its entry takes the new bitmap and moves to the front without drawing
  // another from the pool.
  cache->Store(8, second);
  EXPECT_EQ(cache->FreeCount(), free);
  EXPECT_EQ(cache->KeysInOrder(), (std::vector<std::uint64_t>{8, 7, 9}));
  EXPECT_EQ(cache->GetBitmap(8), second);
}

TEST(VRThumbnailCache, AnEvictedBitmapLivesOnWhileACellHoldsIt) {
  const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::Create();
  ASSERT_TRUE(cache);
  cache->Store(1, Bitmap(30));
  const std::shared_ptr<CUIBitmap> held = cache->GetBitmap(1);
  // These 1000 keys and key 1 make 1001, one more than the pool holds, so exactly key 1 is pushed
  // out. Entries with a null bitmap take up a place like others.
  for (std::uint64_t key = 2; key <= 1001; ++key) cache->Store(key, nullptr);
  EXPECT_FALSE(cache->Find(1, false));
  ASSERT_TRUE(held);
  EXPECT_EQ(held->GetPixelWidth(), 2);
}

TEST(VRThumbnailCache, TheProcessWideCacheIsMadeOnce) {
  const CUSharedPtr<VRThumbnailCache> made = VRThumbnailCache::GetOrCreateInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(VRThumbnailCache::GetInstance().Get(), made.Get());
  EXPECT_EQ(VRThumbnailCache::GetOrCreateInstance().Get(), made.Get());
}

// Clip i is named after its index, which lets Indices read the order back from the names. The
// range includes both ends.
std::shared_ptr<VRThumbnailRequireList> ListOf(int count, std::int32_t first, std::int32_t last) {
  auto list = VRThumbnailRequireList::Create();
  auto clips = CUMutableArray::Create();
  for (int i = 0; i < count; ++i)
    clips->AddObject(CUSharedPtr<CUObject>(VRClip::Create(clips_test::Text("/clips/C" + std::to_string(i) + ".MP4"))));
  list->SetClips(clips);
  list->SetVisibleRange(first, last);
  return list;
}

// The clip indices a list hands out, in order, until it gives none.
std::vector<int> Indices(const VRThumbnailRequireList& list, bool visible) {
  std::vector<int> out;
  // The bound ends the loop even if a list kept returning clips; the largest list here has 10.
  for (std::int32_t n = 0; n < 100; ++n) {
    const CUSharedPtr<VRClip> clip = visible ? list.GetVisibleClip(n) : list.GetSurroundingClip(n);
    if (!clip) break;
    const std::string name = clips_test::Utf8(clip->GetName()->View());
    // For "C7.MP4" the substring is "7.MP4", and stoi stops at the dot and gives 7.
    out.push_back(std::stoi(name.substr(1)));
  }
  return out;
}

TEST(VRThumbnailRequireList, HandsOutTheVisibleClipsThenTheNearestAroundThem) {
  // With 10 clips and range 3 to 4, the surrounding clips alternate from last + 1 and first - 1:
  // 5, 2, 6, 1, 7, 0. The front is then used up, so 8 and 9 follow. The reversed range 5 to 4
  // starts at 5 and 4 by the same rule and so covers every clip.
  const struct {
    int count;
    std::int32_t first, last;
    std::vector<int> visible, surrounding;
  } cases[] = {
      {10, 3, 4, {3, 4}, {5, 2, 6, 1, 7, 0, 8, 9}},
      {10, 6, 7, {6, 7}, {8, 5, 9, 4, 3, 2, 1, 0}},
      {5, 0, 1, {0, 1}, {2, 3, 4}},        // starting at 0: straight on after the range
      {5, 3, 4, {3, 4}, {2, 1, 0}},        // ending at the last: straight on before it
      {3, 0, 2, {0, 1, 2}, {}},
      {10, -1, -1, {}, {}},                // nothing visible
      {10, 4, 12, {}, {}},                 // a range past the clips
      {10, 5, 4, {}, {5, 4, 6, 3, 7, 2, 8, 1, 9, 0}},  // reversed: no visible clips
      {0, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " clips, range " + std::to_string(c.first) + " to " + std::to_string(c.last));
    const auto list = ListOf(c.count, c.first, c.last);
    EXPECT_EQ(Indices(*list, true), c.visible);
    EXPECT_EQ(Indices(*list, false), c.surrounding);
  }
}

// The initial range 0 to 0 would cover one clip, but with no clips set both getters return null.
TEST(VRThumbnailRequireList, StartsEmptyAtZeroToZero) {
  const auto list = VRThumbnailRequireList::Create();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetFirstVisible(), 0);
  EXPECT_EQ(list->GetLastVisible(), 0);
  EXPECT_FALSE(list->GetVisibleClip(0));
  EXPECT_FALSE(list->GetSurroundingClip(0));
  // All four clips are visible here, so only the negative position can make the result null.
  EXPECT_FALSE(ListOf(4, 0, 3)->GetVisibleClip(-1));
}

}  // namespace
