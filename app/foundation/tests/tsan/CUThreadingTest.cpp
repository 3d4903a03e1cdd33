#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUIdentifierGenerator.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A thread whose Run is given by the test.
class FunctionThread : public CUThread {
 public:
  explicit FunctionThread(std::function<std::uint32_t()> body) : m_body(std::move(body)) {}
  ~FunctionThread() override { Wait(); }  // before m_body goes away

  std::uint32_t Run() override { return m_body(); }

 private:
  std::function<std::uint32_t()> m_body;
};

// Tells when the object dies.
class Tracked : public CUObject {
 public:
  explicit Tracked(std::atomic<int>* destroyed) : m_destroyed(destroyed) {}
  ~Tracked() override { m_destroyed->fetch_add(1); }

 private:
  std::atomic<int>* m_destroyed;
};

TEST(CUSharedPtrThreads, TwoThreadsReleasingTheLastTwoReferencesDestroyOnce) {
  for (int round = 0; round < 200; ++round) {
    std::atomic<int> destroyed{0};
    CUSharedPtr<Tracked> a(new Tracked(&destroyed));
    CUSharedPtr<Tracked> b = a;
    std::thread first([p = std::move(a)]() mutable { p.Reset(); });
    std::thread second([p = std::move(b)]() mutable { p.Reset(); });
    first.join();
    second.join();
    ASSERT_EQ(destroyed.load(), 1);
  }
}

