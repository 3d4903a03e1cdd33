#include "app/clips/VRFileSystemWatcher.h"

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
  key.push_back(static_cast<char16_t>(event >> 16));
  key.push_back(static_cast<char16_t>(event & 0xFFFF));
  for (char16_t c : firstPath) key.push_back(FoldAscii(c));
  key.push_back(u'\0');
  for (char16_t c : secondPath) key.push_back(FoldAscii(c));
  return key;
}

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
  if (m_source->IsOpen()) {
    m_notifier = new QSocketNotifier(m_source->Descriptor(), QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { ReadSource(); });
  }
  m_mountTimer.start(kMountPollMs, Qt::CoarseTimer, this);
}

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
  if (folder.empty()) {
    m_source->StopWatching();
    return true;
  }
  return m_source->WatchTree(hlx::text::Utf16ToUtf8(folder));
}

bool VRFileSystemWatcher::QuietTimerActive() const { return m_quietTimer.isActive(); }

void VRFileSystemWatcher::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_quietTimer.timerId()) {
    OnTimer(kQuietTimer);
  } else if (event->timerId() == m_mountTimer.timerId()) {
    OnTimer(kMountTimer);
  } else {
    QObject::timerEvent(event);
  }
}

void VRFileSystemWatcher::HandleChange(std::uint32_t event, std::u16string_view firstPath,
                                       std::u16string_view secondPath) {
  if (!IsAccepted(event)) return;
  if (m_pendingKeys.insert(ChangeKey(event, firstPath, secondPath)).second)
    m_pending.push_back({event, std::u16string(firstPath), std::u16string(secondPath)});
  m_quietTimer.stop();
  m_quietTimer.start(kQuietPeriodMs, Qt::PreciseTimer, this);
}

void VRFileSystemWatcher::Take(const std::vector<FolderChange>& changes) {
  for (const FolderChange& change : changes)
    HandleChange(change.event, hlx::text::Utf8ToUtf16(change.path), hlx::text::Utf8ToUtf16(change.secondPath));
}

void VRFileSystemWatcher::ReadSource() { Take(m_source->ReadChanges()); }

void VRFileSystemWatcher::OnTimer(std::uint32_t id) {
  if (id == kMountTimer) {
    Take(m_source->PollMounts());
    return;
  }
  if (id != kQuietTimer) return;
  m_quietTimer.stop();
  std::vector<VRFileSystemChange> batch;
  batch.swap(m_pending);
  m_pendingKeys.clear();
  if (m_callback) m_callback(batch, m_user);
}
