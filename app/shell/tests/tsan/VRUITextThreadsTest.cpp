// The first loads of the text library race on worker threads: one load
// wins and every caller gets the text.
#include "app/shell/common/VRUIText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(VRUITextThreads, RacingFirstLoadsAllGetTheText) {
  ResourceDllHandle handle(std::string(HLX_BIN_DIR) + "/libHalvistaRsc.so");
  std::atomic<bool> go{false};
  std::atomic<int> right{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      while (!go) std::this_thread::yield();
      std::u16string text;
      for (int i = 0; i < 50; ++i) {
        if (LoadResString(handle, text, 9051) == u"Halvista") ++right;
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(right, 8 * 50);
  EXPECT_TRUE(handle.IsLoaded());
}

}  // namespace
