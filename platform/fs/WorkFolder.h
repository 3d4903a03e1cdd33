#pragma once
// The private work folder and unique temporary files in it.
//
// The user's temporary folder is private: $XDG_RUNTIME_DIR/halvista (else
// ~/.cache/halvista/tmp), mode 0700 and owned by the user, with one subfolder
// per process ("<pid>-<start time>"). The work folder is "HLX" inside the
// process's folder, or the process's folder itself when "HLX" cannot be a
// folder there. Folders of processes that no longer run are removed when a
// process makes its own folder, unless a program such a process started
// still reads from it; another running process's files are never touched.
#include <string>

namespace hlx::fs {

// The work folder, without a trailing slash.
bool GetWorkFolder(std::string& folder);

// The full name of a new, empty file "HLX<number>.tmp" in the work folder,
// created with O_EXCL|O_NOFOLLOW and mode 0600.
bool MakeTemporaryFileName(std::string& path);

// The private per-user folder and this process's folder in it (made when
// missing); false when no private folder can be had.
bool GetUserTemporaryFolder(std::string& folder);
// Only the private per-user folder (made when missing), without this
// process's folder and without removing anything from it.
bool GetUserRootFolder(std::string& folder);

// Marks `folder` (a process's folder) as read by the process `pid`, a
// program this process started: the folder outlives this process until
// that program ends too. False when the mark cannot be made.
bool KeepFolderForProcess(const std::string& folder, long pid);

// The same for temporaries that grow with an export (its tracks, its sound),
// on the disk: $XDG_CACHE_HOME/halvista/tmp (else ~/.cache/halvista/tmp),
// as the runtime folder is a small memory file system on a desktop.
bool GetLargeWorkFolder(std::string& folder);
bool MakeLargeTemporaryFileName(std::string& path);

// Notes that this process makes hidden temporaries of the pattern of
// CreateTemporaryBeside (files, or working folders) in `folder`, outside
// the work folder: when the process ends without removing them (killed),
// the removal of its process folder removes them too, as
// RemoveStaleTemporariesBeside would. False when the note cannot be made.
bool NoteTemporariesBeside(const std::string& folder);

// Removes the folders of ended processes from both roots now, as the first
// use of a work folder otherwise does; for the start of the one running
// program, so an ended export's tracks do not wait for the next export.
void RemoveStaleWorkFolders();

}  // namespace hlx::fs
