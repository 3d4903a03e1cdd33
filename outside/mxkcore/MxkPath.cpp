#include "outside/mxkcore/MxkPath.h"

#include "platform/text/Text.h"

namespace hlx::mxk {

namespace {

struct Container {
    const char16_t* name;
    Dir dir;
};

constexpr Container kContainers[] = {
    {u"$(EXIF)/interop", Dir::Interop}, {u"$(IFD)", Dir::Ifd0},   {u"$(EXIF)", Dir::Exif},
    {u"$(GPS)", Dir::Gps},              {u"$(MAKERNOTE)", Dir::MakerNote}, {u"$(IFD1)", Dir::Ifd1},
    {u"$(INTEROP)", Dir::Interop},      {u"$(1stIFD)", Dir::Ifd1},
};

bool StartsWithIgnoreCase(std::u16string_view text, std::u16string_view prefix) {
    return text.size() >= prefix.size() && hlx::text::EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

int HexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseMetadataPath(std::u16string_view text, MetadataPath& out) {
    if (!text.empty() && text.front() == u'/')
        text.remove_prefix(1);
    bool found = false;
    for (const auto& c : kContainers) {
        const std::u16string_view name(c.name);
        // "$(EXIF)/interop" is tried before "$(EXIF)"; the name must be
        // followed by the tag part.
        if (StartsWithIgnoreCase(text, name) && text.size() > name.size() && text[name.size()] == u'/') {
            out.dir = c.dir;
            text.remove_prefix(name.size() + 1);
            found = true;
            break;
        }
    }
    if (!found)
        return false;
    // The tag is selected as a 16- or a 32-bit number; either way it must fit
    // a TIFF tag.
    const std::u16string_view open16 = u"{ushort=0x", open32 = u"{uint=0x";
    if (StartsWithIgnoreCase(text, open16))
        text.remove_prefix(open16.size());
    else if (StartsWithIgnoreCase(text, open32))
        text.remove_prefix(open32.size());
    else
        return false;
    std::uint32_t tag = 0;
    std::size_t digits = 0;
    while (digits < text.size() && HexDigit(text[digits]) >= 0) {
        if (digits == 8)
            return false;
        tag = tag << 4 | static_cast<std::uint32_t>(HexDigit(text[digits]));
        ++digits;
    }
    if (digits == 0 || tag > 0xFFFF || digits >= text.size() || text[digits] != u'}')
        return false;
    out.tag = static_cast<std::uint16_t>(tag);
    text.remove_prefix(digits + 1);
    out.index.reset();
    if (text.empty())
        return true;
    if (text.front() != u'[' || text.back() != u']' || text.size() < 3 || text.size() > 12)
        return false;
    std::uint64_t index = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        index = index * 10 + (text[i] - u'0');
        if (index > 0xFFFFFFFFu)
            return false;
    }
    out.index = static_cast<std::uint32_t>(index);
    return true;
}

const char* DirectoryPathName(Dir dir) {
    switch (dir) {
    case Dir::Ifd0: return "$(IFD)";
    case Dir::Exif: return "$(EXIF)";
    case Dir::Gps: return "$(GPS)";
    case Dir::Interop: return "$(EXIF)/interop";
    case Dir::MakerNote: return "$(MAKERNOTE)";
    case Dir::Ifd1: return "$(IFD1)";
    }
    return "";
}

}  // namespace hlx::mxk
