#pragma once
// The outside UI text library libHalvistaRsc.so, loaded by path from the
// program's folder. It answers text requests by number.
#include "platform/hlx_export.h"

#include <cstdint>

// Copies the text of `id` into `buffer` (UTF-16), cut to capacity - 1 units
// and always NUL-terminated when capacity > 0. Returns the units written
// without the terminator; 0 for an unknown id, a null buffer or capacity <= 0.
HLX_EXTERN_C int HalvistaRscLoadString(std::uint32_t id, char16_t* buffer, int capacity);

// The symbol's name and type, for the loader.
inline constexpr const char* kHalvistaRscLoadStringSymbol = "HalvistaRscLoadString";
using HalvistaRscLoadStringFn = int (*)(std::uint32_t, char16_t*, int);
