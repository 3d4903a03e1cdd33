#include "app/foundation/CUEventWaitHandle.h"
#include "app/foundation/CUWaitHandle.h"

#include <chrono>

CUWaitHandle::~CUWaitHandle() = default;
bool CUWaitHandle::Wait() { return false; }

CUEventWaitHandle::CUEventWaitHandle(bool manualReset, bool initiallySignalled)
    : m_manualReset(manualReset ? 1 : 0), m_signalled(initiallySignalled) {}

CUEventWaitHandle::~CUEventWaitHandle() = default;

bool CUEventWaitHandle::Wait() {
  std::unique_lock<std::mutex> hold(m_mutex);
  m_signal.wait(hold, [this] { return m_signalled; });
  if (m_manualReset == 0) m_signalled = false;
  return true;
}

bool CUEventWaitHandle::WaitWithTimeout(std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> hold(m_mutex);
  if (!m_signal.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; })) return false;
  if (m_manualReset == 0) m_signalled = false;
  return true;
}

bool CUEventWaitHandle::Reset() {
  std::lock_guard<std::mutex> hold(m_mutex);
  m_signalled = false;
  return true;
}

bool CUEventWaitHandle::Set() {
  // The waiters are woken under the lock: a released waiter may destroy the
  // event as soon as it has it, and nothing of it is touched after unlocking.
  std::lock_guard<std::mutex> hold(m_mutex);
  m_signalled = true;
  // A manual-reset event releases every waiter; an automatic one only the
  // waiter that takes the signal.
  if (m_manualReset != 0) {
    m_signal.notify_all();
  } else {
    m_signal.notify_one();
  }
  return true;
}

CUManualResetEvent::CUManualResetEvent(bool initialState) : CUEventWaitHandle(true, initialState) {}
CUManualResetEvent::~CUManualResetEvent() = default;

CUAutoResetEvent::CUAutoResetEvent() : CUEventWaitHandle(false, false) {}
CUAutoResetEvent::~CUAutoResetEvent() = default;
