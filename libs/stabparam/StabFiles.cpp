/*
 * Creates and fills the files of a run with plain POSIX calls. MakeTemporaryName supplies a path,
 * OpenOutputFile creates the file there, and WriteAll puts out the bytes while a FileCloser holds
 * the descriptor, so an early return still closes it. Nothing is removed here: after a failure the
 * file keeps the records or lines already written. MakeFolderOfPath has to run before a writer
 * whose folder may not exist, because opening a file does not create folders.
 */
#include "libs/stabparam/StabFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <fmt/format.h>

#include "libs/stabcore/IStabilizer.h"
#include "libs/stabreader/HLXReaderForStab.h"
#include "platform/fs/WorkFolder.h"

namespace hlx::stab {

namespace {

constexpr double kPi = 3.141592653589793;

// write may take only part of the block, so the loop moves on by what was accepted and tries again
// after a signal. A result of 0 counts as failure, which keeps the loop from spinning; size 0
// succeeds without a call.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// The path with the extension of its file name replaced (added when it has
// none).
std::string WithExtension(const std::string& path, const std::string& extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder: "a.b/c" with ".csv" gives "a.b/c.csv", not
  // "a.csv".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
  return path.substr(0, dot) + extension;
}

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

int OpenOutputFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool MakeTemporaryName(const std::string& extension, std::string& path) {
  std::string placeholder;
  if (!hlx::fs::MakeTemporaryFileName(placeholder)) return false;
  std::string named = WithExtension(placeholder, extension);
  // path is assigned only after this check, so the caller's text survives a failure.
  if (named.size() > kMaxStabPathLength) return false;
  path = std::move(named);
  return true;
}

bool WriteFrameMetadataFile(HLXReader& reader, std::string& path) {
  std::string name;
  if (!MakeTemporaryName(".dat", name)) return false;
  const FileCloser file{OpenOutputFile(name)};
  if (file.fd < 0) return false;
  path = name;  // also after a failure: what was written stays
  const std::uint64_t count = reader.getFrameCount();
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i > static_cast<std::uint64_t>(INT32_MAX)) return false;  // no record index beyond the reader's range
    // Made anew in each pass, so no field of the previous frame carries over.
    tu::FrameMetadataRecord record;  // frame number -1, every other byte 0
    if (!reader.getFrameMetadata(&record, static_cast<std::int32_t>(i))) return false;
    if (!WriteAll(file.fd, &record, sizeof record)) return false;
  }
  return true;
}

bool WriteResultCsv(gorvin::IStabilizer& stabilizer, const std::string& resultPath) {
  if (resultPath.empty()) return false;
  const FileCloser file{OpenOutputFile(WithExtension(resultPath, ".csv"))};
  if (file.fd < 0) return false;
  auto degrees = [](double radians) { return radians * 180.0 / kPi; };
  std::string line;
  for (std::int32_t i = 0; i < stabilizer.getProcessedCount(); ++i) {
    tu::EulerAngles<double> corrected, estimated;
    stabilizer.getCorrMotion(i, corrected);
    stabilizer.getMotion(i, estimated);
    line = fmt::format("{}, {}, {},{}, {}, {}\r\n", degrees(corrected.pan), degrees(corrected.tilt),
                       degrees(corrected.roll), degrees(estimated.pan), degrees(estimated.tilt),
                       degrees(estimated.roll));
    if (!WriteAll(file.fd, line.data(), line.size())) return false;
  }
  return true;
}

std::string FolderOfPath(const std::string& path) {
  if (path == "." || path == "./" || path == ".." || path == "../") return path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool MakeFolderOfPath(const std::string& path) {
  const std::string folder = FolderOfPath(path);
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // create_directories returns false without an error for a folder that exists, so its result is
  // not used; the error code and a look at the folder decide.
  return !error && std::filesystem::is_directory(folder, error);
}

}  // namespace hlx::stab
