#pragma once
// The worker pool: a fixed set of threads that run one job at a time. A run
// cuts the job's items into one contiguous slice per active worker (slice i
// is [size * i, size * (i + 1)), the last one ends at the total), hands each
// worker its slice and returns when all have finished.
//
// Runs of one pool never overlap: a second caller waits until the first run
// has returned. A task must not start a run on the pool that runs it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/foundation/HLXThreadBase.h"
#include "app/foundation/MyThreadTask.h"

class HLXQueueThread : public HLXThreadBase {
 public:
  // Starts a thread for the worker loop it is given; throws std::system_error
  // when no thread can be started.
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  // Creates `threads` workers (at least one) and uses the smaller of the two
  // counts (at least one) per run. Throws std::system_error (resource
  // unavailable) when a thread cannot be started; the workers already
  // started are stopped and joined first.
  HLXQueueThread(std::uint32_t threads, std::uint32_t active);
  // The same with a thread starter of the caller's (tests use it to make a
  // start fail).
  HLXQueueThread(std::uint32_t threads, std::uint32_t active, const ThreadStarter& starter);
  // Stops and joins every worker.
  ~HLXQueueThread() override;

  // Runs the task to completion on the active workers. When slices throw,
  // every slice still finishes and the first exception is rethrown here.
  virtual void Run(MyThreadTask& task);

 private:
  struct Completion;
  struct Job {
    MyThreadTask* task = nullptr;
    int begin = 0;
    int end = 0;
    Completion* completion = nullptr;
  };
  struct Worker {
    std::mutex lock;
    std::deque<Job> queue;  // holds at most kQueueCapacity jobs
    std::condition_variable spaceAvailable;
    std::condition_variable jobAvailable;
    bool stop = false;
    std::thread thread;
  };

  void Build(const ThreadStarter& starter);
  void StopWorkers();
  static void WorkerLoop(Worker& worker);

  std::vector<std::unique_ptr<Worker>> workers;
};
