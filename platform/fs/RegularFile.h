#pragma once
// Reading files that sit beside a clip on a card or drive, where anything
// may carry a clip's side-file name: a FIFO's open waits for a writer for
// ever and a device's may too. Such files are opened without waiting
// (O_NONBLOCK) and used only when the descriptor shows a regular file.
#include <cstddef>
#include <string>

namespace hlx::fs {

// A descriptor for reading `path` when it is a regular file (links
// followed), with blocking reads; -1 otherwise (errno ENOENT when missing,
// EINVAL for a file that is not regular).
int OpenRegularFileForReading(const std::string& path);

// Whether `path` is a regular file that can be opened for reading.
bool IsReadableRegularFile(const std::string& path);

// The whole of a regular file of at most `limit` bytes into `bytes`; false
// for a missing, special or larger file and on a read error.
bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes);

}  // namespace hlx::fs
