/*
 * Most checks here turn the path into an absolute, link-free UTF-8 string, then compare that
 * string or ask the file system and the drive record about it. The writability checks form a
 * chain: IsFolderWritable chooses by drive type between IsLocalFolderWritable, which relies on
 * HasWriteAccess, and IsWriteProbeRefused, which shifts the item's modification time and puts it
 * back. IsSamePath and IsPathInside compare components of the given texts instead. No state is
 * kept between calls, so an answer holds only for the moment it was taken.
 */
#include "app/foundation/HLXPathChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <string_view>

#include "app/foundation/CUDriveInfo.h"
#include "app/foundation/CUFileInfo.h"
#include "platform/fs/FileStatus.h"
#include "platform/text/Text.h"

namespace {

// Folders of the installed system; nothing is exported into them.
constexpr std::string_view kSystemFolders[] = {"/bin", "/boot", "/dev", "/etc",  "/lib", "/lib32", "/lib64",
                                               "/libx32", "/opt", "/proc", "/sbin", "/sys", "/usr"};
// Folders a camera writes at the top of its card.
constexpr std::u16string_view kCardFolders[] = {u"CONTENTS", u"DCIM"};

// A null pointer, a string that was never set and a zero-length text all count as empty. The null
// test has to come first because the other two dereference the path.
bool IsEmpty(const CUSharedPtr<CUStringWin>& path) { return !path || !path->IsSet() || path->Length() == 0; }

// The absolute, link-free form of the path (a missing tail kept as given).
std::string Resolved(const CUSharedPtr<CUStringWin>& path) {
  // An empty path gives an empty string, which each caller below tests before it goes on.
  if (IsEmpty(path)) return {};
  return hlx::fs::ResolveExistingPrefix(hlx::text::Utf16ToUtf8(path->View()));
}

CUSharedPtr<CUStringWin> Wide(const std::string& utf8) { return CUMakeShared<CUStringWin>(utf8.c_str()); }

// Matches whole folder names, not bare prefixes: for folder /usr, both /usr and /usr/bin pass,
// while /usrlocal fails because index 4 holds a letter and not a slash. The root needs its own
// case, since /home has no slash at index 1.
bool IsUnder(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || folder == "/" || path[folder.size()] == '/';
}

// Turns seconds since 1970 into a UTC date, so 86400 gives 1970-01-02 00:00:00. gmtime_r counts
// years from 1900 and months from 0, hence the additions; it fails when the year does not fit, and
// the result is then empty.
CUSharedPtr<CUDateTime> DateFromInstant(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc {};
  if (gmtime_r(&t, &utc) == nullptr) return CUSharedPtr<CUDateTime>();
  return CUDateTime::Create(CUDateTimeFields{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                             utc.tm_min, utc.tm_sec, 0, 0});
}

// 1980-01-01 00:00:00 in local time; file times before it count as unset.
std::int64_t EarliestFileTime() {
  std::tm local {};
  local.tm_year = 80;
  local.tm_mon = 0;
  local.tm_mday = 1;
  // A negative value lets mktime work out whether summer time applied on that date; a fixed value
  // could move the bound by an hour.
  local.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&local));
}

}  // namespace

CUSharedPtr<CUArray> SplitPathComponents(CUSharedPtr<CUStringWin> path) {
  CUSharedPtr<CUArray> components;
  // An empty path and a failed split look alike to callers: both give a null pointer, which must
  // be tested before Count is called.
  if (IsEmpty(path) || CUFailed(path->GetPathComponents(components))) return CUSharedPtr<CUArray>();
  return components;
}

CUSharedPtr<CUStringWin> AppendPathComponentOf(CUSharedPtr<CUStringWin> base, CUSharedPtr<CUStringWin> component) {
  if (IsEmpty(base) || IsEmpty(component)) return CUSharedPtr<CUStringWin>();
  CUSharedPtr<CUStringWin> joined = CUMakeShared<CUStringWin>();
  if (!joined || CUFailed(base->AppendPathComponent(*component, *joined))) return CUSharedPtr<CUStringWin>();
  return joined;
}

CUSharedPtr<CUStringWin> ParentPathOf(CUSharedPtr<CUStringWin> path) {
  if (IsEmpty(path)) return CUSharedPtr<CUStringWin>();
  CUSharedPtr<CUStringWin> parent = CUMakeShared<CUStringWin>();
  if (!parent || CUFailed(path->GetParentPath(*parent))) return CUSharedPtr<CUStringWin>();
  return parent;
}

