#include "libs/propformat/StringSection.h"

#include <cstring>
#include <fstream>

namespace propformat {
namespace {

std::uint64_t Le(std::string_view image, std::uint64_t offset, unsigned bytes) {
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v |= std::uint64_t(static_cast<std::uint8_t>(image[offset + i])) << (8 * i);
    return v;
}

bool Inside(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
    return offset <= size && length <= size - offset;
}

std::uint32_t Word(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

}  // namespace

std::vector<std::uint8_t> ReadElfSection(std::string_view image, std::string_view sectionName) {
    const std::uint64_t size = image.size();
    // e_ident: magic, 64-bit class (2), little-endian data (1).
    if (size < 64 || std::memcmp(image.data(), "\x7F" "ELF", 4) != 0 || image[4] != 2 || image[5] != 1)
        return {};
    const std::uint64_t shoff = Le(image, 0x28, 8);
    const std::uint64_t shentsize = Le(image, 0x3A, 2);
    const std::uint64_t shnum = Le(image, 0x3C, 2);
    const std::uint64_t shstrndx = Le(image, 0x3E, 2);
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum || !Inside(size, shoff, shnum * shentsize))
        return {};
    auto header = [&](std::uint64_t index) { return shoff + index * shentsize; };
    // The section-name string table.
    const std::uint64_t namesOffset = Le(image, header(shstrndx) + 0x18, 8);
    const std::uint64_t namesSize = Le(image, header(shstrndx) + 0x20, 8);
    if (!Inside(size, namesOffset, namesSize))
        return {};
    const std::string_view names = image.substr(namesOffset, namesSize);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::uint64_t h = header(i);
        const std::uint64_t nameAt = Le(image, h, 4);
        const std::uint32_t type = static_cast<std::uint32_t>(Le(image, h + 4, 4));
        if (nameAt >= names.size())
            continue;
        const std::string_view rest = names.substr(nameAt);
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos || rest.substr(0, end) != sectionName)
            continue;
        const std::uint64_t offset = Le(image, h + 0x18, 8);
        const std::uint64_t length = Le(image, h + 0x20, 8);
        // SHT_NOBITS (8) holds no bytes in the file.
        if (type == 8 || !Inside(size, offset, length))
            return {};
        const auto* first = reinterpret_cast<const std::uint8_t*>(image.data() + offset);
        return std::vector<std::uint8_t>(first, first + length);
    }
    return {};
}

std::vector<std::uint8_t> ReadElfSectionOfFile(const std::string& path, std::string_view sectionName) {
    constexpr std::uint64_t kMaxModuleBytes = 256ull << 20;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff length = in.tellg();
    if (length <= 0 || std::uint64_t(length) > kMaxModuleBytes)
        return {};
    std::string image(static_cast<std::size_t>(length), '\0');
    in.seekg(0);
    if (!in.read(image.data(), length))
        return {};
    return ReadElfSection(image, sectionName);
}

std::u16string LookUpString(const std::vector<std::uint8_t>& section, std::uint32_t id) {
    const std::uint32_t wanted = (id & 0xFFFF) / 16 + 1;
    const std::uint32_t position = (id & 0xFFFF) % 16;
    std::size_t at = 0;
    while (section.size() - at >= 8) {
        const std::uint32_t block = Word(section, at);
        const std::uint64_t length = Word(section, at + 4);
        at += 8;
        if (length > section.size() - at)
            return {};
        if (block != wanted) {
            at += length;
            continue;
        }
        // Walk the block: skip `position` counted strings, leaving early
        // when the walk leaves the block.
        std::uint64_t p = at, blockEnd = at + length;
        for (std::uint32_t skip = 0; skip < position; ++skip) {
            if (blockEnd - p < 2)
                return {};
            p += 2 + 2 * std::uint64_t(section[p] | section[p + 1] << 8);
            if (p > blockEnd)
                return {};
        }
        if (blockEnd - p < 2)
            return {};
        const std::uint64_t units = section[p] | section[p + 1] << 8;
        p += 2;
        if (units == 0 || units * 2 > blockEnd - p)
            return {};
        std::u16string text(units, u'\0');
        for (std::uint64_t u = 0; u < units; ++u)
            text[u] = char16_t(section[p + 2 * u] | section[p + 2 * u + 1] << 8);
        return text;
    }
    return {};
}

}  // namespace propformat
