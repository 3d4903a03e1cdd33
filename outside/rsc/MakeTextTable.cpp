// Build-time tool: turns the text file (id, tab, text per line) into the C++
// table that libHalvistaRsc.so compiles in. Refuses, with a line number, any
// line it cannot read, an id that occurs twice and bad UTF-8, so a broken
// text file stops the build instead of shipping a wrong table.
//
//   rsc_make_table <texts.txt> <out.inc>
#include "platform/text/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::uint32_t id = 0;
  std::u16string text;
};

bool Fail(const std::string& file, int line, const std::string& why) {
  std::cerr << file << ":" << line << ": " << why << "\n";
  return false;
}

// Undoes \n, \t and \\ ; any other backslash sequence is an error.
bool Unescape(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (i + 1 == in.size()) return false;
    switch (in[++i]) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

// Valid UTF-8 is exactly what survives a round trip unchanged.
bool ValidUtf8(const std::string& s) {
  return hlx::text::Utf16ToUtf8(hlx::text::Utf8ToUtf16(s)) == s;
}

bool ReadTexts(const std::string& file, std::vector<Entry>& entries) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail(file, 0, "cannot open");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) return Fail(file, number, "no tab between id and text");
    Entry e;
    const char* first = line.data();
    const char* last = line.data() + tab;
    auto [end, ec] = std::from_chars(first, last, e.id);
    if (ec != std::errc() || end != last) return Fail(file, number, "id is not a decimal number");
    std::string raw;
    if (!Unescape(line.substr(tab + 1), raw)) return Fail(file, number, "bad backslash sequence");
    if (!ValidUtf8(raw)) return Fail(file, number, "text is not UTF-8");
    e.text = hlx::text::Utf8ToUtf16(raw);
    entries.push_back(std::move(e));
  }
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.id < b.id; });
  for (std::size_t i = 1; i < entries.size(); ++i) {
    if (entries[i].id == entries[i - 1].id)
      return Fail(file, 0, "id " + std::to_string(entries[i].id) + " occurs twice");
  }
  return true;
}

// Units as numbers, so no text needs escaping for the compiler.
std::string TableSource(const std::vector<Entry>& entries) {
  std::ostringstream out;
  out << "// Made by rsc_make_table from texts.txt; do not edit.\n";
  out << "static const char16_t kTextUnits[] = {\n";
  std::size_t count = 0;
  for (const Entry& e : entries) {
    for (char16_t u : e.text) {
      out << static_cast<unsigned>(u) << ",";
      if (++count % 24 == 0) out << "\n";
    }
  }
  out << "0};\n";
  out << "static const TextEntry kTextEntries[] = {\n";
  std::size_t offset = 0;
  for (const Entry& e : entries) {
    out << "  {" << e.id << "u, " << offset << "u, " << e.text.size() << "u},\n";
    offset += e.text.size();
  }
  out << "};\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: rsc_make_table <texts.txt> <out.inc>\n";
    return 2;
  }
  std::vector<Entry> entries;
  if (!ReadTexts(argv[1], entries)) return 1;
  const std::string source = TableSource(entries);
  // Written only when it changed, so an unchanged table rebuilds nothing.
  {
    std::ifstream old(argv[2], std::ios::binary);
    std::ostringstream current;
    current << old.rdbuf();
    if (old && current.str() == source) return 0;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  return out ? 0 : 1;
}