bool IsSamePath(CUSharedPtr<CUStringWin> a, CUSharedPtr<CUStringWin> b) {
  CUSharedPtr<CUArray> first = SplitPathComponents(a);
  CUSharedPtr<CUArray> second = SplitPathComponents(b);
  // Two empty paths do not count as the same path. Equal counts also keep the index valid for both
  // lists in the loop.
  if (!first || !second || first->Count() == 0 || first->Count() != second->Count()) return false;
  for (std::size_t i = 0; i < first->Count(); ++i) {
    CUSharedPtr<CUStringWin> x = first->ObjectAtIndex(i).DynamicCastToString();
    CUSharedPtr<CUStringWin> y = second->ObjectAtIndex(i).DynamicCastToString();
    if (!x || !y || !x->IsEqualToString(*y)) return false;
  }
  return true;
}

bool IsPathInside(CUSharedPtr<CUStringWin> parent, CUSharedPtr<CUStringWin> path) {
  CUSharedPtr<CUArray> outer = SplitPathComponents(parent);
  CUSharedPtr<CUArray> inner = SplitPathComponents(path);
  // Equal counts are refused, so a path is not inside itself: /a/b lies inside /a but not inside
  // /a/b.
  if (!outer || !inner || outer->Count() >= inner->Count()) return false;
  for (std::size_t i = 0; i < outer->Count(); ++i) {
    CUSharedPtr<CUStringWin> x = outer->ObjectAtIndex(i).DynamicCastToString();
    CUSharedPtr<CUStringWin> y = inner->ObjectAtIndex(i).DynamicCastToString();
    if (!x || !y || !x->IsEqualToString(*y)) return false;
  }
  return true;
}

bool IsDriveRootPath(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  if (resolved.empty() || !hlx::fs::IsDirectory(resolved)) return false;
  CUSharedPtr<CUDriveInfo> drive = CUDriveInfo::Create(Wide(resolved));
  // The path is a root when the drive found for it reports the same text as its root. For
  // /media/card/DCIM on a drive mounted at /media/card the two texts differ.
  return drive && hlx::text::Utf16ToUtf8(drive->m_rootPath.View()) == resolved;
}

bool IsSystemDriveRootPath(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  if (resolved.empty()) return false;
  // The drive that holds / stands for the system drive; the path must equal that drive's root, not
  // merely lie on it.
  CUSharedPtr<CUDriveInfo> system = CUDriveInfo::Create(Wide("/"));
  if (!system) return false;
  return IsSamePath(CUMakeShared<CUStringWin>(system->m_rootPath), Wide(resolved));
}

bool IsPathInSystemFolder(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  if (resolved.empty()) return false;
  // With links already resolved, a link elsewhere that leads into /usr is caught too. /lib32 needs
  // its own entry because IsUnder does not accept it for /lib.
  for (std::string_view folder : kSystemFolders)
    if (IsUnder(resolved, folder)) return true;
  return false;
}

bool IsHiddenPath(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  // A drive mounted under a dotted name, such as /mnt/.card, must not count as hidden, so roots
  // are ruled out before the name is looked at.
  if (resolved.empty() || IsDriveRootPath(path)) return false;
  return hlx::fs::Exists(resolved) && hlx::fs::IsHiddenName(resolved);
}

