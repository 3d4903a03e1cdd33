#pragma once
// Keeping the computer awake while long work runs (an export). The process
// holds one counted request: the first hold asks the desktop to keep the
// screen and the system awake, the last release lets it sleep again. The
// request goes over D-Bus: to the session's screen-saver service, else to
// the login manager on the system bus; without a bus (or either service)
// nothing is asked and the holds are only counted.
//
// Any thread may take or give a hold; the D-Bus call is made by the thread
// whose hold changes the count between 0 and 1.
#include <cstdint>
#include <memory>

namespace hlx::ui {

// How the request is made; the program's is the D-Bus one, tests install
// their own.
class KeepAwakeBackend {
 public:
  virtual ~KeepAwakeBackend() = default;
  // True when the system was asked to stay awake.
  virtual bool Inhibit() = 0;
  // Withdraws what Inhibit asked for; called only after an Inhibit that
  // returned true.
  virtual void Uninhibit() = 0;
};

// The D-Bus backend: org.freedesktop.ScreenSaver.Inhibit on the session bus
// (its cookie given back with UnInhibit), else org.freedesktop.login1's
// "sleep:idle" block inhibitor (its descriptor closed to withdraw it).
std::unique_ptr<KeepAwakeBackend> MakeDBusKeepAwakeBackend();

// Replaces the process-wide backend (null: the D-Bus one again). Only while
// nothing is held.
void SetKeepAwakeBackend(std::unique_ptr<KeepAwakeBackend> backend);

// The number of holds taken now, and whether the backend's request stands.
std::int32_t KeepAwakeHoldCount();
bool KeepAwakeRequested();

// One owner's share of the request. Take and Give are idempotent: a second
// Take adds nothing, a Give without a Take gives nothing back. The
// destructor gives back what is still taken. Not for concurrent use of one
// hold object; different objects may be used on different threads.
class KeepAwakeHold {
 public:
  KeepAwakeHold() = default;
  ~KeepAwakeHold();
  KeepAwakeHold(const KeepAwakeHold&) = delete;
  KeepAwakeHold& operator=(const KeepAwakeHold&) = delete;

  void Take();
  void Give();
  bool Held() const { return held_; }

 private:
  bool held_ = false;
};

}  // namespace hlx::ui
