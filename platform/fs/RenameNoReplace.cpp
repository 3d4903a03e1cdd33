#include "platform/fs/RenameNoReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace hlx::fs {
namespace {

std::atomic<int> g_flagRefusals{0};
std::atomic<int> g_linkRefusals{0};

int KernelRenameNoReplace(const std::string& from, const std::string& to) {
  if (g_flagRefusals.load(std::memory_order_relaxed) > 0) {
    errno = EINVAL;
    return -1;
  }
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
}

bool FlagRefused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Errors of link() that say the file system has no links, not that the name is taken.
bool LinksRefused(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP || error == EMLINK; }

int Fail(int error) {
  errno = error;
  return -1;
}

// Renames over a placeholder claimed at `to`; on failure the placeholder goes
// again, but only while it is still the one made here.
int RenameOverPlaceholder(const std::string& from, const std::string& to, const struct stat& placeholder, bool folder) {
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  const int error = errno;
  struct stat now {};
  if (::lstat(to.c_str(), &now) == 0 && now.st_dev == placeholder.st_dev && now.st_ino == placeholder.st_ino) {
    if (folder)
      ::rmdir(to.c_str());  // leaves a folder someone filled meanwhile
    else if (now.st_size == 0)
      ::unlink(to.c_str());
  }
  // A folder filled meanwhile makes the rename fail: the name is taken.
  return Fail(folder && (error == ENOTEMPTY || error == EEXIST) ? EEXIST : error);
}

int RenameFolderWithoutFlag(const std::string& from, const std::string& to) {
  if (::mkdir(to.c_str(), 0700) != 0) return -1;
  struct stat placeholder {};
  if (::lstat(to.c_str(), &placeholder) != 0) return -1;
  return RenameOverPlaceholder(from, to, placeholder, true);
}

int Link(const std::string& from, const std::string& to) {
  if (g_linkRefusals.load(std::memory_order_relaxed) > 0) return Fail(EPERM);
  return ::link(from.c_str(), to.c_str());
}

int RenameFileWithoutFlag(const std::string& from, const std::string& to) {
  if (Link(from, to) == 0) {
    if (::unlink(from.c_str()) == 0) return 0;
    const int error = errno;
    ::unlink(to.c_str());
    return Fail(error);
  }
  if (!LinksRefused(errno)) return -1;
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat placeholder {};
  const bool known = ::fstat(fd, &placeholder) == 0;
  ::close(fd);
  if (!known) {
    ::unlink(to.c_str());
    return Fail(EIO);
  }
  return RenameOverPlaceholder(from, to, placeholder, false);
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (KernelRenameNoReplace(from, to) == 0) return 0;
  if (!FlagRefused(errno)) return -1;
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return -1;
  // The refusal may also be the rename's own (a folder into itself): the
  // plain rename then gives its own answer.
  return S_ISDIR(source.st_mode) ? RenameFolderWithoutFlag(from, to) : RenameFileWithoutFlag(from, to);
}

ScopedNoReplaceFlagRefused::ScopedNoReplaceFlagRefused(bool linksToo) : linksToo_(linksToo) {
  g_flagRefusals.fetch_add(1);
  if (linksToo_) g_linkRefusals.fetch_add(1);
}

ScopedNoReplaceFlagRefused::~ScopedNoReplaceFlagRefused() {
  g_flagRefusals.fetch_sub(1);
  if (linksToo_) g_linkRefusals.fetch_sub(1);
}

}  // namespace hlx::fs
