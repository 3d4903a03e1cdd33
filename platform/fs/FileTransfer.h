#pragma once
// Copying and moving one file with progress and cancel. A copy is written
// to a hidden temporary file beside the destination and renamed into place
// only when complete, so a cancelled or failed copy leaves no partial file.
#include <cstdint>
#include <functional>
#include <string>

namespace hlx::fs {

enum class TransferResult {
  Done,
  Cancelled,  // the progress callback asked to stop; the destination is untouched
  Exists,     // the destination exists and overwriting was not allowed
  Failed,     // the system refused (missing source, no permission, disk full, ...)
};

// Receives the file's total size and the bytes transferred so far; returns
// true to go on and false to stop. It is called once before the first byte
// moves and after every chunk.
using ProgressCallback = std::function<bool(std::uint64_t total, std::uint64_t transferred)>;

// Copies the regular file `source` to `destination`. The copy keeps the
// source's permission bits and modification time.
TransferResult CopyFile(const std::string& source, const std::string& destination, bool overwrite,
                        const ProgressCallback& progress);

// Moves the regular file `source` to `destination`. Within one file system
// the file is renamed (the callback is asked once, before); across file
// systems it is copied with progress, flushed to the disk, and the source
// removed. Cancelling or failing leaves the source where it was.
TransferResult MoveFile(const std::string& source, const std::string& destination, bool overwrite,
                        const ProgressCallback& progress);

// The copy-then-remove half of MoveFile, also used when a rename is refused
// because the two paths lie on different file systems.
TransferResult MoveFileByCopy(const std::string& source, const std::string& destination, bool overwrite,
                              const ProgressCallback& progress);

}  // namespace hlx::fs
