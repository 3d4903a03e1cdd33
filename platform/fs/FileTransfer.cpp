#include "platform/fs/FileTransfer.h"

#include "platform/fs/FileDescriptor.h"
#include "platform/fs/RenameNoReplace.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

namespace hlx::fs {
namespace {

constexpr std::size_t kChunk = 1 << 20;  // 1 MiB per read and per progress report

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Puts the finished temporary file at the destination. Without overwrite an
// existing destination (even one that appeared during the copy) is kept.
TransferResult PlaceFile(const std::string& temp, const std::string& destination, bool overwrite) {
  if (overwrite) return ::rename(temp.c_str(), destination.c_str()) == 0 ? TransferResult::Done : TransferResult::Failed;
  if (RenameNoReplace(temp, destination) == 0) return TransferResult::Done;
  return errno == EEXIST ? TransferResult::Exists : TransferResult::Failed;
}

// Copies source to a temporary file beside the destination and puts it in
// place. `beforePlacing`, when given, runs once the copy is complete and
// before the destination is touched; anything but Done from it abandons the
// copy. `afterFailedPlacing` runs when the copy could not be put in place.
TransferResult CopyData(const std::string& source, const std::string& destination, bool overwrite,
                        const ProgressCallback& progress, bool flush,
                        const std::function<TransferResult()>& beforePlacing = {},
                        const std::function<void()>& afterFailedPlacing = {}) {
  UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return TransferResult::Failed;
  struct stat st {};
  if (fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return TransferResult::Failed;

  struct stat dst {};
  if (stat(destination.c_str(), &dst) == 0) {
    if (!overwrite) return TransferResult::Exists;
    if (S_ISDIR(dst.st_mode)) return TransferResult::Failed;
    if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) return TransferResult::Failed;  // onto itself
  }

  std::string temp = FolderOf(destination) + "/." + NameOf(destination) + ".part-XXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  UniqueFd out(::mkostemp(name.data(), O_CLOEXEC));
  if (out.get() < 0) return TransferResult::Failed;
  temp.assign(name.data());

  const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t done = 0;
  TransferResult result = TransferResult::Done;
  std::vector<char> buffer(kChunk);
  if (progress && !progress(total, 0)) result = TransferResult::Cancelled;
  while (result == TransferResult::Done) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !WriteAll(out.get(), buffer.data(), static_cast<std::size_t>(n)))) {
      result = TransferResult::Failed;
      break;
    }
    if (n == 0) break;
    done += static_cast<std::uint64_t>(n);
    if (progress && !progress(total, done)) result = TransferResult::Cancelled;
  }
  if (result == TransferResult::Done) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::fchmod(out.get(), st.st_mode & 07777);
    ::futimens(out.get(), times);
    if (flush && ::fsync(out.get()) != 0) result = TransferResult::Failed;
  }
  if (!out.Close() && result == TransferResult::Done) result = TransferResult::Failed;
  if (result == TransferResult::Done && beforePlacing) result = beforePlacing();
  if (result == TransferResult::Done) {
    result = PlaceFile(temp, destination, overwrite);
    if (result != TransferResult::Done && afterFailedPlacing) afterFailedPlacing();
  }
  if (result != TransferResult::Done) ::unlink(temp.c_str());
  return result;
}

}  // namespace

TransferResult CopyFile(const std::string& source, const std::string& destination, bool overwrite,
                        const ProgressCallback& progress) {
  if (source.empty() || destination.empty()) return TransferResult::Failed;
  return CopyData(source, destination, overwrite, progress, false);
}

TransferResult MoveFileByCopy(const std::string& source, const std::string& destination, bool overwrite,
                              const ProgressCallback& progress) {
  if (source.empty() || destination.empty()) return TransferResult::Failed;
  // The source must be removable afterwards; refused early, before copying.
  if (::faccessat(AT_FDCWD, FolderOf(source).c_str(), W_OK | X_OK, AT_EACCESS) != 0) return TransferResult::Failed;
  // Before the destination is replaced, the source is renamed aside in its
  // own folder, which takes the same right as removing it (also in a sticky
  // folder or for an immutable file): a source that cannot go is found while
  // the old destination still stands. It returns to its name when the copy
  // cannot be put in place.
  std::string aside;
  auto setAside = [&]() {
    const std::string folder = FolderOf(source);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = folder + "/." + NameOf(source) + ".moving-XXXXXX";
      std::vector<char> pattern(name.begin(), name.end());
      pattern.push_back('\0');
      if (::mkdtemp(pattern.data()) == nullptr) return TransferResult::Failed;
      // A fresh empty folder holds the name; the source replaces it by rename
      // only when it can leave its place.
      const std::string held(pattern.data());
      ::rmdir(held.c_str());
      if (RenameNoReplace(source, held) == 0) {
        aside = held;
        return TransferResult::Done;
      }
      if (errno != EEXIST) return TransferResult::Failed;
    }
    return TransferResult::Failed;
  };
  auto putBack = [&]() {
    if (!aside.empty() && ::rename(aside.c_str(), source.c_str()) == 0) aside.clear();
  };
  const TransferResult copied = CopyData(source, destination, overwrite, progress, true, setAside, putBack);
  if (copied != TransferResult::Done) return copied;
  if (::unlink(aside.c_str()) == 0) return TransferResult::Done;
  // Could not remove what could be renamed: keep the file under its name
  // rather than lose it; both copies remain.
  putBack();
  return TransferResult::Failed;
}

TransferResult MoveFile(const std::string& source, const std::string& destination, bool overwrite,
                        const ProgressCallback& progress) {
  if (source.empty() || destination.empty()) return TransferResult::Failed;
  struct stat st {};
  if (stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return TransferResult::Failed;
  struct stat dst {};
  if (stat(destination.c_str(), &dst) == 0) {
    if (!overwrite) return TransferResult::Exists;
    if (S_ISDIR(dst.st_mode)) return TransferResult::Failed;
    if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) return TransferResult::Failed;
  }
  const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
  if (progress && !progress(total, 0)) return TransferResult::Cancelled;

  const int rc = overwrite ? ::rename(source.c_str(), destination.c_str()) : RenameNoReplace(source, destination);
  if (rc == 0) {
    if (progress) progress(total, total);
    return TransferResult::Done;
  }
  const int error = errno;
  if (error == EEXIST) return TransferResult::Exists;
  if (error != EXDEV) return TransferResult::Failed;
  return MoveFileByCopy(source, destination, overwrite, progress);
}

}  // namespace hlx::fs
