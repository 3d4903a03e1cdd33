#include "libs/stabcore/StabParal.h"

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sysinfo/WorkerCount.h"

namespace paral {

namespace {

// Asked once: the answer costs a read of the system's processor list, more
// than a split cost's loop takes.
int processorCount() {
  static const int processors = static_cast<int>(hlx::sysinfo::UsableProcessorCount());
  return processors;
}

}  // namespace

ParallelPolicy makePolicy(int requested) {
  if (requested == 1) return {kSerial, 1};
  int threads = requested > 0 ? requested : omp_get_max_threads();
  const int processors = processorCount();
  threads = std::clamp(threads, 1, processors);
  return {threads == 1 ? kSerial : kStatic, threads};
}

namespace impl {

namespace {

// Three (fewer on a machine with fewer processors): the stabiliser's sort,
// halved twice, has at most three halves out at once; deeper sorts run
// what finds no free thread on their callers.
int taskThreadCount() { return std::clamp(processorCount() - 1, 1, 3); }

// How long a task thread looks for new work before it sleeps, and how long
// a caller looks for an offered body to finish before it sleeps: about the
// time of one sort half of the stabiliser. Short enough that a busy machine
// loses little to the looking.
constexpr auto kIdleLook = std::chrono::microseconds(60);
constexpr auto kDoneLook = std::chrono::microseconds(120);

template <typename Ready>
bool lookFor(std::chrono::microseconds span, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + span;
  for (int i = 0;; ++i) {
    if (ready()) return true;
    if ((i & 63) == 63 && std::chrono::steady_clock::now() >= until) return false;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
}

enum JobState : int { kOffered = 0, kStarted = 1, kDone = 2, kWithdrawn = 3 };

struct Job {
  const std::function<void(int)>* body = nullptr;
  int index = 0;
  // Changed under the queue's lock; kDone is stored last, after which the
  // task thread no longer touches the job.
  std::atomic<int> state{kOffered};
  bool ran = false;
  std::condition_variable done;
};

class TaskThreads {
 public:
  TaskThreads() {
    try {
      for (int i = taskThreadCount(); i > 0; --i) threads_.emplace_back([this] { serve(); });
    } catch (...) {
      stopAll();
      throw;
    }
  }
  ~TaskThreads() { stopAll(); }

  void offer(std::vector<Job>& jobs) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      const size_t before = queue_.size();
      try {
        for (Job& job : jobs) queue_.push_back(&job);
      } catch (...) {
        queue_.resize(before);  // none offered
        throw;
      }
      queued_.store(static_cast<int>(queue_.size()), std::memory_order_release);
    }
    for (size_t i = 0; i < jobs.size(); ++i) wake_.notify_one();
  }

  // Withdraws the jobs no thread started (they ran: false) and waits for the
  // others. Answers the withdrawn ones.
  std::vector<Job*> settle(std::vector<Job>& jobs) {
    std::vector<Job*> withdrawn;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (Job& job : jobs) {
        if (job.state.load(std::memory_order_relaxed) == kOffered) {
          queue_.erase(std::find(queue_.begin(), queue_.end(), &job));
          job.state.store(kWithdrawn, std::memory_order_relaxed);
          withdrawn.push_back(&job);
        }
      }
      queued_.store(static_cast<int>(queue_.size()), std::memory_order_release);
    }
    for (Job& job : jobs) {
      if (job.state.load(std::memory_order_acquire) == kWithdrawn) continue;
      if (lookFor(kDoneLook, [&] { return job.state.load(std::memory_order_acquire) == kDone; })) continue;
      std::unique_lock<std::mutex> lock(mutex_);
      job.done.wait(lock, [&] { return job.state.load(std::memory_order_acquire) == kDone; });
    }
    return withdrawn;
  }

 private:
  void stopAll() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_.store(true);
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void serve() {
    for (;;) {
      lookFor(kIdleLook, [&] { return queued_.load(std::memory_order_acquire) > 0 || stop_.load(); });
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_.load() || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      Job* job = queue_.front();
      queue_.pop_front();
      queued_.store(static_cast<int>(queue_.size()), std::memory_order_release);
      job->state.store(kStarted, std::memory_order_relaxed);
      lock.unlock();
      bool ran = true;
      try {
        (*job->body)(job->index);
      } catch (...) {
        ran = false;
      }
      lock.lock();
      job->ran = ran;
      job->done.notify_all();
      job->state.store(kDone, std::memory_order_release);
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job*> queue_;
  std::atomic<int> queued_{0};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

TaskThreads* taskThreads() {
  try {
    static TaskThreads threads;
    return &threads;
  } catch (...) {
    return nullptr;  // no thread to be had: everything runs on the caller
  }
}

}  // namespace

std::vector<char> runSideBySide(int count, const std::function<void(int)>& body) {
  std::vector<char> ran(static_cast<size_t>(std::max(count, 0)), 0);
  if (count <= 0) return ran;
  TaskThreads* threads = count > 1 ? taskThreads() : nullptr;
  std::vector<Job> jobs;
  std::vector<Job*> left;
  if (threads != nullptr) {
    try {
      jobs = std::vector<Job>(static_cast<size_t>(count - 1));
      for (int i = 1; i < count; ++i) {
        jobs[static_cast<size_t>(i - 1)].body = &body;
        jobs[static_cast<size_t>(i - 1)].index = i;
      }
      threads->offer(jobs);
    } catch (...) {
      jobs.clear();  // nothing offered: all run here
      threads = nullptr;
    }
  }
  std::exception_ptr failure;
  try {
    body(0);
    ran[0] = 1;
  } catch (...) {
    failure = std::current_exception();
  }
  if (threads != nullptr) {
    left = threads->settle(jobs);
    for (const Job& job : jobs) ran[static_cast<size_t>(job.index)] = job.ran ? 1 : 0;
  }
  if (!failure) {
    const auto runHere = [&](int i) {
      try {
        body(i);
        ran[static_cast<size_t>(i)] = 1;
      } catch (...) {
        ran[static_cast<size_t>(i)] = 0;
      }
    };
    if (threads == nullptr) {
      for (int i = 1; i < count; ++i) runHere(i);
    } else {
      for (const Job* job : left) runHere(job->index);
    }
  }
  if (failure) std::rethrow_exception(failure);
  return ran;
}

}  // namespace impl

}  // namespace paral
