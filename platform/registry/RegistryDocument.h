#pragma once
// The settings of one hive in memory, read from and written as the text of
// a registry export:
//
//   Windows Registry Editor Version 5.00
//
//   [Software\Tovin_Inc_IC\Halvista\Sub]
//   "Name"=dword:00000001
//   "Text"="a \"quoted\" word"
//   "Big"=hex(b):01,00,00,00,00,00,00,00
//   "Blob"=hex:0a,0b
//   @="the key's default value"
//
// Values keep their type: the data is held as the registry holds it
// (a DWORD as 4 little-endian bytes, a string as UTF-16LE with its NUL).
// Key paths are separated by backslashes; keys and value names compare
// ignoring ASCII case, and keep the case they were first written with.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::registry {

enum class ValueType : std::uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  MultiString = 7,
  Qword = 11,
};

struct Value {
  ValueType type = ValueType::None;
  std::vector<std::uint8_t> data;

  static Value FromDword(std::uint32_t v);
  static Value FromQword(std::uint64_t v);
  static Value FromString(std::u16string_view text);  // stored with its terminating NUL
  static Value FromBinary(const void* bytes, std::size_t size);

  // Typed readers: empty unless the value has that type and a fitting size.
  std::optional<std::uint32_t> AsDword() const;
  std::optional<std::uint64_t> AsQword() const;
  std::optional<std::u16string> AsString() const;  // String and ExpandString; up to the first NUL

  bool operator==(const Value&) const = default;
};

class Document {
 public:
  // The value `name` of `key` ("" is the key's default value, written @).
  const Value* Find(std::string_view key, std::string_view name) const;
  // False when the key or name cannot be written in the text form (a line
  // break, or an empty key path).
  bool Set(std::string_view key, std::string_view name, Value value);
  bool RemoveValue(std::string_view key, std::string_view name);
  // Removes the key with every key below it; false when there was none.
  bool RemoveKey(std::string_view key);
  bool CreateKey(std::string_view key);
  // A key exists when it was created, holds values, or has a key below it.
  bool HasKey(std::string_view key) const;
  std::vector<std::string> SubKeyNames(std::string_view key) const;
  std::vector<std::string> ValueNames(std::string_view key) const;

  // Reading never fails: lines that are not understood are skipped.
  static Document Parse(std::string_view text);
  std::string Serialize() const;

 private:
  struct Entry {
    std::string name;
    Value value;
  };
  struct Key {
    std::string path;  // normalised: components joined by one backslash
    std::vector<Entry> values;
  };
  Key* FindKey(std::string_view normalised);
  const Key* FindKey(std::string_view normalised) const;
  Key& ObtainKey(const std::string& normalised);

  std::vector<Key> keys_;
};

// Key paths with empty components and outer backslashes dropped; empty when
// nothing is left, a component holds a line break, or the path starts with
// '-' (which the text form reads as a removal).
std::string NormaliseKeyPath(std::string_view key);

}  // namespace hlx::registry
