/*
 * Holds a hive in memory as an ordered list of keys, each with its ordered values, and converts it
 * from and to the registry-export text. Value keeps raw little-endian bytes plus a type; its From
 * and As functions convert between those and numbers or text. Key paths pass through
 * NormaliseKeyPath before they are looked up or stored, and names compare without regard to ASCII
 * case, so a key or value exists once whatever its spelling. Parse skips what it cannot read, and
 * what Serialize writes is meant to be read back by Parse unchanged.
 */
#include "platform/registry/RegistryDocument.h"

#include <charconv>
#include <cstring>

#include "platform/bytes/ByteReader.h"
#include "platform/text/Text.h"

namespace hlx::registry {
namespace {

// Written by Serialize but not required by Parse, which passes over it like any line that comes
// before the first key.
constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

bool SameName(std::string_view a, std::string_view b) { return text::EqualsIgnoreAsciiCase(a, b); }

// The text form is line based: a line break in a key or name would split its line in two, so such
// names are refused.
bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// True when `path` is `key` or lies below it.
bool IsAtOrBelow(std::string_view path, std::string_view key) {
  // The length is compared first, which keeps the substring and the index below within bounds. The
  // separator test stops "A\BC" from counting as below "A\B".
  if (path.size() < key.size() || !SameName(path.substr(0, key.size()), key)) return false;
  return path.size() == key.size() || path[key.size()] == '\\';
}

// A carriage return is dropped at the end too, so files with Windows line ends read the same.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Reads a quoted text at the start of `s`; `s` is left after the closing quote.
std::optional<std::string> Unquote(std::string_view& s) {
  // On failure, with no opening or no closing quote, `s` is left as it was.
  if (s.empty() || s.front() != '"') return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return out;
    }
    if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) ++i;
    out.push_back(s[i]);
  }
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::string_view s) {
  std::vector<std::uint8_t> bytes;
  s = Trim(s);
  // An empty list is valid: "hex:" alone is a value without bytes.
  if (s.empty()) return bytes;
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = s.find(',', pos);
    const std::string_view token = Trim(s.substr(pos, comma == std::string_view::npos ? s.npos : comma - pos));
    unsigned v = 0;
    const auto [ptr, ec] = std::from_chars(token.data(), token.data() + token.size(), v, 16);
    // A token is one or two hex digits and nothing else. "0a,ff" gives 10 and 255; "0a," is
    // refused for the empty token after the comma, and "0g" because the parse stops before its
    // end.
    if (token.empty() || token.size() > 2 || ec != std::errc() || ptr != token.data() + token.size()) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(v));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return bytes;
}

std::optional<Value> ParseData(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && s.front() == '"') {
    auto textValue = Unquote(s);
    // Anything but blanks after the closing quote makes the whole value invalid.
    if (!textValue || !Trim(s).empty()) return std::nullopt;
    return Value::FromString(text::Utf8ToUtf16(*textValue));
  }
  if (s.substr(0, 6) == "dword:") {
    const std::string_view digits = Trim(s.substr(6));
    std::uint32_t v = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    // At most eight digits, so the number fits 32 bits: "dword:1f" gives 31, and nine digits are
    // refused even with leading zeros.
    if (digits.empty() || digits.size() > 8 || ec != std::errc() || ptr != digits.data() + digits.size())
      return std::nullopt;
    return Value::FromDword(v);
  }
  if (s.substr(0, 4) != "hex:" && s.substr(0, 4) != "hex(") return std::nullopt;
  Value value;
  value.type = ValueType::Binary;
  // Index of the colon in "hex:". In the typed form it moves: "hex(b):00" has its bracket closing
  // at 5, which gives type 11 and the colon at 6.
  std::size_t colon = 3;
  if (s[3] == '(') {
    const std::size_t close = s.find(')');
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != ':') return std::nullopt;
    std::uint32_t type = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + 4, s.data() + close, type, 16);
    if (close == 4 || ec != std::errc() || ptr != s.data() + close) return std::nullopt;
    // The number is taken over without a check against the known types, so a value of a type this
    // code has no name for is kept and written back under the same number.
    value.type = static_cast<ValueType>(type);
    colon = close + 1;
  }
  auto bytes = ParseHexBytes(s.substr(colon + 1));
  if (!bytes) return std::nullopt;
  value.data = std::move(*bytes);
  return value;
}

