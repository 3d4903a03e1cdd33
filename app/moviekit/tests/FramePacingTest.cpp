#include <gtest/gtest.h>

#include <vector>

#include "app/moviekit/FBCMovieKitDropFrameCalculator.h"

namespace {

// A track of `count` frames at 1001/30000 s with a key frame every `gop`
// frames (1: intra only).
class FakeStream : public FBCMovieKitDropFrameCalculatorStreamIF {
 public:
  FakeStream(std::int64_t count, std::int64_t gop, std::uint32_t duration = 1001)
      : count_(count), gop_(gop), duration_(duration) {}
  std::int64_t GetFrameCount() override { return count_; }
  std::pair<std::uint32_t, std::uint32_t> GetFrameRate() override { return {30000, duration_}; }
  bool IsIntraOnly() override { return gop_ == 1; }
  std::int64_t GetKeyFrameAtOrBefore(std::uint64_t index) override {
    if (static_cast<std::int64_t>(index) >= count_) return 0;
    return static_cast<std::int64_t>(index) / gop_ * gop_;
  }
  bool FindNextKeyFrame(std::uint64_t index, std::int64_t* next) override {
    const std::int64_t k = (static_cast<std::int64_t>(index) / gop_ + 1) * gop_;
    if (k >= count_) return false;
    *next = k;
    return true;
  }

