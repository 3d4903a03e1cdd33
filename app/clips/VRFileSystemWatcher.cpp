/*
 * Turns folder and mount changes into batches for one callback. The socket notifier and the mount
 * timer both feed Take, which parks new regular files in m_settling and sends changes that need no
 * wait to HandleChange. PassSettled brings a parked file back to that path as a creation.
 * HandleChange collects in m_pending and restarts the quiet timer, whose expiry in OnTimer empties
 * the list into the callback. m_pendingKeys mirrors m_pending, so the two must be filled and
 * cleared together.
 */
#include "app/clips/VRFileSystemWatcher.h"

#include <sys/stat.h>

#include <QDateTime>
#include <QSocketNotifier>
#include <QTimerEvent>

#include "platform/text/Text.h"

using namespace hlx::fs;

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The event and both paths folded to lower case (ASCII only, as the shell
// compares them), the paths ended by a NUL no path holds.
std::u16string ChangeKey(std::uint32_t event, std::u16string_view firstPath, std::u16string_view secondPath) {
  std::u16string key;
  key.reserve(2 + firstPath.size() + 1 + secondPath.size());
  // A char16_t holds 16 bits, so the event takes two units: 0x20000 becomes 0x0002 and 0x0000.
  key.push_back(static_cast<char16_t>(event >> 16));
  key.push_back(static_cast<char16_t>(event & 0xFFFF));
  for (char16_t c : firstPath) key.push_back(FoldAscii(c));
  // Without it "ab" with "c" and "a" with "bc" would share one key, and the second change would be
  // dropped.
  key.push_back(u'\0');
  for (char16_t c : secondPath) key.push_back(FoldAscii(c));
  return key;
}

// kFolderChangeUpdateItem is not accepted: a finished write gets through only because PassSettled
// reports it as kFolderChangeCreate.
bool IsAccepted(std::uint32_t event) {
  switch (event) {
    case kFolderChangeRenameItem:
    case kFolderChangeCreate:
    case kFolderChangeDelete:
    case kFolderChangeMkDir:
    case kFolderChangeRmDir:
    case kFolderChangeMediaInserted:
    case kFolderChangeMediaRemoved:
    case kFolderChangeDriveRemoved:
    case kFolderChangeDriveAdd:
    case kFolderChangeUpdateDir:
    case kFolderChangeRenameFolder:
      return true;
    default:
      return false;
  }
}

}  // namespace

VRFileSystemWatcher::VRFileSystemWatcher(QObject* parent, std::string mountInfoPath)
    : QObject(parent), m_source(std::make_unique<FolderChangeWatcher>(std::move(mountInfoPath))) {
  m_source->SetReportWrites(true);
  if (m_source->IsOpen()) {
    m_notifier = new QSocketNotifier(m_source->Descriptor(), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadSource(); });
  }
  m_mountTimer.start(kMountPollMs, Qt::CoarseTimer, this);
}

// Left to ~QObject as a child, the notifier would outlive m_source and its descriptor, since
// members are destroyed before the base.
VRFileSystemWatcher::~VRFileSystemWatcher() {
  // The notifier goes before the descriptor it watches.
  delete m_notifier;
  m_notifier = nullptr;
}

void VRFileSystemWatcher::SetCallback(Callback callback, void* user) {
  m_callback = std::move(callback);
  m_user = user;
}

bool VRFileSystemWatcher::SetWorkingFolder(const std::u16string& folder) {
  // Files of the previous folder are no longer waited for.
  m_settling.clear();
  m_settleTimer.stop();
  if (folder.empty()) {
    m_source->StopWatching();
    return true;
  }
  return m_source->WatchTree(hlx::text::Utf16ToUtf8(folder));
}

bool VRFileSystemWatcher::QuietTimerActive() const { return m_quietTimer.isActive(); }

// An inactive QBasicTimer has id 0, which no running timer uses, so a stopped timer matches no
// branch.
void VRFileSystemWatcher::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_quietTimer.timerId()) {
    OnTimer(kQuietTimer);
  } else if (event->timerId() == m_mountTimer.timerId()) {
    OnTimer(kMountTimer);
  } else if (event->timerId() == m_settleTimer.timerId()) {
    OnTimer(kSettleTimer);
  } else {
    QObject::timerEvent(event);
  }
}

void VRFileSystemWatcher::HandleChange(std::uint32_t event, std::u16string_view firstPath,
                                       std::u16string_view secondPath) {
  if (!IsAccepted(event)) return;
  if (m_pendingKeys.insert(ChangeKey(event, firstPath, secondPath)).second)
    m_pending.push_back({event, std::u16string(firstPath), std::u16string(secondPath)});
  // A repeat adds no entry but still restarts the wait: changes at 0, 60 and 120 ms give one batch
  // at about 220 ms.
  m_quietTimer.stop();
  m_quietTimer.start(kQuietPeriodMs, Qt::PreciseTimer, this);
}