// Two lower-case digits a byte, so 10 and 255 become "0a,ff". The list is never wrapped, however
// long.
std::string HexList(const std::vector<std::uint8_t>& data) {
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

// A string value is written as quoted text when it reads back the same.
std::optional<std::string> PlainText(const Value& value) {
  if (value.type != ValueType::String) return std::nullopt;
  const auto& d = value.data;
  // Quoted text cannot show a missing terminator or an odd byte, and reading it back would add or
  // lose bytes; such data is written as a hex list instead.
  if (d.size() < 2 || d.size() % 2 != 0 || d[d.size() - 1] != 0 || d[d.size() - 2] != 0) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i + 2 < d.size(); i += 2)
    units.push_back(static_cast<char16_t>(bytes::LoadLE16(d.data() + i)));
  // A zero inside the text would make AsString stop early, and a line break would end the line in
  // the file.
  if (units.find(u'\0') != std::u16string::npos || units.find_first_of(u"\r\n") != std::u16string::npos)
    return std::nullopt;
  std::string utf8 = text::Utf16ToUtf8(units);
  if (text::Utf8ToUtf16(utf8) != units) return std::nullopt;  // a lone surrogate
  return utf8;
}

// Falls back from the readable forms to a list of bytes with the type's number, so a dword without
// exactly four bytes, or a string that PlainText declines, keeps its bytes and its type.
std::string DataText(const Value& value) {
  if (auto plain = PlainText(value)) return Quote(*plain);
  if (value.type == ValueType::Dword && value.data.size() == 4)
    return text::Format("dword:%08x", static_cast<unsigned>(*value.AsDword()));
  if (value.type == ValueType::Binary) return "hex:" + HexList(value.data);
  return text::Format("hex(%x):", static_cast<unsigned>(value.type)) + HexList(value.data);
}

// Joins a line with the following ones while it ends in ",\" (a wrapped hex list).
std::string_view NextLogicalLine(std::string_view text, std::size_t& pos, std::string& joined) {
  // The result is a view into `joined`, which the next call overwrites: the caller must be done
  // with a line before it asks for another.
  joined.clear();
  bool continued = false;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // May end up one past the end of the text when the last line has no line break; the loops
    // therefore compare with "<".
    pos = end + 1;
    if (continued) line = Trim(line);
    const std::string_view trimmed = Trim(line);
    if (trimmed.size() >= 2 && trimmed.substr(trimmed.size() - 2) == ",\\") {
      // The backslash goes and the comma stays: "hex:01,\" followed by "  02" becomes "hex:01,02".
      joined.append(trimmed.substr(0, trimmed.size() - 1));
      continued = true;
      continue;
    }
    joined.append(line);
    return joined;
  }
  // The text ended right after a continuation mark; what was joined so far is the line.
  return joined;
}

}  // namespace

