// The module string-section reader on arbitrary module files: the ELF
// section headers are walked, the section is cut out and every text of the
// table's range is looked up.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "libs/propformat/StringSection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view image(reinterpret_cast<const char*>(data), size);
    const auto section = propformat::ReadElfSection(image, propformat::kStringSectionName);
    for (std::uint32_t id = 96; id < 144; ++id)
        propformat::LookUpString(section, id);
    // The image itself as a section.
    const std::vector<std::uint8_t> raw(data, data + size);
    for (std::uint32_t id = 0; id < 48; ++id)
        propformat::LookUpString(raw, id);
    return 0;
}
