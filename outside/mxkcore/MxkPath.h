#pragma once
// Metadata paths of the core: "$(IFD)/{ushort=0x0110}", "$(MAKERNOTE)/{ushort=0x4059}[2]",
// "/$(IFD)/{ushort=0x0131}", "$(EXIF)/interop/{ushort=0x0001}".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/mxkcore/MxkTiff.h"

namespace hlx::mxk {

struct MetadataPath {
    Dir dir = Dir::Ifd0;
    std::uint16_t tag = 0;
    std::optional<std::uint32_t> index;
};

// False for any text that is not exactly one of the forms above (container
// names compare ignoring ASCII case; "$(1stIFD)" names the thumbnail
// directory like "$(IFD1)"; the tag is "{ushort=0x...}" or "{uint=0x...}"
// with any number of hexadecimal digits and a value up to 0xFFFF).
bool ParseMetadataPath(std::u16string_view text, MetadataPath& out);

// A path as a store meets it, by the namespace it names:
// - Exif: a directory and tag as above; "/ifd/" and "/[0]ifd/" also name
//   the 0th IFD;
// - JpegPart: "/app2/icc", "/dqt", "/sof", "dht", "sos" (the leading slash
//   is optional), "/sof" with one key ("/sof/{uint=0x10178}");
// - Movie: "/ftyp" and "/moov/..." (the text after the first slash is kept
//   in `part`, boxes and fields as written);
// - PropertyTree: "/ImageProp/..." and Camera: "$(DECAMERA)/...": names and
//   keys in order, keys also written one after the other
//   ("{ushort=0x3002}{ushort=0x1818}").
// Keys are "{ushort=0x...}" (up to 0xFFFF) or "{uint=0x...}" (up to
// 0xFFFFFFFF) with any number of hexadecimal digits; a trailing "[n]"
// selects element n.
struct PathSegment {
    bool key = false;
    std::uint32_t value = 0;  // a key's number
    std::u16string name;      // a name segment's text
    bool operator==(const PathSegment&) const = default;
};

struct StorePath {
    enum class Space { Exif, JpegPart, Movie, PropertyTree, Camera };
    Space space = Space::Exif;
    MetadataPath exif;                 // Space::Exif
    std::u16string part;               // JpegPart: "app2/icc", "dqt", "sof", "dht", "sos"; Movie: the box path
    std::vector<PathSegment> segments;  // JpegPart "sof", PropertyTree and Camera
    std::optional<std::uint32_t> index;
};

bool ParseStorePath(std::u16string_view text, StorePath& out);

// The container part of a path for a directory ("$(EXIF)/interop" for the
// interoperability directory).
const char* DirectoryPathName(Dir dir);

}  // namespace hlx::mxk
