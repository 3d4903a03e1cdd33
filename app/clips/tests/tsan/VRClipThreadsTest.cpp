/*
 * Uses VRClip from several threads at once: eight threads create clips and collect their instance
 * numbers, and a writer and a reader share one clip's thumbnail key. Results are compared after
 * the joins, except the reader's checks, which run while the writer works.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "app/clips/VRClip.h"
#include "app/clips/tests/ClipsTestSupport.h"

namespace {

TEST(VRClipThreads, InstanceNumbersStayUniqueAcrossThreads) {
  constexpr int kThreads = 8;
  constexpr int kClipsPerThread = 500;
  // Sized before the threads start, and each thread appends only to its own ids[t], so no lock is
  // needed.
  std::vector<std::vector<std::uint32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&ids, t] {
      for (int i = 0; i < kClipsPerThread; ++i) {
        CUSharedPtr<VRClip> clip = VRClip::Create(clips_test::Text("/a/A001.MP4"));
        if (clip) ids[t].push_back(clip->GetInstanceID());
        if (clip) clip->SetThumbnailKey(clip->GetThumbnailKey() + 1);
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::set<std::uint32_t> unique;
  for (const auto& list : ids) {
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kClipsPerThread));
    // Each thread sees its own numbers increase.
    for (std::size_t i = 1; i < list.size(); ++i) EXPECT_LT(list[i - 1], list[i]);
    unique.insert(list.begin(), list.end());
  }
  // 8 threads times 500 clips: a number given out twice would leave fewer than 4000.
  EXPECT_EQ(unique.size(), static_cast<std::size_t>(kThreads * kClipsPerThread));
}

TEST(VRClipThreads, ThumbnailKeyIsSharedSafely) {
  CUSharedPtr<VRClip> clip = VRClip::Create(clips_test::Text("/a/A001.MP4"));
  ASSERT_TRUE(clip);
  std::thread writer([clip] {
    for (std::uint64_t key = 1; key <= 2000; ++key) clip->SetThumbnailKey(key);
  });
  std::uint64_t last = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::uint64_t key = clip->GetThumbnailKey();
    // The writer stores 1 to 2000 in rising order, so the reader may miss or repeat keys but not
    // see one fall.
    EXPECT_GE(key, last);
    last = key;
    EXPECT_FALSE(clip->GetPath()->View().empty());
  }
  writer.join();
  EXPECT_EQ(clip->GetThumbnailKey(), 2000u);
}

}  // namespace
