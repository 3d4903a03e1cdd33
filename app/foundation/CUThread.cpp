#include "app/foundation/CUThread.h"

#include <system_error>
#include <utility>

CUThread::~CUThread() {
  std::thread running;
  {
    std::lock_guard<std::mutex> hold(m_stateMutex);
    if (!m_started || m_waited || !m_thread.joinable()) return;
    m_waited = true;
    running = std::move(m_thread);
  }
  if (running.get_id() == std::this_thread::get_id()) {
    // The last reference went away on the thread itself: it cannot wait for
    // its own end, so it is let go and finishes on its own.
    running.detach();
    return;
  }
  running.join();
}

bool CUThread::Wait() {
  std::thread running;
  {
    std::lock_guard<std::mutex> hold(m_stateMutex);
    if (!m_started || m_waited || !m_thread.joinable()) return true;
    // Run waiting for its own end would never return.
    if (m_thread.get_id() == std::this_thread::get_id()) return true;
    m_waited = true;
    running = std::move(m_thread);
  }
  running.join();
  return true;
}

void CUThread::Start(void* parameter) {
  std::lock_guard<std::mutex> hold(m_stateMutex);
  if (m_started) return;
  m_parameter = parameter;
  try {
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return;  // not started: Wait returns at once
  }
  m_started = true;
  m_waited = false;
}

bool CUThread::IsStarted() {
  std::lock_guard<std::mutex> hold(m_stateMutex);
  return m_started;
}

std::uint32_t CUThread::Run() { return 0; }
