#pragma once
// Named window timers of a pane whose ticks call member functions of the
// pane. A pane class derives from BaseTimer<Pane>; each of its timers is a
// VRUITimer member that takes the next id of the pane class (1, 2, ... for
// every pane class of its own) and registers itself in the pane's table.
// The pane's timer handler hands every tick to OnTimerTrigered, which calls
// the timer's callback; a tick for an id the table does not hold is only
// traced. Main thread only.
//
// The pane class names itself for the traces with
//   static constexpr const char* kTimerOwnerName = "VRSettingPanel";
// and receives the ticks of its window timers in
//   void OnTimer(std::uint32_t id);
// The pane is a QObject (its window); the window timers are a child of it.
// An entry's period and one-shot flag are given with its VRUITimer; a
// period below 10 ms ticks every 10 ms, as the window system's timers do.
#include "platform/debug/Debug.h"
#include "platform/ui/Timers.h"

#include <QObject>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

// The window timers a table sets: the owner window's, or a test's clock.
class VRPanelTimerHost {
 public:
  virtual ~VRPanelTimerHost() = default;
  // Starts (or restarts) the window timer `id`; false when it cannot be set.
  virtual bool SetTimer(std::uint32_t id, int milliseconds) = 0;
  virtual void KillTimer(std::uint32_t id) = 0;
};

// The window system raises every shorter period to this one.
inline constexpr int kVRMinimumTimerPeriodMs = 10;

// Writes "BaseTimer<class Owner>::Operation[id]" to the debug output.
void VRTraceBaseTimer(const char* owner, const char* operation, std::uint32_t id);

template <typename Owner>
class BaseTimer {
 public:
  using Callback = void (Owner::*)(std::uint32_t id);

  // One named timer of the table; a member of the owner.
  class VRUITimer {
   public:
    VRUITimer(BaseTimer& table, std::string name, Callback callback, std::uint32_t periodMs = 0,
              bool oneShot = false)
        : name_(std::move(name)), table_(table), id_(++BaseTimer::s_lastId) {
      table_.CreateTimer(id_, callback, periodMs, oneShot);
    }
    VRUITimer(const VRUITimer&) = delete;
    VRUITimer& operator=(const VRUITimer&) = delete;

    void StartTimer() { table_.StartTimer(id_); }
    void StopTimer() { table_.StopTimer(id_); }
    bool IsRunning() const { return table_.IsRunning(id_); }
    std::uint32_t Id() const { return id_; }
    const std::string& Name() const { return name_; }

   private:
    std::string name_;
    BaseTimer& table_;
    std::uint32_t id_;
  };

  // The owner window whose timers are used is the object itself.
  BaseTimer() = default;
  virtual ~BaseTimer() = default;
  BaseTimer(const BaseTimer&) = delete;
  BaseTimer& operator=(const BaseTimer&) = delete;

  // Adds an entry when the id is new; an id already in the table is traced.
  void CreateTimer(std::uint32_t id, Callback callback, std::uint32_t periodMs = 0, bool oneShot = false) {
    if (entries_.count(id) != 0) {
      VRTraceBaseTimer(Owner::kTimerOwnerName, "CreateTimer", id);
      return;
    }
    entries_.emplace(id, Entry{id, periodMs, oneShot, false, callback});
  }

  // Sets the window timer of the entry; running tells whether that worked.
  void StartTimer(std::uint32_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end()) {
      VRTraceBaseTimer(Owner::kTimerOwnerName, "StartTimer", id);
      return;
    }
    const int period = static_cast<int>(std::min<std::uint32_t>(it->second.periodMs, 0x7FFFFFFF));
    it->second.running = Host().SetTimer(id, std::max(period, kVRMinimumTimerPeriodMs));
    if (!it->second.running) VRTraceBaseTimer(Owner::kTimerOwnerName, "StartTimer", id);
  }

  void StopTimer(std::uint32_t id) {
    Host().KillTimer(id);
    const auto it = entries_.find(id);
    if (it != entries_.end()) it->second.running = false;
  }

  bool IsRunning(std::uint32_t id) const {
    const auto it = entries_.find(id);
    return it != entries_.end() && it->second.running;
  }

  // The dispatch of one tick.
  void OnTimerTrigered(std::uint32_t id) {
    const auto it = entries_.find(id);
    if (it == entries_.end() || it->second.callback == nullptr) {
      VRTraceBaseTimer(Owner::kTimerOwnerName, "OnTimerTrigered", id);
      return;
    }
    // A one-shot timer is stopped first, so its callback may start it again;
    // its running flag is cleared before the callback, so a restart from
    // inside the callback is not reported as stopped.
    if (it->second.oneShot) {
      Host().KillTimer(id);
      it->second.running = false;
    }
    (static_cast<Owner*>(this)->*(it->second.callback))(id);
  }

  // Tests put a clock of their own in place of the window's timers.
  void SetTimerHost(std::unique_ptr<VRPanelTimerHost> host) { host_ = std::move(host); }

 private:
  struct Entry {
    std::uint32_t id;
    std::uint32_t periodMs;
    bool oneShot;
    bool running;
    Callback callback;
  };

  // The owner window's timers through the GUI layer; ticks go to the
  // owner's timer handler. Made when first needed, once the owner exists.
  class WindowHost final : public VRPanelTimerHost {
   public:
    explicit WindowHost(Owner* owner)
        : timers_(new hlx::ui::TimerSet([owner](std::uint32_t id) { owner->OnTimer(id); }, owner)) {}
    bool SetTimer(std::uint32_t id, int milliseconds) override {
      timers_->SetTimer(id, milliseconds);
      return timers_->IsActive(id);
    }
    void KillTimer(std::uint32_t id) override { timers_->KillTimer(id); }

   private:
    hlx::ui::TimerSet* timers_;  // a child of the owner window
  };

  VRPanelTimerHost& Host() {
    if (!host_) host_ = std::make_unique<WindowHost>(static_cast<Owner*>(this));
    return *host_;
  }

  inline static std::uint32_t s_lastId = 0;
  std::map<std::uint32_t, Entry> entries_;
  std::unique_ptr<VRPanelTimerHost> host_;
};
