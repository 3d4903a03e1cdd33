// The decode-ahead queue between a player's worker and the reader: at most
// five frames ahead, frames taken in order with the ones between dropped,
// refusals that answer at once, and a worker ended from a full queue; also
// the colour kind the MP4 player picks for its RGB24 converter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "libs/stabreader/ThreadPlayer.h"

namespace {

using namespace std::chrono_literals;

class CountingPlayer : public ThreadPlayerBase {
 public:
  explicit CountingPlayer(std::uint64_t frames) : ThreadPlayerBase(u"/nonexistent/C0001.MP4", kKindMP4) {
    Worker().owner = this;
    Worker().width = 2;
    Worker().height = 2;
    Worker().frameCount = frames;
  }
  ~CountingPlayer() override { stopWorker(); }
  bool decodeFrame(std::uint64_t index, LumaFrame& frame) override {
    ++decoded;
    frame.pixels[0] = float(index);
    return true;
  }
  bool isAllIntra() override { return true; }

  std::atomic<int> decoded{0};
};

bool WaitFor(const std::function<bool()>& condition) {
  for (auto until = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < until;) {
    if (condition()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(WorkerQueue, StaysFiveFramesAheadAndEndsFromAFullQueue) {
  auto player = std::make_unique<CountingPlayer>(20);
  ASSERT_TRUE(player->start(1));
  EXPECT_FALSE(player->start(1));
  ASSERT_TRUE(WaitFor([&] { return player->Worker().queued() == HLXReaderWorkerThread::kCapacity; }));
  // The sixth frame is decoded and waits for room.
  ASSERT_TRUE(WaitFor([&] { return player->decoded == 6; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(player->Worker().queued(), HLXReaderWorkerThread::kCapacity);
  EXPECT_EQ(player->decoded, 6);
  ThreadPlayerBase::Take why;
  auto frame = player->takeFrame(0, why);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->pixels[0], 0.0f);
  ASSERT_TRUE(WaitFor([&] { return player->decoded == 7; }));
  player.reset();  // joins the worker waiting on the full queue
}

TEST(WorkerQueue, TakesInOrderDroppingFramesBetween) {
  CountingPlayer player(10);
  ThreadPlayerBase::Take why;
  EXPECT_EQ(player.takeFrame(10, why), nullptr);
  EXPECT_EQ(why, ThreadPlayerBase::Take::PastEnd);
  EXPECT_FALSE(player.Worker().started());
  auto frame = player.takeFrame(2, why);  // starts the worker with step 1
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->index, 2u);
  EXPECT_EQ(frame->pixels[0], 2.0f);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(player.takeFrame(1, why), nullptr);
  EXPECT_EQ(why, ThreadPlayerBase::Take::NotDelivered);
  EXPECT_EQ(player.takeFrame(2, why), nullptr);
  EXPECT_EQ(why, ThreadPlayerBase::Take::NotDelivered);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  for (std::uint64_t k = 3; k < 10; ++k) {
    frame = player.takeFrame(k, why);
    ASSERT_NE(frame, nullptr) << k;
    EXPECT_EQ(frame->index, k);
  }
}

TEST(WorkerQueue, StepsGiveTheirGridAndTheLastFrame) {
  struct Case {
    std::uint64_t step;
    std::vector<std::uint64_t> frames;
  } cases[] = {{1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {3, {0, 3, 6, 9}}, {4, {0, 4, 8, 9}}, {20, {0, 9}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    CountingPlayer player(10);
    ASSERT_TRUE(player.start(c.step));
    ThreadPlayerBase::Take why;
    if (c.step != 1) {
      EXPECT_EQ(player.takeFrame(1, why), nullptr);  // off the grid
      EXPECT_EQ(why, ThreadPlayerBase::Take::NotDelivered);
    }
    for (std::uint64_t k : c.frames) {
      auto frame = player.takeFrame(k, why);
      ASSERT_NE(frame, nullptr) << k;
      EXPECT_EQ(frame->index, k);
    }
    EXPECT_TRUE(WaitFor([&] { return player.decoded == int(c.frames.size()); }));
  }
}

}  // namespace

namespace {

TEST(ColourConverterId, FollowsRecordingModePrimariesAndTransfer) {
  struct Case {
    std::int32_t m, g, t, id;
  } cases[] = {{-1, 1, 1, -1}, {0, 2, 4, -1}, {2, 1, 4, 12}, {2, 3, 4, 14}, {2, 2, 5, 16}, {1, 1, 1, 0},
               {1, 1, 5, 3},   {1, 2, 6, 8},  {1, 2, 2, 7},  {1, 3, 4, 11}, {1, 3, 1, -1}, {2, 1, 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(RGB24ConverterId(c.m, c.g, c.t), c.id) << c.m << " " << c.g << " " << c.t;
}

}  // namespace
