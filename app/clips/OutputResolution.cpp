/*
 * Turns a size id into the width and height of an export. The id is either the caller's or looked
 * up from the clip's exact pixel count in one of two tables; the shared size table then gives the
 * plain size, which the layout reshapes in integer arithmetic. The steps depend on their order,
 * since the layout step still needs to know whether the id was looked up.
 */
#include "app/clips/OutputResolution.h"

#include <cstddef>

namespace {

struct PixelCountSize {
  std::uint32_t pixelCount;
  int sizeId;
};

// Picture sizes of the supported cameras (width x height) to the export
// size they are given when the user chose none.
constexpr PixelCountSize kLargeSizeTable[] = {
    {8294400, 4},   {8847360, 4},   {10581504, 4},  {11625984, 4},  {15360000, 2},  {18984000, 2},
    {19961856, 2},  {22488576, 2},  {24000000, 2},  {25557120, 2},  {31850496, 1},  {32294400, 1},
    {33177600, 1},  {35389440, 1},  {44761088, 1},  {96000000, 8},  {179044352, 9},
};

// The same count can lead to another id than in the large table: 15360000 gives 2 there and 4
// here.
constexpr PixelCountSize kSmallSizeTable[] = {
    {2073600, 4},   {2211840, 4},   {3840000, 4},   {5904384, 4},   {8055040, 4},   {8294400, 4},
    {8847360, 4},   {9345024, 4},   {10063872, 4},  {10581504, 4},  {11625984, 4},  {15360000, 4},
    {17258496, 4},  {18689280, 3},  {18984000, 3},  {19961856, 3},  {22488576, 3},  {24000000, 3},
    {25557120, 2},  {31850496, 2},  {32294400, 2},  {33177600, 1},  {35389440, 1},  {44761088, 1},
    {96000000, 8},  {179044352, 9},
};

template <std::size_t N>
int SizeIdForPixelCount(const PixelCountSize (&table)[N], std::uint32_t pixelCount) {
  for (const PixelCountSize& row : table)
    if (row.pixelCount == pixelCount) return row.sizeId;
  // Counts match exactly, with no nearest size. For a count outside the table the 0 goes on to the
  // shared table's lookup like any other id.
  return 0;
}

}  // namespace

bool GetOutputResolutionSize(int sizeId, bool fixedSize, int layout, std::uint32_t width, std::uint32_t height,
                             HLXOutputSize& output, bool largeSizeTable) {
  output = HLXOutputSize{0, 0};
  // Kept in a flag because sizeId is overwritten below, while the square layout still has to tell
  // a looked-up id from a given one.
  const bool chosen = !fixedSize && sizeId == 0;
  if (chosen) {
    // The product wraps like the 32-bit count it stands for.
    const std::uint32_t pixelCount = width * height;
    // A clip of 3840 x 2160 has 8294400 pixels, which gives id 4 in either table.
    sizeId = largeSizeTable ? SizeIdForPixelCount(kLargeSizeTable, pixelCount)
                            : SizeIdForPixelCount(kSmallSizeTable, pixelCount);
  }
  const auto found = OutputSizeById.find(sizeId);
  if (found == OutputSizeById.end()) return false;

  std::uint32_t outWidth = static_cast<std::uint32_t>(found->second.width);
  std::uint32_t outHeight = static_cast<std::uint32_t>(found->second.height);
  if (fixedSize && layout == kOutputLayoutHalfHeight) outHeight /= 2;

  std::uint32_t base = outWidth;
  if (layout == kOutputLayoutSquare) {
    // For a table size of 4096 x 2160, a looked-up id gives a square of 2160 and a given id a
    // square of 4096.
    if (chosen)
      outWidth = outHeight;
    else
      outHeight = outWidth;
    base = outHeight;
  } else if (layout == kOutputLayoutSquareHeight) {
    outWidth = outHeight;
    base = outHeight;
  }
  // Whole-number arithmetic that rounds down: a base of 2160 gives 1620 here, and 1215 for the
  // 9/16 width below.
  const std::uint32_t threeQuarters = (base * 3) >> 2;

  if (fixedSize && layout == kOutputLayoutThreeQuarters) {
    outHeight = threeQuarters;
  } else if (layout == kOutputLayoutPortrait9x16) {
    outHeight = base;
    outWidth = (base * 9) >> 4;
  } else if (layout == kOutputLayoutPortrait3x4) {
    outHeight = base;
    outWidth = threeQuarters;
  }
  output = HLXOutputSize{static_cast<int>(outWidth), static_cast<int>(outHeight)};
  return true;
}
