#pragma once
// Files the user keeps or is handed are never seen half-written: they are
// written to a hidden temporary file beside their final name, flushed to the
// disk, given the mode an ordinary new file gets and only then renamed into
// place. A crash leaves the old file (or none) under the final name and at
// worst a hidden temporary, which RemoveStaleTemporariesBeside recognises.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace hlx::fs {

enum class ReplaceResult {
  Done,
  NotCreated,  // no temporary could be made or put in place (read-only folder, a folder at the path, name taken)
  NotSaved,    // the bytes could not be written or flushed (disk full, file-size limit, I/O error)
};

// 0666 less the process's umask: the mode of an ordinary new file.
mode_t OrdinaryFileMode();

// Creates a new hidden temporary file in the folder of `path`
// (".NAME.PID-N.tmp", mode 0600, O_EXCL, no links followed) and returns its
// descriptor (open for reading and writing), or -1; `temporary` receives its path.
int CreateTemporaryBeside(const std::string& path, std::string& temporary);

// Flushes the file's data to the disk, going on after interruptions.
bool SyncFile(int fd);

// Puts a finished temporary file in place: flushes it, sets `mode`, renames
// it to `path` and flushes the folder. With `replace` false an existing file
// of that name is never touched and the result is NotCreated with errno
// EEXIST (the temporary stays for another name); on any other failure the
// temporary is removed.
ReplaceResult PlaceTemporary(const std::string& temporary, const std::string& path, mode_t mode, bool replace);

// Replaces (or creates) `path` with `bytes` as above. An existing file that
// may not be written is left alone, as an in-place rewrite would have been
// refused, and its permission bits pass to the new file; a new file gets
// `newMode` (OrdinaryFileMode() when 0).
ReplaceResult ReplaceFileContents(const std::string& path, std::string_view bytes, mode_t newMode = 0);

// Removes the hidden temporaries of CreateTemporaryBeside in `folder` that
// were left by a process no longer running: regular files of the user, named
// by the pattern, whose process number no process has now, and folders of
// the same pattern (an export's working folder) with their contents.
// Returns how many went.
int RemoveStaleTemporariesBeside(const std::string& folder);

}  // namespace hlx::fs
