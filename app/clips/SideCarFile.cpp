#include "app/clips/SideCarFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/foundation/CUAutoLock.h"
#include "platform/fs/FileDescriptor.h"

bool SideCarTextStream::Resolve(std::int64_t offset, int origin, std::uint64_t& at) const {
  std::int64_t base = 0;
  if (origin == kCUStreamOriginCurrent)
    base = m_position;
  else if (origin == kCUStreamOriginEnd)
    base = static_cast<std::int64_t>(m_bytes.size());
  else if (origin != kCUStreamOriginBegin)
    return false;
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return false;
  at = static_cast<std::uint64_t>(target);
  return at <= m_bytes.size();
}

std::uint64_t SideCarTextStream::Write(const void* buffer, std::uint64_t count, std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  std::uint64_t at = 0;
  if (buffer == nullptr || !Resolve(offset, origin, at)) return 0;
  try {
    if (at + count > m_bytes.size()) m_bytes.resize(static_cast<std::size_t>(at + count));
  } catch (...) {
    return 0;
  }
  std::memcpy(m_bytes.data() + at, buffer, static_cast<std::size_t>(count));
  m_position = static_cast<std::int64_t>(at + count);
  m_length = static_cast<std::int64_t>(m_bytes.size());
  return count;
}

std::int64_t SideCarTextStream::Seek(std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  std::uint64_t at = 0;
  if (Resolve(offset, origin, at)) m_position = static_cast<std::int64_t>(at);
  return m_position;
}

std::uint64_t SideCarTextStream::WriteFromIStream(CUSourceStream* source, std::int64_t offset, int origin) {
  CUAutoLock lock(LockPointer());
  std::uint64_t start = 0;
  if (source == nullptr || !source->GetPosition(&start)) return 0;
  Seek(offset, origin);
  std::uint64_t total = 0;
  char buffer[4096];
  while (true) {
    std::uint32_t read = 0;
    if (!source->Read(buffer, sizeof buffer, &read) || read == 0 || read > sizeof buffer) break;
    const std::uint64_t written = Write(buffer, read, 0, kCUStreamOriginCurrent);
    total += written;
    if (written != read) break;
  }
  source->SetPosition(start);
  return total;
}

namespace {

constexpr int kNameAttempts = 100;
// Longer side-car names get a temporary name of their own, so the
// temporary one stays within the file system's 255-byte name limit.
constexpr std::size_t kLongestNameInTemporaryName = 200;

std::atomic<std::uint32_t> g_temporaryCounter{0};

// A hidden name beside the side-car, unique for this process and attempt.
std::string TemporaryName(const std::string& folder, const std::string& name) {
  const std::string stem = name.size() <= kLongestNameInTemporaryName ? name : std::string("side-car");
  return folder + "/." + stem + "." + std::to_string(::getpid()) + "-" +
         std::to_string(g_temporaryCounter.fetch_add(1, std::memory_order_relaxed)) + ".tmp";
}

}  // namespace

SideCarReplaceResult ReplaceSideCarFile(const std::string& path, const std::string& bytes) {
  if (path.empty() || path.back() == '/') return SideCarReplaceResult::NotCreated;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  // Asked with the effective ids, as the open of an in-place rewrite would be.
  if (exists && (!S_ISREG(old.st_mode) || ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0))
    return SideCarReplaceResult::NotCreated;

  std::string temporary;
  int opened = -1;
  for (int attempt = 0; attempt < kNameAttempts && opened < 0; ++attempt) {
    temporary = TemporaryName(folder, name);
    // 0666 as any new file gets, narrowed by the process's umask.
    opened = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (opened < 0 && errno != EEXIST) return SideCarReplaceResult::NotCreated;
  }
  if (opened < 0) return SideCarReplaceResult::NotCreated;
  hlx::fs::UniqueFd fd(opened);
  if (exists) ::fchmod(fd.get(), old.st_mode & 07777);  // best effort: the old file's access stays

  bool saved = hlx::fs::WriteAll(fd.get(), bytes.data(), bytes.size());
  while (saved && ::fsync(fd.get()) != 0) {
    if (errno != EINTR) saved = false;
  }
  saved = fd.Close() && saved;
  if (!saved) {
    ::unlink(temporary.c_str());
    return SideCarReplaceResult::NotSaved;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return SideCarReplaceResult::NotCreated;
  }
  // The rename itself reaches the disk with the folder.
  hlx::fs::UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folderFd.get() >= 0) ::fsync(folderFd.get());
  return SideCarReplaceResult::Done;
}
