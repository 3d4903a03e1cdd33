#pragma once
// Window timers by logical id: each id has one QBasicTimer; setting an id
// that runs restarts it with the new interval. Ticks arrive on the owner's
// thread through the callback, with the logical id.
#include <QBasicTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>

namespace hlx::ui {

class TimerSet final : public QObject {
 public:
  explicit TimerSet(std::function<void(std::uint32_t id)> onTick, QObject* parent = nullptr);
  ~TimerSet() override;

  // Starts (or restarts) timer `id` to tick every `milliseconds` (at least
  // 1 ms; a zero or negative interval counts as 1 ms).
  void SetTimer(std::uint32_t id, int milliseconds);
  // False when the id was not running.
  bool KillTimer(std::uint32_t id);
  bool IsActive(std::uint32_t id) const;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  std::function<void(std::uint32_t)> onTick_;
  std::map<std::uint32_t, QBasicTimer> timers_;
};

}  // namespace hlx::ui
