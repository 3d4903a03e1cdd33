/*
 * Accepts a file by what fstat says of the descriptor already open, not by a look at the name
 * beforehand, so the file checked is the file read. The yes-or-no test and the whole-file read
 * share that one open, and a UniqueFd holds its descriptor.
 */
#include "platform/fs/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fs/FileDescriptor.h"

namespace hlx::fs {

int OpenRegularFileForReading(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close(), which may change errno itself.
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

bool IsReadableRegularFile(const std::string& path) {
  UniqueFd fd(OpenRegularFileForReading(path));
  return fd.get() >= 0;
}

bool ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes) {
  bytes.clear();
  UniqueFd fd(OpenRegularFileForReading(path));
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return false;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  // The file may shrink meanwhile; growth beyond the measured size is not read.
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return bytes.clear(), false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the unread tail: a file measured at 100 bytes that ends after 60 gives 60 bytes and
  // still true.
  bytes.resize(done);
  return true;
}

}  // namespace hlx::fs
