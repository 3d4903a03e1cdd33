#pragma once
// 128-bit identifiers of classes, interfaces, media types and formats.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hlx::com {

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};

  constexpr bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

namespace detail {
constexpr int HexDigit(char c) {
  return c >= '0' && c <= '9' ? c - '0'
       : c >= 'a' && c <= 'f' ? c - 'a' + 10
       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : -1;
}
// Reads "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces optional); false
// for anything else.
constexpr bool ParseGuid(std::string_view text, GUID& out) {
  if (text.size() == 38) {
    if (text.front() != '{' || text.back() != '}') return false;
    text = text.substr(1, 36);
  }
  if (text.size() != 36) return false;
  std::uint8_t bytes[16] = {};
  int n = 0;
  for (std::size_t i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') return false;
      ++i;
      continue;
    }
    const int hi = HexDigit(text[i]);
    const int lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    i += 2;
  }
  out.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
              (std::uint32_t{bytes[2]} << 8) | bytes[3];
  out.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  out.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int k = 0; k < 8; ++k) out.Data4[k] = bytes[8 + k];
  return true;
}
}  // namespace detail

// A constant from its text form; a malformed text does not compile.
consteval GUID MakeGuid(std::string_view text) {
  GUID g;
  if (!detail::ParseGuid(text, g)) throw "malformed identifier";
  return g;
}

// "{A2BB33D0-2D58-4DA0-B800-0A437E9A11DB}", upper case.
std::string GuidToString(const GUID& guid);
std::u16string GuidToString16(const GUID& guid);
std::optional<GUID> GuidFromString(std::string_view text);

inline constexpr GUID GUID_NULL{};
inline constexpr CLSID CLSID_NULL{};
inline constexpr IID IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr IID IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }

}  // namespace hlx::com