 private:
  std::int64_t count_;
  std::int64_t gop_;
  std::uint32_t duration_;
};

CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF> Stream(std::int64_t count, std::int64_t gop,
                                                           std::uint32_t duration = 1001) {
  return CUSharedPtr<FBCMovieKitDropFrameCalculatorStreamIF>(new FakeStream(count, gop, duration));
}

struct Frame {
  std::int64_t index;
  bool skip;
  bool end;
};

std::vector<Frame> Next(FBCMovieKitDropFrameCalculator& pacer, int count) {
  std::vector<Frame> frames;
  for (int i = 0; i < count; ++i) {
    bool skip = true, reset = true, end = false;
    const std::int64_t index = pacer.GetNextFrame(&skip, &reset, &end);
    EXPECT_FALSE(reset);
    frames.push_back({index, skip, end});
  }
  return frames;
}

std::vector<std::int64_t> Indices(const std::vector<Frame>& frames) {
  std::vector<std::int64_t> out;
  for (const Frame& f : frames) out.push_back(f.index);
  return out;
}

TEST(FramePacing, TheFactoryChoosesByGOPAndSkipping) {
  EXPECT_TRUE(dynamic_cast<FBCMovieKitDropFrameIntraCalculator*>(FBCMovieKitDropFrameCalculator::Create(Stream(10, 1), true).Get()));
  EXPECT_TRUE(dynamic_cast<FBCMovieKitDropFrameGOPCalculator*>(FBCMovieKitDropFrameCalculator::Create(Stream(10, 12), true).Get()));
  EXPECT_TRUE(dynamic_cast<FBCMovieKitDropFrameIntraNoSkipCalculator*>(FBCMovieKitDropFrameCalculator::Create(Stream(10, 1), false).Get()));
  EXPECT_TRUE(dynamic_cast<FBCMovieKitDropFrameGOPNoSkipCalculator*>(FBCMovieKitDropFrameCalculator::Create(Stream(10, 12), false).Get()));
  EXPECT_FALSE(FBCMovieKitDropFrameCalculator::Create({}, true));
  EXPECT_FALSE(FBCMovieKitDropFrameCalculator::Create(Stream(0, 12), false));
  // The skipping pacers need a frame duration.
  EXPECT_FALSE(FBCMovieKitDropFrameCalculator::Create(Stream(10, 12, 0), true));
  EXPECT_TRUE(FBCMovieKitDropFrameCalculator::Create(Stream(10, 12, 0), false));
}

TEST(FramePacing, SetRangeAcceptsOnlyRangesInsideTheClip) {
  auto pacer = FBCMovieKitDropFrameCalculator::Create(Stream(10, 1), false);
  EXPECT_EQ(pacer->GetRangeLast(), 9);
  struct Case {
    std::int64_t first, last;
    FBCMovieKitResult result;
  };
  const Case cases[] = {{2, 5, ResultSuccess}, {5, 5, ResultSuccess}, {-1, 5, ResultFailed},
                        {6, 5, ResultFailed},  {0, 10, ResultFailed}, {0, 9, ResultSuccess}};
  std::int64_t first = 0, last = 9;
  for (const Case& c : cases) {
    EXPECT_EQ(pacer->SetRange(c.first, c.last), c.result) << c.first << ".." << c.last;
    if (c.result == ResultSuccess) first = c.first, last = c.last;
    EXPECT_EQ(pacer->GetRangeFirst(), first);
    EXPECT_EQ(pacer->GetRangeLast(), last);
  }
}

TEST(FramePacing, NeverSkippingIntraCountsOnAndFlagsTheEnd) {
  auto pacer = FBCMovieKitDropFrameCalculator::Create(Stream(10, 1), false);
  std::vector<Frame> frames = Next(*pacer, 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(frames[i].index, i);
    EXPECT_FALSE(frames[i].skip);
    EXPECT_EQ(frames[i].end, i >= 9) << i;
  }
  pacer->Seek(4);
  EXPECT_EQ(Indices(Next(*pacer, 2)), (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(pacer->ReportLateness(5000, 0), ResultSuccess);
  EXPECT_EQ(Next(*pacer, 1)[0].index, 6);
}

TEST(FramePacing, SeekingALongGOPStartsAtTheKeyFrameAndSkipsUpToTheTarget) {
  // Both long-GOP pacers: seek to 25 with a key frame every 12 frames.
  for (bool skipping : {false, true}) {
    auto pacer = FBCMovieKitDropFrameCalculator::Create(Stream(100, 12), skipping);
    pacer->Seek(25);
    std::vector<Frame> frames = Next(*pacer, 3);
    EXPECT_EQ(Indices(frames), (std::vector<std::int64_t>{24, 25, 26})) << skipping;
    EXPECT_TRUE(frames[0].skip) << skipping;
    EXPECT_FALSE(frames[1].skip) << skipping;
    EXPECT_FALSE(frames[2].skip) << skipping;
    // A seek to a key frame has no pre-roll.
    pacer->Seek(36);
    frames = Next(*pacer, 1);
    EXPECT_EQ(frames[0].index, 36);
    EXPECT_FALSE(frames[0].skip);
  }
  // A fresh pacer plays from frame 0 without skip frames.
  auto fresh = FBCMovieKitDropFrameCalculator::Create(Stream(100, 12), false);
  std::vector<Frame> frames = Next(*fresh, 2);
  EXPECT_EQ(Indices(frames), (std::vector<std::int64_t>{0, 1}));
  EXPECT_FALSE(frames[0].skip);
}

TEST(FramePacing, ALateLongGOPChainJumpsToKeyFrames) {
  auto base = FBCMovieKitDropFrameCalculator::Create(Stream(300, 12), true);
  auto* pacer = dynamic_cast<FBCMovieKitDropFrameGOPCalculator*>(base.Get());
  ASSERT_NE(pacer, nullptr);
  EXPECT_EQ(Next(*pacer, 1)[0].index, 0);  // the start-up pre-roll ends at once
  EXPECT_EQ(pacer->GetMode(), 0);
  for (int i = 0; i < 3; ++i) pacer->ReportLateness(30, 0);
  EXPECT_EQ(pacer->GetLatenessEstimate(), 10);  // (30 + 30 + 30) / 9
  EXPECT_EQ(Next(*pacer, 1)[0].index, 12);
  EXPECT_EQ(pacer->GetMode(), 4);
  EXPECT_EQ(pacer->GetLatenessEstimate(), 0);  // the eleven frames jumped paid it off
  // Under 100 ms the pacer plays normally again.
  EXPECT_EQ(Next(*pacer, 1)[0].index, 13);
  EXPECT_EQ(pacer->GetMode(), 0);

}

TEST(FramePacing, HowFarALateLongGOPPacerJumps) {
  struct Case {
    std::int64_t gop;
    std::int32_t report;  // reported three times: the estimate is a third of it
    std::int64_t expected;
    std::int32_t modeAfter;
  };
  // Each pacer is first brought into mode 4 at the second key frame (gop),
  // so the current frame is gop + 1.
  const Case cases[] = {
      {12, 90, 13, 0},     // 30 ms: under 100, back to normal
      {12, 300, 24, 4},    // 100 ms: the next key frame
      {12, 1800, 36, 4},   // 600 ms, 17 frames behind: the key frame after 13 + 17
      {60, 1200, 180, 5},  // 400 ms, 11 frames behind, same key frame: one further
  };
  for (const Case& c : cases) {
    auto base = FBCMovieKitDropFrameCalculator::Create(Stream(600, c.gop), true);
    auto* pacer = dynamic_cast<FBCMovieKitDropFrameGOPCalculator*>(base.Get());
    ASSERT_NE(pacer, nullptr);
    Next(*pacer, 1);
    for (int i = 0; i < 3; ++i) pacer->ReportLateness(30, 0);
    ASSERT_EQ(Next(*pacer, 1)[0].index, c.gop);
    ASSERT_EQ(pacer->GetMode(), 4);
    for (int i = 0; i < 3; ++i) pacer->ReportLateness(c.report, 0);
    EXPECT_EQ(Next(*pacer, 1)[0].index, c.expected) << c.gop << " " << c.report;
    EXPECT_EQ(pacer->GetMode(), c.modeAfter) << c.gop << " " << c.report;
  }
}

TEST(FramePacing, IntraSkippingStepThinsOutTheReads) {
  auto base = FBCMovieKitDropFrameCalculator::Create(Stream(100, 1), true);
  auto* pacer = dynamic_cast<FBCMovieKitDropFrameIntraCalculator*>(base.Get());
  ASSERT_NE(pacer, nullptr);
  pacer->Seek(0);
  EXPECT_EQ(Indices(Next(*pacer, 4)), (std::vector<std::int64_t>{0, 1, 2, 3}));
  pacer->Seek(0);
  pacer->SetStep(500);
  EXPECT_EQ(Indices(Next(*pacer, 5)), (std::vector<std::int64_t>{0, 1, 3, 5, 7}));
  // A chain far ahead raises the step by 100, never above 1000.
  EXPECT_EQ(pacer->ReportLateness(-6000, 0), ResultSuccess);
  EXPECT_EQ(pacer->GetStep(), 600);
  for (int i = 0; i < 10; ++i) pacer->ReportLateness(-6000, 0);
  EXPECT_EQ(pacer->GetStep(), 1000);
  // A little ahead adds -a / 50.
  pacer->SetStep(500);
  pacer->ReportLateness(-1000, 0);
  EXPECT_EQ(pacer->GetStep(), 520);
  pacer->ReportLateness(-50, 0);
  EXPECT_EQ(pacer->GetStep(), 520);
}

TEST(FramePacing, IntraSkippingLatenessLowersTheStepAndJumps) {
  auto base = FBCMovieKitDropFrameCalculator::Create(Stream(1000, 1), true);
  auto* pacer = dynamic_cast<FBCMovieKitDropFrameIntraCalculator*>(base.Get());
  // Before the first seek the rate is 0 and reports are ignored.
  EXPECT_EQ(pacer->ReportLateness(500, 1000), ResultSuccess);
  EXPECT_EQ(pacer->GetStep(), 1000);
  pacer->Seek(0);
  // h = twice the frame interval = 66 ms; m = 1000 (no read timed yet).
  pacer->ReportLateness(50, 0);  // first report: no trend yet, step stays
  EXPECT_EQ(pacer->GetStep(), 1000);
  pacer->ReportLateness(120, 0);  // 70 ms later than before
  EXPECT_EQ(pacer->GetStep(), 930);
  pacer->ReportLateness(400, 0);  // 280 ms worse: at most 100 a report
  EXPECT_EQ(pacer->GetStep(), 830);
  // More than 300 ms late: jump to the frame at the reference position.
  pacer->ReportLateness(400, 2010);  // 2.010 s at 1001/30000 s a frame: frame 60
  EXPECT_EQ(pacer->GetJumpTarget(), 60);
  EXPECT_EQ(Next(*pacer, 1)[0].index, 60);
  EXPECT_EQ(pacer->GetJumpTarget(), -1);
  // A negative rate is refused.
  pacer->SetRate(-1.0f);
  EXPECT_EQ(pacer->ReportLateness(100, 0), ResultNotSupported);
}

TEST(FramePacing, MovingAverageKeepsTheLastFive) {
  auto average = FBCMovieKitMovingAverage::Create();
  const std::int64_t expected[] = {10, 15, 20, 25, 30, 40};
  int i = 0;
  for (std::int64_t v : {10, 20, 30, 40, 50, 60}) EXPECT_EQ(average->Add(v), expected[i++]);
  average->Reset();
  EXPECT_EQ(average->GetAverage(), 0);
  EXPECT_EQ(average->Add(-7), -7);
  EXPECT_EQ(average->Add(2), -2);  // -5 / 2 truncates toward zero
}

}  // namespace
