#include "app/foundation/CUFileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUResult.h"
#include "app/foundation/CUSetErrorModeCaller.h"
#include "platform/text/Text.h"

namespace {

std::string Utf8Path(const CUStringWin& path) { return hlx::text::Utf16ToUtf8(path.View()); }

// The sharing rule of every file stream: readers exclude writers, writers
// exclude everyone. Taken without waiting; a holder means a refusal.
bool ShareFile(int fd, bool writes) {
  while (flock(fd, (writes ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
    if (errno != EINTR) return false;
  return true;
}

}  // namespace

CUFileStream::CUFileStream(CUStringWin* path) {
  try {
    Open(path, kCUFileModeOpen, kCUFileAccessRead);
  } catch (unsigned int) {
    // the stream stays closed
  }
}

CUFileStream::CUFileStream(CUSharedPtr<CUStringWin> path, int mode, int access, bool noThrow) {
  try {
    Open(path.Get(), mode, access);
  } catch (unsigned int) {
    if (!noThrow) throw;
  }
}

CUFileStream::~CUFileStream() { CloseLocked(); }

void CUFileStream::Open(const CUStringWin* path, int mode, int access) {
  if (path == nullptr || !path->IsSet()) throw kCUThrowMissingArgument;
  if (path->Length() == 0) throw kCUThrowBadText;
  const std::string file = Utf8Path(*path);
  struct stat st {};
  const bool present = stat(file.c_str(), &st) == 0;
  if (present && S_ISDIR(st.st_mode)) throw kCUThrowNotSupported;
  const bool existingFile = present;

  if (access != kCUFileAccessRead && access != kCUFileAccessReadWrite && access != kCUFileAccessWrite)
    throw kCUThrowRefused;
  const bool writes = access != kCUFileAccessRead;
  int flags = 0;
  switch (mode) {
    case kCUFileModeAppend:
    case kCUFileModeOpenOrCreate:
      if (mode == kCUFileModeAppend && !writes) throw kCUThrowRefused;
      flags = O_CREAT;
      break;
    case kCUFileModeCreate:
      if (!writes) throw kCUThrowRefused;
      flags = O_CREAT;
      break;
    case kCUFileModeCreateNew:
      if (existingFile) throw kCUThrowRefused;
      flags = O_CREAT | O_EXCL;
      break;
    case kCUFileModeOpen:
      if (!existingFile) throw kCUThrowNoFile;
      break;
    case kCUFileModeTruncate:
      if (!writes) throw kCUThrowRefused;
      if (!existingFile) throw kCUThrowNoFile;
      break;
    default:
      throw kCUThrowRefused;
  }
  flags |= access == kCUFileAccessRead ? O_RDONLY : access == kCUFileAccessWrite ? O_WRONLY : O_RDWR;

  CUSetErrorModeCaller errorMode(kCUErrorModeFileAccess);
  // Without blocking, so that a FIFO or device under the name cannot hang the
  // open; only regular files are streams.
  const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0) throw kCUThrowRefused;
  struct stat opened {};
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || !ShareFile(fd, writes)) {
    ::close(fd);
    throw kCUThrowRefused;
  }
  // Emptying waits for the sharing check, so a refused open leaves the file as it was.
  const bool empties = mode == kCUFileModeCreate || mode == kCUFileModeTruncate;
  if (empties && ftruncate(fd, 0) != 0) {
    ::close(fd);
    throw kCUThrowRefused;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (fstat(fd, &opened) != 0) {
    ::close(fd);
    throw kCUThrowRefused;
  }

  CUAutoLock lock(LockPointer());
  m_fd = fd;
  m_canRead = access == kCUFileAccessRead || access == kCUFileAccessReadWrite;
  m_canWrite = writes;
  m_canSeek = true;
  m_filePointer = 0;
  m_length = opened.st_size;
  if (mode == kCUFileModeAppend) Seek(0, kCUStreamOriginEnd);
  m_windowStart = 0;
  m_windowLength = static_cast<std::uint64_t>(m_length);
}

bool CUFileStream::CanRead() {
  CUAutoLock lock(LockPointer());
  return m_fd >= 0 && m_canRead;
}

bool CUFileStream::CanWrite() {
  CUAutoLock lock(LockPointer());
  return m_fd >= 0 && m_canWrite;
}

bool CUFileStream::CanSeek() {
  CUAutoLock lock(LockPointer());
  return m_fd >= 0 && m_canSeek;
}

void CUFileStream::Close() {
  CUAutoLock lock(LockPointer());
  CloseLocked();
}

void CUFileStream::CloseLocked() {
  if (m_fd >= 0) ::close(m_fd);  // also ends the sharing lock
  m_fd = -1;
}

bool CUFileStream::Resolve(std::int64_t offset, int origin, std::int64_t& target) const {
  std::int64_t base = 0;
  if (origin == kCUStreamOriginCurrent)
    base = m_position;
  else if (origin == kCUStreamOriginEnd)
    base = m_length;
  else if (origin != kCUStreamOriginBegin)
    return false;
  if (__builtin_add_overflow(base, offset, &target)) return false;
  return true;
}

std::uint64_t CUFileStream::Read(void* buffer, std::uint64_t count, std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  CUSetErrorModeCaller errorMode(kCUErrorModeFileAccess);
  try {
    if (buffer == nullptr) throw kCUThrowMissingArgument;
    if (m_fd < 0) throw kCUThrowBadText;
    if (!m_canRead) throw kCUThrowNotSupported;
    std::int64_t target = 0;
    if (count == 0 || !Resolve(offset, origin, target) || target < 0) return 0;
    const std::uint64_t at = static_cast<std::uint64_t>(target);
    const std::uint64_t windowEnd = m_windowStart + m_windowLength;
    if (at < m_windowStart || at >= windowEnd) return 0;
    const std::uint64_t wanted = std::min(count, windowEnd - at);
    std::uint64_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < wanted) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(wanted - done, 1u << 30));
      const ssize_t n = ::pread(m_fd, bytes + done, piece, static_cast<off_t>(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw kCUThrowRefused;
      if (n == 0) break;  // the file ended early (it shrank under us)
      done += static_cast<std::uint64_t>(n);
    }
    m_filePointer = static_cast<std::int64_t>(at + done);
    m_position = m_filePointer;
    return done;
  } catch (unsigned int) {
    return 0;
  }
}

std::uint64_t CUFileStream::Write(const void* buffer, std::uint64_t count, std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  CUSetErrorModeCaller errorMode(kCUErrorModeFileAccess);
  try {
    if (buffer == nullptr) throw kCUThrowMissingArgument;
    if (m_fd < 0) throw kCUThrowBadText;
    if (!m_canWrite) throw kCUThrowNotSupported;
    std::int64_t target = 0;
    // An unknown origin or an offset before the start is refused rather than
    // written somewhere else.
    if (!Resolve(offset, origin, target) || target < 0) throw kCUThrowRefused;
    std::int64_t end = 0;
    if (count > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        __builtin_add_overflow(target, static_cast<std::int64_t>(count), &end))
      throw kCUThrowRefused;
    if (m_length < end) {
      SetLength(end);
      if (m_fd < 0) throw kCUThrowBadText;
    }
    std::uint64_t done = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (done < count) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, 1u << 30));
      const ssize_t n = ::pwrite(m_fd, bytes + done, piece, static_cast<off_t>(target) + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw kCUThrowRefused;
      done += static_cast<std::uint64_t>(n);
    }
    m_filePointer = target + static_cast<std::int64_t>(done);
    m_position = m_filePointer;
    return done;
  } catch (unsigned int) {
    return 0;
  }
}

std::int64_t CUFileStream::Seek(std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  try {
    if (m_fd < 0) throw kCUThrowBadText;
    if (!m_canSeek) throw kCUThrowNotSupported;
    std::int64_t target = 0;
    if (!Resolve(offset, origin, target)) target = 0;
    m_position = target;
  } catch (unsigned int) {
    CloseLocked();
  }
  return m_position;
}

void CUFileStream::SetLength(std::int64_t length) {
  CUAutoLock lock(LockPointer());
  try {
    if (!m_canSeek || !m_canWrite) throw kCUThrowNotSupported;
    if (m_fd < 0) throw kCUThrowBadText;
    if (length < 0) throw kCUThrowRefused;
    int rc;
    do {
      rc = ::ftruncate(m_fd, static_cast<off_t>(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) throw kCUThrowRefused;
    m_filePointer = length;
    m_length = length;
    if (m_canRead) {
      m_windowStart = 0;
      m_windowLength = static_cast<std::uint64_t>(length);
    }
  } catch (unsigned int) {
    CloseLocked();
  }
}
