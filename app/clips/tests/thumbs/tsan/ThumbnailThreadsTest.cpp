// The thumbnail thread and cache under concurrent use: visible ranges
// changed and requeued from one thread while the worker makes thumbnails,
// cells reading the cache meanwhile; the last requeue is always served.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/clips/VRThumbnailCache.h"
#include "app/clips/VRThumbnailThread.h"
#include "app/clips/tests/thumbs/ThumbsTestSupport.h"
#include "app/ui/CUIDrawing.h"

namespace {

using namespace thumbs_test;

class CountingPoster final : public hlx::ui::MessagePoster {
 public:
  bool Post(hlx::ui::WindowId, std::uint32_t, std::uintptr_t, std::uintptr_t, hlx::ui::Payload) override {
    ++posts;
    return true;
  }
  bool PostTask(std::function<void()>) override { return false; }
  std::atomic<int> posts{0};
};

TEST(ThumbnailThreads, RequeuesDuringWorkAreServedAndTheCacheStaysConsistent) {
  clips_test::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::GetOrCreateInstance();
  ASSERT_TRUE(cache);
  auto poster = std::make_shared<CountingPoster>();
  CUSharedPtr<VRThumbnailThread> thread = VRThumbnailThread::Create(7, poster);
  ASSERT_TRUE(thread);

  const auto jpeg = tj::EncodePatternJpeg(8, 6, 50);
  auto clips = CUMutableArray::Create();
  std::vector<CUSharedPtr<VRClip>> all;
  for (int i = 0; i < 60; ++i) {
    const std::string path = folder / ("T" + std::to_string(i) + ".MP4");
    ASSERT_TRUE(tj::WriteFile(path, {0x00}));
    ASSERT_TRUE(tj::WriteFile(path + ".THM", jpeg));
    all.push_back(VRClip::Create(clips_test::Text(path)));
    clips->AddObject(CUSharedPtr<CUObject>(all.back()));
  }
  auto list = VRThumbnailRequireList::Create();
  list->SetClips(clips);
  thread->AddRequester(list);

  std::atomic<bool> reading{true};
  std::thread cell([&] {
    while (reading)
      for (const auto& clip : all) (void)cache->GetBitmap(clip->GetThumbnailKey());
  });
  for (int round = 0; round < 40; ++round) {
    list->SetVisibleRange(round % 50, round % 50 + 9);
    thread->RequeueRequester(list);
    std::this_thread::yield();
  }
  // The last range asked for clips 39 to 48: all of them end up cached.
  ASSERT_TRUE(thread->WaitUntilIdle(20000));
  reading = false;
  cell.join();
  for (int i = 39; i <= 48; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(all[i]->GetThumbnailKey(), 0u);
    EXPECT_TRUE(cache->GetBitmap(all[i]->GetThumbnailKey()));
  }
  EXPECT_GE(poster->posts.load(), 60);
  thread.Reset();
}

}  // namespace
