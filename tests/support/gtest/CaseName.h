#pragma once
// Parts of the names a parameterised test's cases get from their
// parameters. A case's name may hold only letters, digits and '_', and it
// must stay the same from run to run, so that one case can be picked with
// --gtest_filter or ctest -R and compared across runs.
#include <cstdio>
#include <string>
#include <string_view>

namespace hlx::testsupport {

// A text as part of a name: ASCII letters and digits stay, any other ASCII
// character becomes '_', a unit beyond ASCII is 'x' and its hex digits. An
// empty text is "empty".
inline std::string CaseNamePart(std::u16string_view text) {
  if (text.empty()) return "empty";
  std::string name;
  for (const char16_t unit : text) {
    if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')) {
      name += static_cast<char>(unit);
    } else if (unit < 0x80) {
      name += '_';
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, unit < 0x100 ? "x%02X" : "x%04X", static_cast<unsigned>(unit));
      name += hex;
    }
  }
  return name;
}

inline std::string CaseNamePart(std::string_view text) {
  std::u16string units;
  for (const char c : text) units += static_cast<char16_t>(static_cast<unsigned char>(c));
  return CaseNamePart(std::u16string_view(units));
}

// A text that may be absent: nullptr is "null".
inline std::string CaseNamePart(const char* text) {
  return text == nullptr ? "null" : CaseNamePart(std::string_view(text));
}

inline std::string CaseNamePart(const char16_t* text) {
  return text == nullptr ? "null" : CaseNamePart(std::u16string_view(text));
}

}  // namespace hlx::testsupport
