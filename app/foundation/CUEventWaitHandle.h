#pragma once
// Waitable events. A manual-reset event stays signalled, releasing every
// waiter, until Reset; an automatic-reset event releases one waiter per Set
// and is reset by the wait it releases. Set and Wait may be called from any
// thread.
#include "app/foundation/CUWaitHandle.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class CUEventWaitHandle : public CUWaitHandle {
 public:
  ~CUEventWaitHandle() override;

  // Waits without time-out until the event is signalled; true.
  bool Wait() override;
  virtual bool Reset();
  virtual bool Set();

  // Waits at most the given time: true when the event was signalled in time
  // (an automatic-reset event is then reset), false when the time ran out.
  bool WaitWithTimeout(std::uint32_t milliseconds);

 protected:
  CUEventWaitHandle(bool manualReset, bool initiallySignalled);

 private:
  const std::int32_t m_manualReset;  // 1 manual reset, 0 automatic
  std::mutex m_mutex;
  std::condition_variable m_signal;
  bool m_signalled;
};

class CUManualResetEvent : public CUEventWaitHandle {
 public:
  explicit CUManualResetEvent(bool initialState);
  ~CUManualResetEvent() override;
};

class CUAutoResetEvent : public CUEventWaitHandle {
 public:
  CUAutoResetEvent();
  ~CUAutoResetEvent() override;
};
