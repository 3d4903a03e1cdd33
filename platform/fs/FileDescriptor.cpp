/*
 * Wraps descriptors, writes whole buffers, creates folder chains and remembers which file systems
 * ran out of space. WriteAll and UniqueFd::Close note such failures in a shared log under a rising
 * number; a caller takes SpaceFailureMark before its work and asks RanOutOfSpaceSince afterwards.
 * WriteAll writes through WriteSome, where a WriteFault can make writes fail on purpose after a
 * set number of bytes.
 */
#include "platform/fs/FileDescriptor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

namespace hlx::fs {

namespace {

// The file systems of the latest failures for lack of space are kept; a
// handful is plenty for the exports of one session.
constexpr std::size_t kRememberedSpaceFailures = 32;

void NoteFailureOn(dev_t device) {
  detail::SpaceFailureLog& failures = detail::SharedSpaceFailureLog();
  std::lock_guard<std::mutex> hold(failures.lock);
  ++failures.count;
  // At 32 entries the oldest is dropped, but count goes on rising, so earlier marks stay
  // comparable.
  if (failures.recent.size() == kRememberedSpaceFailures) failures.recent.erase(failures.recent.begin());
  failures.recent.emplace_back(failures.count, static_cast<std::uint64_t>(device));
}

std::atomic<int> g_faultError{0};
std::atomic<std::int64_t> g_faultAllowance{0};

}  // namespace

ssize_t WriteSome(int fd, const void* data, std::size_t size) {
  const int fault = g_faultError.load();
  if (fault == 0 || size == 0) return ::write(fd, data, size);
  std::int64_t allowed = g_faultAllowance.load();
  std::size_t piece = 0;
  // Threads share one allowance, and the exchange retries until this call's share is deducted.
  // With 10 bytes allowed, two writes of 8 are given 8 and then 2, and a third fails with the
  // chosen error.
  do {
    piece = static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(allowed, 0),
                                                            static_cast<std::int64_t>(size)));
  } while (!g_faultAllowance.compare_exchange_weak(allowed, allowed - static_cast<std::int64_t>(piece)));
  if (piece == 0) {
    errno = fault;
    return -1;
  }
  return ::write(fd, data, piece);
}

void NoteWriteFailure(int fd, int error) {
  if (error != ENOSPC && error != EDQUOT) return;
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  NoteFailureOn(st.st_dev);
}

std::uint64_t SpaceFailureMark() {
  detail::SpaceFailureLog& failures = detail::SharedSpaceFailureLog();
  std::lock_guard<std::mutex> hold(failures.lock);
  return failures.count;
}

bool RanOutOfSpaceSince(std::uint64_t mark, const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  detail::SpaceFailureLog& failures = detail::SharedSpaceFailureLog();
  std::lock_guard<std::mutex> hold(failures.lock);
  const auto device = static_cast<std::uint64_t>(st.st_dev);
  // With a mark of 5, only failures numbered 6 and up on the same device count.
  return std::any_of(failures.recent.begin(), failures.recent.end(),
                     [&](const auto& failure) { return failure.first > mark && failure.second == device; });
}

WriteFault::WriteFault(int error, std::uint64_t allowedBytes) {
  // The allowance is set before the error that switches the fault on, so a writer that finds the
  // fault on also finds its allowance.
  g_faultAllowance.store(static_cast<std::int64_t>(std::min<std::uint64_t>(allowedBytes, INT64_MAX)));
  g_faultError.store(error);
}

WriteFault::~WriteFault() { g_faultError.store(0); }

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool UniqueFd::Close() {
  const int fd = fd_;
  // Forgotten before close is tried, so a failed close is never repeated on a number another
  // thread may have been given meanwhile.
  fd_ = -1;
  if (fd < 0) return true;
  // A late write error (a full quota, a network file system) shows here.
  struct stat st {};
  // fstat has to come before close, as the descriptor cannot be asked for its device afterwards.
  const bool known = ::fstat(fd, &st) == 0;
  if (::close(fd) == 0) return true;
  const int error = errno;
  if (known && (error == ENOSPC || error == EDQUOT)) NoteFailureOn(st.st_dev);
  return false;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = WriteSome(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stores nothing without an error is a full device.
      NoteWriteFailure(fd, n < 0 ? errno : ENOSPC);
      return false;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool MakeFolders(const std::string& path, mode_t mode) {
  if (path.empty()) return false;
  for (std::size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
    // "/a/b/c" tries /a, /a/b and then the whole path, since substr takes everything when pos is
    // npos.
    const std::string partial = path.substr(0, pos);
    if (!partial.empty() && ::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (pos == std::string::npos) break;
  }
  struct stat st {};
  // mkdir also answers EEXIST for a plain file, so the end result is checked to be a folder.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace hlx::fs
