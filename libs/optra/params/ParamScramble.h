#pragma once
// Scrambling of ".pin" lens parameter files: a bytewise exclusive-or with a
// keystream that restarts at the first byte of every file. The same call
// scrambles and unscrambles; every reader and writer of ".pin" files uses it.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hlx::optra {

// Scrambles (or unscrambles) `size` bytes that start at the beginning of a file.
void ScrambleParamBytes(std::uint8_t* bytes, std::size_t size);
void ScrambleParamBytes(char* bytes, std::size_t size);

// True when the name's extension (what follows the last "." of the file
// name) is "pin" in any letter case.
bool IsScrambledParamFileName(std::string_view path);

}  // namespace hlx::optra