bool IsOutsideCardContents(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  if (resolved.empty()) return false;
  CUSharedPtr<CUDriveInfo> drive = CUDriveInfo::Create(Wide(resolved));
  if (!drive) return false;
  const std::string root = hlx::text::Utf16ToUtf8(drive->m_rootPath.View());
  // Passing this test also keeps the cut below within the string, as the path is then at least as
  // long as the root.
  if (!IsUnder(resolved, root)) return true;
  // The first component below the drive's root names the card folder.
  std::string_view rest = std::string_view(resolved).substr(root == "/" ? 1 : root.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // With root /media/card and path /media/card/DCIM/100, the cut at 11 and the slash removal leave
  // DCIM/100, so the first component is DCIM. For the root itself nothing is left, no card folder
  // matches and the answer is true.
  const std::u16string first = hlx::text::Utf8ToUtf16(rest.substr(0, rest.find('/')));
  for (std::u16string_view card : kCardFolders)
    if (hlx::text::EqualsIgnoreAsciiCase(first, card)) return false;
  return true;
}

bool IsFolderWritable(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  // Nothing can be written into a folder that is not there.
  if (resolved.empty() || !hlx::fs::Exists(resolved)) return false;
  CUSharedPtr<CUDriveInfo> drive = CUDriveInfo::Create(Wide(resolved));
  if (!drive) return false;
  // Local permission bits need not show what a remote server will allow, so a remote drive is
  // judged by trying a change.
  if (drive->m_driveType == kCUDriveRemote) return !IsWriteProbeRefused(Wide(resolved));
  return IsLocalFolderWritable(Wide(resolved));
}

bool IsLocalFolderWritable(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  if (resolved.empty()) return false;
  const CUStringWin resolvedText(resolved.c_str());
  if (!CUFileInfo::IsExistingFile(&resolvedText) && !hlx::fs::IsDirectory(resolved)) return false;
  // An item that can be read but not written ends the check here; when neither is granted,
  // HasWriteAccess decides.
  if (!hlx::fs::HasAccess(resolved, hlx::fs::Access::Write) && hlx::fs::HasAccess(resolved, hlx::fs::Access::Read))
    return false;
  bool granted = false;
  // The return value says whether the check could be made at all; the answer itself is in granted.
  if (!HasWriteAccess(Wide(resolved), &granted)) return false;
  if (granted) return true;
  CUSharedPtr<CUDriveInfo> drive = CUDriveInfo::Create(Wide(resolved));
  // After a refusal only a remote drive gets a second try, through the probe.
  return drive && drive->m_driveType == kCUDriveRemote && !IsWriteProbeRefused(Wide(resolved));
}

bool HasWriteAccess(CUSharedPtr<CUStringWin> path, bool* granted) {
  if (granted != nullptr) *granted = false;
  const std::string resolved = Resolved(path);
  if (resolved.empty() || !hlx::fs::IsDirectory(resolved)) return false;
  // Creating an item in a folder needs write and search permission for the
  // process's effective user and groups; a read-only mount refuses too.
  const bool allowed = hlx::fs::HasEffectiveAccess(resolved, hlx::fs::Access::Write) &&
                       faccessat(AT_FDCWD, resolved.c_str(), X_OK, AT_EACCESS) == 0;
  if (granted != nullptr) *granted = allowed;
  return true;
}

// Saves the time at full precision, moves it, reads it back and restores it, in that order. An
// empty or missing path gives false, so false alone does not mean writable; callers test for
// existence first.
bool IsWriteProbeRefused(CUSharedPtr<CUStringWin> path) {
  const std::string resolved = Resolved(path);
  if (resolved.empty() || !hlx::fs::Exists(resolved)) return false;
  const auto original = hlx::fs::LastWriteTime(resolved);
  CUSharedPtr<CUDateTime> before = GetLastWriteTime(Wide(resolved));
  // Without a usable start time the item is left untouched and counts as refused. A time from 1975
  // ends here too, because GetLastWriteTime treats it as unset.
  if (!original || !before || !before->Instant()) return true;
  // The step is in whole seconds because GetLastWriteTime drops the fraction and would not show a
  // smaller change.
  CUSharedPtr<CUDateTime> later = DateFromInstant(*before->Instant() + 60);
  if (!later || CUFailed(SetLastWriteTime(Wide(resolved), later))) return true;
  CUSharedPtr<CUDateTime> after = GetLastWriteTime(Wide(resolved));
  const bool refused = !after || !after->IsEqualToDateTime(*later);
  // Put back the time exactly as found, to the nanosecond.
  hlx::fs::SetLastWriteTime(resolved, *original);
  return refused;
}

CUSharedPtr<CUDateTime> GetLastWriteTime(CUSharedPtr<CUStringWin> path) {
  if (IsEmpty(path)) return CUSharedPtr<CUDateTime>();
  const auto time = hlx::fs::LastWriteTime(hlx::text::Utf16ToUtf8(path->View()));
  if (!time || time->seconds <= EarliestFileTime()) return CUSharedPtr<CUDateTime>();
  return DateFromInstant(time->seconds);
}

CUResult SetLastWriteTime(CUSharedPtr<CUStringWin> path, CUSharedPtr<CUDateTime> time) {
  if (IsEmpty(path) || !time || !time->Instant()) return kHLXPathMissingArgument;
  const std::string file = hlx::text::Utf16ToUtf8(path->View());
  if (!hlx::fs::Exists(file)) return kHLXPathCannotOpen;
  // The part below a second is written as zero, which is why the probe restores its saved time
  // through hlx::fs directly and not through this function.
  if (!hlx::fs::SetLastWriteTime(file, hlx::fs::FileTime{*time->Instant(), 0})) return kHLXPathCannotSetTime;
  return kCUResultSuccess;
}
