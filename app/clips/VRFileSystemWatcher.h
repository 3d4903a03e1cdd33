#pragma once
// Collects the file-system changes of the working tree and of the mount
// table for a short quiet period and hands each batch to its owner, the
// clip-list panel, which passes it on to the clip-list controller. A burst
// of changes is delivered once, 100 ms after the last one, and identical
// changes within a burst appear once.
//
// A new file is handed on only once it has stopped growing: closed after
// its last write, or left unchanged for a second. A file written again
// later is handed on again as new, so that the clip list judges it anew.
//
// The owner gives it the working folder (again whenever that folder
// changes); only that tree and the mount table are watched. Changes are
// read on the GUI thread through a socket notifier, and the timer and the
// callback run there too. GUI thread only.
#include <QBasicTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/fs/FolderChangeWatcher.h"

class QSocketNotifier;
class QTimerEvent;

// One change: an event code of hlx::fs::FolderChangeEvent, the item's path
// and, for a rename, the new path (empty otherwise).
struct VRFileSystemChange {
  std::uint32_t event = 0;
  std::u16string firstPath;
  std::u16string secondPath;
};

class VRFileSystemWatcher final : public QObject {
 public:
  using Callback = std::function<void(const std::vector<VRFileSystemChange>& batch, void* user)>;

  static constexpr std::uint32_t kNotifyMessage = 0x801C;
  static constexpr std::uint32_t kQuietTimer = 2001;
  static constexpr int kQuietPeriodMs = 100;
  static constexpr std::uint32_t kMountTimer = 2002;
  static constexpr int kMountPollMs = 1000;
  // The events the watcher passes on.
  static constexpr std::uint32_t kEventMask = 0x211FF;
  // New files still being written are looked at this often, and are taken
  // as complete when unchanged this long.
  static constexpr std::uint32_t kSettleTimer = 2003;
  static constexpr int kSettlePollMs = 250;
  static constexpr int kSettledAfterMs = 1000;

  explicit VRFileSystemWatcher(QObject* parent = nullptr,
                               std::string mountInfoPath = "/proc/self/mountinfo");
  ~VRFileSystemWatcher() override;

  void SetCallback(Callback callback, void* user);
  // Watches this tree from now on (an empty folder watches none). False when
  // the folder cannot be watched; media events still arrive.
  bool SetWorkingFolder(const std::u16string& folder);

  // Takes one change as the shell's notification would bring it: accepted
  // events only, an identical pending change not added twice, and the quiet
  // period started again.
  void HandleChange(std::uint32_t event, std::u16string_view firstPath, std::u16string_view secondPath);
  // The timers' entry point.
  void OnTimer(std::uint32_t id);
  // Takes what the folder watcher read, holding back new files until they
  // are complete.
  void Take(const std::vector<hlx::fs::FolderChange>& changes);

  // The new files waiting to be complete.
  std::size_t SettlingCount() const { return m_settling.size(); }
  bool IsSettling(std::u16string_view path) const;

  // For tests: the watcher underneath, and the changes waiting.
  hlx::fs::FolderChangeWatcher& Source() { return *m_source; }
  std::size_t PendingCount() const { return m_pending.size(); }
  bool QuietTimerActive() const;

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  struct Settling {
    std::int64_t size = -1;
    std::int64_t modifiedNs = 0;
    std::int64_t unchangedSinceMs = 0;
  };

  void ReadSource();
  // Holds a new or rewritten file back; false when the path is no regular
  // file (gone already, a folder), which is then passed on as it is.
  bool HoldUntilSettled(const std::string& path);
  void PassSettled(const std::string& path);
  void PollSettling();

  std::unique_ptr<hlx::fs::FolderChangeWatcher> m_source;
  QSocketNotifier* m_notifier = nullptr;  // owned as a child
  // The quiet period never ends early (a precise timer); the mount table is
  // read about once a second.
  QBasicTimer m_quietTimer;
  QBasicTimer m_mountTimer;
  QBasicTimer m_settleTimer;
  std::map<std::string, Settling> m_settling;
  std::vector<VRFileSystemChange> m_pending;
  // The pending changes by event and case-folded paths, so that a burst of
  // thousands of new files is checked for repeats in constant time each.
  std::unordered_set<std::u16string> m_pendingKeys;
  Callback m_callback;
  void* m_user = nullptr;
};
