#pragma once
// The width and height of an export from a size choice, the output layout
// and the clip's picture size.
#include <cstdint>

#include "app/foundation/HLXSharedConstants.h"

// Output layouts that change the size.
inline constexpr int kOutputLayoutHalfHeight = 6;      // with a fixed size: half the height
inline constexpr int kOutputLayoutSquare = 100;        // a square of the given width, or of the chosen height
inline constexpr int kOutputLayoutSquareHeight = 101;  // a square of the height
inline constexpr int kOutputLayoutPortrait9x16 = 103;  // height the base, width 9/16 of it
inline constexpr int kOutputLayoutThreeQuarters = 104; // with a fixed size: height 3/4 of the base
inline constexpr int kOutputLayoutPortrait3x4 = 105;   // height the base, width 3/4 of it

// With the fixed-size flag set or a size id other than 0 that id is used;
// otherwise the id is chosen from the pixel count width x height by one of
// two tables (`largeSizeTable` picks the first). The size comes from the
// shared size table and is then shaped by the layout. False, with the
// output (0, 0), when no size id results or the id is unknown.
bool GetOutputResolutionSize(int sizeId, bool fixedSize, int layout, std::uint32_t width, std::uint32_t height,
                             HLXOutputSize& output, bool largeSizeTable);
