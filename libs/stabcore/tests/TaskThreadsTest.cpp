// The task threads beside the calling thread: every body once, failures,
// and several callers at once with nested offers (also run under
// ThreadSanitizer).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "libs/stabcore/StabParal.h"
#include "libs/stabcore/StabSort.h"

namespace paral::impl {
namespace {

TEST(TaskThreads, EveryBodyOnceWhenAllMustRun) {
  for (int count : {0, 1, 2, 5, 40}) {
    std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
    const std::vector<char> ran = runSideBySide(count, [&](int i) { runs[static_cast<size_t>(i)].fetch_add(1); });
    ASSERT_EQ(ran.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 1) << count << " " << i;
      EXPECT_EQ(ran[static_cast<size_t>(i)], 1) << count << " " << i;
    }
  }
}

TEST(TaskThreads, FailuresAreReported) {
  // A throwing offered body counts as not run (here or on a task thread).
  const std::vector<char> ran = runSideBySide(
      4,
      [](int i) {
        if (i == 2) throw std::runtime_error("offered");
      });
  EXPECT_EQ(ran[0], 1);
  EXPECT_EQ(ran[1], 1);
  EXPECT_EQ(ran[2], 0);
  EXPECT_EQ(ran[3], 1);
  // The caller's own failure comes out once the offered bodies are settled.
  std::atomic<int> others{0};
  EXPECT_THROW(runSideBySide(
                   3,
                   [&](int i) {
                     if (i == 0) throw std::runtime_error("here");
                     others.fetch_add(1);
                   }),
               std::runtime_error);
  EXPECT_LE(others.load(), 2);
}

TEST(TaskThreads, SeveralCallersAndNestedSorts) {
  // Callers on their own threads sort at once; the sort's tasks offer more
  // tasks from the task threads themselves.
  std::vector<std::thread> callers;
  std::vector<char> same(6, 0);
  for (int c = 0; c < 6; ++c) {
    callers.emplace_back([&, c] {
      std::mt19937 random(static_cast<unsigned>(c));
      std::vector<std::pair<int, int>> values(3000 + 500 * c);
      for (size_t i = 0; i < values.size(); ++i) values[i] = {static_cast<int>(random() % 97), static_cast<int>(i)};
      std::vector<std::pair<int, int>> expected = values;
      const auto byKey = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; };
      std::stable_sort(expected.begin(), expected.end(), byKey);
      paral::impl::stable_sort(values.begin(), values.end(), 0, 3, byKey);
      same[static_cast<size_t>(c)] = values == expected ? 1 : 0;
    });
  }
  for (std::thread& t : callers) t.join();
  for (int c = 0; c < 6; ++c) EXPECT_EQ(same[static_cast<size_t>(c)], 1) << c;
}

}  // namespace
}  // namespace paral::impl
