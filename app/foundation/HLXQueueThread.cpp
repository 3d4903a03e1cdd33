/*
 * Runs a task by cutting its items into slices and giving one to each active worker thread. Run
 * queues a job per worker and sleeps on a Completion on its own stack; WorkerLoop takes the job,
 * runs the slice outside the lock and counts the Completion down. poolLock is held for a whole
 * run, so changing the active count or destroying the pool waits for the run to end, and a slice
 * that changes its own pool's active count would block for ever.
 */
#include "app/foundation/HLXQueueThread.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr std::size_t kQueueCapacity = 1;

std::thread StartStdThread(std::function<void()> body) { return std::thread(std::move(body)); }

}  // namespace

// One per run, on the caller's stack: slices not yet finished, and the first
// exception a slice threw.
struct HLXQueueThread::Completion {
  std::mutex lock;
  std::condition_variable allDone;
  int remaining = 0;
  std::exception_ptr firstError;
};

std::uint32_t HLXThreadBase::GetThreadCount() { return threadCount; }

bool HLXThreadBase::SetActiveThreadCount(std::uint32_t count) {
  std::lock_guard<std::mutex> guard(poolLock);
  // With no active worker a run could not process anything.
  if (count == 0 || count > threadCount) return false;
  activeThreadCount = count;
  return true;
}

std::uint32_t HLXThreadBase::GetActiveThreadCount() { return activeThreadCount.load(); }

HLXQueueThread::HLXQueueThread(std::uint32_t threads, std::uint32_t active)
    : HLXQueueThread(threads, active, StartStdThread) {}

// Counts are brought into range, not refused: 4 threads with 8 active use 4, and 0 with 0 gives
// one of each.
HLXQueueThread::HLXQueueThread(std::uint32_t threads, std::uint32_t active, const ThreadStarter& starter)
    : HLXThreadBase(std::max<std::uint32_t>(threads, 1), std::max<std::uint32_t>(std::min(threads, active), 1)) {
  Build(starter);
}

void HLXQueueThread::Build(const ThreadStarter& starter) {
  try {
    // Reserving first means push_back cannot throw once a thread is running; destroying a joinable
    // std::thread would end the process.
    workers.reserve(threadCount);
    for (std::uint32_t i = 0; i < threadCount; ++i) {
      auto worker = std::make_unique<Worker>();
      Worker& w = *worker;
      w.thread = starter([&w] { WorkerLoop(w); });
      workers.push_back(std::move(worker));
    }
  } catch (const std::system_error&) {
    // The destructor does not run when the constructor throws, so threads already started must be
    // joined here.
    StopWorkers();
    throw;
  } catch (...) {
    StopWorkers();
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
}

HLXQueueThread::~HLXQueueThread() {
  std::lock_guard<std::mutex> guard(poolLock);
  StopWorkers();
}

void HLXQueueThread::StopWorkers() {
  for (auto& worker : workers) {
    {
      // Setting stop under the worker's lock keeps the worker from missing it between testing its
      // condition and going to sleep.
      std::lock_guard<std::mutex> guard(worker->lock);
      worker->stop = true;
    }
    worker->jobAvailable.notify_one();
    if (worker->thread.joinable()) worker->thread.join();
  }
  workers.clear();
}

void HLXQueueThread::Run(MyThreadTask& task) {
  std::lock_guard<std::mutex> guard(poolLock);
  const std::uint32_t n = std::min<std::uint32_t>(activeThreadCount.load(), static_cast<std::uint32_t>(workers.size()));
  // A negative count has no items; slice bounds are kept within [0, total]
  // whatever a task's own slice size says.
  const std::int64_t total = std::max(task.GetTotalCount(), 0);
  const std::int64_t size = std::max(task.GetSliceSize(n), 0);
  auto clamp = [total](std::int64_t v) { return static_cast<int>(std::min(v, total)); };

  Completion completion;
  completion.remaining = static_cast<int>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Job job;
    job.task = &task;
    // With 10 items, slice size 3 and 4 workers the slices are [0,3), [3,6), [6,9) and [9,10). The
    // product is 64-bit, so it cannot overflow int before it is clamped.
    job.begin = clamp(size * i);
    job.end = i + 1 == n ? static_cast<int>(total) : clamp(size * (i + 1));
    job.completion = &completion;
    Worker& w = *workers[i];
    std::unique_lock<std::mutex> lock(w.lock);
    w.spaceAvailable.wait(lock, [&w] { return w.queue.size() < kQueueCapacity; });
    w.queue.push_back(job);
    lock.unlock();
    w.jobAvailable.notify_one();
  }

  std::unique_lock<std::mutex> lock(completion.lock);
  // Returning earlier would leave workers with pointers to a dead Completion.
  completion.allDone.wait(lock, [&completion] { return completion.remaining <= 0; });
  if (completion.firstError) std::rethrow_exception(completion.firstError);
}

void HLXQueueThread::WorkerLoop(Worker& worker) {
  while (true) {
    std::unique_lock<std::mutex> lock(worker.lock);
    worker.jobAvailable.wait(lock, [&worker] { return worker.stop || !worker.queue.empty(); });
    if (worker.stop) return;
    const Job job = worker.queue.front();
    worker.queue.pop_front();
    lock.unlock();
    worker.spaceAvailable.notify_one();

    std::exception_ptr error;
    try {
      job.task->RunSlice(job.begin, job.end);
    } catch (...) {
      error = std::current_exception();
    }

    std::lock_guard<std::mutex> done(job.completion->lock);
    if (error && !job.completion->firstError) job.completion->firstError = error;
    // Notifying with the lock held keeps Run from returning and destroying the Completion while
    // this worker still uses it.
    if (--job.completion->remaining == 0) job.completion->allDone.notify_one();
  }
}
