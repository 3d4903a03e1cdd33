#include "app/moviekit/FBCMovieKitMovieTask.h"

#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <thread>

#include "platform/debug/Debug.h"
#include "platform/ui/MessagePoster.h"

namespace {

void TraceException(const char* where, const std::exception* error) {
  std::string text = "FBCMovieKitMovieTask: ";
  text += where;
  text += " threw";
  if (error != nullptr) {
    text += ": ";
    text += error->what();
  }
  text += "\n";
  hlx::debug::Output(text);
}

// Runs a hook of the task thread; nothing thrown leaves the thread.
template <typename F>
void Guarded(const char* where, F&& hook) {
  try {
    hook();
  } catch (const std::exception& error) {
    TraceException(where, &error);
  } catch (...) {
    TraceException(where, nullptr);
  }
}

}  // namespace

FBCMovieKitMovieTask::~FBCMovieKitMovieTask() {
  Terminate();
  m_startedEvent.Reset();
  m_idleEvent.Reset();
  m_wakeEvent.Reset();
}

FBCMovieKitResult FBCMovieKitMovieTask::CreateWakeEvent() {
  CUSharedPtr<CUAutoResetEvent> event = CUMakeShared<CUAutoResetEvent>();
  if (!event) return ResultOutOfResources;
  m_taskLock.Lock();
  m_wakeEvent = event;
  m_taskLock.Unlock();
  return ResultSuccess;
}

void FBCMovieKitMovieTask::SetIdleEvent(CUSharedPtr<CUAutoResetEvent> event) {
  m_taskLock.Lock();
  m_idleEvent = event;
  m_taskLock.Unlock();
}

FBCMovieKitResult FBCMovieKitMovieTask::SetCallback(FBCMovieKitTaskCallback callback, void* userData) {
  m_taskLock.Lock();
  m_callback = callback;
  m_callbackUserData = userData;
  m_taskLock.Unlock();
  return ResultSuccess;
}

void FBCMovieKitMovieTask::SetState(FBCMovieKitTaskState state) {
  m_state = state;
  m_stateChanged.notify_all();
}

void FBCMovieKitMovieTask::SignalWake() {
  if (m_wakeEvent) m_wakeEvent->Set();
}

void FBCMovieKitMovieTask::Start(void* parameter) {
  // The loop sleeps on the wake event; a task started without one gets it
  // here rather than spinning.
  m_taskLock.Lock();
  const bool haveWake = !m_wakeEvent.IsEmpty();
  m_taskLock.Unlock();
  if (!haveWake && CreateWakeEvent() != ResultSuccess) return;
  CUSharedPtr<CUManualResetEvent> started = CUMakeShared<CUManualResetEvent>(false);
  if (!started) return;
  m_taskLock.Lock();
  m_startedEvent = started;
  m_taskLock.Unlock();
  CUThread::Start(parameter);
  // A thread the system refused to create never sets the event.
  if (!IsStarted()) return;
  started->Wait();
}

FBCMovieKitResult FBCMovieKitMovieTask::StartTaskThread() {
  Start(nullptr);
  if (IsStarted()) return ResultSuccess;
  hlx::debug::Output("FBCMovieKitMovieTask: the task thread could not be started\n");
  return ResultOutOfResources;
}

std::uint32_t FBCMovieKitMovieTask::Run() {
  Guarded("OnThreadStart", [this] { OnThreadStart(); });
  LockAdapter hold{m_taskLock};
  hold.lock();
  if (m_state != Terminated) SetState(Idle);
  while (m_state != Terminated) {
    const FBCMovieKitTaskState s = m_state;
    if (s == Idle || s == Stopped) {
      if (m_idleEvent) m_idleEvent->Set();
      if (!m_startedGiven && m_startedEvent) {
        m_startedGiven = true;
        m_startedEvent->Set();
      }
      CUSharedPtr<CUAutoResetEvent> wake = m_wakeEvent;
      hold.unlock();
      wake->Wait();
      hold.lock();
    } else if (s == Running || s == Draining) {
      hold.unlock();
      const FBCMovieKitResult result = ProcessGuarded();
      hold.lock();
      const std::uint32_t low = MovieKitCode(result);
      const FBCMovieKitTaskState t = m_state;
      if (t == Running) {
        if (low == kMovieKitCodeNoMoreData) {
          SetState(PendingWorkGuarded() != 0 ? Running : Idle);
        } else if (low != 0) {
          SetState(Stopped);
          if (m_callback != nullptr) {
            FBCMovieKitTaskCallback callback = m_callback;
            void* userData = m_callbackUserData;
            Guarded("the failure callback", [&] { callback(userData); });
          }
        }
      } else if (t == Draining) {
        // Only a round that began in Draining can end the drain: a step that
        // was already running when the drain came may have queued more.
        if (low == kMovieKitCodeNoMoreData && s == Draining) SetState(Idle);
      }
    }
    // One yield a round gives other threads their turn; the lock is let go
    // for it, so an upstream queueing a sample or an owner asking the state
    // does not wait out someone else's time slice.
    hold.unlock();
    std::this_thread::yield();
    hold.lock();
  }
  // A started event still unsignalled (terminated before the first idle
  // round) must not keep Start waiting.
  if (!m_startedGiven && m_startedEvent) {
    m_startedGiven = true;
    m_startedEvent->Set();
  }
  hold.unlock();
  Guarded("OnThreadEnd", [this] { OnThreadEnd(); });
  return 0;
}

