#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "app/moviekit/FBCMovieKitMediaSample.h"
#include "app/moviekit/FBCMovieKitMemAllocator.h"
#include "app/moviekit/FBCMovieKitglTextureBuffer.h"

namespace {

using namespace std::chrono_literals;
using Pool = CUSharedPtr<FBCMovieKitMemAllocator>;
using Sample = CUSharedPtr<FBCMovieKitMediaSample>;

// Long enough that a taker that should block has had every chance to run,
// short enough to keep the suite fast.
constexpr auto kBlockedFor = 30ms;
constexpr auto kGuard = 5s;

TEST(MemAllocator, RefusesSizesAndCountsThatAreNotPositive) {
  EXPECT_FALSE(FBCMovieKitMemAllocator::Create(0, 5));
  EXPECT_FALSE(FBCMovieKitMemAllocator::Create(1024, 0));
  EXPECT_FALSE(FBCMovieKitMemAllocator::Create(-1, 5));
  EXPECT_FALSE(FBCMovieKitExpandableMemAllocator::Create(0, 32));
  EXPECT_FALSE(FBCMovieKitExpandableMemAllocator::Create(16, 0));
  EXPECT_FALSE(FBCMovieKitMediaSample::Create(Pool()));
  Pool pool = FBCMovieKitMemAllocator::Create(1024, 5);
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->Initialize(0, 5), ResultInvalidArgument);
  EXPECT_EQ(pool->GetBlockSize(), 1024);  // a refused Initialize keeps the pool
  EXPECT_EQ(pool->GetBlockCount(), 5);
}

TEST(MemAllocator, LendsTheLastReturnedBlockFirstAndBlocksAreDistinct) {
  Pool pool = FBCMovieKitMemAllocator::Create(64, 4);
  ASSERT_TRUE(pool);
  std::vector<Sample> samples;
  std::set<void*> blocks;
  for (int i = 0; i < 4; ++i) {
    samples.push_back(FBCMovieKitMediaSample::Create(pool));
    ASSERT_TRUE(samples.back());
    EXPECT_EQ(samples.back()->GetCapacity(), 64);
    EXPECT_EQ(samples.back()->GetSize(), 0);
    blocks.insert(samples.back()->GetData());
  }
  EXPECT_EQ(blocks.size(), 4u);
  EXPECT_FALSE(pool->HasFreeBlock());
  void* second = samples[1]->GetData();
  void* third = samples[2]->GetData();
  samples[2].Reset();
  samples[1].Reset();  // returned last
  Sample next = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetData(), second);
  Sample after = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->GetData(), third);
}

TEST(MemAllocator, AThirdSampleOfAPoolOfTwoWaitsForARelease) {
  Pool pool = FBCMovieKitMemAllocator::Create(16, 2);
  Sample a = FBCMovieKitMediaSample::Create(pool);
  Sample b = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(a && b);
  void* released = a->GetData();
  auto third = std::async(std::launch::async, [pool] { return FBCMovieKitMediaSample::Create(pool); });
  EXPECT_EQ(third.wait_for(kBlockedFor), std::future_status::timeout);
  a.Reset();
  ASSERT_EQ(third.wait_for(kGuard), std::future_status::ready);
  Sample c = third.get();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetData(), released);
}

TEST(MemAllocator, AbortReleasesEveryWaitingTakerUntilAllBlocksAreBack) {
  Pool pool = FBCMovieKitMemAllocator::Create(16, 1);
  Sample held = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(held);
  auto taker1 = std::async(std::launch::async, [pool] { return FBCMovieKitMediaSample::Create(pool); });
  auto taker2 = std::async(std::launch::async, [pool] { return FBCMovieKitMediaSample::Create(pool); });
  EXPECT_EQ(taker1.wait_for(kBlockedFor), std::future_status::timeout);
  pool->Abort();
  ASSERT_EQ(taker1.wait_for(kGuard), std::future_status::ready);
  ASSERT_EQ(taker2.wait_for(kGuard), std::future_status::ready);
  EXPECT_FALSE(taker1.get());
  EXPECT_FALSE(taker2.get());
  EXPECT_FALSE(FBCMovieKitMediaSample::Create(pool));  // still aborted

  // WaitAllReturned waits for the one live sample, then ends the abort.
  auto waiter = std::async(std::launch::async, [pool] { pool->WaitAllReturned(); });
  EXPECT_EQ(waiter.wait_for(kBlockedFor), std::future_status::timeout);
  held.Reset();
  ASSERT_EQ(waiter.wait_for(kGuard), std::future_status::ready);
  EXPECT_TRUE(FBCMovieKitMediaSample::Create(pool));
}

