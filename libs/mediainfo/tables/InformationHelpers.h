#pragma once
// Small helpers of the information manager library: wide formatting with the
// result words of the platform's bounded printf, a file's size, the SHA-256
// of a name, and the split of a path into folder, name and extension. Debug
// texts go through DebugPrint (app/foundation/HLXSharedHelpers.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hlx::mediainfo {

// Result words of FormatWide.
inline constexpr std::int32_t kFormatOk = 0;
inline constexpr std::int32_t kFormatInvalidArgument = static_cast<std::int32_t>(0x80070057);
inline constexpr std::int32_t kFormatInsufficientBuffer = static_cast<std::int32_t>(0x8007007A);

// Formats into `count` units (terminator included). A count of 0 or above
// 0x7FFFFFFF is refused (the buffer emptied when count is not 0); a text that
// does not fit is cut, terminated and reported; success is kFormatOk.
// The format's %s takes a const char16_t*, %hs a UTF-8 const char*.
std::int32_t FormatWide(char16_t* buffer, std::size_t count, const char16_t* format, ...);

// The size of an existing regular file; 0 when it is missing, unreadable or
// not a regular file (and for an empty file).
std::uint64_t GetFileSizeOf(const char16_t* path);

// SHA-256 of a NUL-terminated text without its terminator; false for null
// text or when hashing fails.
bool ComputeSha256(const char* text, std::uint8_t (&digest)[32]);

// A path split into its folder (up to and including the last '/'), its name
// and its extension (from the name's last '.', dot included). Each part is
// limited to 255 units like the platform's path splitter.
struct MediaPathParts {
  std::u16string folder;
  std::u16string name;
  std::u16string extension;
};
inline constexpr std::size_t kPathPartLength = 255;
std::optional<MediaPathParts> SplitMediaPath(std::u16string_view path);

}  // namespace hlx::mediainfo
