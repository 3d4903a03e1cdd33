#pragma once
// Looking packed RGB24 pixels up in a table of 2^24 three-byte entries
// (entry R * 65536 + G * 256 + B holds the pixel's new R, G, B). The table
// has at least one byte of padding after its last entry.
#include <cstdint>

namespace hlx::jpeg {

// Pixels [0, count) of `in` into `out` (which may be `in`); portable.
void LookUpColoursPortable(const std::uint8_t* table, const std::uint8_t* in, std::uint8_t* out, std::uint64_t count);

// The same with AVX2 (only call when the processor has it); eight pixels a
// step, each pixel read before it is written.
void LookUpColoursAvx2(const std::uint8_t* table, const std::uint8_t* in, std::uint8_t* out, std::uint64_t count);

}  // namespace hlx::jpeg
