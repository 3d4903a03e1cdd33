/*
 * Checks how HLXQueueThread cuts a task's items into slices and runs them on its workers. A test
 * passes a MyThreadTask to Run, which uses the task's total to give each active worker one begin
 * and end pair through RunSlice, and comes back after the slices have ended. The tasks record or
 * count what they receive; as several workers enter them at once, that state sits behind a mutex
 * or in atomics. Further tests cover changing the active count, two callers sharing a pool, a
 * slice that throws and a thread that cannot be started.
 */
#include "app/foundation/HLXQueueThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Slice = std::pair<int, int>;

// Records every slice it is given and the thread that ran it.
class RecordingTask : public MyThreadTask {
 public:
  explicit RecordingTask(int total) : total_(total) {}
  int GetTotalCount() override { return total_; }
  void RunSlice(int begin, int end) override {
    std::lock_guard<std::mutex> guard(lock_);
    slices_.insert({begin, end});
    threads_.insert(std::this_thread::get_id());
    ++calls_;
  }
  std::multiset<Slice> slices() const {
    std::lock_guard<std::mutex> guard(lock_);
    return slices_;
  }
  std::size_t threads() const {
    std::lock_guard<std::mutex> guard(lock_);
    return threads_.size();
  }
  int calls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

 private:
  int total_;
  // Mutable, so that the const readers can lock it as well.
  mutable std::mutex lock_;
  // A multiset keeps equal slices apart; a set would merge the seven {0, 0} slices of five items
  // on eight workers into one.
  std::multiset<Slice> slices_;
  std::set<std::thread::id> threads_;
  int calls_ = 0;
};

struct SliceCase {
  const char* name;
  int total;
  std::uint32_t workers;
  std::multiset<Slice> expected;
};

class SliceTable : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceTable, CutsTheItemsIntoOneSlicePerWorker) {
  HLXQueueThread pool(GetParam().workers, GetParam().workers);
  RecordingTask task(GetParam().total);
  pool.Run(task);
  EXPECT_EQ(task.slices(), GetParam().expected);
  EXPECT_EQ(task.calls(), static_cast<int>(GetParam().workers));  // empty slices run too
}

// Builds the expected slices when every slice but the last has the same size and the last runs on
// to the total. For 124, 8 and 1001 the seventh is {744, 868} and the last is {868, 1001}, which
// holds 133 items.
std::multiset<Slice> EvenSlices(int size, int count, int total) {
  std::multiset<Slice> s;
  for (int i = 0; i < count; ++i) s.insert({size * i, i + 1 == count ? total : size * (i + 1)});
  return s;
}

