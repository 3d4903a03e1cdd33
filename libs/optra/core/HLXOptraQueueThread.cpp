// The transform object's worker pools.
#include "libs/optra/core/HLXOptraQueueThread.h"

#include <algorithm>
#include <system_error>

#include "libs/optra/core/HLXRemapWorkers.h"
#include "libs/optra/sampling/HLXPackedImage.h"

namespace hlx::optra {

// Spreads one function over a range of rows or items on a fixed set of threads and returns only
// when the whole range is done. Run, RunBands and RunFunction take the pool mutex and call
// RunSlicesLocked or RunBandsLocked, which queue one task per active worker and then wait on a
// completion record on their own stack. WorkerLoop runs the task and counts that record down. With
// one active worker or none, the function runs on the calling thread instead. Run hands out bands
// only when RemapRowsWriteApart allows it, otherwise fixed slices.
void OptraSliceBounds(std::uint32_t total, std::uint32_t active, std::uint32_t index, std::uint32_t& begin,
                      std::uint32_t& end) {
  if (active == 0) {
    begin = 0;
    end = total;
    return;
  }
  // The remainder goes to the last slice: 10 items for 4 workers give [0,2), [2,4), [4,6) and
  // [6,10). With fewer items than workers the size is 0, so the last worker gets everything.
  const std::uint32_t size = total / active;
  begin = index * size;
  end = index + 1 >= active ? total : (index + 1) * size;
}

HLXOptraThreadBase::HLXOptraThreadBase(std::uint32_t workers, std::uint32_t active)
    : workerCount(workers), activeCount(std::min(active, workers)) {
  // A pool without workers keeps a count of 0, and its runs take place on the calling thread.
  if (activeCount == 0 && workerCount != 0) activeCount = 1;
}

std::uint32_t HLXOptraThreadBase::GetMaxThreadCount() { return workerCount; }

bool HLXOptraThreadBase::SetActiveThreadCount(std::uint32_t count) {
  // A run holds this mutex from start to end, so the call blocks until it is over; a task function
  // must not call it, or the run would wait for itself.
  std::lock_guard<std::mutex> hold(poolLock);
  if (count == 0 || count > workerCount) return false;
  activeCount = count;
  return true;
}

std::uint32_t HLXOptraThreadBase::GetActiveThreadCount() {
  std::lock_guard<std::mutex> hold(poolLock);
  return activeCount;
}

template <typename Task>
HLXTaskQueueThread<Task>::HLXTaskQueueThread(std::uint32_t workerThreads, std::uint32_t active,
                                             HLXOptraRemapTarget* poolOwner)
    : HLXOptraThreadBase(workerThreads, active), owner(poolOwner) {
  workers.reserve(workerThreads);
  for (std::uint32_t i = 0; i < workerThreads; ++i) {
    auto worker = std::make_unique<Worker>();
    try {
      Worker& w = *worker;
      // The thread keeps a reference to its Worker, which therefore lives on the heap and keeps
      // its address when the pointer moves into the vector.
      worker->thread = std::thread([&w] { WorkerLoop(w); });
    } catch (...) {
      // The destructor does not run for a constructor that throws, and destroying a joinable
      // std::thread ends the process, so the threads already started are joined here.
      StopWorkers();
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    workers.push_back(std::move(worker));
  }
}

template <typename Task>
HLXTaskQueueThread<Task>::~HLXTaskQueueThread() {
  StopWorkers();
}

template <typename Task>
void HLXTaskQueueThread<Task>::StopWorkers() {
  for (auto& worker : workers) {
    {
      std::lock_guard<std::mutex> hold(worker->lock);
      // Set under the worker's lock, so that it cannot fall between the worker's test of stop and
      // its wait, where the wake-up would be lost.
      worker->stop = true;
    }
    worker->work.notify_all();
    if (worker->thread.joinable()) worker->thread.join();
  }
  workers.clear();
}

template <typename Task>
void HLXTaskQueueThread<Task>::WorkerLoop(Worker& worker) {
  std::unique_lock<std::mutex> hold(worker.lock);
  for (;;) {
    if (worker.stop) return;
    if (worker.queue.empty()) {
      // The wait has no predicate; going back to the top tests stop and the queue again, which
      // also covers spurious wake-ups.
      worker.work.wait(hold);
      continue;
    }
    // The task is copied out and the lock dropped before it runs, so the single queue slot is free
    // again while the work goes on.
    const Task task = worker.queue.front();
    worker.queue.pop_front();
    worker.space.notify_one();
    hold.unlock();
    OptraRunCompletion& run = *task.completion;
    if (run.band == 0) {
      task.function(task.owner, task.begin, task.end);
    } else {
      // With 100 rows in bands of 16 the workers draw 0, 16 and so on to 96, which is cut to
      // [96,100); the next draw gives 112 and ends the loop.
      for (std::uint32_t begin = run.next.fetch_add(run.band); begin < run.total;
           begin = run.next.fetch_add(run.band))
        task.function(task.owner, begin, std::min(run.total, begin + run.band));
    }
    {
      std::lock_guard<std::mutex> counter(task.completion->lock);
      // Notifying under the lock keeps the runner from waking and destroying the record, which is
      // on its stack, before the call is finished. The record must not be touched after this
      // block.
      if (--task.completion->pending == 0) task.completion->done.notify_all();
    }
    hold.lock();
  }
}

template <typename Task>
void HLXTaskQueueThread<Task>::Queue(Worker& worker, const Task& task) {
  std::unique_lock<std::mutex> hold(worker.lock);
  // Normally the slot is already free, since a run gives a worker one task and ends only after
  // that task was taken and done.
  worker.space.wait(hold, [&] { return worker.queue.size() < worker.capacity; });
  worker.queue.push_back(task);
  worker.work.notify_one();
}

template <typename Task>
void HLXTaskQueueThread<Task>::RunSlicesLocked(OptraTaskFunction function, std::uint32_t total,
                                               HLXOptraRemapTarget* target) {
  if (function == nullptr) return;
  if (target == nullptr) target = owner;
  const std::uint32_t n = std::min<std::uint32_t>(activeCount, static_cast<std::uint32_t>(workers.size()));
  if (n <= 1) {
    function(target, 0, total);
    return;
  }
  OptraRunCompletion completion;
  // The full count is set before the first task is queued; a quick worker could otherwise bring it
  // to zero while later slices are still unqueued.
  completion.pending = static_cast<std::int32_t>(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    Task task;
    task.owner = target;
    OptraSliceBounds(total, n, i, task.begin, task.end);
    task.function = function;
    task.completion = &completion;
    Queue(*workers[i], task);
  }
  std::unique_lock<std::mutex> wait(completion.lock);
  completion.done.wait(wait, [&] { return completion.pending == 0; });
}

template <typename Task>
void HLXTaskQueueThread<Task>::RunBandsLocked(OptraTaskFunction function, std::uint32_t total, std::uint32_t band,
                                              HLXOptraRemapTarget* target) {
  if (function == nullptr) return;
  if (target == nullptr) target = owner;
  const std::uint32_t n = std::min<std::uint32_t>(activeCount, static_cast<std::uint32_t>(workers.size()));
  // A band of 0 is how WorkerLoop recognises a fixed slice, and these tasks carry empty ones, so
  // that case has to go through RunSlicesLocked.
  if (n <= 1 || band == 0) {
    RunSlicesLocked(function, total, target);
    return;
  }
  OptraRunCompletion completion;
  completion.pending = static_cast<std::int32_t>(n);
  completion.band = band;
  completion.total = total;
  for (std::uint32_t i = 0; i < n; ++i) {
    Task task;
    task.owner = target;
    task.function = function;
    task.completion = &completion;
    Queue(*workers[i], task);
  }
  std::unique_lock<std::mutex> wait(completion.lock);
  completion.done.wait(wait, [&] { return completion.pending == 0; });
}

template class HLXTaskQueueThread<MyTask>;

bool RemapRowsWriteApart(HLXOptraRemapTarget& target) {
  const std::uint32_t format = target.GetRemapInputFormat();
  if (format != ePackedPixelFormat_RGB24 && format != ePackedPixelFormat_RGB48) return false;
  const CPackedImage* destination = target.GetRemapDestinationImage();
  if (destination == nullptr) return false;
  std::uint32_t width = 0, height = 0, layout = 0;
  target.GetRemapOutputInfo(width, height, layout);
  // Held in 64 bits so that doubling cannot wrap. For 1920 x 1080, layout 2 needs 1920 x 2160 and
  // layout 101 needs 3840 x 1080.
  std::uint64_t needWidth = width, needHeight = height;
  switch (layout) {
    case 1: case 4: case 5: case 6: case 100: case 102: case 103: case 104: case 105: break;
    case 2: needHeight = 2ull * height; break;
    case 3: break;
    case 101: needWidth = 2ull * width; break;
    default: return true;  // nothing is written
  }
  return destination->width >= needWidth && destination->height >= needHeight;
}

void HLXOptraQueueThread::Run() {
  std::lock_guard<std::mutex> hold(poolLock);
  if (owner == nullptr) return;
  std::uint32_t width = 0, height = 0, layout = 0;
  owner->GetRemapOutputInfo(width, height, layout);
  const OptraTaskFunction worker = SelectRemapWorker(*owner);
  if (!RemapRowsWriteApart(*owner)) {
    // The worker is null for a format without one, and the run then returns without queuing
    // anything.
    RunSlicesLocked(worker, height);
    return;
  }
  RunBandsLocked(worker, height, RemapBandRows(height));
}

std::uint32_t HLXOptraQueueThread::RemapBandRows(std::uint32_t height) const {
  // Thirty-two bands a worker, in whole tiles of 16 rows.
  const std::uint32_t n = std::max<std::uint32_t>(1, std::min<std::uint32_t>(activeCount, workerCount));
  // For 4320 rows and 4 workers, 4320 / 128 is 33, rounded up to 48. The multiple of 16 matches
  // the tile height of the 24-bit workers, so bands do not cut their tiles short except at the
  // last row.
  return std::max<std::uint32_t>(16, (height / (32 * n) + 15) / 16 * 16);
}

// RemapRowsWriteApart is not asked here, so the function has to cope with several bands running at
// once. The height comes from the owner even though the function receives the target.
void HLXOptraQueueThread::RunBands(HLXOptraRemapTarget* target, OptraTaskFunction function) {
  std::lock_guard<std::mutex> hold(poolLock);
  if (owner == nullptr || target == nullptr) return;
  std::uint32_t width = 0, height = 0, layout = 0;
  owner->GetRemapOutputInfo(width, height, layout);
  RunBandsLocked(function, height, RemapBandRows(height), target);
}

void HLXFastSwapLeftRightQueueThread::RunFunction(OptraTaskFunction function, std::uint32_t total) {
  std::lock_guard<std::mutex> hold(poolLock);
  RunSlicesLocked(function, total);
}

}  // namespace hlx::optra
