/*
 * Parks encoded track bytes in locked temporary files, reads them back, and provides a growable
 * heap block. CTemporaryTrackFile::Create obtains a fresh file and opens it through
 * CUtlFileStream, which owns the descriptor and its lock. Writes then run on from the current
 * position until the stream is closed, and only after that can the path be opened for reading.
 * Failures are returned as false, and a failed track write also drops the stream.
 */
#include "libs/mp4mux/tracks/HLXTrackFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/foundation/HLXSharedHelpers.h"
#include "platform/fs/FileDescriptor.h"
#include "platform/fs/WorkFolder.h"

namespace {

// The largest piece one read or write call is given (2^31 - 1 bytes).
constexpr uint64_t kMaxPiece = 0x7FFFFFFF;

}  // namespace

// Where the track files go, which the export's free-space check asks about.
bool MakeTemporaryFolder(std::string& folder) { return hlx::fs::GetLargeWorkFolder(folder); }

bool MakeTemporaryFile(std::string& path) {
  std::string made;
  // Track files grow with the export: on the disk, not in memory.
  if (!hlx::fs::MakeLargeTemporaryFileName(made)) return false;
  path = std::move(made);
  return true;
}

void DeleteTemporaryFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0) DebugPrint("DeleteFileW Error : %u \n", static_cast<unsigned>(errno));
}

CUtlStream::~CUtlStream() = default;

CUtlFileStream::~CUtlFileStream() { Close(); }

bool CUtlFileStream::Close() {
  if (fd_ == kNoFile) return true;
  hlx::fs::UniqueFd file(fd_);
  // Cleared whatever the close reports, so a second Close or the destructor cannot close a number
  // the system has since given to another file.
  fd_ = kNoFile;
  return file.Close();
}

bool CUtlFileStream::Sync() {
  if (fd_ == kNoFile) return false;
  while (::fsync(fd_) != 0) {
    if (errno == EINTR) continue;
    hlx::fs::NoteWriteFailure(fd_, errno);
    return false;
  }
  return true;
}

bool CUtlFileStream::OpenLocked(const std::string& path, int flags) {
  Close();
  // O_NOFOLLOW refuses a path whose last component is a symbolic link; O_CLOEXEC keeps the
  // descriptor, and with it the lock, out of programs this process executes.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    DebugPrint("Open Error \n");
    return false;
  }
  // No sharing while open: a second opener of the same track is refused.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    DebugPrint("Open Error \n");
    return false;
  }
  // Truncate only once the lock is held, so a refused opener destroys nothing.
  struct stat st {};
  bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Reading passes O_RDONLY, which lacks the O_WRONLY bit, so the content survives. Targets that
  // are not regular files are skipped because ftruncate can fail on them.
  if ((flags & O_WRONLY) != 0 && regular && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    DebugPrint("Open Error \n");
    return false;
  }
  fd_ = fd;
  return true;
}

bool CUtlFileStream::OpenForWriting(const std::string& path) { return OpenLocked(path, O_WRONLY | O_CREAT); }

bool CUtlFileStream::OpenForReading(const std::string& path) { return OpenLocked(path, O_RDONLY); }

bool CUtlFileStream::Read(void* buffer, uint64_t count, uint64_t* countRead) {
  uint64_t total = 0;
  bool ok = fd_ != kNoFile;
  auto* out = static_cast<uint8_t*>(buffer);
  while (ok && total < count) {
    // With 5,000,000,000 bytes wanted and full reads, the pieces are 2,147,483,647 twice and then
    // 705,032,706.
    uint64_t piece = count - total < kMaxPiece ? count - total : kMaxPiece;
    ssize_t n = ::read(fd_, out + total, static_cast<size_t>(piece));
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;  // end of file
    total += static_cast<uint64_t>(n);
  }
  // Set on failure too: it tells how much of the buffer is filled. A count below the request
  // together with true means the file ended.
  if (countRead != nullptr) *countRead = total;
  return ok;
}

bool CUtlFileStream::Write(const void* bytes, uint64_t count) {
  if (fd_ == kNoFile) return false;
  const auto* in = static_cast<const uint8_t*>(bytes);
  uint64_t done = 0;
  while (done < count) {
    uint64_t piece = count - done < kMaxPiece ? count - done : kMaxPiece;
    ssize_t n = hlx::fs::WriteSome(fd_, in + done, static_cast<size_t>(piece));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stores nothing without an error (a full device) ends
      // the loop as well; ENOSPC is what it amounts to.
      int error = n < 0 ? errno : ENOSPC;
      hlx::fs::NoteWriteFailure(fd_, error);
      DebugPrint("FileStream _write errno(%d).\n", error);
      return false;
    }
    done += static_cast<uint64_t>(n);
  }
  return true;
}

