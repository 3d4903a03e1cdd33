/*
 * Wraps bounded formatting, file status, hashing and path splitting so that failure comes back as
 * a result word, 0, false or an empty optional. The functions share no state.
 */
#include "libs/mediainfo/tables/InformationHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <span>

#include "platform/crypto/Crypto.h"
#include "platform/text/Text.h"

namespace hlx::mediainfo {

std::int32_t FormatWide(char16_t* buffer, std::size_t count, const char16_t* format, ...) {
  if (count == 0 || count > 0x7FFFFFFF || buffer == nullptr || format == nullptr) {
    // Leaves an empty string behind, so a caller that ignores the result still reads terminated
    // text.
    if (buffer != nullptr && count != 0) buffer[0] = 0;
    return kFormatInvalidArgument;
  }
  std::va_list args;
  va_start(args, format);
  const bool fitted = hlx::text::FormatBoundedV(buffer, count, format, args);
  va_end(args);
  return fitted ? kFormatOk : kFormatInsufficientBuffer;
}

std::uint64_t GetFileSizeOf(const char16_t* path) {
  if (path == nullptr || *path == 0) return 0;
  const std::string narrow = hlx::text::Utf16ToUtf8(path);
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the fstat below then
  // rejects anything but a regular file.
  const int fd = ::open(narrow.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat status {};
  const bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0;
  ::close(fd);
  return ok ? static_cast<std::uint64_t>(status.st_size) : 0;
}

bool ComputeSha256(const char* text, std::uint8_t (&digest)[32]) {
  if (text == nullptr) return false;
  hlx::crypto::Sha256Digest out{};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  if (!hlx::crypto::Sha256(std::span<const std::uint8_t>(bytes, std::strlen(text)), out)) return false;
  // Copied only after success, so the caller's digest is untouched on failure.
  std::memcpy(digest, out.data(), sizeof digest);
  return true;
}

std::optional<MediaPathParts> SplitMediaPath(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  const std::size_t slash = path.find_last_of(u'/');
  const std::size_t nameStart = slash == std::u16string_view::npos ? 0 : slash + 1;
  const std::u16string_view file = path.substr(nameStart);
  // Searching the file part alone keeps dots in folder names out: "/a.b/clip.x.mp4" gives "/a.b/",
  // "clip.x" and ".mp4", and "/a.b/clip" has no extension.
  const std::size_t dot = file.find_last_of(u'.');
  MediaPathParts parts;
  parts.folder = std::u16string(path.substr(0, nameStart));
  parts.name = std::u16string(dot == std::u16string_view::npos ? file : file.substr(0, dot));
  parts.extension = std::u16string(dot == std::u16string_view::npos ? std::u16string_view() : file.substr(dot));
  if (parts.folder.size() > kPathPartLength || parts.name.size() > kPathPartLength ||
      parts.extension.size() > kPathPartLength)
    return std::nullopt;
  return parts;
}

}  // namespace hlx::mediainfo