// In these cases the slice size is the quotient rounded down to an even number, and the last
// worker takes the rest. 1001 / 8 is 125, which becomes 124; 4097 / 2 is 2048 and stays; 5 / 8 is
// 0, so the last worker gets all five items.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliceTable,
    ::testing::Values(SliceCase{"ten_on_four", 10, 4, {{0, 2}, {2, 4}, {4, 6}, {6, 10}}},
                      SliceCase{"five_on_eight", 5, 8, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 5}}},
                      SliceCase{"thousand_and_one_on_eight", 1001, 8, EvenSlices(124, 8, 1001)},
                      SliceCase{"zero_items", 0, 3, {{0, 0}, {0, 0}, {0, 0}}},
                      SliceCase{"one_worker", 4096, 1, {{0, 4096}}},
                      SliceCase{"odd_last_slice", 4097, 2, {{0, 2048}, {2048, 4097}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HLXQueueThread, CountsAreClampedToTheWorkersAndNeverZero) {
  HLXQueueThread pool(4, 8);
  EXPECT_EQ(pool.GetThreadCount(), 4u);
  EXPECT_EQ(pool.GetActiveThreadCount(), 4u);
  HLXQueueThread single(1, 0);  // half of one processor
  EXPECT_EQ(single.GetActiveThreadCount(), 1u);
  HLXQueueThread none(0, 0);
  EXPECT_EQ(none.GetThreadCount(), 1u);
  RecordingTask task(3);
  none.Run(task);
  EXPECT_EQ(task.slices(), (std::multiset<Slice>{{0, 3}}));
}

TEST(HLXQueueThread, ActiveCountChoosesTheFirstWorkers) {
  HLXQueueThread pool(4, 4);
  // A refused count, too large or zero, leaves the current one as it was.
  EXPECT_FALSE(pool.SetActiveThreadCount(5));
  EXPECT_FALSE(pool.SetActiveThreadCount(0));
  EXPECT_EQ(pool.GetActiveThreadCount(), 4u);
  ASSERT_TRUE(pool.SetActiveThreadCount(2));
  RecordingTask task(100);
  for (int run = 0; run < 20; ++run) pool.Run(task);
  // The task collects thread ids over all 20 runs, so runs that picked differing workers would
  // show more than two. Two slices per run make 40 calls.
  EXPECT_LE(task.threads(), 2u);
  EXPECT_EQ(task.calls(), 40);
}

TEST(HLXQueueThread, SetActiveThreadCountWaitsForTheRunningJob) {
  HLXQueueThread pool(2, 2);
  struct Slow : MyThreadTask {
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    int GetTotalCount() override { return 4; }
    void RunSlice(int, int) override {
      started.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      finished.fetch_add(1);
    }
  } task;
  std::thread runner([&] { pool.Run(task); });
  while (task.started.load() == 0) std::this_thread::yield();
  // The loop above has seen a slice start, so this call arrives in the middle of the run and has
  // to wait.
  EXPECT_TRUE(pool.SetActiveThreadCount(1));
  // Four items on two workers make two slices, so 2 means that both were done.
  EXPECT_EQ(task.finished.load(), 2);  // the run had ended before the count changed
  EXPECT_EQ(pool.GetActiveThreadCount(), 1u);
  runner.join();
}

TEST(HLXQueueThread, ServesManySuccessiveRuns) {
  HLXQueueThread pool(3, 3);
  // One counter per item: a gap between slices leaves a counter below 50, an overlap lifts it
  // above.
  std::vector<std::atomic<int>> hits(999);
  struct Counting : MyThreadTask {
    std::vector<std::atomic<int>>* hits;
    int GetTotalCount() override { return static_cast<int>(hits->size()); }
    void RunSlice(int begin, int end) override {
      for (int i = begin; i < end; ++i) (*hits)[static_cast<std::size_t>(i)].fetch_add(1);
    }
  } task;
  task.hits = &hits;
  for (int run = 0; run < 50; ++run) pool.Run(task);
  for (const auto& h : hits) ASSERT_EQ(h.load(), 50);
}

TEST(HLXQueueThread, RunsOfOnePoolNeverOverlap) {
  HLXQueueThread pool(2, 2);
  struct Overlap : MyThreadTask {
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    int GetTotalCount() override { return 2; }
    void RunSlice(int, int) override {
      const int now = inside.fetch_add(1) + 1;
      int seen = maxInside.load();
      // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends once
      // the stored maximum is at least now.
      while (now > seen && !maxInside.compare_exchange_weak(seen, now)) {
      }
      // Staying inside for a while gives overlapping runs time to be noticed; two runs at once
      // could bring the count to 4.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      inside.fetch_sub(1);
    }
  } task;
  std::thread a([&] { for (int i = 0; i < 10; ++i) pool.Run(task); });
  std::thread b([&] { for (int i = 0; i < 10; ++i) pool.Run(task); });
  a.join();
  b.join();
  EXPECT_LE(task.maxInside.load(), 2);  // only the two slices of one run at once
}

TEST(HLXQueueThread, AThrowingSliceReachesTheCallerAfterEverySliceFinished) {
  HLXQueueThread pool(4, 4);
  struct Throwing : MyThreadTask {
    std::atomic<int> finished{0};
    int GetTotalCount() override { return 8; }
    void RunSlice(int begin, int) override {
      // Eight items on four workers start at 0, 2, 4 and 6, so exactly one slice throws and the
      // other three finish.
      if (begin == 2) throw std::runtime_error("slice failed");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      finished.fetch_add(1);
    }
  } task;
  EXPECT_THROW(pool.Run(task), std::runtime_error);
  // Had Run thrown before the others were done, the count could still be below 3 here.
  EXPECT_EQ(task.finished.load(), 3);
  RecordingTask next(8);  // the pool still works
  pool.Run(next);
  EXPECT_EQ(next.calls(), 4);
}

TEST(HLXQueueThread, AFailedThreadStartJoinsTheStartedWorkers) {
  std::atomic<int> started{0};
  // Stands in for thread creation: the first two workers really start, and the third request
  // throws as the system would when out of threads.
  auto starter = [&](std::function<void()> body) {
    if (started.load() == 2) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    started.fetch_add(1);
    return std::thread(std::move(body));
  };
  try {
    HLXQueueThread pool(4, 4, starter);
    FAIL() << "the pool was built";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::resource_unavailable_try_again);
  }
  // Destroying a std::thread that is still joinable terminates the process, so the constructor
  // must have joined both workers before its exception came out.
  EXPECT_EQ(started.load(), 2);  // and no thread is left running (the test would hang or crash)
}

}  // namespace
