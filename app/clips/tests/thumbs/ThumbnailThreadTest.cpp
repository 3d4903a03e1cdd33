// The thumbnail thread over request lists: the order of a pass over two
// lists, the 300 cached bitmaps of a pass, cached keys that need no work,
// message 36776 with its payload, lists that go away, and stopping.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>

#include "app/clips/VRThumbnailCache.h"
#include "app/clips/VRThumbnailThread.h"
#include "app/clips/tests/thumbs/ThumbsTestSupport.h"
#include "app/ui/CUIDrawing.h"

namespace {

using namespace thumbs_test;
using clips_test::TempFolder;
using clips_test::Text;

// Handed to the thread when it is made; the poster only records it, so the tests can compare it
// with the target of each post.
constexpr hlx::ui::WindowId kMainWindow = 7;

// Keeps every post with its payload.
class KeepingPoster final : public hlx::ui::MessagePoster {
 public:
  struct Sent {
    hlx::ui::WindowId target;
    std::uint32_t message;
    std::uintptr_t wParam, lParam;
    // Shared, so the copies that Posts() returns refer to one payload object. Addresses inside it
    // still match wParam and lParam after the vector grows, is copied or is cleared.
    std::shared_ptr<hlx::ui::Payload> payload;
  };
  bool Post(hlx::ui::WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
            hlx::ui::Payload payload) override {
    std::lock_guard lock(mutex_);
    posts_.push_back({target, message, wParam, lParam, std::make_shared<hlx::ui::Payload>(std::move(payload))});
    return true;
  }
  // Refuses the task and drops it without running it.
  bool PostTask(std::function<void()>) override { return false; }
  // Returns a copy made under the lock, so callers walk it while further posts may arrive.
  std::vector<Sent> Posts() {
    std::lock_guard lock(mutex_);
    return posts_;
  }
  // The posted paths' file names, in order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Posts() takes the lock itself. Holding mutex_ here as well would deadlock, since a
    // std::mutex cannot be locked twice by one thread.
    for (const Sent& post : Posts()) {
      const auto* record = post.payload->Get<VRThumbnailCreatedRecord>();
      // A payload of another type gives "?", which keeps its place in the order and fails the
      // comparison instead of crashing it.
      names.push_back(record ? std::filesystem::path(clips_test::Utf8(record->path)).filename().string() : "?");
    }
    return names;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    posts_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<Sent> posts_;
};

struct ThreadTest : ::testing::Test {
  // A failed ASSERT here keeps gtest from running the test body, so the tests use thread and
  // folder without checking them again.
  void SetUp() override {
    ASSERT_TRUE(InitializeJpegLibrary());
    ASSERT_TRUE(folder.ok());
    ASSERT_TRUE(VRThumbnailCache::GetOrCreateInstance());
    thread = VRThumbnailThread::Create(kMainWindow, poster);
    ASSERT_TRUE(thread);
  }
  // A clip whose thumbnail file is already there (so it loads fast); the
  // clip file itself holds nothing usable.
  CUSharedPtr<VRClip> ClipWithFile(const std::string& name) {
    const std::string path = folder / name;
    // EXPECT rather than ASSERT: ASSERT returns without a value, which does not compile in a
    // function that returns a clip.
    EXPECT_TRUE(tj::WriteFile(path, {0x00}));
    EXPECT_TRUE(tj::WriteFile(path + ".THM", SmallJpeg()));
    return VRClip::Create(Text(path));
  }
  static const std::vector<std::uint8_t>& SmallJpeg() {
    // Encoded once and reused for every clip. The 8 by 6 pixels are where the width of 8 checked
    // on a cached bitmap comes from.
    static const std::vector<std::uint8_t> jpeg = tj::EncodePatternJpeg(8, 6, 50);
    return jpeg;
  }
  // Makes clips prefix0.MP4, prefix1.MP4 and so on. The visible range includes both ends:
  // List("a", 6, 1, 2) has a0 to a5 with a1 and a2 visible. The range may reach past count when
  // the caller adds more clips afterwards.
  std::shared_ptr<VRThumbnailRequireList> List(const std::string& prefix, int count, std::int32_t first,
                                               std::int32_t last) {
    auto list = VRThumbnailRequireList::Create();
    auto clips = CUMutableArray::Create();
    for (int i = 0; i < count; ++i)
      clips->AddObject(CUSharedPtr<CUObject>(ClipWithFile(prefix + std::to_string(i) + ".MP4")));
    list->SetClips(clips);
    list->SetVisibleRange(first, last);
    return list;
  }
  // Moves the list to the front of the queue, which starts a pass, and returns false if the thread
  // is still busy when the wait runs out. The list must have been given to AddRequester before; a
  // requeue alone does nothing for an unknown list.
  bool RunPass(const std::shared_ptr<VRThumbnailRequireList>& front) {
    thread->RequeueRequester(front);
    return thread->WaitUntilIdle(10000);
  }