FBCMovieKitResult FBCMovieKitMovieTask::ProcessGuarded() {
  try {
    return Process();
  } catch (const std::exception& error) {
    TraceException("Process", &error);
  } catch (...) {
    TraceException("Process", nullptr);
  }
  return ResultProcessFailed;
}

std::size_t FBCMovieKitMovieTask::PendingWorkGuarded() {
  std::size_t pending = 0;
  Guarded("HasPendingWork", [&] { pending = HasPendingWork(); });
  return pending;
}

void FBCMovieKitMovieTask::Resume() {
  m_taskLock.Lock();
  if (m_state == Idle || m_state == Stopped) SetState(Running);
  SignalWake();
  m_taskLock.Unlock();
}

FBCMovieKitResult FBCMovieKitMovieTask::RequestDrain() {
  m_taskLock.Lock();
  m_drain = true;
  if (m_state == Idle || m_state == Running || m_state == Stopped) {
    SetState(Draining);
    SignalWake();
  }
  m_taskLock.Unlock();
  return ResultSuccess;
}

FBCMovieKitResult FBCMovieKitMovieTask::WaitDrained() {
  LockAdapter hold{m_taskLock};
  hold.lock();
  // A task whose thread never started (Created) has no step that could run.
  m_stateChanged.wait(hold, [this] { return m_state == Idle || m_state == Terminated || m_state == Created; });
  m_drain = false;
  hold.unlock();
  return ResultSuccess;
}

bool FBCMovieKitMovieTask::IsDraining() {
  m_taskLock.Lock();
  const bool draining = m_drain;
  m_taskLock.Unlock();
  return draining;
}

bool FBCMovieKitMovieTask::IsIdle() {
  m_taskLock.Lock();
  const bool idle = m_state == Idle || m_state == Stopped;
  m_taskLock.Unlock();
  return idle;
}

FBCMovieKitTaskState FBCMovieKitMovieTask::GetState() {
  m_taskLock.Lock();
  const FBCMovieKitTaskState state = m_state;
  m_taskLock.Unlock();
  return state;
}

void FBCMovieKitMovieTask::Terminate() {
  m_taskLock.Lock();
  if (m_state == Terminated) {
    m_taskLock.Unlock();
    return;
  }
  SetState(Terminated);
  SignalWake();
  m_taskLock.Unlock();
  // CUThread::Wait joins once, and never from the task's own thread.
  CUThread::Wait();
}

bool DrainTaskChain(const std::vector<FBCMovieKitMovieTask*>& tasks, const CUSharedPtr<CUAutoResetEvent>& idleEvent,
                    std::chrono::milliseconds bound, std::string_view what) {
  for (FBCMovieKitMovieTask* task : tasks) task->RequestDrain();
  auto allIdle = [&tasks] {
    for (FBCMovieKitMovieTask* task : tasks) {
      // A task that was never started or is already terminated has no
      // step to finish.
      const FBCMovieKitTaskState state = task->GetState();
      if (state != Idle && state != Stopped && state != Terminated && state != Created) return false;
    }
    return true;
  };
  const bool rested = hlx::ui::WaitForEnd(
      [&](int milliseconds) {
        if (allIdle()) return true;
        if (milliseconds <= 0) return false;
        // Every idle round of every task signals the event, so a task that
        // became idle after the check above still ends this wait early. An
        // owner that gave no event gets the states polled instead.
        if (idleEvent)
          idleEvent->WaitWithTimeout(static_cast<std::uint32_t>(milliseconds));
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return allIdle();
      },
      bound, what);
  // A task still in its step would keep WaitDrained (and the multiplexer's
  // wait for its buffers) for as long as the step lasts.
  if (!rested) return false;
  for (FBCMovieKitMovieTask* task : tasks) task->WaitDrained();
  return true;
}