namespace {

std::int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The size and modification time of a regular file; false for anything else.
bool FileState(const std::string& path, std::int64_t& size, std::int64_t& modifiedNs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  size = static_cast<std::int64_t>(st.st_size);
  modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

bool IsRegularFile(const std::string& path) {
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;
  return FileState(path, size, modifiedNs);
}

}  // namespace

bool VRFileSystemWatcher::IsSettling(std::u16string_view path) const {
  return m_settling.count(hlx::text::Utf16ToUtf8(path)) != 0;
}

bool VRFileSystemWatcher::HoldUntilSettled(const std::string& path) {
  Settling state;
  if (!FileState(path, state.size, state.modifiedNs)) return false;
  state.unchangedSinceMs = NowMs();
  m_settling[path] = state;
  if (!m_settleTimer.isActive()) m_settleTimer.start(kSettlePollMs, Qt::CoarseTimer, this);
  return true;
}

// The path must not refer to a key of m_settling, because the erase would destroy it before
// HandleChange gets it.
void VRFileSystemWatcher::PassSettled(const std::string& path) {
  m_settling.erase(path);
  if (m_settling.empty()) m_settleTimer.stop();
  HandleChange(kFolderChangeCreate, hlx::text::Utf8ToUtf16(path), u"");
}

void VRFileSystemWatcher::PollSettling() {
  const std::int64_t now = NowMs();
  // Collected first, because PassSettled erases from the map and would invalidate the loop's
  // iterator.
  std::vector<std::string> settled;
  for (auto it = m_settling.begin(); it != m_settling.end();) {
    Settling current;
    if (!FileState(it->first, current.size, current.modifiedNs)) {
      // Gone (its deletion is reported on its own) or no longer a file.
      it = m_settling.erase(it);
      continue;
    }
    if (current.size != it->second.size || current.modifiedNs != it->second.modifiedNs) {
      // The wait counts from the poll that saw the change, not from the file's own time: a change
      // seen at 500 ms is passed at the first poll from 1500 ms on.
      current.unchangedSinceMs = now;
      it->second = current;
    } else if (now - it->second.unchangedSinceMs >= kSettledAfterMs) {
      settled.push_back(it->first);
    }
    ++it;
  }
  for (const std::string& path : settled) PassSettled(path);
  if (m_settling.empty()) m_settleTimer.stop();
}

void VRFileSystemWatcher::Take(const std::vector<FolderChange>& changes) {
  for (const FolderChange& change : changes) {
    // A continue skips the HandleChange call after the switch, while a break reaches it with the
    // change as it came.
    switch (change.event) {
      case kFolderChangeCreate:
        // A file that is still being copied in is judged once complete.
        if (HoldUntilSettled(change.path)) continue;
        break;
      case kFolderChangeUpdateItem:
        // Closed after writing: complete for now. A file already judged
        // that was written again is judged anew.
        if (m_settling.count(change.path) != 0 || IsRegularFile(change.path)) PassSettled(change.path);
        continue;
      case kFolderChangeDelete:
        m_settling.erase(change.path);
        break;
      case kFolderChangeRenameItem:
        // Renamed while still written: the old name was never handed on,
        // and the new one is waited for.
        if (m_settling.erase(change.path) != 0 && HoldUntilSettled(change.secondPath)) continue;
        break;
      default:
        break;
    }
    HandleChange(change.event, hlx::text::Utf8ToUtf16(change.path), hlx::text::Utf8ToUtf16(change.secondPath));
  }
  // Deletes and renames may have emptied the map without stopping the timer.
  if (m_settling.empty()) m_settleTimer.stop();
}

void VRFileSystemWatcher::ReadSource() { Take(m_source->ReadChanges()); }

void VRFileSystemWatcher::OnTimer(std::uint32_t id) {
  if (id == kMountTimer) {
    Take(m_source->PollMounts());
    return;
  }
  if (id == kSettleTimer) {
    PollSettling();
    return;
  }
  if (id != kQuietTimer) return;
  // QBasicTimer repeats, so without the stop an empty batch would go out every 100 ms.
  m_quietTimer.stop();
  std::vector<VRFileSystemChange> batch;
  // Swapped out before the call, so that changes the callback causes through HandleChange start a
  // new batch rather than alter this one.
  batch.swap(m_pending);
  m_pendingKeys.clear();
  if (m_callback) m_callback(batch, m_user);
}
