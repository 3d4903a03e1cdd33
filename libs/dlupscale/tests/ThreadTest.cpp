// The upscaler's threads: the tile pool and the host device's launches from
// several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <numeric>
#include <thread>
#include <vector>

#include "libs/dlupscale/core/HLXDLPatchProcess.h"
#include "libs/dlupscale/kernels/HLXDLKernels.h"

namespace {

TEST(TilePool, RunsTasksInQueueOrderAndFinishesTheQueueBeforeStopping) {
  std::vector<int> order;
  std::mutex lock;
  std::vector<std::future<void>> done;
  std::atomic<bool> release{false};
  {
    HLXDLThread pool(1);  // one worker: the order is the queue's
    // This task holds the only worker until release is set, so the twenty tasks below are all
    // queued before the first of them can run.
    done.push_back(pool.Queue([&] {
      while (!release) std::this_thread::yield();
    }));
    for (int i = 0; i < 20; ++i)
      done.push_back(pool.Queue([&, i] {
        std::lock_guard<std::mutex> hold(lock);
        order.push_back(i);
      }));
    // Has to be set inside the block: the pool's destructor waits for the queue, which cannot
    // drain while the first task spins.
    release = true;
  }  // the destructor stops the pool only once the queue is empty
  std::vector<int> expected(20);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  for (auto& d : done) EXPECT_NO_THROW(d.get());
}

TEST(TilePool, ATaskErrorReachesItsHandleAndTheOthersStillRun) {
  std::atomic<int> ran{0};
  std::vector<std::future<void>> done;
  {
    HLXDLThread pool(2);
    for (int i = 0; i < 10; ++i)
      done.push_back(pool.Queue([&, i] {
        // Counted before the throw, so the total of ten includes the failing task.
        ++ran;
        if (i == 3) throw HLXDLError("tile 3 failed");
      }));
    EXPECT_THROW(done[3].get(), HLXDLError);
  }
  EXPECT_EQ(ran.load(), 10);
  for (int i = 0; i < 10; ++i) {
    // This future was already read inside the block, and get() may be called only once.
    if (i == 3) continue;
    EXPECT_NO_THROW(done[i].get());
  }
}

TEST(HostDevice, LaunchesFromSeveralThreadsAtOnceEachCoverTheirGrid) {
  HLXSetCudaRuntimeTable(&HLXHostCudaRuntime());
  constexpr int kThreads = 4, kW = 203, kH = 77;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      // The output starts at -7, which neither launch writes, so an uncovered cell counts as a
      // failure. With c at -1 the map has to take b, twice the thread's number.
      std::vector<float> a(kW * kH, float(t)), b(kW * kH, float(t) * 2), c(kW * kH, -1), out(kW * kH, -7);
      for (int round = 0; round < 5; ++round) {
        hlxdl::LaunchCompositeMap({a.data(), b.data(), c.data(), out.data(), kW, kH});
        for (float v : out) failures[t] += v != float(t) * 2;
        // 0x3C00 + t is 1 + t / 1024, never equal to 2 * t, so cells left over from the other
        // launch are caught too.
        std::vector<std::uint16_t> halves(kW * kH, std::uint16_t(0x3C00 + t));
        hlxdl::LaunchFloat16Float({halves.data(), out.data(), kW * kH});
        for (float v : out) failures[t] += v != hlxdl::HalfToFloat(std::uint16_t(0x3C00 + t));
      }
    });
  }
  for (auto& th : threads) th.join();
  HLXSetCudaRuntimeTable(nullptr);
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
