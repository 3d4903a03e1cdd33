#pragma once
// How code that must not know Qt (models, the kit, the exporters) reaches
// windows: a message number with two plain words and an owned payload,
// posted to a window id and delivered later on the GUI thread. The GUI
// installs the Qt poster; tests install a recording fake.
#include "platform/ui/Payload.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace hlx::ui {

// A window that can receive posted messages; 0 is no window. Ids are never
// reused, so an id whose window has gone names nothing.
using WindowId = std::uint64_t;
inline constexpr WindowId kNoWindow = 0;

class MessagePoster {
 public:
  virtual ~MessagePoster() = default;
  // Queues `message` for `target`; callable from any thread and never
  // blocking on the GUI thread. False when the target is no window, unknown
  // or gone; the payload is then freed at once. A message whose target goes
  // before it is delivered is dropped with its payload.
  virtual bool Post(WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam,
                    Payload payload) = 0;
  bool Post(WindowId target, std::uint32_t message, std::uintptr_t wParam, std::uintptr_t lParam) {
    return Post(target, message, wParam, lParam, Payload());
  }
  // Runs `task` later on the GUI thread, after the messages posted before
  // it. False (task dropped) when there is no GUI thread to run it.
  virtual bool PostTask(std::function<void()> task) = 0;
  // Waits on the calling thread until `waitFor` answers true; it is given
  // the longest time in milliseconds it may block. The GUI's poster keeps the
  // window alive meanwhile when called on the GUI thread; this one blocks.
  virtual void Wait(const std::function<bool(int milliseconds)>& waitFor) {
    while (!waitFor(100)) {
    }
  }
};

// The process-wide poster; null until the GUI installs one. Safe from any
// thread.
void SetMessagePoster(std::shared_ptr<MessagePoster> poster);
std::shared_ptr<MessagePoster> GetMessagePoster();
// The installed poster's Wait (a plain blocking wait without one), for at
// most `bound`. For waits of the GUI thread for a worker, which may itself
// be waiting for posted work to run. True when `waitFor` told the end;
// false when the bound ended the wait instead, which then goes to the debug
// trace with `what` (what was waited for) and the bound: a worker that
// fails to end, or an end that nobody signals, never keeps the GUI thread.
bool WaitForEnd(const std::function<bool(int milliseconds)>& waitFor, std::chrono::milliseconds bound,
                std::string_view what);

}  // namespace hlx::ui
