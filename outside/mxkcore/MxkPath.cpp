/*
 * Turns UTF-16 metadata paths into directories, tags, segments and indexes, and gives back the
 * spelling of a directory. ParseMetadataPath takes the strict form: one container, one key and an
 * optional index. ParseStorePath accepts more forms: it tests prefixes in turn, hands the
 * remainder to ParseSegments or ParseMetadataPath, and uses the strict form as its last resort.
 * The helpers share no state; ParseKey shortens the caller's view as it reads, so what is left is
 * the next helper's input. A false result can leave the output partly filled.
 */
#include "outside/mxkcore/MxkPath.h"

#include "platform/text/Text.h"

namespace hlx::mxk {

namespace {

struct Container {
    const char16_t* name;
    Dir dir;
};

// The first match wins, so a container that extends another one's spelling has to stand before it.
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

// Reads one key from the front of the text and removes it. "{ushort=0x9003}[1]" gives 0x9003 and
// leaves "[1]". On failure the prefix may already be gone, so callers give up rather than try
// another form on the same view.
bool ParseKey(std::u16string_view& text, std::uint32_t& value) {
    const std::u16string_view open16 = u"{ushort=0x", open32 = u"{uint=0x";
    std::uint32_t limit = 0xFFFFFFFFu;
    if (StartsWithIgnoreCase(text, open16)) {
        text.remove_prefix(open16.size());
        limit = 0xFFFF;
    } else if (StartsWithIgnoreCase(text, open32)) {
        text.remove_prefix(open32.size());
    } else {
        return false;
    }
    std::uint64_t v = 0;
    std::size_t digits = 0;
    while (digits < text.size() && HexDigit(text[digits]) >= 0) {
        v = v << 4 | static_cast<std::uint32_t>(HexDigit(text[digits]));
        // Checked after every digit, so v cannot overflow however many digits follow; leading
        // zeros are accepted in any number.
        if (v > limit)
            return false;
        ++digits;
    }
    if (digits == 0 || v > limit || digits >= text.size() || text[digits] != u'}')
        return false;
    value = static_cast<std::uint32_t>(v);
    text.remove_prefix(digits + 1);
    return true;
}

// No text at all is a valid path end and leaves the index unset, which differs from "[0]".
bool ParseIndex(std::u16string_view text, std::optional<std::uint32_t>& index) {
    index.reset();
    if (text.empty())
        return true;
    // Two brackets and 1 to 10 decimal digits, hence 3 to 12 characters. Ten digits can still
    // exceed 32 bits, so the loop checks the value too.
    if (text.front() != u'[' || text.back() != u']' || text.size() < 3 || text.size() > 12)
        return false;
    std::uint64_t n = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return false;
        n = n * 10 + (text[i] - u'0');
        if (n > 0xFFFFFFFFu)
            return false;
    }
    index = static_cast<std::uint32_t>(n);
    return true;
}

// Names and keys up to an optional trailing index; a slash ends a name and
// may follow a key; a trailing slash is allowed.
bool ParseSegments(std::u16string_view text, std::vector<PathSegment>& segments, std::optional<std::uint32_t>& index) {
    segments.clear();
    while (!text.empty()) {
        if (text.front() == u'/') {
            text.remove_prefix(1);
            continue;
        }
        // ParseIndex takes everything that remains, so an index can only come last:
        // "a/{uint=0x10}[2]" gives the name a, the key 0x10 and index 2.
        if (text.front() == u'[')
            return ParseIndex(text, index);
        PathSegment s;
        if (text.front() == u'{') {
            s.key = true;
            if (!ParseKey(text, s.value))
                return false;
        } else {
            std::size_t end = 0;
            while (end < text.size() && text[end] != u'/' && text[end] != u'{' && text[end] != u'[')
                ++end;
            if (end < text.size() && text[end] != u'/')
                return false;  // a name runs into a key or an index
            s.name = std::u16string(text.substr(0, end));
            text.remove_prefix(end);
        }
        segments.push_back(std::move(s));
    }
    index.reset();
    return true;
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
    // The tag is selected as a 16- or a 32-bit number; either way it must fit
    // a TIFF tag.
    std::uint32_t tag = 0;
    if (!found || !ParseKey(text, tag) || tag > 0xFFFF)
        return false;
    out.tag = static_cast<std::uint16_t>(tag);
    // Whatever follows the key must be an index or nothing, so a trailing slash is refused here.
    return ParseIndex(text, out.index);
}

bool ParseStorePath(std::u16string_view text, StorePath& out) {
    out = StorePath{};
    std::u16string_view rest = text;
    if (!rest.empty() && rest.front() == u'/')
        rest.remove_prefix(1);
    // The 0th IFD under its other spellings.
    for (std::u16string_view alias : {std::u16string_view(u"[0]ifd/"), std::u16string_view(u"ifd/")}) {
        if (StartsWithIgnoreCase(rest, alias)) {
            std::u16string spelled = u"$(IFD)/";
            spelled.append(rest.substr(alias.size()));
            return ParseMetadataPath(spelled, out.exif);
        }
    }
    // The number passed to substr here and in the branches below is the length of the prefix just
    // matched.
    if (StartsWithIgnoreCase(rest, u"$(DECAMERA)/")) {
        out.space = StorePath::Space::Camera;
        return ParseSegments(rest.substr(12), out.segments, out.index);
    }
    if (StartsWithIgnoreCase(rest, u"ImageProp/")) {
        out.space = StorePath::Space::PropertyTree;
        return ParseSegments(rest.substr(10), out.segments, out.index);
    }
    if (rest == u"ftyp" || StartsWithIgnoreCase(rest, u"moov/")) {
        out.space = StorePath::Space::Movie;
        out.part = std::u16string(rest);
        return true;
    }
    // Whole-path matches, case-sensitive. They come before the fallback because "$(IFD)/image" has
    // a container but no key, which ParseMetadataPath would refuse.
    for (std::u16string_view part : {u"app2/icc", u"dqt", u"sof", u"dht", u"sos", u"QRWImage", u"$(IFD)/image"}) {
        if (rest == part) {
            out.space = StorePath::Space::JpegPart;
            out.part = std::u16string(part);
            return true;
        }
    }
    if (StartsWithIgnoreCase(rest, u"sof/")) {
        out.space = StorePath::Space::JpegPart;
        out.part = u"sof";
        // Exactly one key must follow, with or without an index; a name or a second segment is
        // refused.
        return ParseSegments(rest.substr(4), out.segments, out.index) && out.segments.size() == 1 &&
               out.segments[0].key;
    }
    // Gets the original text, since ParseMetadataPath strips a leading slash itself; passing rest
    // would let a second slash through.
    return ParseMetadataPath(text, out.exif);
}

// Each spelling returned is one kContainers maps back to the same directory; the caller adds the
// slash and the key.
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
