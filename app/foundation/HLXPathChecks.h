#pragma once
// Questions about a folder or file path before the program writes there:
// is it a drive root, the system drive's root, inside a system folder,
// hidden, inside a camera card's content folders, writable. Links are
// resolved before every check. Below them sit comparisons that work
// component by component (case-sensitive, on the texts as given). Every
// function takes its path by value; an empty or unset path gives false or
// an empty result. Nothing is thrown.
#include <cstdint>

#include "app/foundation/CUArray.h"
#include "app/foundation/CUDateTime.h"
#include "app/foundation/CUResult.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

// Result words of SetLastWriteTime.
inline constexpr CUResult kHLXPathMissingArgument = 0x140001;
inline constexpr CUResult kHLXPathCannotOpen = 0x14100A;
inline constexpr CUResult kHLXPathCannotSetTime = 0x14100C;

CUSharedPtr<CUArray> SplitPathComponents(CUSharedPtr<CUStringWin> path);
CUSharedPtr<CUStringWin> AppendPathComponentOf(CUSharedPtr<CUStringWin> base, CUSharedPtr<CUStringWin> component);
CUSharedPtr<CUStringWin> ParentPathOf(CUSharedPtr<CUStringWin> path);
// The same non-zero number of components, pairwise equal.
bool IsSamePath(CUSharedPtr<CUStringWin> a, CUSharedPtr<CUStringWin> b);
// `parent` has fewer components than `path` and they match at the front.
bool IsPathInside(CUSharedPtr<CUStringWin> parent, CUSharedPtr<CUStringWin> path);

// The path is the mount point of its file system.
bool IsDriveRootPath(CUSharedPtr<CUStringWin> path);
// The path is the root of the file system the system runs from.
bool IsSystemDriveRootPath(CUSharedPtr<CUStringWin> path);
// The path is, or lies inside, one of the system's folders (/usr, /etc,
// /opt, /bin, ...).
bool IsPathInSystemFolder(CUSharedPtr<CUStringWin> path);
// An existing item whose name starts with a dot; never a drive root.
bool IsHiddenPath(CUSharedPtr<CUStringWin> path);
// False for a path on no drive and for a path that is, or lies in, a card
// folder at the top of its drive (CONTENTS or DCIM, in any letter case).
bool IsOutsideCardContents(CUSharedPtr<CUStringWin> path);
// An existing folder (or file) the user may write to; a missing one never is.
bool IsFolderWritable(CUSharedPtr<CUStringWin> path);

// Write-test helpers.
bool HasWriteAccess(CUSharedPtr<CUStringWin> path, bool* granted);
bool IsLocalFolderWritable(CUSharedPtr<CUStringWin> path);
// True when the item's time could not be changed; the item's modification
// time is left exactly as it was found.
bool IsWriteProbeRefused(CUSharedPtr<CUStringWin> path);
// The modification time in whole seconds (UTC); empty for a missing path or
// a time before 1980.
CUSharedPtr<CUDateTime> GetLastWriteTime(CUSharedPtr<CUStringWin> path);
CUResult SetLastWriteTime(CUSharedPtr<CUStringWin> path, CUSharedPtr<CUDateTime> time);
