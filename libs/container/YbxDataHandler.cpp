#include "libs/container/YbxDataHandler.h"

#include "platform/text/Text.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

YbxDataHandler::YbxDataHandler() : handle_(std::make_unique<int>(-1)) {}

YbxDataHandler::~YbxDataHandler() { Close(); }

void YbxDataHandler::Close() {
  if (*handle_ >= 0) ::close(*handle_);
  *handle_ = -1;
}

bool YbxDataHandler::IsOpen() const { return *handle_ >= 0; }

bool YbxDataHandler::Open(std::u16string_view path) {
  Close();
  if (path.empty()) return false;
  const std::string utf8 = hlx::text::Utf16ToUtf8(path);
  if (utf8.find('\0') != std::string::npos) return false;
  // Non-blocking so that a pipe cannot stall the open; only regular files
  // are read.
  const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *handle_ = fd;
  return true;
}

bool YbxDataHandler::GetFileSize(uint64_t* size) const {
  if (!IsOpen() || size == nullptr) return false;
  struct stat st {};
  if (::fstat(*handle_, &st) != 0 || st.st_size < 0) return false;
  *size = static_cast<uint64_t>(st.st_size);
  return true;
}

bool YbxDataHandler::GetPosition(uint64_t* position) const {
  if (!IsOpen() || position == nullptr) return false;
  const off_t at = ::lseek(*handle_, 0, SEEK_CUR);
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

bool YbxDataHandler::SeekTo(uint64_t offset) {
  if (!IsOpen() || offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return false;
  return ::lseek(*handle_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool YbxDataHandler::SeekBy(int64_t delta) {
  uint64_t at = 0;
  if (!GetPosition(&at)) return false;
  if (delta < 0) {
    const uint64_t back = static_cast<uint64_t>(-(delta + 1)) + 1;
    if (back > at) return false;
    return SeekTo(at - back);
  }
  const uint64_t forward = static_cast<uint64_t>(delta);
  if (forward > static_cast<uint64_t>(std::numeric_limits<off_t>::max()) - at) return false;
  return SeekTo(at + forward);
}

bool YbxDataHandler::Read(void* buffer, uint32_t size, uint32_t* bytesRead) {
  if (bytesRead != nullptr) *bytesRead = 0;
  if (!IsOpen() || (buffer == nullptr && size != 0)) return false;
  uint32_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (total < size) {
    const ssize_t got = ::read(*handle_, out + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;  // end of file
    total += static_cast<uint32_t>(got);
  }
  if (bytesRead != nullptr) *bytesRead = total;
  return true;
}

bool YbxDataHandler::ReadExactly(void* buffer, uint32_t size) {
  uint32_t got = 0;
  return Read(buffer, size, &got) && got == size;
}
