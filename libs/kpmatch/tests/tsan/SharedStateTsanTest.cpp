// State the keypoint library shares between engines on different threads
// (stabilisation and calibration run at once): the process-wide thread
// setting and image blocks shared between matrices.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "libs/kpmatch/ThreadSetting.h"
#include "libs/kpmatch/XMat.h"

namespace {

TEST(SharedState, TheThreadSettingIsSetAndReadFromSeveralThreads) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::atomic<int> odd{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) {
      }
      for (int i = 0; i < 2000; ++i) {
        paral::setThreadSetting(t + 1);
        const int seen = paral::threadSetting();
        if (seen < 1 || seen > 4) odd.fetch_add(1);
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(odd.load(), 0);
  paral::setThreadSetting(-1);
}

TEST(SharedState, MatricesSharingABlockLiveOnDifferentThreads) {
  zve::XMatM original(16, 16, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([copy = original]() mutable {
      for (int i = 0; i < 500; ++i) {
        zve::XMatM another = copy;
        zve::XMatM moved = std::move(another);
        (void)moved;
      }
      copy.create(8, 8, 0, -1);  // shared: a fresh block of its own
      static_cast<uint8_t*>(copy.data())[0] = 1;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(original.mem().use_count(), 1);
}

}  // namespace
