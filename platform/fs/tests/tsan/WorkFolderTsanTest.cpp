// Temporary names made from several threads at once (the calibration worker
// and the stabilisation tasks do so) are all distinct files.
#include "platform/fs/WorkFolder.h"
#include "platform/fs/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace hlx::fs {
namespace {

TEST(WorkFolderThreadsTest, ConcurrentTemporaryNamesAreDistinctFiles) {
  test_support::TempFolder runtime;
  ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  constexpr int kThreads = 8;
  constexpr int kNamesEach = 50;
  // Sized before the threads start, so the outer vector never reallocates and each thread appends
  // only to its own list without a lock.
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&names, t] {
      for (int i = 0; i < kNamesEach; ++i) {
        std::string name;
        // A failed call just leaves the list short, which the size check after the joins reports
        // from the main thread.
        if (MakeTemporaryFileName(name)) names[t].push_back(name);
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::set<std::string> all;
  for (const auto& list : names) {
    EXPECT_EQ(list.size(), static_cast<std::size_t>(kNamesEach));
    all.insert(list.begin(), list.end());
  }
  // The set drops duplicates, so 8 threads with 50 names each must leave exactly 400 entries; one
  // shared name would give 399.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kNamesEach));
  for (const std::string& name : all) {
    struct stat info {};
    EXPECT_EQ(::lstat(name.c_str(), &info), 0) << name;
  }
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace hlx::fs
