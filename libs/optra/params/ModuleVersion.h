#pragma once
// The four version numbers of a module file (ModuleVersionNote.h).
#include "libs/optra/params/ConsoleSink.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace hlx::optra {

// On true `numbers` holds major, minor, build and revision; on false it holds
// four zeros and the reason went to the error console.
bool GetFileVersionNumbers(std::u16string_view modulePath, std::vector<std::uint16_t>& numbers,
                           const ConsoleSink& console = {});

}  // namespace hlx::optra
