#pragma once
// A thread object: Start runs the virtual Run on a new thread. There is no
// stop request of its own; a subclass tells its Run to return (an event, or a
// flag under a lock) and the owner then calls Wait or releases the object.
//
// The owner keeps the object alive while the thread runs: no reference is
// added for the running thread. Destroying a started object waits for Run to
// return. A subclass whose Run uses its own members must make Run return and
// call Wait in its own destructor, before those members are destroyed.
#include "app/foundation/CUWaitHandle.h"

#include <cstdint>
#include <mutex>
#include <thread>

class CUThread : public CUWaitHandle {
 public:
  CUThread() = default;
  CUThread(const CUThread&) = delete;
  CUThread& operator=(const CUThread&) = delete;
  ~CUThread() override;

  // Waits without time-out for a started thread to end, once; true in every
  // case, at once for a thread never started or already waited for.
  bool Wait() override;
  // Stores the parameter and starts the thread. Called once per object; a
  // second call, or a thread the system refuses to create, starts nothing.
  virtual void Start(void* parameter);
  // True once Start has created the thread (it stays true after Run returns).
  bool IsStarted();
  // The thread's work; the result is its exit code.
  virtual std::uint32_t Run();

 protected:
  void* Parameter() const { return m_parameter; }

 private:
  void* m_parameter = nullptr;
  std::mutex m_stateMutex;  // guards the flags and the handle against concurrent Wait
  std::thread m_thread;
  bool m_started = false;
  bool m_waited = false;
};