TEST(CURecursiveLock, LockedTwiceUnlockedTwiceIsFreeForOthers) {
  CURecursiveLock lock;
  lock.Lock();
  lock.Lock();
  lock.Unlock();
  lock.Unlock();
  std::atomic<bool> taken{false};
  std::thread other([&] {
    lock.Lock();
    taken = true;
    lock.Unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(CURecursiveLock, GuardsSharedStateThroughAutoLocks) {
  CUSharedPtr<CULockAbstract> lock(new CURecursiveLock());
  int counter = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        CUAutoLock outer(lock);
        CUAutoLock inner(lock.Get());  // nested on the same lock: no deadlock
        ++counter;
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(counter, 4000);
  EXPECT_EQ(lock->ReferenceCount(), 1);
}

// Counts its calls.
class CountingLock : public CULockAbstract {
 public:
  void Lock() override { ++locks; }
  void Unlock() override { ++unlocks; }
  int locks = 0, unlocks = 0;
};

TEST(CUAutoLock, EmptyAndNullLocksLockNothing) {
  CUSharedPtr<CountingLock> counted(new CountingLock());
  {
    CUAutoLock real{CUSharedPtr<CULockAbstract>(counted)};
    CUAutoLock empty{CUSharedPtr<CULockAbstract>()};
    CUAutoLock null{static_cast<CULockAbstract*>(nullptr)};
    EXPECT_EQ(counted->locks, 1);  // only the holder of a lock locks
  }
  EXPECT_EQ(counted->unlocks, 1);
  EXPECT_EQ(counted->ReferenceCount(), 1);
  // The base lock holds nothing: a second thread passes a holder of it while
  // this thread keeps one.
  CULockAbstract base;
  CUAutoLock onBase(&base);
  std::atomic<bool> passed{false};
  std::thread other([&] {
    CUAutoLock again(&base);
    passed = true;
  });
  other.join();
  EXPECT_TRUE(passed);
}

// A lock whose Lock throws: the holder drops the exception and, having
// locked nothing, unlocks nothing.
class ThrowingLock : public CULockAbstract {
 public:
  void Lock() override { throw std::runtime_error("refused"); }
  void Unlock() override { ++unlocks; }
  int unlocks = 0;
};

TEST(CUAutoLock, ThrowingLockIsNeitherPropagatedNorUnlocked) {
  CUSharedPtr<ThrowingLock> lock(new ThrowingLock());
  {
    CUAutoLock hold{CUSharedPtr<CULockAbstract>(lock)};
    CUAutoLock plain(lock.Get());
  }
  EXPECT_EQ(lock->unlocks, 0);
  EXPECT_EQ(lock->ReferenceCount(), 1);
}

TEST(CUThread, WaitOnANeverStartedThreadReturnsAtOnce) {
  CUThread idle;
  EXPECT_FALSE(idle.IsStarted());
  EXPECT_TRUE(idle.Wait());
  EXPECT_TRUE(idle.Wait());
}

TEST(CUThread, RunsOnItsOwnThreadWithItsParameter) {
  std::atomic<void*> seen{nullptr};
  std::thread::id runner;
  int parameter = 0;
  class ParameterThread : public CUThread {
   public:
    ParameterThread(std::atomic<void*>* seen, std::thread::id* runner) : m_seen(seen), m_runner(runner) {}
    std::uint32_t Run() override {
      *m_seen = Parameter();
      *m_runner = std::this_thread::get_id();
      return 7;
    }

   private:
    std::atomic<void*>* m_seen;
    std::thread::id* m_runner;
  } thread(&seen, &runner);
  thread.Start(&parameter);
  thread.Start(nullptr);  // a second start starts nothing
  EXPECT_TRUE(thread.IsStarted());
  EXPECT_TRUE(thread.Wait());
  EXPECT_TRUE(thread.Wait());  // already waited for: at once
  EXPECT_TRUE(thread.IsStarted());
  EXPECT_EQ(seen.load(), &parameter);
  EXPECT_NE(runner, std::this_thread::get_id());
}

TEST(CUThread, ReleasingTheLastReferenceWaitsForRun) {
  CUSharedPtr<CUManualResetEvent> running(new CUManualResetEvent(false));
  std::atomic<bool> finished{false};
  CUSharedPtr<CUThread> thread(new FunctionThread([&] {
    running->Set();
    std::this_thread::sleep_for(50ms);
    finished = true;
    return 0u;
  }));
  thread->Start(nullptr);
  running->Wait();
  thread.Reset();
  EXPECT_TRUE(finished);
}

// The threads of this process, as the system lists them (their ids).
std::set<std::string> ThreadsOfThisProcess() {
  std::set<std::string> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    ids.insert(entry.path().filename().string());
  return ids;
}

// Whether every thread listed now was already listed in `before`.
bool NoThreadBesides(const std::set<std::string>& before) {
  const std::set<std::string> now = ThreadsOfThisProcess();
  return std::includes(before.begin(), before.end(), now.begin(), now.end());
}

TEST(CUThread, DestroyingAStartedBaseThreadJoins) {
  // A sanitizer may start a helper thread of its own with the first thread
  // it sees: start and join one first so that only ours is new below.
  std::thread([] {}).join();
  const std::set<std::string> before = ThreadsOfThisProcess();
  auto* thread = new CUThread();
  thread->Start(nullptr);
  delete thread;  // Run of the base returns 0 at once; the destructor joins it
  // Joined, not left behind. A joined thread's entry can stay listed for a
  // moment after the join returns (the kernel wakes the joiner before it
  // reaps the thread), so the list may take a little while to lose it; a
  // thread left running never leaves it. The warm-up thread above may be
  // such an entry in `before` and leave the list meanwhile: only a thread
  // that was not there before counts.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!NoThreadBesides(before) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(NoThreadBesides(before));
}

TEST(CUThread, LastReferenceReleasedOnTheThreadItself) {
  std::atomic<int> destroyed{0};
  CUSharedPtr<CUManualResetEvent> done(new CUManualResetEvent(false));
  class SelfOwned : public CUThread {
   public:
    SelfOwned(CUSharedPtr<CUManualResetEvent> done, std::atomic<int>* destroyed)
        : m_done(std::move(done)), m_destroyed(destroyed) {}
    ~SelfOwned() override { ++*m_destroyed; }
    CUSharedPtr<CUThread> self;
    std::uint32_t Run() override {
      CUSharedPtr<CUManualResetEvent> done = m_done;
      Wait();  // waiting for itself returns at once
      self.Reset();  // the last reference: destroyed on its own thread
      done->Set();
      return 0;
    }

   private:
    CUSharedPtr<CUManualResetEvent> m_done;
    std::atomic<int>* m_destroyed;
  };
  auto* raw = new SelfOwned(done, &destroyed);
  CUSharedPtr<CUThread> owner(raw);
  raw->self = owner;
  owner.Reset();  // the thread's own member holds the only reference
  EXPECT_EQ(destroyed.load(), 0);
  raw->Start(nullptr);
  done->Wait();
  // Destroyed once, by the release on its own thread, before it said done.
  EXPECT_EQ(destroyed.load(), 1);
}

TEST(CUManualResetEvent, ReleasesEveryWaiterUntilReset) {
  CUSharedPtr<CUManualResetEvent> event(new CUManualResetEvent(true));
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      event->Wait();
      released.fetch_add(1);
    });
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 4);
  EXPECT_TRUE(event->WaitWithTimeout(0));  // still signalled
  EXPECT_TRUE(event->Reset());
  EXPECT_FALSE(event->WaitWithTimeout(10));
}

