/*
 * Turns inotify records and successive readings of the mount table into one list format of folder
 * changes. ReadChanges drains the descriptor into Decode, which splits the buffer into records and
 * hands them to DecodeOne; that looks up the record's watch in m_folders to rebuild the full path.
 * The map has to follow the tree, so the same step that reports a new, renamed or departed folder
 * also adds, renames or drops its entries. A moved-from record waits in m_pending, across Decode
 * calls if need be, until its partner or something else settles it. Mount polling shares none of
 * this state and works even when inotify could not be opened.
 */
#include "platform/fs/FolderChangeWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/fs/Drives.h"

namespace hlx::fs {

namespace {

// The last three flags are options, not events: only folders are accepted, a link as the last
// component is not followed, and children already unlinked but still open report nothing more.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                     IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// The most a mount table may hold before it counts as unreadable.
constexpr std::size_t kMaxMountInfoBytes = 16 * 1024 * 1024;

// Records about the watched folder itself carry no name and give the folder's own path. The slash
// test keeps "/" and "x" from becoming "//x".
std::string Join(const std::string& folder, const std::string& name) {
  if (name.empty()) return folder;
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The slash test stops a shared prefix from counting: "/a/bc" is not under "/a/b", because the
// character at index 4 is 'c'. A folder is not under itself, so callers test equality separately.
bool IsUnder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

FolderChangeWatcher::FolderChangeWatcher(std::string mountInfoPath) : m_mountInfoPath(std::move(mountInfoPath)) {
  m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  m_mountPoints = ReadMountPoints();
}

FolderChangeWatcher::~FolderChangeWatcher() {
  if (m_fd >= 0) ::close(m_fd);
}

// The new table becomes the reading to compare with, so differences between the old and new table
// are not reported as media changes.
void FolderChangeWatcher::SetMountInfoPath(std::string path) {
  m_mountInfoPath = std::move(path);
  m_mountPoints = ReadMountPoints();
}

int FolderChangeWatcher::AddWatch(const std::string& folder) {
  if (m_fd < 0) return -1;
  const int wd = ::inotify_add_watch(m_fd, folder.c_str(), kWatchMask | (m_reportWrites ? IN_CLOSE_WRITE : 0u));
  // inotify returns the same descriptor for a folder already watched, so a repeated call only
  // refreshes the stored path.
  if (wd >= 0) m_folders[wd] = folder;
  return wd;
}

void FolderChangeWatcher::AddTree(const std::string& folder, std::vector<FolderChange>* found) {
  // The watch comes before the listing, here and for each subfolder, so an item created in between
  // is caught by at least one of the two. A folder that has vanished meanwhile fails here and is
  // skipped.
  if (AddWatch(folder) < 0) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so the link test is needed: a link to a folder is reported as a
    // plain created item and gets no watch.
    const bool isFolder = it->is_directory(ec) && !it->is_symlink(ec);
    const std::string path = it->path().string();
    if (isFolder) AddWatch(path);
    if (found != nullptr) found->push_back({isFolder ? kFolderChangeMkDir : kFolderChangeCreate, path, {}});
  }
}

void FolderChangeWatcher::DropWatch(int wd) {
  if (m_fd >= 0) ::inotify_rm_watch(m_fd, wd);
  m_folders.erase(wd);
}

void FolderChangeWatcher::DropTree(const std::string& folder) {
  for (auto it = m_folders.begin(); it != m_folders.end();) {
    if (it->second == folder || IsUnder(it->second, folder)) {
      if (m_fd >= 0) ::inotify_rm_watch(m_fd, it->first);
      it = m_folders.erase(it);
    } else {
      ++it;
    }
  }
}

// Kernel watches stay with a folder when it is renamed, so the descriptors remain valid and only
// the paths change. Renaming "/t/a" to "/t/b" turns "/t/a/c" into "/t/b" plus "/c".
void FolderChangeWatcher::RenameTree(const std::string& from, const std::string& to) {
  for (auto& [wd, path] : m_folders) {
    if (path == from)
      path = to;
    else if (IsUnder(path, from))
      path = to + path.substr(from.size());
  }
}

bool FolderChangeWatcher::WatchTree(const std::string& folder) {
  // The old tree is given up before the new one is tried, so a failed call leaves nothing watched
  // and an empty root.
  StopWatching();
  if (m_fd < 0 || folder.empty()) return false;
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (AddWatch(root) < 0) return false;
  m_root = root;
  // The root's watch is in; AddTree adds it again harmlessly (same watch).
  AddTree(root, nullptr);
  return true;
}

void FolderChangeWatcher::StopWatching() {
  for (const auto& [wd, path] : m_folders)
    if (m_fd >= 0) ::inotify_rm_watch(m_fd, wd);
  m_folders.clear();
  m_root.clear();
  m_pending.reset();
  // Records still queued for the old watches name no known folder and are
  // passed over.
}

std::vector<std::string> FolderChangeWatcher::WatchedFolders() const {
  std::vector<std::string> folders;
  for (const auto& [wd, path] : m_folders) folders.push_back(path);
  return folders;
}

int FolderChangeWatcher::WatchOf(const std::string& folder) const {
  for (const auto& [wd, path] : m_folders)
    if (path == folder) return wd;
  return -1;
}

void FolderChangeWatcher::EmitPendingAsDeletion(std::vector<FolderChange>& out) {
  if (!m_pending) return;
  // Moved out of the tree: gone from the watcher's point of view.
  if (m_pending->folder) {
    // The watches would otherwise go on reporting from the folder's new place under its old path.
    DropTree(m_pending->path);
    out.push_back({kFolderChangeRmDir, m_pending->path, {}});
  } else {
    out.push_back({kFolderChangeDelete, m_pending->path, {}});
  }
  m_pending.reset();
}

std::vector<FolderChange> FolderChangeWatcher::FlushPending() {
  std::vector<FolderChange> out;
  EmitPendingAsDeletion(out);
  return out;
}

void FolderChangeWatcher::DecodeOne(int wd, std::uint32_t mask, std::uint32_t cookie, const std::string& name,
                                    std::vector<FolderChange>& out) {
  // An overflow record carries no valid watch (wd is -1), so it must be handled before the lookup.
  // A held move is settled first, since its partner may be among the lost records.
  if (mask & IN_Q_OVERFLOW) {
    // Events were lost: the whole tree may have changed.
    EmitPendingAsDeletion(out);
    if (!m_root.empty()) out.push_back({kFolderChangeUpdateDir, m_root, {}});
    return;
  }
  const auto watched = m_folders.find(wd);
  if (watched == m_folders.end()) return;  // a watch already dropped
  // A copy, because settling a held move or dropping a watch below can erase the map entry.
  const std::string folder = watched->second;
  const std::string path = Join(folder, name);
  const bool isFolder = (mask & IN_ISDIR) != 0;

  // A moved-from is answered by the very next record when the item stayed
  // in the tree.
  if (m_pending && !((mask & IN_MOVED_TO) && cookie == m_pending->cookie)) EmitPendingAsDeletion(out);

  if (mask & IN_MOVED_FROM) {
    m_pending = PendingMove{cookie, path, isFolder};
    return;
  }
  if (mask & IN_MOVED_TO) {
    // A move still held here has this record's cookie, as the check above settled any other. With
    // cookie 7 on both records, "a" then "b" becomes one rename; without a held move the item came
    // from outside the tree and counts as new.
    if (m_pending) {
      const PendingMove from = *m_pending;
      m_pending.reset();
      if (from.folder) RenameTree(from.path, path);
      out.push_back({from.folder ? kFolderChangeRenameFolder : kFolderChangeRenameItem, from.path, path});
      return;
    }
    if (isFolder) {
      out.push_back({kFolderChangeMkDir, path, {}});
      AddTree(path, &out);
    } else {
      out.push_back({kFolderChangeCreate, path, {}});
    }
    return;
  }
  if (mask & IN_CREATE) {
    if (isFolder) {
      out.push_back({kFolderChangeMkDir, path, {}});
      // Watched at once; what was put in it before the watch counts as new.
      AddTree(path, &out);
    } else {
      out.push_back({kFolderChangeCreate, path, {}});
    }
    return;
  }
  if (mask & IN_DELETE) {
    // The map entry of a deleted folder is not touched here; the IN_IGNORED record of its own
    // watch removes it.
    out.push_back({isFolder ? kFolderChangeRmDir : kFolderChangeDelete, path, {}});
    return;
  }
  if ((mask & IN_CLOSE_WRITE) && !isFolder) {
    out.push_back({kFolderChangeUpdateItem, path, {}});
    return;
  }
  if (mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // For a subfolder the parent's watch already reports the deletion or move, so only the root,
    // whose parent is not watched, is reported from its own record.
    if (folder == m_root) {
      out.push_back({(mask & IN_DELETE_SELF) ? kFolderChangeRmDir : kFolderChangeUpdateDir, folder, {}});
      if (mask & IN_DELETE_SELF) DropWatch(wd);
    }
    return;
  }
  if (mask & IN_IGNORED) m_folders.erase(wd);  // the kernel dropped the watch
}

std::vector<FolderChange> FolderChangeWatcher::Decode(const unsigned char* data, std::size_t size) {
  std::vector<FolderChange> out;
  std::size_t offset = 0;
  constexpr std::size_t kHeader = sizeof(inotify_event);
  // The length check below keeps offset at or under size, so this subtraction cannot wrap. With a
  // 16-byte header and a 16-byte name field the next record starts at 32; in a 40-byte buffer the
  // 8 bytes left end the loop.
  while (size - offset >= kHeader) {
    inotify_event header;
    // Copied out because the caller's bytes need not be aligned for the struct.
    std::memcpy(&header, data + offset, kHeader);
    const std::uint64_t length = header.len;
    if (length > size - offset - kHeader) break;  // a record cut short
    const char* nameBytes = reinterpret_cast<const char*>(data + offset + kHeader);
    // The name is NUL-padded to its record length.
    const std::string name(nameBytes, strnlen(nameBytes, static_cast<std::size_t>(length)));
    if (name.find('/') == std::string::npos && name != "." && name != "..")
      DecodeOne(header.wd, header.mask, header.cookie, name, out);
    offset += kHeader + static_cast<std::size_t>(length);
  }
  return out;
}

std::vector<FolderChange> FolderChangeWatcher::ReadChanges() {
  std::vector<FolderChange> out;
  if (m_fd < 0) return out;
  alignas(inotify_event) unsigned char buffer[64 * 1024];
  // The bound keeps a tree that changes without pause from holding the caller: at most 64 reads of
  // 64 KiB, or 4 MiB, per call.
  for (int round = 0; round < 64; ++round) {
    const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      break;  // nothing more waits (EAGAIN), or the descriptor failed
    }
    std::vector<FolderChange> part = Decode(buffer, static_cast<std::size_t>(got));
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  // The kernel queues both halves of a rename together: a half still held
  // after the queue ran dry left the tree.
  EmitPendingAsDeletion(out);
  return out;
}

std::set<std::string> FolderChangeWatcher::ReadMountPoints() const {
  std::set<std::string> points;
  std::ifstream in(m_mountInfoPath, std::ios::binary);
  if (!in) return points;
  std::string text;
  char chunk[4096];
  // The last, partial read fails the stream but still delivers bytes, which the gcount test picks
  // up: 10000 bytes arrive as 4096, 4096 and 1808.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Returns the still empty set, which PollMounts treats like an unreadable table, rather than a
    // cut-off list that would make mounts seem removed.
    if (text.size() > kMaxMountInfoBytes) return points;
  }
  for (const hlx::fs::Mount& mount : hlx::fs::ParseMountInfo(text)) points.insert(mount.mountPoint);
  return points;
}

std::vector<FolderChange> FolderChangeWatcher::PollMounts() {
  std::vector<FolderChange> out;
  std::set<std::string> now = ReadMountPoints();
  // An unreadable table tells nothing: keep the last reading.
  if (now.empty()) return out;
  for (const std::string& point : now)
    if (!m_mountPoints.count(point)) out.push_back({kFolderChangeMediaInserted, point, {}});
  for (const std::string& point : m_mountPoints)
    if (!now.count(point)) out.push_back({kFolderChangeMediaRemoved, point, {}});
  // Replaced only after both comparisons, so each change is reported once.
  m_mountPoints = std::move(now);
  return out;
}

}  // namespace hlx::fs
