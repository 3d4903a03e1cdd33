#include "libs/propformat/StringSection.h"

#include <cstring>
#include <fstream>

#include "platform/bytes/ByteReader.h"

namespace propformat {
namespace {

// The image's bytes from offset on.
const std::uint8_t* At(std::string_view image, std::uint64_t offset) {
    return reinterpret_cast<const std::uint8_t*>(image.data()) + offset;
}

bool Inside(std::uint64_t size, std::uint64_t offset, std::uint64_t length) {
    return offset <= size && length <= size - offset;
}

using hlx::bytes::LoadLE16;
using hlx::bytes::LoadLE32;
using hlx::bytes::LoadLE64;

}  // namespace

std::vector<std::uint8_t> ReadElfSection(std::string_view image, std::string_view sectionName) {
    const std::uint64_t size = image.size();
    // e_ident: magic, 64-bit class (2), little-endian data (1).
    if (size < 64 || std::memcmp(image.data(), "\x7F" "ELF", 4) != 0 || image[4] != 2 || image[5] != 1)
        return {};
    const std::uint64_t shoff = LoadLE64(At(image, 0x28));
    const std::uint64_t shentsize = LoadLE16(At(image, 0x3A));
    const std::uint64_t shnum = LoadLE16(At(image, 0x3C));
    const std::uint64_t shstrndx = LoadLE16(At(image, 0x3E));
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum || !Inside(size, shoff, shnum * shentsize))
        return {};
    auto header = [&](std::uint64_t index) { return shoff + index * shentsize; };
    // The section-name string table.
    const std::uint64_t namesOffset = LoadLE64(At(image, header(shstrndx) + 0x18));
    const std::uint64_t namesSize = LoadLE64(At(image, header(shstrndx) + 0x20));
    if (!Inside(size, namesOffset, namesSize))
        return {};
    const std::string_view names = image.substr(namesOffset, namesSize);
    for (std::uint64_t i = 0; i < shnum; ++i) {
        const std::uint64_t h = header(i);
        const std::uint64_t nameAt = LoadLE32(At(image, h));
        const std::uint32_t type = LoadLE32(At(image, h + 4));
        if (nameAt >= names.size())
            continue;
        const std::string_view rest = names.substr(nameAt);
        const std::size_t end = rest.find('\0');
        if (end == std::string_view::npos || rest.substr(0, end) != sectionName)
            continue;
        const std::uint64_t offset = LoadLE64(At(image, h + 0x18));
        const std::uint64_t length = LoadLE64(At(image, h + 0x20));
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
        const std::uint32_t block = LoadLE32(section.data() + at);
        const std::uint64_t length = LoadLE32(section.data() + at + 4);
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
            p += 2 + 2 * std::uint64_t(LoadLE16(section.data() + p));
            if (p > blockEnd)
                return {};
        }
        if (blockEnd - p < 2)
            return {};
        const std::uint64_t units = LoadLE16(section.data() + p);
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
