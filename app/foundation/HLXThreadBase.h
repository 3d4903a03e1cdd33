#pragma once
// Thread counts and the pool lock of the worker pool.
#include <atomic>
#include <cstdint>
#include <mutex>

class HLXThreadBase {
 public:
  HLXThreadBase(std::uint32_t threads, std::uint32_t active) : threadCount(threads), activeThreadCount(active) {}
  virtual ~HLXThreadBase() = default;
  HLXThreadBase(const HLXThreadBase&) = delete;
  HLXThreadBase& operator=(const HLXThreadBase&) = delete;

  virtual std::uint32_t GetThreadCount();
  // False, changing nothing, for 0 or a count above the thread count. Waits
  // while a run holds the pool lock.
  virtual bool SetActiveThreadCount(std::uint32_t count);
  virtual std::uint32_t GetActiveThreadCount();

 protected:
  std::mutex poolLock;
  std::uint32_t threadCount;        // workers created
  // Workers a run uses, 1 to threadCount; read without the pool lock.
  std::atomic<std::uint32_t> activeThreadCount;
};
