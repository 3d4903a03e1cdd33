/*
 * Answers questions about a single path through POSIX calls and std::filesystem, keeping no state
 * between calls. Failure comes back as false, an empty string or no value, so a missing path and a
 * refused one look alike in the result. The hidden-name check works on the text alone.
 */
#include "platform/fs/FileStatus.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace hlx::fs {

bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Canonical(const std::string& path) {
  if (path.empty()) return {};
  // With a null buffer realpath allocates the result itself, hence the free after the copy.
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string ResolveExistingPrefix(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  // weakly_canonical can leave a relative path relative when its first part does not exist, so the
  // path is made absolute beforehand.
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return {};
  // weakly_canonical resolves the existing head and normalises the rest.
  const auto resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return {};
  std::string out = resolved.string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<FileTime> LastWriteTime(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool SetLastWriteTime(const std::string& path, FileTime time) {
  // On Linux UTIME_NOW and UTIME_OMIT are tv_nsec values above 999999999, so the range check also
  // keeps a caller's number from being taken for one of them.
  if (path.empty() || time.nanoseconds < 0 || time.nanoseconds > 999999999) return false;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = static_cast<long>(time.nanoseconds);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// The enum values equal R_OK (4) and W_OK (2), which lets the cast pass them straight on.
bool HasAccess(const std::string& path, Access access) {
  return !path.empty() && ::access(path.c_str(), static_cast<int>(access)) == 0;
}

bool HasEffectiveAccess(const std::string& path, Access access) {
  return !path.empty() && faccessat(AT_FDCWD, path.c_str(), static_cast<int>(access), AT_EACCESS) == 0;
}

bool IsHiddenName(const std::string& path) {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  // "/a/.git/" has become "/a/.git" here and gives the name ".git", which is hidden; "/" gives an
  // empty name, which is not.
  const auto slash = p.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return name.size() > 1 && name.front() == '.' && name != "..";
}

}  // namespace hlx::fs
