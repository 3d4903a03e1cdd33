#pragma once
// The foundation library's reference-counted text: UTF-16 (char16_t) that
// tells an unset string (no text at all) from an empty one. It converts to
// UTF-8, "ANSI" (UTF-8 on this platform) and UTF-16 big-endian bytes, and
// does path operations on POSIX paths ('/') within the 260-unit path limit.
#include "app/foundation/CUObject.h"
#include "app/foundation/CUResult.h"
#include "app/foundation/CUSharedPtr.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CUArray;

// Encodings of GetMultiByteString; any other value is UTF-8.
inline constexpr int kCUEncodingUTF8 = 0;
inline constexpr int kCUEncodingUTF16BE = 1;
inline constexpr int kCUEncodingANSI = 2;

// Options of the comparisons and searches.
inline constexpr int kCUCompareExact = 0;
inline constexpr int kCUCompareIgnoreCase = 1;  // ASCII letters only

// The platform's path limit in UTF-16 units, terminator included: a path of
// 260 units or more does not fit.
inline constexpr std::size_t kCUMaxPath = 260;

struct CURange {
  std::uint64_t location;
  std::uint64_t length;
};
// The location of a range that found nothing.
inline constexpr std::uint64_t kCUNotFound = 0x7FFFFFFFFFFFFFFFull;

class CUStringWin : public CUObject {
 public:
  CUStringWin() = default;  // unset
  // From NUL-terminated UTF-8; malformed sequences become U+FFFD. A null text
  // gives an empty text.
  explicit CUStringWin(const char* utf8);
  CUStringWin(const CUStringWin& other);
  CUStringWin(CUStringWin&& other) noexcept;
  CUStringWin& operator=(const CUStringWin& other);
  CUStringWin& operator=(CUStringWin&& other) noexcept;
  ~CUStringWin() override;

  // A new string with the same text (unset when this one is unset).
  CUSharedPtr<CUStringWin> Description() const override;

  // Bytes in the given encoding. With a null buffer *size receives the bytes
  // needed, terminator included; otherwise *size is the buffer's size.
  virtual CUResult GetMultiByteString(char* buffer, int encoding, std::size_t* size) const;
  // UTF-16 with its terminator; sizes are in bytes (Length() * 2 + 2).
  virtual CUResult GetWideString(char16_t* buffer, std::size_t* size) const;
  virtual bool IsEqualToStringWithOption(const CUStringWin& other, int option) const;
  virtual bool IsEqualToStringWithOption(CUSharedPtr<CUStringWin> other, int option) const;
  virtual std::size_t Length() const;          // UTF-16 units
  virtual std::size_t CharacterCount() const;  // a surrogate pair counts once
  virtual CURange RangeOfString(CUSharedPtr<CUStringWin> needle, int option) const;
  virtual CUSharedPtr<CUStringWin> SubstringFromIndex(std::uint64_t index) const;
  virtual CUSharedPtr<CUStringWin> SubstringWithRange(std::uint64_t location, std::uint64_t length) const;
  virtual CUSharedPtr<CUStringWin> StringByAppendingPathComponent(CUSharedPtr<CUStringWin> component) const;
  virtual CUResult AppendPathComponent(const CUStringWin& component, CUStringWin& out) const;
  virtual CUResult GetParentPath(CUStringWin& out) const;
  virtual CUResult GetFileName(CUStringWin& out) const;
  virtual CUResult GetFileNameWithoutExtension(CUStringWin& out) const;
  virtual CUResult GetExtension(CUStringWin& out) const;
  virtual CUResult GetLastPathComponent(CUStringWin& out) const;
  // Every piece between separators, as a new array of CUStringWin; no length limit.
  virtual CUResult GetPathComponents(CUSharedPtr<CUArray>& out) const;
  virtual CUStringWin StringByAppendingString(const CUStringWin& other) const;
  virtual CUStringWin& SetString(const CUStringWin& other);
  virtual bool IsEqualToString(const CUStringWin& other) const;
  // Unsigned 16-bit unit order; a prefix sorts first. The key order of CUDictionary.
  virtual bool IsLessThan(const CUStringWin& other) const;
  // The NUL-terminated text, valid until the string next changes; null when unset.
  virtual const char16_t* GetWideChars() const;

  // Replaces the text with a copy of a NUL-terminated wide text (null gives
  // an empty text). The string is set afterwards.
  void SetWideString(const char16_t* text);
  // The same from a counted text (which may hold NUL units).
  void SetText(std::u16string_view text);

  // Wide printf: %s takes a const char16_t*, %S a UTF-8 const char*. An empty
  // or unset format, or one the formatter refuses, gives an empty pointer.
  static CUSharedPtr<CUStringWin> StringWithFormat(CUSharedPtr<CUStringWin> format, ...);
  static CUSharedPtr<CUStringWin> StringWithFormatV(CUSharedPtr<CUStringWin> format, std::va_list args);
  // A new string with a copy of the source's text; empty pointer for an empty
  // pointer or an unset source.
  static CUSharedPtr<CUStringWin> CreateWithString(CUSharedPtr<CUStringWin> source);
  // A new string holding a copy of the text; an empty pointer when memory runs out.
  static CUSharedPtr<CUStringWin> CreateWithText(std::u16string_view text);

  // Convenience views for code of this platform.
  bool IsSet() const { return m_text.has_value(); }
  std::u16string_view View() const { return m_text ? std::u16string_view(*m_text) : std::u16string_view(); }

 private:
  std::optional<std::u16string> m_text;
};
