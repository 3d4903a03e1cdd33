// The converters' row jobs on the worker pool: every row once, in bands on
// even rows, a held-up worker's rows taken by the others, and no band after
// a failed one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "app/moviekit/HLXRowBandTask.h"

namespace {

using Slice = std::function<bool(std::uint64_t, std::uint64_t)>;

TEST(RowBandTask, EveryRowOnceInBandsStartingOnEvenRows) {
  for (const std::uint32_t workers : {1u, 3u, 8u}) {
    HLXQueueThread pool(workers, workers);
    for (const int rows : {0, 1, 2, 31, 32, 33, 1000}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + std::to_string(rows) + " rows");
      std::mutex lock;
      std::vector<int> seen(static_cast<std::size_t>(rows), 0);
      bool oddStart = false;
      Slice slice = [&](std::uint64_t first, std::uint64_t count) {
        std::lock_guard<std::mutex> hold(lock);
        oddStart = oddStart || (first & 1) != 0;
        for (std::uint64_t r = first; r < first + count; ++r) ++seen[r];
        return true;
      };
      HLXRowBandTask<Slice> task(rows, slice);
      pool.Run(task);
      EXPECT_FALSE(task.Failed());
      EXPECT_FALSE(oddStart);
      EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), rows);
    }
  }
}

// One worker is held on its first band until every other band is done (or
// five seconds have passed): the other worker takes them all, instead of
// only its own half of the frame.
TEST(RowBandTask, AHeldUpWorkersRowsAreTakenByTheOthers) {
  HLXQueueThread pool(2, 2);
  constexpr int kRows = 20 * HLXRowBandTask<Slice>::kRowBand;
  std::mutex lock;
  std::condition_variable othersDone;
  std::thread::id heldThread;
  int bandsDone = 0;
  bool held = false, timedOut = false;
  std::map<std::thread::id, int> rowsBy;
  Slice slice = [&](std::uint64_t, std::uint64_t count) {
    std::unique_lock<std::mutex> hold(lock);
    rowsBy[std::this_thread::get_id()] += static_cast<int>(count);
    if (!held) {
      held = true;
      heldThread = std::this_thread::get_id();
      timedOut = !othersDone.wait_for(hold, std::chrono::seconds(5),
                                      [&] { return bandsDone == kRows / HLXRowBandTask<Slice>::kRowBand - 1; });
    } else if (++bandsDone == kRows / HLXRowBandTask<Slice>::kRowBand - 1) {
      othersDone.notify_all();
    }
    return true;
  };
  HLXRowBandTask<Slice> task(kRows, slice);
  pool.Run(task);
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(rowsBy[heldThread], HLXRowBandTask<Slice>::kRowBand);
  int total = 0;
  for (const auto& [thread, rows] : rowsBy) total += rows;
  EXPECT_EQ(total, kRows);
}

TEST(RowBandTask, NoBandIsTakenAfterAFailedOne) {
  HLXQueueThread pool(1, 1);
  int calls = 0;
  Slice slice = [&](std::uint64_t first, std::uint64_t) {
    ++calls;
    return first < 64;  // the third band fails
  };
  HLXRowBandTask<Slice> task(1000, slice);
  pool.Run(task);
  EXPECT_TRUE(task.Failed());
  EXPECT_EQ(calls, 3);
}

}  // namespace