TEST(MemAllocator, ATakerAndAWaiterBothSeeAReturnedBlock) {
  // One return must wake every kind of waiter: here WaitAllReturned and a
  // taker wait at the same time on a pool of two.
  Pool pool = FBCMovieKitMemAllocator::Create(16, 2);
  Sample a = FBCMovieKitMediaSample::Create(pool);
  Sample b = FBCMovieKitMediaSample::Create(pool);
  auto waiter = std::async(std::launch::async, [pool] { pool->WaitAllReturned(); });
  auto taker = std::async(std::launch::async, [pool] { return FBCMovieKitMediaSample::Create(pool); });
  std::this_thread::sleep_for(kBlockedFor);
  a.Reset();
  ASSERT_EQ(taker.wait_for(kGuard), std::future_status::ready);
  Sample c = taker.get();
  ASSERT_TRUE(c);
  EXPECT_EQ(waiter.wait_for(kBlockedFor), std::future_status::timeout);
  b.Reset();
  c.Reset();
  EXPECT_EQ(waiter.wait_for(kGuard), std::future_status::ready);
}

TEST(MemAllocator, ASampleKeepsItsPoolAlive) {
  Sample sample;
  {
    Pool pool = FBCMovieKitMemAllocator::Create(16, 1);
    sample = FBCMovieKitMediaSample::Create(pool);
    ASSERT_TRUE(sample);
    EXPECT_EQ(pool->ReferenceCount(), 2);
  }
  EXPECT_EQ(sample->GetAllocator()->ReferenceCount(), 1);
  static_cast<std::uint8_t*>(sample->GetData())[15] = 7;  // the block is still there
}

TEST(ExpandableMemAllocator, GrowsByItsStepAndNeverWaits) {
  CUSharedPtr<FBCMovieKitExpandableMemAllocator> pool = FBCMovieKitExpandableMemAllocator::Create(8, 32);
  ASSERT_TRUE(pool);
  Pool base(pool);
  std::vector<Sample> samples;
  std::set<void*> blocks;
  for (int i = 0; i < 33; ++i) {
    samples.push_back(FBCMovieKitMediaSample::Create(base));
    ASSERT_TRUE(samples.back()) << i;
    blocks.insert(samples.back()->GetData());
  }
  EXPECT_EQ(blocks.size(), 33u);
  EXPECT_EQ(pool->GetBlockCount(), 64);
  pool->Abort();
  EXPECT_FALSE(FBCMovieKitMediaSample::Create(base));
  samples.clear();
  pool->WaitAllReturned();
  EXPECT_TRUE(FBCMovieKitMediaSample::Create(base));
}

// A table whose KrxAllocate gives a limited number of blocks.
std::atomic<int> g_sdkBlocksLeft{0};
std::atomic<int> g_sdkBlocksLive{0};
KrxError LimitedAllocate(void** block, std::uint32_t size, std::uint32_t kind) {
  if (kind != kKrxMemoryKindHost || g_sdkBlocksLeft.fetch_sub(1) <= 0) return 5;
  *block = std::malloc(size);
  ++g_sdkBlocksLive;
  return 0;
}
KrxError CountingDeallocate(void* block, std::uint32_t kind) {
  if (kind != kKrxMemoryKindHost) return 5;
  std::free(block);
  --g_sdkBlocksLive;
  return 0;
}

TEST(MemAllocator, SdkPoolsTakeAndGiveBackSdkMemory) {
  KrxSdkFunc sdk;
  sdk.KrxAllocate = &LimitedAllocate;
  sdk.KrxDeallocate = &CountingDeallocate;
  g_sdkBlocksLeft = 3;
  {
    Pool pool = FBCMovieKitMemAllocator::CreateWithSdk(256, 3, sdk);
    ASSERT_TRUE(pool);
    EXPECT_EQ(g_sdkBlocksLive.load(), 3);
    Sample s = FBCMovieKitMediaSample::Create(pool);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetCapacity(), 256);
  }
  EXPECT_EQ(g_sdkBlocksLive.load(), 0);

  // Fewer blocks than asked: refused, and what was made is given back.
  g_sdkBlocksLeft = 2;
  EXPECT_FALSE(FBCMovieKitMemAllocator::CreateWithSdk(256, 3, sdk));
  EXPECT_EQ(g_sdkBlocksLive.load(), 0);
  // A table without the SDK makes no block.
  EXPECT_FALSE(FBCMovieKitMemAllocator::CreateWithSdk(256, 3, KrxSdkFunc()));
}

CUSharedPtr<FBCMovieKitTimeStamp> S(std::int64_t v, std::int32_t s) { return FBCMovieKitTimeStamp::Create(v, s); }

