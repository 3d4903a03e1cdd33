#pragma once
// Renaming a file or a folder to a name that must not be taken. The kernel's
// no-replace rename does it in one step; the file systems FUSE mounts USB
// drives with (NTFS, exFAT) refuse that flag although a plain rename works
// there, so the name is then claimed first in a way that also fails on an
// existing one, and only then is the plain rename made.
#include <string>

namespace hlx::fs {

// Renames `from` to `to` unless something exists at `to`. Returns 0, or -1
// with errno: EEXIST (or ENOTEMPTY) when the name is taken, which is then
// left as it was.
//
// Where the flag is refused: a file is linked to its new name and unlinked
// from the old one; where links are refused too (exFAT), an empty file is
// created exclusively under the new name and the file renamed over it. A
// folder is renamed over an empty folder created exclusively under the new
// name; as the kernel never renames a folder over one that is not empty, a
// folder made there by someone else in the meantime is never replaced.
// Only an empty placeholder file that another program replaces between the
// claim and the rename (a moment) could be lost.
int RenameNoReplace(const std::string& from, const std::string& to);

// For tests: while one lives, the kernel's no-replace rename is treated as
// refused with EINVAL, as on the FUSE file systems, and with `linksToo` links
// as refused with EPERM, as on exFAT.
class ScopedNoReplaceFlagRefused {
 public:
  explicit ScopedNoReplaceFlagRefused(bool linksToo = false);
  ~ScopedNoReplaceFlagRefused();
  ScopedNoReplaceFlagRefused(const ScopedNoReplaceFlagRefused&) = delete;
  ScopedNoReplaceFlagRefused& operator=(const ScopedNoReplaceFlagRefused&) = delete;

 private:
  bool linksToo_;
};

}  // namespace hlx::fs
