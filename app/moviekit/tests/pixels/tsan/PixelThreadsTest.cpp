// The converters' slices on many workers and the pixel-converter task on
// its own thread, fed from another: also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "app/moviekit/FBCMovieKitMovieImagePixelConverterTask.h"
#include "app/moviekit/tests/pixels/PixelChain.h"

namespace {

std::vector<std::uint8_t> Noise(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// The whole-frame converter gives the reference; both converters get identical Setup arguments, so
// only the split into slices can make a difference.
TEST(PixelThreads, SlicesOnManyWorkersMatchTheWholeFrame) {
  constexpr std::uint64_t w = 64, h = 40;
  const auto nv12 = Noise(w * h * 3 / 2, 7);
  HLXYCbCrToRGBConverterImpl whole;
  ASSERT_TRUE(whole.Setup(0, false, false, w, h, 1, true, 0));
  std::vector<std::uint8_t> expected(w * h * 6);
  ASSERT_TRUE(whole.ConvertNV12(nv12.data(), expected.data()));
  auto sliced = HLXYCbCrToRGBThreadConverterImpl::Create(8);
  ASSERT_TRUE(sliced);
  ASSERT_TRUE(sliced->Setup(0, false, false, w, h, 1, true, 0));
  // One converter is reused for all rounds, since thread timing varies from run to run. The output
  // buffer is new and zeroed each time, so rows left unwritten cannot pass on an earlier round's
  // pixels.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> out(w * h * 6);
    ASSERT_TRUE(sliced->ConvertNV12(nv12.data(), out.data()));
    ASSERT_EQ(out, expected) << round;
  }
}

// The runs of a set of reads on many workers, the set handed over through
// a link another thread keeps setting: each frame as the whole frame has
// those pixels.
TEST(PixelThreads, RunsOnManyWorkersFromALinkSetElsewhere) {
  constexpr std::uint64_t w = 96, h = 40;
  const auto nv12 = Noise(w * h * 3 / 2, 9);
  HLXYCbCrToRGBConverterImpl whole;
  ASSERT_TRUE(whole.Setup(0, false, false, w, h, 0, true, 0));
  std::vector<std::uint8_t> expected(w * h * 3);
  ASSERT_TRUE(whole.ConvertNV12(nv12.data(), expected.data()));
  auto reads = std::make_shared<hlx::optra::HLXSourceReads>(std::uint32_t(w), std::uint32_t(h));
  // Marks columns 20 to 70 on every row, the last row being h - 1 = 39.
  reads->Mark(20, 70, 0, std::int64_t(h) - 1);
  FBCMovieKitSourceReadsLink link;
  std::atomic<bool> stop{false};
  // Sets the same object again and again, so Get runs against a concurrent Set while whichever set
  // it returns marks the same pixels.
  std::thread setter([&] {
    while (!stop.load()) link.Set(reads);
  });
  auto sliced = HLXYCbCrToRGBThreadConverterImpl::Create(8);
  ASSERT_TRUE(sliced);
  ASSERT_TRUE(sliced->Setup(0, false, false, w, h, 0, true, 0));
  for (int round = 0; round < 20; ++round) {
    // Empty until the setter has run once, hence the loop. Holding the shared pointer keeps the
    // set alive throughout the conversion.
    std::shared_ptr<const hlx::optra::HLXSourceReads> now;
    while (!(now = link.Get())) std::this_thread::yield();
    std::vector<std::uint8_t> out(w * h * 3, 0);
    ASSERT_TRUE(sliced->ConvertNV12Reads(nv12.data(), out.data(), *now));
    // Compares columns 16 to 79, the marked 20 to 70 widened to multiples of 16. Pixels outside
    // them are not checked.
    for (std::uint64_t y = 0; y < h; ++y)
      for (std::uint64_t b = 16 * 3; b < 80 * 3; ++b) ASSERT_EQ(out[y * w * 3 + b], expected[y * w * 3 + b]) << round;
  }
  // The setter loops until it sees this flag, so it must be raised before the join.
  stop.store(true);
  setter.join();
}

TEST(PixelThreads, TheTaskConvertsWhatAnotherThreadHandsIt) {
  constexpr std::int32_t w = 32, h = 16, frames = 12;
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> p(new FBCMovieKitMovieImagePixelConverterTaskInitParam());
  p->videoInfo = pixeltest::VideoRecord(1, 1, 1, w, h);
  p->blockSize = w * h * 3 / 2;
  p->blockCount = 3;
  auto task = FBCMovieKitMovieImagePixelConverterTask::Create(p);
  ASSERT_TRUE(task);
  CUSharedPtr<pixeltest::StatedUpstream> upstream(new pixeltest::StatedUpstream(kOutputNV12, w, h));
  // Two blocks for twelve frames: all can arrive only if blocks are reused. The sink copies the
  // bytes and keeps no sample, so it does not hold them back.
  CUSharedPtr<pixeltest::RecordingSink> sink(new pixeltest::RecordingSink(w * h * 6, 2));
  std::atomic<int> failures{0};
  task->SetCallback([](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }, &failures);
  task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream));
  // Set before the feeder starts, because frames that meet no output format are let go without
  // being delivered.
  task->SetOutputFormat(kOutputRGB16);
  ASSERT_EQ(task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
  const auto nv12 = Noise(w * h * 3 / 2, 3);
  std::thread feeder([&] {
    for (std::int64_t i = 0; i < frames; ++i) {
      CUSharedPtr<FBCMovieKitMediaSample> frame = pixeltest::Frame(*task, nv12, kOutputNV12, w, h, i);
      // A frame the pool could not lend is skipped here and shows up later as a short count.
      if (frame) task->ReceiveSample(CUSharedPtr<CUObject>(frame));
      if (i == frames / 2) task->SetApplyLUT(false);  // from another thread meanwhile
    }
  });
  feeder.join();
  // Stops early on a failure instead of waiting out the full time.
  EXPECT_TRUE(pixeltest::WaitUntil([&] { return sink->Count() >= std::size_t{frames} || failures.load() > 0; }));
  EXPECT_EQ(failures.load(), 0);
  CUSharedPtr<CUAutoResetEvent> idle(new CUAutoResetEvent());
  task->SetIdleEvent(idle);
  // Drains the task before the sink is disconnected, so no step is still delivering when the
  // results are read.
  DrainTaskChain({task.Get()}, idle);
  task->SetDownstream({});
  // The wait accepts twelve or more; this exact count also catches a frame delivered twice.
  ASSERT_EQ(sink->Count(), std::size_t{frames});
  for (std::size_t i = 0; i < frames; ++i) EXPECT_EQ(sink->All()[i].frameIndex, static_cast<std::int64_t>(i));
}

}  // namespace
