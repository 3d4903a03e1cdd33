#include "platform/ui/MessagePoster.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

#include "platform/debug/Debug.h"

namespace hlx::ui {
namespace {

std::mutex& PosterMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<MessagePoster>& InstalledPoster() {
  static std::shared_ptr<MessagePoster> poster;
  return poster;
}

}  // namespace

void SetMessagePoster(std::shared_ptr<MessagePoster> poster) {
  std::shared_ptr<MessagePoster> previous;
  {
    std::lock_guard lock(PosterMutex());
    previous = std::exchange(InstalledPoster(), std::move(poster));
  }
  // The old poster is released outside the lock: its destructor may drop
  // pending messages whose payloads post again.
}

std::shared_ptr<MessagePoster> GetMessagePoster() {
  std::lock_guard lock(PosterMutex());
  return InstalledPoster();
}

bool WaitForEnd(const std::function<bool(int milliseconds)>& waitFor, std::chrono::milliseconds bound,
                std::string_view what) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + bound;
  bool ended = false;
  bool timedOut = false;
  // The poster's wait asks again and again; each ask blocks no longer than
  // what is left of the bound, and the first ask past it ends the wait.
  const std::function<bool(int)> bounded = [&](int milliseconds) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int slice = static_cast<int>(std::clamp<long long>(left, 0, std::max(milliseconds, 0)));
    if (waitFor(slice)) return ended = true;
    if (Clock::now() < deadline) return false;
    return timedOut = true;
  };
  if (const std::shared_ptr<MessagePoster> poster = GetMessagePoster()) {
    poster->Wait(bounded);
  } else {
    while (!bounded(100)) {
    }
  }
  if (!ended && timedOut) {
    hlx::debug::Output("WaitForEnd: no end of " + std::string(what) + " within " + std::to_string(bound.count()) +
                       " ms; the wait goes on without it\n");
  }
  return ended;
}

}  // namespace hlx::ui
