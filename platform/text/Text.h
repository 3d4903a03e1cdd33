#pragma once
// Text conversion between UTF-8 ("ANSI" on this platform) and UTF-16
// (char16_t), UTF-16 big-endian bytes, and bounded copies and formatting.
// Invalid input never fails a conversion: each bad sequence becomes U+FFFD.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace hlx::text {

inline constexpr char16_t kReplacement = 0xFFFD;

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Counted conversions in the style of the platform's wide/narrow converters.
// srcLen < 0 means "up to and including the terminating NUL", and the NUL is
// then counted in the result. With dst == nullptr (or dstCap == 0) the result
// is the number of units needed. Otherwise the result is the number of units
// written, or 0 when dstCap is too small (dst then holds no partial text
// beyond a terminating NUL at dst[0] when dstCap > 0).
std::size_t Utf8ToUtf16(const char* src, std::ptrdiff_t srcLen, char16_t* dst, std::size_t dstCap);
std::size_t Utf16ToUtf8(const char16_t* src, std::ptrdiff_t srcLen, char* dst, std::size_t dstCap);

// Appends one code point (at most U+10FFFF, not a surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// UTF-16 as big-endian bytes (two per unit, no byte-order mark) and back.
std::string Utf16ToUtf16BE(std::u16string_view utf16);
std::u16string Utf16BEToUtf16(std::string_view bytes);  // an odd last byte is dropped

// Length of a NUL-terminated UTF-16 text; 0 for nullptr.
std::size_t Length(const char16_t* s);
// Length limited to max units (the terminator need not exist beyond max).
std::size_t LengthBounded(const char16_t* s, std::size_t max);

// Bounded copies: dst always ends with NUL when cap > 0. They return false
// when the source did not fit (dst then holds the truncated prefix).
bool CopyBounded(char16_t* dst, std::size_t cap, std::u16string_view src);
bool CopyBounded(char* dst, std::size_t cap, std::string_view src);

// printf-style formatting that never depends on the process locale (numbers
// always use '.'), into a bounded buffer. The result is false when the text
// was truncated or the format was bad; dst always ends with NUL when cap > 0.
// In the wide form, %s and %ls take const char16_t*, %hs and %S take a UTF-8
// const char*, %c takes a char16_t passed as int.
bool FormatBounded(char* dst, std::size_t cap, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool FormatBoundedV(char* dst, std::size_t cap, const char* format, std::va_list args);
bool FormatBounded(char16_t* dst, std::size_t cap, const char16_t* format, ...);
bool FormatBoundedV(char16_t* dst, std::size_t cap, const char16_t* format, std::va_list args);

// Unbounded forms: false (and out cleared) for a bad format.
bool FormatV(std::string& out, const char* format, std::va_list args);
bool FormatV(std::u16string& out, const char16_t* format, std::va_list args);

// Unbounded convenience forms; an empty text for a bad format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string Format(const char16_t* format, ...);

// ASCII-only case folding and comparison (file extensions, camera folders).
char16_t AsciiLower(char16_t c);
bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace hlx::text