  // Members are destroyed from the last to the first: the thread's reference goes before the
  // poster and the folder that its work uses. Keep this order.
  TempFolder folder;
  std::shared_ptr<KeepingPoster> poster = std::make_shared<KeepingPoster>();
  CUSharedPtr<VRThumbnailThread> thread;
};

TEST_F(ThreadTest, APassTakesTheVisibleClipsOfEveryListThenTheSurroundingOnes) {
  const auto a = List("a", 6, 1, 2);
  const auto b = List("b", 4, 0, 0);
  thread->AddRequester(a);
  thread->AddRequester(b);
  thread->AddRequester(a);  // queued once
  // Adding lists starts no pass; only the requeue in RunPass does.
  EXPECT_EQ(thread->GetState(), VRThumbnailThread::kIdle);
  ASSERT_TRUE(RunPass(b));
  // The requeue puts b in front. Visible clips come first: b0, then a1 and a2. Then each list's
  // surroundings in turn, alternating after and before the visible range until one side runs out:
  // b1, b2, b3 for b, and a3, a0, a4, a5 for a.
  EXPECT_EQ(poster->Names(), (std::vector<std::string>{"b0.MP4", "a1.MP4", "a2.MP4", "b1.MP4", "b2.MP4", "b3.MP4",
                                                       "a3.MP4", "a0.MP4", "a4.MP4", "a5.MP4"}));
  EXPECT_EQ(thread->GetState(), VRThumbnailThread::kIdle);
}

TEST_F(ThreadTest, EveryNewBitmapIsAnnouncedToTheMainWindowWithItsPathAndKey) {
  const auto list = List("c", 2, 0, 1);
  thread->AddRequester(list);
  ASSERT_TRUE(RunPass(list));
  const auto posts = poster->Posts();
  ASSERT_EQ(posts.size(), 2u);
  const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::GetInstance();
  // Both clips are visible, so they are taken in list order and post i belongs to clip i.
  for (std::size_t i = 0; i < posts.size(); ++i) {
    const auto& post = posts[i];
    EXPECT_EQ(post.target, kMainWindow);
    EXPECT_EQ(post.message, 36776u);
    const auto* record = post.payload->Get<VRThumbnailCreatedRecord>();
    ASSERT_NE(record, nullptr);
    const CUSharedPtr<VRClip> clip = list->GetClips()->ObjectAtIndex(i).DynamicCast<VRClip>();
    // wParam and lParam point into the payload, which the event owns.
    EXPECT_EQ(post.wParam, reinterpret_cast<std::uintptr_t>(&record->path));
    EXPECT_EQ(post.lParam, reinterpret_cast<std::uintptr_t>(&record->key));
    EXPECT_EQ(record->path, clip->GetPath()->View());
    EXPECT_NE(clip->GetThumbnailKey(), 0u);
    // The record's key is compared with the low 32 bits of the clip's key, while the cache is
    // asked with the key as the clip returns it.
    EXPECT_EQ(record->key, static_cast<std::uint32_t>(clip->GetThumbnailKey()));
    const auto bitmap = cache->GetBitmap(clip->GetThumbnailKey());
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->GetPixelWidth(), 8);
  }
}

// Visible clip 2 first, then around it: 3, 1, 0. Each record names the
// clip's index in its request list and carries the hash of its path, so
// that the clip list finds the entry without hashing on the GUI thread.
TEST_F(ThreadTest, EachRecordNamesItsClipsIndexInTheRequestListAndCarriesThePathsHash) {
  const auto list = List("c", 4, 2, 2);
  thread->AddRequester(list);
  ASSERT_TRUE(RunPass(list));
  const auto posts = poster->Posts();
  // Must stop the test on a mismatch: order has four entries, and a fifth post would read past its
  // end.
  ASSERT_EQ(posts.size(), 4u);
  const std::int32_t order[] = {2, 3, 1, 0};
  for (std::size_t k = 0; k < posts.size(); ++k) {
    const auto* record = posts[k].payload->Get<VRThumbnailCreatedRecord>();
    ASSERT_NE(record, nullptr);
    const CUSharedPtr<VRClip> clip =
        list->GetClips()->ObjectAtIndex(static_cast<std::size_t>(order[k])).DynamicCast<VRClip>();
    EXPECT_EQ(record->path, clip->GetPath()->View()) << k;
    EXPECT_EQ(record->listIndex, order[k]) << k;
    EXPECT_EQ(record->pathHash, VRClipPathHash(record->path)) << k;
  }
}

