// Files the transform object writes on request: the effective lens
// parameters as a parameter file and the coordinate map as a binary file.
// Both are written beside the target under a temporary name and renamed
// over it, so a target is either replaced whole or left as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/dll/HLXOptraImpl.h"
#include "libs/optra/dll/HLXOptraLibrary.h"
#include "libs/optra/params/ParamFileWriter.h"
#include "libs/optra/params/ParamScramble.h"
#include "libs/optra/params/ScopedFd.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace hlx::optra {

namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= std::size_t(n);
  }
  return true;
}

// A new file beside `target` that replaces it on Commit; removed otherwise.
// The parameter file written beside its target through the shared atomic
// replacement: placed only once complete and on the disk.
class ReplacementFile {
 public:
  explicit ReplacementFile(const std::string& target) : target_(target) {
    // A rewritten target keeps its permission bits; a new one gets an
    // ordinary file's.
    struct stat existing {};
    mode_ = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) ? existing.st_mode & 07777
                                                                                 : hlx::fs::OrdinaryFileMode();
    fd_ = hlx::fs::CreateTemporaryBeside(target, temp_);
    if (fd_ < 0) {
      DebugPrint("Error : cannot create a file beside %s : %d \n", target.c_str(), errno);
      temp_.clear();
    }
  }
  ~ReplacementFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
  }
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  int fd() const { return fd_; }
  bool Commit() {
    if (fd_ < 0) return false;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!closed || hlx::fs::PlaceTemporary(temp_, target_, mode_, true) != hlx::fs::ReplaceResult::Done) {
      DebugPrint("MoveFile Error : %u \n", unsigned(errno));
      return false;
    }
    temp_.clear();
    return true;
  }

 private:
  std::string target_;
  std::string temp_;
  int fd_ = -1;
  mode_t mode_ = 0644;
};

// The file's bytes scrambled in place (".pin" names are stored scrambled).
bool ScrambleFile(int fd) {
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  ScrambleParamBytes(bytes.data(), bytes.size());
  return ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, bytes.data(), bytes.size());
}

void PutLE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

bool WriteParamRecordToTempFile(const OPTRA_T& record, std::string& path) {
  if (!hlx::fs::MakeTemporaryFileName(path)) return false;
  ScopedFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) return false;
  return WriteOptraSection(record, fd.get(), ConsoleSink::Silent());
}

char16_t* GetFullLongPathName(const char16_t* path, char16_t (&out)[260]) {
  if (path == nullptr || path[0] == 0) return nullptr;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::canonical(text::Utf16ToUtf8(path), error);
  if (error) return nullptr;
  const std::u16string wide = text::Utf8ToUtf16(full.string());
  if (wide.size() >= 260) return nullptr;
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return out;
}

bool HLXOptraImpl::WriteParamFile(const char16_t* path, std::int64_t frameIndex) {
  if (path == nullptr || path[0] == 0) return false;
  OPTRA_T record;
  {
    std::lock_guard<std::mutex> hold(objectLock);
    PrepareEffectiveParams(GetLensMaskState() != 0, StabEnabled());
    record = GetEffectiveParams();
  }
  double angles[3];
  if (frameIndex != -1 && GetFrameAngles(frameIndex, angles)) {
    record.is_lambda = angles[0];
    record.is_psi = angles[1];
    record.is_roll = angles[2];
  }
  const std::string target = text::Utf16ToUtf8(path);
  ReplacementFile file(target);
  if (file.fd() < 0) return false;
  if (!WriteOptraSection(record, file.fd(), ConsoleSink::Silent())) return false;
  if (IsScrambledParamFileName(target) && !ScrambleFile(file.fd())) return false;
  return file.Commit();
}

bool HLXOptraImpl::WriteCoordinateMap(const char16_t* path, std::int64_t frameIndex) {
  if (path == nullptr || path[0] == 0 || frameIndex == -1) return false;
  // No allocation failure leaves the library.
  try {
    ReplacementFile file(text::Utf16ToUtf8(path));
    if (file.fd() < 0) return false;
    {
      // The map's own doubles go to the file under the lock, so that no
      // other thread replaces them meanwhile and no copy of the map (805 MB
      // at 8K) is made.
      std::lock_guard<std::mutex> hold(objectLock);
      HLXCoordinateMap* map = GetMapB();
      const bool prepared = perFrameMapReady && map != nullptr && map->frameIndex == frameIndex;
      if (!prepared && !PrepareStabilizedMap(frameIndex)) return false;
      map = GetMapB();
      if (map == nullptr) return false;
      const bool mini = map->GetKind() == HLXCoordinateMap::kMiniMap;
      std::vector<std::uint8_t> header;
      PutLE32(header, map->GetKind());
      PutLE32(header, mini ? map->GetStep() : 1);
      PutLE32(header, map->GetWidth());
      PutLE32(header, map->GetHeight());
      PutLE32(header, mini ? map->GetGridWidth() : 0);
      PutLE32(header, mini ? map->GetGridHeight() : 0);
      std::uint64_t count = 0;
      const double* data = map->GetData(count);
      if (data == nullptr || count > SIZE_MAX / sizeof(double)) return false;
      // Doubles are stored little-endian, as this processor keeps them.
      if (!WriteAll(file.fd(), header.data(), header.size()) ||
          !WriteAll(file.fd(), data, std::size_t(count) * sizeof(double)))
        return false;
    }
    return file.Commit();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace hlx::optra
