#pragma once
// The parameter texts handed to the calibration library.
#include <string>

namespace hlx::optra {

enum class CalibYamlKind { kA, kB, kC };

// The whole text, byte for byte as the library expects it.
std::string CalibYamlText(CalibYamlKind kind);

}  // namespace hlx::optra
