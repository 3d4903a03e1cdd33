/*
 * Tests the parallel loop and the thread setting behind it. parallelFor() takes a policy of mode
 * and thread count, and the tests check which indices run, in which thread and in what order. The
 * setting is shared by the whole process and decides what effectiveThreadCount() and policyFor()
 * return, so the fixture puts it back after each test.
 */
#include "libs/kpmatch/Paral.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "libs/kpmatch/ThreadSetting.h"
#include "platform/sysinfo/WorkerCount.h"

namespace {

using paral::ParallelPolicy;

// Restores the one-thread setting the tests start with (KpTestThreads.cpp).
class LoopRunner : public ::testing::Test {
 protected:
  // A destructor also runs when a failed ASSERT leaves the test body early.
  ~LoopRunner() override { paral::setThreadSetting(1); }
};

TEST_F(LoopRunner, EveryIndexRunsOnceInEveryMode) {
  const int threads = 4;
  for (int mode : {0, 1, 2, 3, 9}) {
    for (const auto& range : {std::pair{0, 1000}, std::pair{-2, 483}, std::pair{-50, -10}}) {
      const int begin = range.first, end = range.second;  // plain names: lambdas may capture them
      SCOPED_TRACE(testing::Message() << "mode " << mode << " range " << begin << " .. " << end);
      // One counter per index, shifted by begin because ranges may start below 0: -2 .. 483 needs
      // 485 counters.
      std::vector<std::atomic<int>> seen(static_cast<size_t>(end - begin));
      std::atomic<int> badThread{0};
      // Mode 9 is none of the named modes and still has to run each index once. The body just
      // counts; the checks wait until parallelFor() has returned, so it must not return before the
      // last index is done.
      paral::parallelFor(ParallelPolicy{mode, threads}, begin, end, [&](int i, int thread) {
        seen[static_cast<size_t>(i - begin)].fetch_add(1);
        if (thread < 0 || thread >= threads || (mode == 0 && thread != 0)) badThread.fetch_add(1);
      });
      for (const auto& s : seen) EXPECT_EQ(s.load(), 1);
      EXPECT_EQ(badThread.load(), 0);
    }
  }
}

TEST_F(LoopRunner, SerialRunsInOrderInTheCallingThread) {
  std::vector<int> order;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  // Mode 0 ignores the thread count of 8. The plain vector and bool in the body rely on that.
  paral::parallelFor(ParallelPolicy{0, 8}, -2, 5, [&](int i) {
    order.push_back(i);
    elsewhere |= std::this_thread::get_id() != caller;
  });
  EXPECT_EQ(order, (std::vector<int>{-2, -1, 0, 1, 2, 3, 4}));
  EXPECT_FALSE(elsewhere);
}

TEST_F(LoopRunner, EmptyRangesRunNothing) {
  for (int mode : {0, 1, 2, 3}) {
    int calls = 0;
    paral::parallelFor(ParallelPolicy{mode, 4}, 5, 5, [&](int) { ++calls; });
    paral::parallelFor(ParallelPolicy{mode, 4}, 7, 3, [&](int) { ++calls; });
    EXPECT_EQ(calls, 0) << mode;
  }
}

TEST_F(LoopRunner, ContextFormPassesTheContext) {
  struct Sum {
    std::vector<int> out;
  } sum{std::vector<int>(10)};
  // Each index writes its own element, so the three threads need no lock.
  paral::parallelFor<Sum>(ParallelPolicy{1, 3}, 0, 10, &sum, [](Sum* s, int i) { s->out[i] = i * i; });
  EXPECT_EQ(sum.out[9], 81);
}

TEST_F(LoopRunner, TheOpenMpThreadCountIsRestored) {
  omp_set_num_threads(3);
  paral::parallelFor(ParallelPolicy{1, 2}, 0, 16, [](int) {});
  EXPECT_EQ(omp_get_max_threads(), 3);
}

TEST_F(LoopRunner, TheThreadSettingDecidesTheCount) {
  const int hardware = static_cast<int>(hlx::sysinfo::UsableProcessorCount());
  paral::setThreadSetting(1);
  EXPECT_EQ(paral::effectiveThreadCount(), 1);
  // With one thread to use, a guided loop is turned into a serial one.
  EXPECT_EQ(paral::policyFor(paral::kGuided).mode, paral::kSerial);
  paral::setThreadSetting(hardware + 100);
  EXPECT_EQ(paral::effectiveThreadCount(), hardware);  // never above the processors the process may use
  paral::setThreadSetting(0);
  EXPECT_EQ(paral::effectiveThreadCount(), std::min(omp_get_num_procs(), hardware));
  paral::setThreadSetting(-1);
  EXPECT_EQ(paral::effectiveThreadCount(), std::min(omp_get_max_threads(), hardware));
  // On a single processor the count would be held to 1 and the policy would be serial.
  if (hardware >= 2) {
    paral::setThreadSetting(2);
    const ParallelPolicy guided = paral::policyFor(paral::kGuided);
    EXPECT_EQ(guided.mode, paral::kGuided);
    EXPECT_EQ(guided.threadCount, 2);
    EXPECT_EQ(paral::policyFor(paral::kStatic).mode, paral::kStatic);
  }
}

TEST_F(LoopRunner, BodiesWritingTheirOwnCellGiveTheSameResultAtAnyCount) {
  // A cell loop that sorts inside its own slots, as the cell loops do.
  const int cells = 97, perCell = 33;
  auto run = [&](int threads, int mode) {
    std::vector<int> slots(cells * perCell);
    for (int i = 0; i < cells * perCell; ++i) slots[i] = (i * 7919) % 1009;
    paral::parallelFor(ParallelPolicy{mode, threads}, 0, cells, [&](int cell) {
      // Cell 2 sorts slots 66 to 98 and no other cell touches them, so the result cannot depend on
      // which thread takes which cell or when.
      std::sort(slots.begin() + cell * perCell, slots.begin() + (cell + 1) * perCell);
    });
    return slots;
  };
  const auto serial = run(1, 0);
  for (int threads : {2, 4, 16}) {
    for (int mode : {1, 2, 3}) EXPECT_EQ(run(threads, mode), serial) << threads << " " << mode;
  }
}

}  // namespace
