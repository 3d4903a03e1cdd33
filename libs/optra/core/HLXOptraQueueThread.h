#pragma once
// The transform object's two worker pools: the conversion pool, which runs
// the remap of one output image in horizontal slices, and the swap pool,
// which runs the preview copies in slices. Each worker takes one task at a
// time from a queue of capacity one; a run hands every active worker one
// slice and waits on the run's completion counter until all are done.
//
// A remap whose output rows write apart (an RGB output into a destination
// that holds its whole layout) is cut finer: every active worker's task takes
// bands of rows from one counter until none is left, so that a worker whose
// rows cost more, or whose core is busy, does not hold up the frame. The
// bytes written are the same whichever worker writes a row.
//
// The threads are started once, with the pool, and wait idle between runs.
// Runs of one pool never overlap (the pool mutex is held for a whole run).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace hlx::optra {

class HLXOptraRemapTarget;

// A slice of a run: function (owner, begin, end) over the items [begin, end).
using OptraTaskFunction = void (*)(HLXOptraRemapTarget* owner, std::uint32_t begin, std::uint32_t end);

// One per run, on the running thread's stack. With a band size, the tasks
// take [next, next + band) in turn below `total` instead of their own slice.
struct OptraRunCompletion {
  std::mutex lock;
  std::condition_variable done;
  std::int32_t pending = 0;
  std::uint32_t band = 0;
  std::uint32_t total = 0;
  std::atomic<std::uint32_t> next{0};
};

struct MyTask {
  HLXOptraRemapTarget* owner = nullptr;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  OptraTaskFunction function = nullptr;
  OptraRunCompletion* completion = nullptr;
};

// The slice [begin, end) of worker `index` when `total` items are cut for
// `active` workers: total / active items each, the last slice to the total.
void OptraSliceBounds(std::uint32_t total, std::uint32_t active, std::uint32_t index, std::uint32_t& begin,
                      std::uint32_t& end);

class HLXOptraThreadBase {
 public:
  HLXOptraThreadBase(std::uint32_t workers, std::uint32_t active);
  virtual ~HLXOptraThreadBase() = default;
  HLXOptraThreadBase(const HLXOptraThreadBase&) = delete;
  HLXOptraThreadBase& operator=(const HLXOptraThreadBase&) = delete;

  virtual void Run() = 0;
  // The number of threads started.
  virtual std::uint32_t GetMaxThreadCount();
  // False, changing nothing, for 0 or a count above the worker count; takes
  // effect at the next run.
  virtual bool SetActiveThreadCount(std::uint32_t count);
  virtual std::uint32_t GetActiveThreadCount();

 protected:
  std::mutex poolLock;
  std::uint32_t workerCount;
  std::uint32_t activeCount;
};

template <typename Task>
class HLXTaskQueueThread : public HLXOptraThreadBase {
 public:
  // Starts `workers` threads; a run uses min(active, workers) of them (one
  // at least when there are workers). Throws std::system_error (resource
  // unavailable) when a thread cannot be started, after stopping the ones
  // already started.
  HLXTaskQueueThread(std::uint32_t workers, std::uint32_t active, HLXOptraRemapTarget* owner);
  ~HLXTaskQueueThread() override;

  void Run() override {}

 protected:
  // Runs function over [0, total) in one slice per active worker, or on
  // the calling thread when one worker (or none) is active; the function
  // gets `target`, or the pool's owner when that is null. The caller holds
  // the pool mutex.
  void RunSlicesLocked(OptraTaskFunction function, std::uint32_t total, HLXOptraRemapTarget* target = nullptr);
  // The same, every active worker taking bands of `band` items from one
  // counter until none is left.
  void RunBandsLocked(OptraTaskFunction function, std::uint32_t total, std::uint32_t band,
                      HLXOptraRemapTarget* target = nullptr);

  HLXOptraRemapTarget* owner;

 private:
  struct Worker {
    std::mutex lock;
    std::deque<Task> queue;
    std::size_t capacity = 1;
    std::condition_variable space;
    std::condition_variable work;
    bool stop = false;
    std::thread thread;
  };
  static void WorkerLoop(Worker& worker);
  void Queue(Worker& worker, const Task& task);
  void StopWorkers();

  std::vector<std::unique_ptr<Worker>> workers;
};

// Whether the remap workers of the target write every output row to
// destination pixels of its own: an RGB format (the 4:2:2 workers clamp
// rows into the destination) and a destination that holds the whole layout
// (the portable RGB workers clamp positions into it).
bool RemapRowsWriteApart(HLXOptraRemapTarget& target);

// The conversion pool: a run is the remap of every output row of the owner
// with the worker SelectRemapWorker picks for it (nothing when none).
class HLXOptraQueueThread : public HLXTaskQueueThread<MyTask> {
 public:
  using HLXTaskQueueThread<MyTask>::HLXTaskQueueThread;
  void Run() override;
  // Every output row of the owner in the bands Run cuts for a destination
  // that holds the whole layout, each band [begin, end) handed to `function`
  // with `target` in place of the owner: a caller that takes each band
  // further while its rows are still in the cache. With one worker the
  // function gets all rows at once.
  void RunBands(HLXOptraRemapTarget* target, OptraTaskFunction function);

 private:
  // The band of a remap of `height` rows; the caller holds the pool mutex.
  std::uint32_t RemapBandRows(std::uint32_t height) const;
};

// The swap pool: Run does nothing; RunFunction slices a caller's function.
class HLXFastSwapLeftRightQueueThread : public HLXTaskQueueThread<MyTask> {
 public:
  using HLXTaskQueueThread<MyTask>::HLXTaskQueueThread;
  void Run() override {}
  virtual void RunFunction(OptraTaskFunction function, std::uint32_t total);
};

extern template class HLXTaskQueueThread<MyTask>;

}  // namespace hlx::optra
