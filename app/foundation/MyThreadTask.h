#pragma once
// A job for the worker pool (HLXQueueThread): it says how many items it has
// and processes a contiguous range of them. Slices of one run execute at the
// same time on different threads, so they must not depend on each other.
class MyThreadTask {
 public:
  virtual ~MyThreadTask() = default;
  // Number of items.
  virtual int GetTotalCount() = 0;
  // Items per slice: the total divided by the threads, rounded down to an
  // even number (0 when there are fewer than two items a thread).
  virtual int GetSliceSize(unsigned int threads) {
    const int total = GetTotalCount();
    if (total <= 0 || threads == 0) return 0;
    return static_cast<int>((static_cast<unsigned int>(total) / threads) & ~1u);
  }
  // Processes items [begin, end).
  virtual void RunSlice(int begin, int end) = 0;
};
