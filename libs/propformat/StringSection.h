#pragma once
// A module's string table as it lies in the module file: the ELF section
// ".hlx_strings", a sequence of blocks, each a 32-bit block number
// (id / 16 + 1), a 32-bit byte length and that many bytes holding sixteen
// counted UTF-16 strings (a 16-bit length, then the units). All words are
// little-endian.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace propformat {

inline constexpr const char* kStringSectionName = ".hlx_strings";

// The bytes of the named section of a 64-bit little-endian ELF image, every
// header, offset and size checked against the image; empty when the image
// is malformed or has no such section.
std::vector<std::uint8_t> ReadElfSection(std::string_view image, std::string_view sectionName);
// The same for a file; empty when it cannot be read (at most 256 MiB).
std::vector<std::uint8_t> ReadElfSectionOfFile(const std::string& path, std::string_view sectionName);

// The text of `id` (low 16 bits) in a string section; empty when absent.
std::u16string LookUpString(const std::vector<std::uint8_t>& section, std::uint32_t id);

}  // namespace propformat