TEST_F(ThreadTest, CachedKeysNeedNoMessageAndNoFileWork) {
  const auto list = List("d", 3, 0, 2);
  thread->AddRequester(list);
  ASSERT_TRUE(RunPass(list));
  ASSERT_EQ(poster->Posts().size(), 3u);
  // Forgets the first pass, so that a post seen below can only come from the second. Removing the
  // thumbnail files then leaves the cache as the only place that still has these bitmaps.
  poster->Clear();
  for (int i = 0; i < 3; ++i) std::filesystem::remove(folder / ("d" + std::to_string(i) + ".MP4.THM"));
  ASSERT_TRUE(RunPass(list));
  EXPECT_TRUE(poster->Posts().empty());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(std::filesystem::exists(folder / ("d" + std::to_string(i) + ".MP4.THM")));
}

// 300 clips with thumbnail files, then five stills: the stills of the same
// pass get their files but no bitmaps and no messages.
TEST_F(ThreadTest, OnlyTheFirstThreeHundredClipsOfAPassAreCached) {
  // The range already covers indexes 300 to 304, which the five stills fill below. With all 305
  // clips visible the pass goes in index order, so the stills come after the 300 that use up the
  // limit.
  auto list = List("e", 300, 0, 304);
  const auto clips = list->GetClips();
  std::vector<CUSharedPtr<VRClip>> stills;
  for (int i = 0; i < 5; ++i) {
    const std::string path = folder / ("IMG_" + std::to_string(i) + ".JPG");
    // No .THM file is written for a still, so one found after the pass was made by the pass from
    // the embedded thumbnail.
    ASSERT_TRUE(tj::WriteFile(path, StillWithThumbnail(32, 24)));
    stills.push_back(VRClip::Create(Text(path)));
    // Added to the array that the list already holds, and before AddRequester, so the worker does
    // not see it change.
    clips->AddObject(CUSharedPtr<CUObject>(stills.back()));
  }
  thread->AddRequester(list);
  ASSERT_TRUE(RunPass(list));
  EXPECT_EQ(poster->Posts().size(), 300u);
  const CUSharedPtr<VRThumbnailCache> cache = VRThumbnailCache::GetInstance();
  for (const auto& still : stills) {
    EXPECT_TRUE(std::filesystem::exists(clips_test::Utf8(still->GetPath()->View()) + ".THM"));
    EXPECT_FALSE(cache->Find(still->GetThumbnailKey(), false));
  }
}

TEST_F(ThreadTest, AClipWithoutAThumbnailIsPassedOverQuietly) {
  const auto list = VRThumbnailRequireList::Create();
  auto clips = CUMutableArray::Create();
  const std::string broken = folder / "BROKEN.MP4";
  // Two bytes and no .THM beside them: there is neither a thumbnail file to load nor a movie to
  // take one from.
  ASSERT_TRUE(tj::WriteFile(broken, {0x01, 0x02}));
  clips->AddObject(CUSharedPtr<CUObject>(VRClip::Create(Text(broken))));
  clips->AddObject(CUSharedPtr<CUObject>(ClipWithFile("f0.MP4")));
  list->SetClips(clips);
  list->SetVisibleRange(0, 1);
  thread->AddRequester(list);
  ASSERT_TRUE(RunPass(list));
  EXPECT_EQ(poster->Names(), std::vector<std::string>{"f0.MP4"});
  EXPECT_FALSE(std::filesystem::exists(broken + ".THM"));
}

// Something other than a regular file under a clip's thumbnail file name.
struct SpecialThumbnail {
  const char* name;
  // Puts the special file at thm and returns whether that worked; folder is there for kinds that
  // need a second file.
  std::function<bool(const std::string& thm, const std::string& folder)> make;
};

// gtest finds this by its name when it prints a parameter; without it the struct would be shown as
// raw bytes.
void PrintTo(const SpecialThumbnail& c, std::ostream* os) { *os << c.name; }

const SpecialThumbnail kSpecialThumbnails[] = {
    {"Fifo", [](const std::string& thm, const std::string&) { return ::mkfifo(thm.c_str(), 0600) == 0; }},
    {"LinkToAFifo",
     [](const std::string& thm, const std::string& folder) {
       // The link's target is relative, so it resolves in the link's own folder, to the pipe made
       // just before.
       return ::mkfifo((folder + "/pipe").c_str(), 0600) == 0 && ::symlink("pipe", thm.c_str()) == 0;
     }},
    {"Folder", [](const std::string& thm, const std::string&) { return ::mkdir(thm.c_str(), 0700) == 0; }},
};