Value Value::FromDword(std::uint32_t v) {
  Value out;
  out.type = ValueType::Dword;
  // Lowest byte first on any machine: 0x12345678 is stored as 78 56 34 12, the order AsDword
  // reads.
  for (int i = 0; i < 4; ++i) out.data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

Value Value::FromQword(std::uint64_t v) {
  Value out;
  out.type = ValueType::Qword;
  for (int i = 0; i < 8; ++i) out.data.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

Value Value::FromString(std::u16string_view textValue) {
  Value out;
  out.type = ValueType::String;
  for (char16_t c : textValue) {
    out.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.data.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  // The two-byte terminator is part of the data: "A" is stored as 41 00 00 00. PlainText insists
  // on it.
  out.data.push_back(0);
  out.data.push_back(0);
  return out;
}

Value Value::FromBinary(const void* bytes, std::size_t size) {
  Value out;
  out.type = ValueType::Binary;
  if (bytes != nullptr && size > 0) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    out.data.assign(p, p + size);
  }
  return out;
}

std::optional<std::uint32_t> Value::AsDword() const {
  // The size is checked along with the type because a value read from a typed hex list may have
  // any length, and four bytes are read next.
  if (type != ValueType::Dword || data.size() != 4) return std::nullopt;
  return bytes::LoadLE32(data.data());
}

std::optional<std::uint64_t> Value::AsQword() const {
  if (type != ValueType::Qword || data.size() != 8) return std::nullopt;
  return bytes::LoadLE64(data.data());
}

std::optional<std::u16string> Value::AsString() const {
  if (type != ValueType::String && type != ValueType::ExpandString) return std::nullopt;
  std::u16string out;
  // Stops at the first zero unit or, without a terminator, at the end of the data; an odd last
  // byte is ignored.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(bytes::LoadLE16(data.data() + i));
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// Gives a path its stored form by dropping empty parts: "\A\\B\" becomes "A\B", with the case left
// as it is. An empty result means that the key was refused or had no parts, so callers that store
// a key must test for it.
std::string NormaliseKeyPath(std::string_view key) {
  if (HasLineBreak(key)) return {};
  std::string out;
  std::size_t pos = 0;
  while (pos <= key.size()) {
    std::size_t end = key.find('\\', pos);
    if (end == std::string_view::npos) end = key.size();
    if (end > pos) {
      if (!out.empty()) out.push_back('\\');
      out.append(key.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  // "[-" opens a removal in the text form, so such a key could not be read back.
  if (!out.empty() && out.front() == '-') return {};
  return out;
}

// The pointer goes into the key list and holds only until a key is added or removed. No key is
// stored under an empty path, so an empty one finds nothing.
Document::Key* Document::FindKey(std::string_view normalised) {
  for (auto& k : keys_)
    if (SameName(k.path, normalised)) return &k;
  return nullptr;
}

const Document::Key* Document::FindKey(std::string_view normalised) const {
  for (const auto& k : keys_)
    if (SameName(k.path, normalised)) return &k;
  return nullptr;
}

// The path must be normalised and not empty. A key that exists under another case keeps its first
// spelling.
Document::Key& Document::ObtainKey(const std::string& normalised) {
  if (Key* k = FindKey(normalised)) return *k;
  keys_.push_back(Key{normalised, {}});
  return keys_.back();
}

// An empty name asks for the key's default value, written as "@" in the file. The pointer is for
// immediate use: a change to the document may invalidate it.
const Value* Document::Find(std::string_view key, std::string_view name) const {
  const Key* k = FindKey(NormaliseKeyPath(key));
  if (k == nullptr) return nullptr;
  for (const auto& e : k->values)
    if (SameName(e.name, name)) return &e.value;
  return nullptr;
}

bool Document::Set(std::string_view key, std::string_view name, Value value) {
  const std::string path = NormaliseKeyPath(key);
  if (path.empty() || HasLineBreak(name)) return false;
  Key& k = ObtainKey(path);
  for (auto& e : k.values) {
    if (SameName(e.name, name)) {
      // The entry keeps its place and the spelling of its name; just the value changes.
      e.value = std::move(value);
      return true;
    }
  }
  k.values.push_back(Entry{std::string(name), std::move(value)});
  return true;
}

bool Document::RemoveValue(std::string_view key, std::string_view name) {
  Key* k = FindKey(NormaliseKeyPath(key));
  if (k == nullptr) return false;
  for (auto it = k->values.begin(); it != k->values.end(); ++it) {
    if (SameName(it->name, name)) {
      // The iterator is invalid after this, but Set keeps names unique within a key, so there is
      // no second match to look for. The key remains even when its last value goes.
      k->values.erase(it);
      return true;
    }
  }
  return false;
}

bool Document::RemoveKey(std::string_view key) {
  const std::string path = NormaliseKeyPath(key);
  // An empty path names no key, so it removes nothing rather than the whole document.
  if (path.empty()) return false;
  const auto before = keys_.size();
  std::erase_if(keys_, [&](const Key& k) { return IsAtOrBelow(k.path, path); });
  return keys_.size() != before;
}

bool Document::CreateKey(std::string_view key) {
  const std::string path = NormaliseKeyPath(key);
  if (path.empty()) return false;
  ObtainKey(path);
  return true;
}

// A parent exists through its children: with just "A\B\C" stored, "A\B" is found here although it
// has no entry of its own and FindKey returns null for it.
bool Document::HasKey(std::string_view key) const {
  const std::string path = NormaliseKeyPath(key);
  if (path.empty()) return false;
  for (const auto& k : keys_)
    if (IsAtOrBelow(k.path, path)) return true;
  return false;
}

// Gives direct children only, each once and in the spelling met first: with "A\B\C", "A\b" and
// "A\D" stored, "A" gives B and D. An empty path lists the top level.
std::vector<std::string> Document::SubKeyNames(std::string_view key) const {
  const std::string path = NormaliseKeyPath(key);
  std::vector<std::string> names;
  for (const auto& k : keys_) {
    std::string_view rest;
    if (path.empty()) {
      rest = k.path;
    } else {
      // The key itself is left out by the length test, which also makes sure that a separator
      // follows to be skipped.
      if (k.path.size() <= path.size() || !IsAtOrBelow(k.path, path)) continue;
      rest = std::string_view(k.path).substr(path.size() + 1);
    }
    const std::string child(rest.substr(0, rest.find('\\')));
    bool known = false;
    for (const auto& n : names) known = known || SameName(n, child);
    if (!known) names.push_back(child);
  }
  return names;
}

std::vector<std::string> Document::ValueNames(std::string_view key) const {
  std::vector<std::string> names;
  if (const Key* k = FindKey(NormaliseKeyPath(key)))
    for (const auto& e : k->values) names.push_back(e.name);
  return names;
}

// One bad line costs only itself, or the values under it when it is a key line. Repeated sections
// for a key are merged, and of a repeated value the last one wins.
Document Document::Parse(std::string_view textIn) {
  Document doc;
  // A UTF-8 byte order mark would otherwise hide a key or comment sign at the very start.
  if (textIn.substr(0, 3) == "\xEF\xBB\xBF") textIn.remove_prefix(3);
  Key* current = nullptr;
  std::size_t pos = 0;
  std::string joined;
  while (pos < textIn.size()) {
    const std::string_view line = Trim(NextLogicalLine(textIn, pos, joined));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Cleared first, so that values below a header which is then skipped do not land in the key
      // before it.
      current = nullptr;
      // The last bracket closes the header, since a key name may itself contain "]".
      const std::size_t close = line.rfind(']');
      if (close == std::string_view::npos || line.size() < 2 || line[1] == '-') continue;  // removals are not ours
      const std::string path = NormaliseKeyPath(line.substr(1, close - 1));
      if (!path.empty()) current = &doc.ObtainKey(path);
      continue;
    }
    if (current == nullptr) continue;
    std::string_view rest = line;
    std::string name;
    // "@" is the default value, stored under an empty name.
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else {
      auto quoted = Unquote(rest);
      if (!quoted) continue;
      name = std::move(*quoted);
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') continue;
    auto value = ParseData(rest.substr(1));
    if (!value) continue;
    const std::string path = current->path;
    doc.Set(path, name, std::move(*value));
    current = doc.FindKey(path);  // Set may have grown the key list
  }
  return doc;
}

// Keys and values come out in list order, and a key without values still gets its header line, so
// one made by CreateKey survives being saved and loaded.
std::string Document::Serialize() const {
  std::string out(kHeader);
  out += "\n";
  for (const auto& k : keys_) {
    out += "\n[" + k.path + "]\n";
    for (const auto& e : k.values) out += (e.name.empty() ? std::string("@") : Quote(e.name)) + "=" + DataText(e.value) + "\n";
  }
  return out;
}

}  // namespace hlx::registry