TEST(MediaSample, CopyPropertiesCopiesTheFrameDescriptionOnly) {
  Pool pool = FBCMovieKitMemAllocator::Create(32, 4);
  Sample source = FBCMovieKitMediaSample::Create(pool);
  Sample destination = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(source && destination);
  CUSharedPtr<FBCMovieKitMediaSample> metadata = FBCMovieKitMediaSample::Create(pool);
  CUSharedPtr<FBCMovieKitMediaSample> second = FBCMovieKitMediaSample::Create(pool);
  source->outputFormat = 12;
  source->width = 3840;
  source->height = 1920;
  source->frameIndex = 41;
  source->SetTimeStamps(S(41041, 30000), S(42042, 30000));
  source->skip = true;
  source->end = true;
  source->reset = true;
  source->reduction = 2;
  source->timecode = 1234;
  source->SetMetadata(CUSharedPtr<FBCMovieKitSampleBuffer>(metadata));
  source->SetSecondAttachment(CUSharedPtr<FBCMovieKitSampleBuffer>(second));
  ASSERT_TRUE(source->SetSize(20));
  ASSERT_TRUE(destination->SetSize(5));
  void* destinationData = destination->GetData();

  // From an empty sample: refused, nothing changes.
  EXPECT_EQ(destination->CopyProperties(Sample()), ResultFailed);
  EXPECT_EQ(destination->width, 0);

  ASSERT_EQ(destination->CopyProperties(source), ResultSuccess);
  EXPECT_EQ(destination->outputFormat, 12);
  EXPECT_EQ(destination->width, 3840);
  EXPECT_EQ(destination->height, 1920);
  EXPECT_EQ(destination->frameIndex, 41);
  ASSERT_TRUE(destination->GetStartTime() && destination->GetEndTime());
  EXPECT_NE(destination->GetStartTime().Get(), source->GetStartTime().Get());  // new copies
  EXPECT_EQ(destination->GetStartTime()->GetValue(), 41041);
  EXPECT_EQ(destination->GetEndTime()->GetValue(), 42042);
  EXPECT_TRUE(destination->skip);
  EXPECT_EQ(destination->timecode, 1234);
  EXPECT_EQ(destination->GetMetadata().Get(), metadata.Get());  // shared
  EXPECT_EQ(destination->GetSecondAttachment().Get(), second.Get());
  // The block and the per-sample flags stay.
  EXPECT_EQ(destination->GetData(), destinationData);
  EXPECT_EQ(destination->GetSize(), 5);
  EXPECT_FALSE(destination->end);
  EXPECT_FALSE(destination->reset);
  EXPECT_EQ(destination->reduction, 0);
}

TEST(MediaSample, SetTimeStampsCopiesAndAnEmptyStampClearsIt) {
  Pool pool = FBCMovieKitMemAllocator::Create(8, 1);
  Sample sample = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(sample);
  EXPECT_FALSE(sample->GetStartTime());
  EXPECT_EQ(sample->width, 0);
  EXPECT_FALSE(sample->skip);
  CUSharedPtr<FBCMovieKitTimeStamp> start = S(1, 25);
  sample->SetTimeStamps(start, S(2, 25));
  EXPECT_NE(sample->GetStartTime().Get(), start.Get());
  sample->SetTimeStamps(start, {});
  EXPECT_TRUE(sample->GetStartTime());
  EXPECT_FALSE(sample->GetEndTime());
  EXPECT_FALSE(sample->SetSize(9));
  EXPECT_FALSE(sample->SetSize(-1));
}

TEST(MediaSample, AnImageObjectIsDeletedWithItsSampleAndLeavesTheBlock) {
  Pool pool = FBCMovieKitMemAllocator::Create(4 * 2 * 3, 1);
  Sample sample = FBCMovieKitMediaSample::Create(pool);
  ASSERT_TRUE(sample);
  sample->SetImageObject(std::make_unique<FBCImageObject>(nullptr, 0, 0, 4, 2, 12, 24, EStereoscopicImageType{1},
                                                          sample->GetData()));
  ASSERT_NE(sample->GetImageObject(), nullptr);
  EXPECT_EQ(sample->GetImageObject()->GetBuffer(), sample->GetData());
  sample.Reset();
  EXPECT_TRUE(pool->HasFreeBlock());
}

TEST(TextureSample, CreateNeverYieldsASampleAndKeepsTheAllocatorCount) {
  CUSharedPtr<FBCMovieKitglTextureBufferAllocator> allocator(new FBCMovieKitglTextureBufferAllocator());
  const std::int32_t before = allocator->ReferenceCount();
  EXPECT_FALSE(FBCMovieKitglTextureBuffer::Create(allocator));
  EXPECT_EQ(allocator->ReferenceCount(), before);
  EXPECT_FALSE(FBCMovieKitglTextureBuffer::Create({}));
}

}  // namespace
