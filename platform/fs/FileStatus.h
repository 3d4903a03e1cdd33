#pragma once
// Questions about one path: kind, times, access, hidden-ness, resolution.
// Every call follows symbolic links unless its name says otherwise.
#include <cstdint>
#include <optional>
#include <string>

namespace hlx::fs {

bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// The absolute, link-free form of an existing path; empty when it cannot be
// resolved (missing, a loop, no permission to search a parent).
std::string Canonical(const std::string& path);

// The absolute form of `path` in which the longest existing leading part is
// resolved (links and dot steps) and the missing rest appended as given;
// empty when not even the root can be resolved.
std::string ResolveExistingPrefix(const std::string& path);

// A file time with the file system's full precision.
struct FileTime {
  std::int64_t seconds = 0;     // since 1970-01-01 00:00:00 UTC
  std::int64_t nanoseconds = 0; // 0 to 999999999
  bool operator==(const FileTime&) const = default;
};

std::optional<FileTime> LastWriteTime(const std::string& path);
// Sets the modification time and leaves the access time alone.
bool SetLastWriteTime(const std::string& path, FileTime time);

// Access for the calling process with its real ids (the C run-time's
// access check) and with its effective ids and groups (the token check).
enum class Access { Read = 4, Write = 2 };
bool HasAccess(const std::string& path, Access access);
bool HasEffectiveAccess(const std::string& path, Access access);

// Hidden means that the last component starts with a dot ("." and ".."
// themselves are not hidden names).
bool IsHiddenName(const std::string& path);

}  // namespace hlx::fs
