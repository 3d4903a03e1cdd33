#pragma once
// The base of every stage of the kit: a task owns one thread and does its
// work in steps (Process). A small state machine decides when the step runs:
//
//   Created -> Idle          the thread enters its loop
//   Idle, Stopped -> Running Resume
//   Idle, Running, Stopped -> Draining   RequestDrain
//   Running -> Idle          a step reports no more data, nothing pending
//   Running -> Stopped       a step fails; the callback reports it
//   Draining -> Idle         a round that began Draining reports no more data
//   any -> Terminated        Terminate
//
// The wake event only wakes the task thread. Every change of state is also
// published under the task lock through a condition that WaitDrained waits
// on, so a drain can never miss the change to Idle even when the task thread
// goes to sleep at the same moment.
//
// A subclass whose Process uses its own members calls Terminate in its own
// destructor, before those members go.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUThread.h"
#include "app/moviekit/FBCMovieKitResult.h"

enum FBCMovieKitTaskState : std::uint32_t {
  Created = 0,
  Idle = 1,
  Running = 2,
  Stopped = 3,
  Draining = 4,
  Terminated = 5,
};

using FBCMovieKitTaskCallback = void (*)(void* userData);

class FBCMovieKitMovieTask : public CUThread {
 public:
  ~FBCMovieKitMovieTask() override;

  // Starts the thread and returns once its loop is up (the task is Idle).
  void Start(void* parameter) override;
  std::uint32_t Run() override;
  // One step: low half 0 did work and wants another step at once; 0x2110
  // has nothing to do; anything else failed. Runs on the task thread
  // without the task lock.
  virtual FBCMovieKitResult Process() = 0;
  virtual FBCMovieKitResult RequestDrain();
  // Waits until the task is at rest (Idle, Terminated, or never started),
  // then clears the drain flag.
  virtual FBCMovieKitResult WaitDrained();
  virtual bool IsDraining();
  // Idle or Stopped.
  virtual bool IsIdle();
  virtual void OnThreadStart() {}
  virtual void OnThreadEnd() {}
  // Asked, with the task lock held, when Running ends with no more data: a
  // non-zero count keeps the task Running.
  virtual std::size_t HasPendingWork() { return 0; }
  // Ends the loop and joins the thread (once).
  virtual void Terminate();

  // A new auto-reset wake event in place of any earlier one;
  // ResultOutOfResources when it cannot be made.
  FBCMovieKitResult CreateWakeEvent();
  // The owner's idle event, signalled on every idle round; empty removes it.
  void SetIdleEvent(CUSharedPtr<CUAutoResetEvent> event);
  // A null callback removes it. Called on the task thread, with the task
  // lock held, when a step fails while Running.
  FBCMovieKitResult SetCallback(FBCMovieKitTaskCallback callback, void* userData);
  // Idle or Stopped becomes Running; the thread is woken in every state.
  void Resume();

  // The state now (for the owner's diagnostics and tests).
  FBCMovieKitTaskState GetState();

 protected:
  FBCMovieKitMovieTask() = default;

  CURecursiveLock& TaskLock() { return m_taskLock; }
  // Start for an initialisation: ResultOutOfResources when no thread (or no
  // event to run it with) can be had, and then nothing runs the task's
  // steps; the initialisation fails rather than hand out a task that would
  // never take a sample.
  FBCMovieKitResult StartTaskThread();

 private:
  // Adapts the task lock for the condition below.
  struct LockAdapter {
    CURecursiveLock& taskLock;
    void lock() { taskLock.Lock(); }
    void unlock() { taskLock.Unlock(); }
  };

  void SetState(FBCMovieKitTaskState state);  // task lock held
  void SignalWake();                          // task lock held
  FBCMovieKitResult ProcessGuarded();
  std::size_t PendingWorkGuarded();

  CURecursiveLock m_taskLock;
  std::condition_variable_any m_stateChanged;
  FBCMovieKitTaskState m_state = Created;
  bool m_drain = false;
  CUSharedPtr<CUAutoResetEvent> m_wakeEvent;
  CUSharedPtr<CUAutoResetEvent> m_idleEvent;
  CUSharedPtr<CUManualResetEvent> m_startedEvent;
  bool m_startedGiven = false;
  FBCMovieKitTaskCallback m_callback = nullptr;
  void* m_callbackUserData = nullptr;
};

// How an owner brings a chain to rest, the tasks given in chain order
// (source first) and all sharing `idleEvent`: RequestDrain on every task,
// then wait on the idle event until every task is idle, then WaitDrained on
// every task in the same order. Afterwards the chain can be resumed from its
// source, or released.
//
// Owners drain on the GUI thread too (a seek, a cancelled export, the next
// clip opened), so the wait for the tasks to rest is the poster's wait (the
// window stays alive and posted work goes on, which a task may be waiting
// for) and lasts at most `bound`. True when the chain came to rest; false
// when the bound ended the wait, which the debug trace tells with `what`:
// the tasks still busy are left draining and no WaitDrained is called, so
// a step that never ends does not keep the caller.
inline constexpr std::chrono::milliseconds kDefaultDrainBound{20'000};
bool DrainTaskChain(const std::vector<FBCMovieKitMovieTask*>& tasks, const CUSharedPtr<CUAutoResetEvent>& idleEvent,
                    std::chrono::milliseconds bound = kDefaultDrainBound,
                    std::string_view what = "the drain of a task chain");
