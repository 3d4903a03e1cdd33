// The raw source task on raw clips of the information manager's fixtures
// (12 frames, a time-code track of two samples, one timed-metadata sample):
// range and seek bounds, what every delivered sample carries, frames outside
// the range, both time-code orders, and a chain without a downstream. The
// task's thread is ended, so the test runs the steps.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/moviekit/FBCMovieKitMediaSample.h"
#include "app/moviekit/FBCMovieKitRAWMovieSourceTask.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"
#include "platform/fs/WorkFolder.h"

namespace {

class Sink : public FBCMovieKitMovieBaseUnit {
 public:
  Sink() : m_pool(FBCMovieKitMemAllocator::Create(4096, 32)) {}
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override { return FBCMovieKitMediaSample::Create(m_pool); }
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> object) override {
    received.push_back(object.DynamicCast<FBCMovieKitMediaSample>());
    return ResultSuccess;
  }
  std::vector<CUSharedPtr<FBCMovieKitMediaSample>> received;

 private:
  CUSharedPtr<FBCMovieKitMemAllocator> m_pool;
};

std::uint32_t Reversed(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

class RawSourceTask : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mi_clips::HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    std::string folder;
    ASSERT_TRUE(hlx::fs::GetWorkFolder(folder));
    path = folder + "/RAWSRC01.KRX";
    mi_clips::ClipPlan plan;
    plan.kind = mi_clips::ClipKind::Krx;
    ASSERT_TRUE(mi_clips::WriteClip(plan, path));
  }
  void TearDown() override {
    if (!path.empty()) std::filesystem::remove(path);
  }
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> Task(bool native) {
    CUSharedPtr<FBCMovieKitRAWMovieSourceTask> task =
        FBCMovieKitRAWMovieSourceTask::Create(std::u16string(path.begin(), path.end()), native, 3);
    if (task) task->Terminate();
    return task;
  }
  // Runs steps until one reports the end (at most `limit`).
  static std::vector<FBCMovieKitResult> Run(FBCMovieKitRAWMovieSourceTask& task, int limit = 40) {
    std::vector<FBCMovieKitResult> results;
    for (int i = 0; i < limit; ++i) {
      results.push_back(task.Process());
      if (!MovieKitSucceeded(results.back())) break;
    }
    return results;
  }
  std::string path;
};

TEST_F(RawSourceTask, RangeAndSeekBounds) {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> task = Task(true);
  ASSERT_TRUE(task);
  const std::int64_t n = task->GetFrameCount();
  ASSERT_EQ(n, 12);
  EXPECT_EQ(task->SetRange(0, n - 1), ResultSuccess);
  EXPECT_EQ(task->SetRange(5, 4), ResultFailed);
  EXPECT_EQ(task->SetRange(-1, 3), ResultFailed);
  EXPECT_EQ(task->SetRange(0, n), ResultFailed);
  EXPECT_EQ(task->Seek(n), ResultFailed);
  EXPECT_EQ(task->Seek(0), ResultSuccess);
  EXPECT_EQ(task->GetOutputFormat(), 4u);  // QRAW
  EXPECT_EQ(task->GetOutputWidth(), 3840);
  EXPECT_EQ(task->GetOutputHeight(), 2160);
  ASSERT_TRUE(task->GetTimeStamp());
  EXPECT_EQ(task->GetTimeStamp()->GetValue(), 1001);
  EXPECT_EQ(task->GetTimeStamp()->GetTimeScale(), 30000);
  // Without a downstream every step ends at once.
  EXPECT_EQ(task->Process(), ResultNoMoreData);
  EXPECT_FALSE(FBCMovieKitRAWMovieSourceTask::Create(u"/nowhere/CLIP.KRX", true, 3));
}

TEST_F(RawSourceTask, DeliversTheRangeWithStampsTimeCodesAndMetadata) {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> native = Task(true);
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> reversed = Task(false);
  ASSERT_TRUE(native && reversed);
  std::vector<CUSharedPtr<FBCMovieKitMediaSample>> delivered[2];
  int which = 0;
  for (auto* task : {native.Get(), reversed.Get()}) {
    CUSharedPtr<Sink> sink(new Sink());
    ASSERT_EQ(task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
    ASSERT_EQ(task->SetRange(0, 9), ResultSuccess);
    ASSERT_EQ(task->Seek(0), ResultSuccess);
    const std::vector<FBCMovieKitResult> results = Run(*task);
    EXPECT_EQ(results.back(), ResultNoMoreData);
    delivered[which++] = sink->received;
    EXPECT_EQ(task->SetDownstream({}), ResultFailed);
  }
  ASSERT_EQ(delivered[0].size(), 10u);  // frames 10 and 11 are past the range
  for (std::size_t k = 0; k < delivered[0].size(); ++k) {
    const auto& s = delivered[0][k];
    const std::int64_t i = static_cast<std::int64_t>(k);
    EXPECT_EQ(s->frameIndex, i);
    EXPECT_EQ(s->outputFormat, 4);
    EXPECT_EQ(s->width, 3840);
    EXPECT_EQ(s->GetSize(), 64);
    ASSERT_TRUE(s->GetStartTime() && s->GetEndTime());
    EXPECT_EQ(s->GetStartTime()->GetValue(), i * 1001);
    EXPECT_EQ(s->GetEndTime()->GetValue(), (i + 1) * 1001);
    // The time code of frame i: the covering sample's value plus the
    // frame's offset in it, stored big-endian (the two samples of one frame
    // each hold 1800 and 1811); frames no sample covers keep 0. The other
    // order has the four bytes reversed.
    const auto stored = static_cast<std::uint32_t>(s->timecode);
    const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(&stored);
    const std::uint32_t value = std::uint32_t(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    EXPECT_EQ(value, i == 0 ? 1800u : i == 1 ? 1811u : 0u) << i;
    EXPECT_EQ(static_cast<std::uint32_t>(delivered[1][k]->timecode), Reversed(stored));
  }
  EXPECT_TRUE(delivered[0].back()->end);
  // The clip's one timed-metadata sample rides on frame 0 only.
  for (const auto& s : delivered[0]) EXPECT_EQ(bool(s->GetMetadata()), s->frameIndex == 0) << s->frameIndex;
}

TEST_F(RawSourceTask, TheFirstFrameCarriesItsTimedMetadata) {
  CUSharedPtr<FBCMovieKitRAWMovieSourceTask> task = Task(true);
  ASSERT_TRUE(task);
  CUSharedPtr<Sink> sink(new Sink());
  task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  ASSERT_EQ(task->SetRange(0, 0), ResultSuccess);
  ASSERT_EQ(task->Seek(0), ResultSuccess);
  Run(*task);
  ASSERT_EQ(sink->received.size(), 1u);
  const auto& metadata = sink->received[0]->GetMetadata();
  ASSERT_TRUE(metadata);
  const std::vector<std::uint8_t> expected = task->GetReader()->ReadTimedMetadata(0);
  ASSERT_EQ(std::size_t(metadata->GetSize()), expected.size());
  EXPECT_EQ(std::memcmp(metadata->GetData(), expected.data(), expected.size()), 0);
  task->SetDownstream({});
}

}  // namespace
