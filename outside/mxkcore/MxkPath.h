#pragma once
// Metadata paths of the core: "$(IFD)/{ushort=0x0110}", "$(MAKERNOTE)/{ushort=0x4059}[2]",
// "/$(IFD)/{ushort=0x0131}", "$(EXIF)/interop/{ushort=0x0001}".
#include <cstdint>
#include <optional>
#include <string_view>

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
// with 1 to 8 hexadecimal digits and a value up to 0xFFFF).
bool ParseMetadataPath(std::u16string_view text, MetadataPath& out);

// The container part of a path for a directory ("$(EXIF)/interop" for the
// interoperability directory).
const char* DirectoryPathName(Dir dir);

}  // namespace hlx::mxk
