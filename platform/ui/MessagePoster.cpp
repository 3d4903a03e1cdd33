#include "platform/ui/MessagePoster.h"

#include <mutex>
#include <utility>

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

void WaitForEnd(const std::function<bool(int milliseconds)>& waitFor) {
  if (const std::shared_ptr<MessagePoster> poster = GetMessagePoster()) {
    poster->Wait(waitFor);
    return;
  }
  while (!waitFor(100)) {
  }
}

}  // namespace hlx::ui
