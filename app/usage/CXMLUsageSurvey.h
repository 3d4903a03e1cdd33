#pragma once
// The usage report: the entries of one report collected in memory and
// rendered as the XML text the survey program reads. Each entry is a key of
// the fixed key table (its slot number) with an 8-bit value; the document
// lists the entries by slot number under the application's name and
// version:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <Ovimark Format="0001">
//   <TAB><AppInfo Name="Halvista" Version="...">
//   <TAB><TAB><Key Type="HLX">value</Key>
//   <TAB></AppInfo>
//   </Ovimark>
//
// with a line feed after every line. Values are escaped so that any text
// gives well-formed XML, and cut to 256 bytes without splitting a
// character or an escape.
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

class CXMLUsageSurvey {
 public:
  // The key table: 167 slots; slots 163 to 166 are empty.
  static constexpr std::int32_t kKeySlots = 167;
  static constexpr std::size_t kMaxValueBytes = 256;
  static constexpr std::size_t kMaxVersionBytes = 9;

  // The version text as UTF-8, cut to its first 9 characters. An empty
  // version makes an empty document.
  explicit CXMLUsageSurvey(std::u16string_view version);
  virtual ~CXMLUsageSurvey() = default;

  // The key name of a slot; empty for an empty slot or a number outside the
  // table.
  static std::string_view KeyName(std::int32_t key);
  // The slot of a key name; -1 when the table does not hold it.
  static std::int32_t KeyNumber(std::string_view name);

  // Adds the value in decimal; nothing for 0, except for "UI_OpenHPNum",
  // which is always written.
  void AddNumber(std::int32_t key, std::uint64_t value);
  // Nothing for an empty text; otherwise its UTF-8 form through AddUtf8.
  void AddText(std::int32_t key, std::u16string_view text);
  // Escapes the text, cuts it to 256 bytes and adds the entry. Invalid
  // UTF-8 and characters XML cannot hold become U+FFFD.
  void AddUtf8(std::int32_t key, std::string_view text);

  // "&", "<", ">", the two quotation marks and the line-structure
  // characters (tab, line feed, carriage return) as references; every
  // other character as it is.
  static std::string EscapeText(std::string_view utf8);
  // The escaped text cut to at most `limit` bytes at a character and
  // reference boundary.
  static std::string CutEscaped(std::string_view escaped, std::size_t limit);

  // Writes the document; nothing when the version is empty.
  void Render(std::ostream& out) const;
  std::string RenderText() const;

  struct Entry {
    std::int32_t key = 0;
    std::string value;
  };
  const std::vector<Entry>& Entries() const { return m_entries; }

 private:
  std::string m_version;
  std::vector<Entry> m_entries;
};
