/*
 * Deletes, measures, copies and moves a single file. A copy or move first goes through
 * CheckTransfer, which throws on missing arguments, an unreadable source or an unwanted target,
 * and then through Transfer, which reports failure as a result code. The progress record links the
 * caller to the running transfer: Transfer puts this object into it, and a refusal by the callback
 * comes back as the cancel flag.
 */
#include "app/foundation/CUFileInfo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/foundation/CUFileStream.h"
#include "platform/fs/FileTransfer.h"
#include "platform/text/Text.h"

namespace {

constexpr auto kWaitStep = std::chrono::milliseconds(100);

// Another holder (one of our file streams, here or in another process) or a
// file we may not write keeps the file from being moved.
bool MovableNow(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  // LOCK_NB answers at once instead of waiting for the holder; the close below drops the lock, so
  // the move starts without it.
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

CUFileInfo::CUFileInfo(CUSharedPtr<CUStringWin> path) : CUFileSysytemInfo(std::move(path)) {}

CUFileInfo::~CUFileInfo() = default;

void CUFileInfo::DeleteAtPath(CUSharedPtr<CUStringWin> path) {
  CUFileInfo file(std::move(path));
  file.Delete();
}

bool CUFileInfo::IsExistingFile(const CUStringWin* path) {
  if (path == nullptr || !path->IsSet() || path->Length() == 0) return false;
  struct stat st {};
  // Anything but a folder counts, devices and pipes included; a dangling link does not, as stat
  // fails on it.
  return stat(hlx::text::Utf16ToUtf8(path->View()).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void CUFileInfo::Delete() {
  const std::string path = Utf8Path();
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;  // nothing there (a dangling link is removed below)
  struct stat target {};
  if (!S_ISLNK(st.st_mode) && S_ISDIR(st.st_mode)) throw kCUThrowIsFolderOrNoStream;
  // A link to a folder is refused like the folder itself; other links are unlinked and their
  // targets stay.
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
    throw kCUThrowIsFolderOrNoStream;
  if (::unlink(path.c_str()) != 0) throw kCUThrowNotDeleted;
}

CUResult CUFileInfo::CopyTo(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite) {
  CheckTransfer(destination, progress, overwrite);
  return Transfer(destination, progress, overwrite, true);
}

CUResult CUFileInfo::MoveTo(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite) {
  CheckTransfer(destination, progress, overwrite);
  return Transfer(destination, progress, overwrite, false);
}

std::uint64_t CUFileInfo::GetSize() {
  // Without O_NONBLOCK, opening a pipe that has no writer would block; the regular-file test below
  // then turns it away.
  const int fd = ::open(Utf8Path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw kCUThrowNoFile;
  struct stat st {};
  const bool measured = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!measured) throw kCUThrowNoFile;
  return static_cast<std::uint64_t>(st.st_size);
}

bool CUFileInfo::Exists() { return IsExistingFile(&m_path); }

void CUFileInfo::CheckTransfer(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite) {
  if (!destination || progress == nullptr) throw kCUThrowMissingArgument;
  if (m_path.Length() == 0 || destination->Length() == 0) throw kCUThrowBadText;
  {
    // The inner block closes this trial stream before Transfer runs; left open, it would be a
    // holder that makes MovableNow refuse the move.
    CUSharedPtr<CUFileStream> source(new (std::nothrow) CUFileStream(&m_path));
    if (!source) throw kCUThrowIsFolderOrNoStream;
    if (!source->CanRead()) throw kCUThrowNoFile;
  }
  if (!overwrite) {
    CUSharedPtr<CUFileStream> target(new (std::nothrow)
                                         CUFileStream(destination, kCUFileModeOpen, kCUFileAccessRead, true));
    if (!target) throw kCUThrowIsFolderOrNoStream;
    // A target that opens for reading already exists, so with overwriting off the transfer ends
    // before touching it.
    if (target->CanRead()) throw kCUThrowRefused;
  }
}

CUResult CUFileInfo::Transfer(CUSharedPtr<CUStringWin> destination, CUTransferProgress* progress, bool overwrite,
                              bool copy) {
  const CUResult failed = copy ? kCUResultCopyFailed : kCUResultMoveFailed;
  // Each transfer starts uncancelled, whatever an earlier one did.
  m_cancelled = 0;
  if (!destination || !destination->IsSet()) return failed;
  if (progress != nullptr) progress->fileInfo = this;

  // The progress routine: no record or no file information stops at once.
  auto report = [progress](std::uint64_t total, std::uint64_t done) {
    if (progress == nullptr || progress->fileInfo == nullptr) return false;
    if (progress->callback == nullptr) return true;
    if (progress->callback(total, done, progress->userData)) return true;
    // A failed result with this flag at 1 means the callback stopped the transfer; with 0 it
    // failed for another reason, such as a busy source.
    progress->fileInfo->m_cancelled = 1;
    return false;
  };

  const std::string source = Utf8Path();
  const std::string target = hlx::text::Utf16ToUtf8(destination->View());
  hlx::fs::TransferResult result;
  if (copy) {
    result = hlx::fs::CopyFile(source, target, overwrite, report);
  } else {
    // Asked for a move alone, since a copy leaves the source in place.
    if (!MovableNow(source)) return failed;
    result = hlx::fs::MoveFile(source, target, overwrite, report);
  }
  if (result != hlx::fs::TransferResult::Done) return failed;
  // A finished transfer was not cancelled: the answer to the report of its
  // last bytes (a rename's only report after the fact) cannot undo it.
  m_cancelled = 0;
  return kCUResultSuccess;
}

bool CUFileInfo::WaitUntilGone(CUSharedPtr<CUStringWin> path, int tries) {
  try {
    CUFileInfo file(std::move(path));
    // Each try that still finds the file costs 100 ms, so 10 tries give up after about a second;
    // zero tries give false without looking.
    for (int i = 0; i < tries; ++i) {
      if (!file.Exists()) return true;
      std::this_thread::sleep_for(kWaitStep);
    }
  } catch (unsigned int) {
  }
  return false;
}