// Opens every FIFO in the folder for writing, which lets a reader blocked in
// its open go on: a reader that waits shows as a failure, not a hung test.
struct FifoReleaser {
  std::string folder;
  // Also covers a test that ends early. As a local of the test body it runs before the fixture's
  // thread is destroyed, so a blocked worker is let go before anything waits for its end.
  ~FifoReleaser() { Release(); }
  void Release() const {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (!entry.is_fifo()) continue;
      // With O_NONBLOCK, opening a FIFO that has no reader fails at once instead of blocking this
      // thread. If a reader is waiting, both opens succeed, and the close then gives it end of
      // file.
      const int fd = ::open(entry.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
};

class SpecialThumbnailFile : public ThreadTest, public ::testing::WithParamInterface<SpecialThumbnail> {};

// The clip's thumbnail comes from the clip and the clips after it get
// theirs: nothing waits on the special file, and the thread ends at once.
TEST_P(SpecialThumbnailFile, NeitherHoldsThePassNorTheEnd) {
  const std::string clip = folder / "A001.MP4";
  // The movie carries its own thumbnail, so the pass has a source although the .THM name is taken.
  ASSERT_TRUE(tj::WriteFile(clip, MovieWithThumbnail(tj::EncodePatternJpeg(160, 120, 90))));
  ASSERT_TRUE(GetParam().make(clip + ".THM", folder.path()));
  const FifoReleaser releaser{folder.path()};
  auto list = VRThumbnailRequireList::Create();
  auto clips = CUMutableArray::Create();
  clips->AddObject(CUSharedPtr<CUObject>(VRClip::Create(Text(clip))));
  clips->AddObject(CUSharedPtr<CUObject>(ClipWithFile("after.MP4")));
  list->SetClips(clips);
  list->SetVisibleRange(0, 1);
  thread->AddRequester(list);
  thread->RequeueRequester(list);
  // This first wait decides the result. EXPECT lets the test go on after a failure, and the loop
  // below then frees blocked readers until the pass ends.
  const bool idle = thread->WaitUntilIdle(5000);
  EXPECT_TRUE(idle);
  while (!thread->WaitUntilIdle(100)) releaser.Release();
  EXPECT_EQ(poster->Names(), (std::vector<std::string>{"A001.MP4", "after.MP4"}));
  const auto start = std::chrono::steady_clock::now();
  thread.Reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// The names become the last part of the test names, so they must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SpecialThumbnailFile, ::testing::ValuesIn(kSpecialThumbnails),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadTest, ARequeueOfAListNeverAddedChangesNothing) {
  const auto list = List("g", 2, 0, 1);
  thread->RequeueRequester(list);
  EXPECT_EQ(thread->GetState(), VRThumbnailThread::kIdle);
  EXPECT_TRUE(thread->WaitUntilIdle(1000));
  EXPECT_TRUE(poster->Posts().empty());
}

TEST_F(ThreadTest, AListThatWentAwayIsDroppedFromTheQueue) {
  auto gone = List("h", 3, 0, 2);
  const auto kept = List("k", 2, 0, 1);
  thread->AddRequester(gone);
  thread->AddRequester(kept);
  // Drops the test's only reference while the list is queued. Had the queue kept it alive, h0 to
  // h2 would show up among the names.
  gone.reset();
  ASSERT_TRUE(RunPass(kept));
  EXPECT_EQ(poster->Names(), (std::vector<std::string>{"k0.MP4", "k1.MP4"}));
}

TEST_F(ThreadTest, DestroyingAnIdleThreadEndsItAtOnce) {
  ASSERT_TRUE(thread->WaitUntilIdle(1000));
  const auto start = std::chrono::steady_clock::now();
  thread.Reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(VRThumbnailThreadInstance, TheProcessWideThreadIsMadeOnceAndLetGo) {
  // Holds only if no earlier test left a process-wide thread behind; the fixture makes its threads
  // with Create.
  EXPECT_FALSE(VRThumbnailThread::GetInstance());
  const CUSharedPtr<VRThumbnailThread> made = VRThumbnailThread::GetOrCreateInstance(kMainWindow);
  ASSERT_TRUE(made);
  EXPECT_EQ(VRThumbnailThread::GetOrCreateInstance(kMainWindow).Get(), made.Get());
  VRThumbnailThread::ReleaseInstance();
  // The instance is gone for new callers although made still holds a reference to the thread
  // object.
  EXPECT_FALSE(VRThumbnailThread::GetInstance());
}

}  // namespace
