/*
 * Writes a file under a hidden name in the target's folder and renames it into place once its data
 * is on the disk. ReplaceFileContents runs the whole sequence; a caller that produces the bytes
 * itself can use CreateTemporaryBeside, write, then call PlaceTemporary. Staying in one folder
 * keeps the rename within one file system. RemoveStaleTemporariesBeside later reads the process
 * number back from the hidden name to tell abandoned files from those in use.
 */
#include "platform/fs/AtomicReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/RenameNoReplace.h"

namespace hlx::fs {
namespace {

constexpr int kNameAttempts = 100;
// Longer names get a temporary name of their own, so the temporary one stays
// within the file system's 255-byte name limit.
constexpr std::size_t kLongestNameInTemporaryName = 200;
constexpr std::string_view kTemporarySuffix = ".tmp";

// Shared by all threads, so two of them saving the same path at once still get different temporary
// names. Only uniqueness matters, hence the relaxed increment.
std::atomic<std::uint32_t> g_counter{0};

void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  // "clip.mov" gives ".", "/clip.mov" gives "/" and "/v/clip.mov" gives "/v", so the folder is
  // never empty.
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: the rename has already happened by now, so a failure here is not reported.
  if (fd.get() >= 0) ::fsync(fd.get());
}

// The process number of a temporary's name ".NAME.PID-N.tmp", or 0.
pid_t ProcessOfTemporaryName(std::string_view name) {
  if (name.size() < 2 || name.front() != '.' || !name.ends_with(kTemporarySuffix)) return 0;
  name.remove_suffix(kTemporarySuffix.size());
  const std::size_t dash = name.rfind('-');
  if (dash == std::string_view::npos) return 0;
  const std::string_view counter = name.substr(dash + 1);
  unsigned long long n = 0;
  if (counter.empty() ||
      std::from_chars(counter.data(), counter.data() + counter.size(), n).ptr != counter.data() + counter.size())
    return 0;
  // In ".clip.mov.4321-7.tmp" the last dot before the dash is the one ahead of 4321, so dots in
  // the file's own name do no harm. A dot at position 0 means there is no NAME part.
  const std::size_t dot = name.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0) return 0;
  const std::string_view pid = name.substr(dot + 1, dash - dot - 1);
  long long value = 0;
  // A number too large for long long leaves value at 0, which the range check refuses.
  if (pid.empty() || std::from_chars(pid.data(), pid.data() + pid.size(), value).ptr != pid.data() + pid.size() ||
      value <= 0 || value > 0x3FFFFFFF)
    return 0;
  return static_cast<pid_t>(value);
}

}  // namespace

mode_t OrdinaryFileMode() {
  // The umask is read without changing it, which umask() cannot do safely
  // while other threads create files.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    unsigned mask = 0;
    const char* begin = line.c_str() + 6;
    while (*begin == ' ' || *begin == '\t') ++begin;
    const char* end = line.c_str() + line.size();
    // The mask is octal: "0022" gives 0666 & ~022 = 0644.
    if (std::from_chars(begin, end, mask, 8).ec == std::errc()) return static_cast<mode_t>(0666 & ~mask);
  }
  return 0644;
}

int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  if (path.empty() || path.back() == '/') return -1;
  std::string folder, name;
  SplitPath(path, folder, name);
  const std::string stem = name.size() <= kLongestNameInTemporaryName ? name : std::string("file");
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = folder + "/." + stem + "." + std::to_string(::getpid()) + "-" +
                std::to_string(g_counter.fetch_add(1, std::memory_order_relaxed)) + std::string(kTemporarySuffix);
    const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    // Only a taken name is worth another try; a read-only folder would refuse the next name too.
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

bool SyncFile(int fd) {
  while (::fsync(fd) != 0)
    if (errno != EINTR) return false;
  return true;
}

ReplaceResult PlaceTemporary(const std::string& temporary, const std::string& path, mode_t mode, bool replace) {
  {
    UniqueFd fd(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // The data is flushed before the rename, since otherwise a crash could leave the final name on
    // a file whose bytes never reached the disk.
    const bool synced = fd.get() >= 0 && SyncFile(fd.get()) && ::fchmod(fd.get(), mode) == 0;
    if (!synced || !fd.Close()) {
      ::unlink(temporary.c_str());
      return ReplaceResult::NotSaved;
    }
  }
  const int renamed = replace ? ::rename(temporary.c_str(), path.c_str())
                              : RenameNoReplace(temporary, path);
  if (renamed != 0) {
    // unlink may overwrite errno, and callers need the rename's own error to recognise EEXIST.
    const int error = errno;
    if (replace || error != EEXIST) ::unlink(temporary.c_str());
    errno = error;
    return ReplaceResult::NotCreated;
  }
  // The rename itself reaches the disk with the folder.
  std::string folder, name;
  SplitPath(path, folder, name);
  SyncFolder(folder);
  return ReplaceResult::Done;
}

ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t newMode) {
  if (path.empty() || path.back() == '/') return ReplaceResult::NotCreated;
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  // Asked with the effective ids, as the open of an in-place rewrite would be.
  if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0))
    return ReplaceResult::NotCreated;
  std::string temporary;
  UniqueFd fd(CreateTemporaryBeside(path, temporary));
  if (fd.get() < 0) return ReplaceResult::NotCreated;
  const bool written = WriteAll(fd.get(), bytes.data(), bytes.size()) && SyncFile(fd.get());
  // Close stands first so that the descriptor is closed even when writing failed.
  if (!fd.Close() || !written) {
    ::unlink(temporary.c_str());
    return ReplaceResult::NotSaved;
  }
  // Only the permission bits are taken from st_mode: 0100640 & 07777 = 0640. newMode counts for a
  // new file only.
  const mode_t mode = exists ? (old.st_mode & 07777) : newMode != 0 ? newMode : OrdinaryFileMode();
  return PlaceTemporary(temporary, path, mode, true);
}

int RemoveStaleTemporariesBeside(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const int dirFd = ::dirfd(dir);
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const pid_t pid = ProcessOfTemporaryName(entry->d_name);
    // Our own temporaries are skipped because another thread may still be writing one.
    if (pid == 0 || pid == ::getpid()) continue;
    // A process of that number (ours or not) may still be writing it.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    // The entry itself is examined, not a link's target, so a symbolic link that fits the pattern
    // is neither folder nor regular file and stays.
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != ::geteuid()) continue;
    if (S_ISDIR(st.st_mode)) {
      // A working folder (a DPX export's frames and sound) goes with what
      // is in it; links in it are removed, never followed.
      std::error_code error;
      std::filesystem::remove_all(folder + "/" + entry->d_name, error);
      if (!error) ++removed;
      continue;
    }
    if (S_ISREG(st.st_mode) && ::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace hlx::fs
