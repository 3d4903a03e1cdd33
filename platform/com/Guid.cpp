#include "platform/com/Guid.h"


namespace hlx::com {

namespace {
void AppendHex(std::string& out, std::uint64_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}
}  // namespace

std::string GuidToString(const GUID& g) {
  std::string out;
  out.reserve(38);
  out += '{';
  AppendHex(out, g.Data1, 8);
  out += '-';
  AppendHex(out, g.Data2, 4);
  out += '-';
  AppendHex(out, g.Data3, 4);
  out += '-';
  for (int i = 0; i < 8; ++i) {
    if (i == 2) out += '-';
    AppendHex(out, g.Data4[i], 2);
  }
  out += '}';
  return out;
}

std::u16string GuidToString16(const GUID& guid) {
  const std::string text = GuidToString(guid);
  return std::u16string(text.begin(), text.end());  // ASCII only
}

std::optional<GUID> GuidFromString(std::string_view text) {
  GUID g;
  if (!detail::ParseGuid(text, g)) return std::nullopt;
  return g;
}

}  // namespace hlx::com
