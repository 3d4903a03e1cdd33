/*
 * Moves an item to a trash folder by renaming it, never by copying, so the trash has to lie on the
 * item's own file system. MoveToTrash turns the path into an absolute one without following a
 * final link, then picks the home trash when the devices match and otherwise a folder at the top
 * of the item's drive. TrashInto does the work for either choice: it prepares the folder, writes
 * the info file first, and only then moves the item under the same name.
 */
#include "platform/fs/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/fs/Drives.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/FileStatus.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/text/Text.h"

namespace hlx::fs {
namespace {

constexpr int kMaxNameTries = 10000;  // "name", "name.2", ... before giving up

// A trash folder of our own: a real folder (no link) owned by us, with its
// files and info subfolders.
bool PrepareTrash(const std::string& trash) {
  if (!MakeFolders(trash, 0700)) return false;
  struct stat st {};
  if (lstat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  for (const char* sub : {"/files", "/info"}) {
    const std::string folder = trash + sub;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // EEXIST from mkdir is also what a plain file or a link of that name gives, so the type is
    // looked at again.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

std::string DeletionDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  return text::Format("%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec);
}

std::string LastComponent(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reserves a name in info/ (created exclusively), moves the item to files/
// under it, and takes the reservation back when the move fails.
bool TrashInto(const std::string& trash, const std::string& item, const std::string& recordedPath) {
  if (!PrepareTrash(trash)) return false;
  const std::string base = LastComponent(item);
  const std::string body = "[Trash Info]\nPath=" + EncodeTrashPath(recordedPath) + "\nDeletionDate=" + DeletionDate() + "\n";
  for (int n = 1; n <= kMaxNameTries; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info = trash + "/info/" + name + ".trashinfo";
    const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    bool written = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    // The call stands left of && so that it runs even after a failed write; with close() in the
    // same order below, the descriptor is closed on every path.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    const std::string target = trash + "/files/" + name;
    if (written && RenameNoReplace(item, target) == 0) return true;
    // Saved at once, since unlink() may overwrite errno before EEXIST is tested.
    const int error = errno;
    ::unlink(info.c_str());
    if (written && error == EEXIST) continue;  // a stray item without info: take the next name
    return false;
  }
  return false;
}

bool SameDevice(const std::string& a, dev_t device) {
  struct stat st {};
  return stat(a.c_str(), &st) == 0 && st.st_dev == device;
}

std::string ParentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string HomeTrashFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/Trash";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.local/share/Trash";
}

std::string EncodeTrashPath(const std::string& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte above 127 gives a valid index: 0xC3 becomes "%C3" from 12 and 3.
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool MoveToTrash(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  // The item itself is trashed (a link, not its target); its folder is resolved.
  std::string item = path;
  while (item.size() > 1 && item.back() == '/') item.pop_back();
  // The "./" gives a bare "a.mp4" the parent "."; without a slash ParentFolder would return the
  // name itself.
  const std::string folder = Canonical(ParentFolder(item[0] == '/' ? item : "./" + item));
  if (folder.empty()) return false;
  const std::string name = LastComponent(item);
  if (name.empty() || name == "." || name == "..") return false;
  item = (folder == "/" ? "" : folder) + "/" + name;

  const std::string home = HomeTrashFolder();
  if (!home.empty()) {
    // The home trash may not exist yet, so its nearest existing ancestor tells which device it
    // would be made on.
    std::string probe = home;
    while (!Exists(probe) && probe.size() > 1) probe = ParentFolder(probe);
    // The result is final: a failure here does not go on to the drive's folders.
    if (SameDevice(probe, st.st_dev)) return TrashInto(home, item, item);
  }

  const auto drive = DriveOfPath(folder);
  if (!drive) return false;
  // An empty top for "/" avoids a double slash and keeps the cut right: "/media/card" is 11
  // characters, so "/media/card/DCIM/a.mp4" loses 12 and leaves "DCIM/a.mp4".
  const std::string top = drive->root == "/" ? "" : drive->root;
  const std::string relative = item.substr(top.size() + 1);
  const std::string uid = std::to_string(::getuid());

  // A shared .Trash must be a real folder with the sticky bit set.
  const std::string shared = top + "/.Trash";
  struct stat sh {};
  // When the shared folder fails any test, or TrashInto fails in it, control falls through to the
  // user's own folder below.
  if (lstat(shared.c_str(), &sh) == 0 && S_ISDIR(sh.st_mode) && (sh.st_mode & S_ISVTX) != 0 &&
      TrashInto(shared + "/" + uid, item, relative))
    return true;
  return TrashInto(top + "/.Trash-" + uid, item, relative);
}

}  // namespace hlx::fs