bool CUtlFileStream::Seek(uint64_t offset) {
  // off_t is signed, so a larger offset would turn negative in the cast below.
  if (fd_ == kNoFile || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool CUtlFileStream::GetLength(uint64_t* length) const {
  struct stat st {};
  if (fd_ == kNoFile || ::fstat(fd_, &st) != 0 || st.st_size < 0) return false;
  *length = static_cast<uint64_t>(st.st_size);
  return true;
}

bool CTemporaryTrackFile::Create() {
  std::string path;
  if (!MakeTemporaryFile(path)) return false;
  // The new file is opened before the old one is given up, so a failed Create leaves the previous
  // path and stream untouched.
  auto stream = std::make_unique<CUtlFileStream>();
  if (!stream->OpenForWriting(path)) {
    DeleteTemporaryFile(path);
    return false;
  }
  // A file made by an earlier Create and not yet deleted would be left
  // behind with no one knowing its name.
  stream_.reset();
  // A copy has the path but not made_, so calling Create on it does not delete the file of the
  // object it was copied from.
  if (made_) DeleteTemporaryFile(path_);
  path_ = std::move(path);
  stream_ = std::move(stream);
  made_ = true;
  return true;
}

bool CTemporaryTrackFile::Write(const void* bytes, uint64_t count) {
  if (!stream_) return false;
  if (stream_->Write(bytes, count)) return true;
  DebugPrint("Write Error \n");
  // Part of the data may already be in the file. Dropping the stream makes IsOpen false, which is
  // how the video writer's encoder loop notices the loss.
  stream_.reset();
  return false;
}

bool CTemporaryTrackFile::OpenForReading() {
  // Close this object's own writing stream first: it is replaced only after the new open succeeds,
  // and until then its lock refuses that open.
  auto stream = std::make_unique<CUtlFileStream>();
  if (!stream->OpenForReading(path_)) return false;
  stream_ = std::move(stream);
  return true;
}

void CTemporaryTrackFile::CloseAndDelete() {
  stream_.reset();
  // Goes by the path, not by made_, so a copy can delete the file it has read back.
  if (!path_.empty()) DeleteTemporaryFile(path_);
  made_ = false;
}

CDataBlock::CDataBlock(uint64_t capacity) {
  // On a refused or failed allocation the block stays empty with capacity 0, which is the only
  // sign the caller gets.
  if (capacity == 0 || capacity > SIZE_MAX) return;
  data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity)));
  if (data_ != nullptr) capacity_ = capacity;
}

CDataBlock::~CDataBlock() {
  std::free(data_);
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

bool CDataBlock::Assign(const void* bytes, uint64_t count, uint64_t minimumCapacity) {
  if (capacity_ < count || capacity_ < minimumCapacity) {
    // The old content is gone even if the allocation below fails, and bytes must not point into
    // this block. With capacity 100, count 40 and minimum 200, the new buffer has 200 bytes and
    // the size becomes 40.
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
    uint64_t wanted = count > minimumCapacity ? count : minimumCapacity;
    if (wanted > SIZE_MAX) return false;
    data_ = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(wanted)));
    if (data_ == nullptr) return false;
    capacity_ = wanted;
  }
  if (count != 0) std::memcpy(data_, bytes, static_cast<size_t>(count));
  size_ = count;
  return true;
}

bool CDataBlock::Append(const void* bytes, uint64_t count) {
  if (count == 0) return true;
  // Keeps the sum below from wrapping round to a small size.
  if (count > UINT64_MAX - size_) return false;
  uint64_t needed = size_ + count;
  if (needed > capacity_) {
    if (needed > SIZE_MAX) return false;
    // The old buffer is freed only after its content is copied, so a failed Append keeps the block
    // intact. Size 6 and capacity 8 plus 5 bytes gives a buffer of 11; pointers taken from Data()
    // earlier are then invalid.
    auto* grown = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(needed)));
    if (grown == nullptr) return false;
    if (size_ != 0) std::memcpy(grown, data_, static_cast<size_t>(size_));
    std::free(data_);
    data_ = grown;
    capacity_ = needed;
  }
  std::memcpy(data_ + size_, bytes, static_cast<size_t>(count));
  size_ = needed;
  return true;
}
