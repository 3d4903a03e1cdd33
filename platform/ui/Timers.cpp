/*
 * Maps logical ids to Qt timers: SetTimer aims a QBasicTimer at this object, Qt delivers its ticks
 * to timerEvent, and that looks up the logical id for the callback.
 */
#include "platform/ui/Timers.h"

#include <QTimerEvent>

#include <algorithm>

namespace hlx::ui {

TimerSet::TimerSet(std::function<void(std::uint32_t)> onTick, QObject* parent)
    : QObject(parent), onTick_(std::move(onTick)) {}

TimerSet::~TimerSet() {
  for (auto& [id, timer] : timers_) timer.stop();
}

void TimerSet::SetTimer(std::uint32_t id, int milliseconds) {
  timers_[id].start(std::max(milliseconds, 1), this);
}

bool TimerSet::KillTimer(std::uint32_t id) {
  const auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  it->second.stop();
  timers_.erase(it);
  return true;
}

bool TimerSet::IsActive(std::uint32_t id) const {
  const auto it = timers_.find(id);
  return it != timers_.end() && it->second.isActive();
}

void TimerSet::timerEvent(QTimerEvent* event) {
  for (const auto& [id, timer] : timers_) {
    if (timer.timerId() != event->timerId()) continue;
    // The callback may set or kill timers, so the id is copied first.
    const std::uint32_t logical = id;
    if (onTick_) onTick_(logical);
    // Leave at once: the callback may have erased the entry the loop stands on, so the iterator
    // must not be advanced.
    return;
  }
  QObject::timerEvent(event);
}

}  // namespace hlx::ui