TEST(CUManualResetEvent, SetReleasesWaitersBlockedBeforeIt) {
  CUManualResetEvent event(false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      EXPECT_TRUE(event.Wait());
      released.fetch_add(1);
    });
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(released.load(), 0);
  EXPECT_TRUE(event.Set());
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(released.load(), 3);
}

TEST(CUAutoResetEvent, ReleasesOneWaiterPerSet) {
  CUAutoResetEvent event;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      event.Wait();
      released.fetch_add(1);
    });
  }
  for (int expected = 1; expected <= 3; ++expected) {
    event.Set();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (released.load() < expected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(10ms);  // nobody else gets through on the same Set
    EXPECT_EQ(released.load(), expected);
  }
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_FALSE(event.WaitWithTimeout(0));  // each Set was taken by its wait
}

TEST(CUAutoResetEvent, SignalBeforeWaitIsKeptForOneWait) {
  CUAutoResetEvent event;
  event.Set();
  EXPECT_TRUE(event.WaitWithTimeout(0));
  EXPECT_FALSE(event.WaitWithTimeout(0));
}

TEST(CUEventWaitHandle, TimedWaitReallyTimesOut) {
  CUAutoResetEvent event;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.WaitWithTimeout(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  std::thread setter([&] {
    std::this_thread::sleep_for(20ms);
    event.Set();
  });
  EXPECT_TRUE(event.WaitWithTimeout(10000));
  setter.join();
}

TEST(CUWaitHandle, BaseWaitIsFalse) {
  CUWaitHandle handle;
  EXPECT_FALSE(handle.Wait());
}

TEST(CUIdentifierGenerator, FourThreadsGetDistinctIncreasingIdentifiers) {
  // Concurrent first calls meet the same generator.
  std::vector<CUIdentifierGenerator*> generators(4, nullptr);
  std::vector<std::vector<std::uint64_t>> issued(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      CUSharedPtr<CUIdentifierGenerator> generator = CUIdentifierGenerator::SharedGenerator();
      generators[t] = generator.Get();
      for (int i = 0; i < 1000; ++i) issued[t].push_back(generator->NextIdentifier());
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::set<std::uint64_t> all;
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(generators[t], generators[0]);
    EXPECT_TRUE(std::is_sorted(issued[t].begin(), issued[t].end()));
    all.insert(issued[t].begin(), issued[t].end());
  }
  // 4000 distinct, consecutive identifiers; 1 to 4000 when this is the
  // generator's first use in the process (nothing else here uses it).
  ASSERT_EQ(all.size(), 4000u);
  EXPECT_EQ(*all.rbegin() - *all.begin(), 3999u);
  static bool firstUse = true;
  if (firstUse) {
    EXPECT_EQ(*all.begin(), 1u);
  }
  firstUse = false;
}

}  // namespace
