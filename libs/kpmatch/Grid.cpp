/*
 * Lays a grid of equal cells over an image and finds the cell for a pixel. The image size must be
 * stored before read is called, as percentage margins and cell sizes are worked out from it. The
 * lookups then use the origin, cell size and counts that read has set. When read returns false,
 * some fields may already hold new values, so its result has to be checked.
 */
#include "libs/kpmatch/Grid.h"

#include <algorithm>
#include <climits>

#include "libs/kpmatch/ParamReaders.h"
#include "libs/kpmatch/ValueText.h"

namespace fpu {

namespace {

// A margin key: a negative value is a percentage of the image side; the
// result is at least minMargin and is held to the 32-bit range.
int64_t marginFrom(int32_t value, int32_t side, int minMargin) {
  // -10 on a side of 1920 gives -10 * 1920 / -100 = 192. The product is taken in 64 bits so that
  // it cannot overflow.
  int64_t margin = value;
  if (value < 0) margin = static_cast<int64_t>(value) * side / -100;
  return std::min<int64_t>(std::max<int64_t>(margin, minMargin), INT32_MAX);
}

// Cells along one side: by count (cell size computed) or by cell size.
// False when the cell size is below 1.
bool cellsAlong(const ParamNode& grid, const char* countKey, const char* sizeKey, int64_t room, int32_t& count,
                int32_t& size) {
  count = readInt(grid, countKey, 0);
  if (count < 1) {
    size = readInt(grid, sizeKey, 120);
    if (size < 1) return false;
    // The remainder stays uncovered: room 1840 at size 120 gives 15 cells and leaves 40 pixels.
    // Margins wider than the image give 0 cells here, while the branch by count returns false.
    count = static_cast<int32_t>(std::max<int64_t>(room / size, 0));
    return true;
  }
  const int64_t computed = room / count;
  if (computed < 1) return false;
  size = static_cast<int32_t>(computed);
  return true;
}

}  // namespace

bool Grid::read(const ParamDocument& document, int minMargin, bool verboseFlag) {
  verbose = verboseFlag;
  const ParamNode grid = document.section("grid");
  if (!grid.valid()) return false;

  // The present value is the default, so the initial -1 survives a missing key and is replaced
  // further down.
  kpsInCell = readInt(grid, "num_kps_in_cell", kpsInCell);

  const int64_t horz = marginFrom(readInt(grid, "horz_margin", 0), imageWidth, minMargin);
  if (!cellsAlong(grid, "horz_cell_count", "horz_cell_size", imageWidth - 2 * horz, cellCols, cellWidth_)) {
    return false;
  }
  left = static_cast<int32_t>(horz);
  // The edge of the last cell, which may lie short of the image margin.
  right = static_cast<int32_t>(static_cast<int64_t>(cellCols) * cellWidth_ + left);

  const int32_t vert = readInt(grid, "vert_margin", 0);
  const int64_t topMargin = marginFrom(readInt(grid, "top_margin", vert), imageHeight, minMargin);
  const int64_t bottomMargin = marginFrom(readInt(grid, "bottom_margin", vert), imageHeight, minMargin);
  if (!cellsAlong(grid, "vert_cell_count", "vert_cell_size", imageHeight - topMargin - bottomMargin, cellRows,
                  cellHeight_)) {
    return false;
  }
  top = static_cast<int32_t>(topMargin);
  bottom = static_cast<int32_t>(static_cast<int64_t>(cellRows) * cellHeight_ + top);

  const ParamNode excluded = grid["excluded_rect"];
  excludedEnabled = readYesNo(excluded, "enabled", false);
  excludedX = readInt(excluded, "x", 0);
  excludedY = readInt(excluded, "y", 0);
  excludedWidth = readInt(excluded, "width", 0);
  excludedHeight = readInt(excluded, "height", 0);

  // Clears the initial 30 of the first octave and the values of an earlier read.
  std::fill(std::begin(minKpsOfOctave), std::end(minKpsOfOctave), 0);
  const ParamNode octaves = document.section("VEKA")["num_min_kps_in_cell_of_octave"];
  if (octaves.isSequence()) {
    int64_t sum = 0;
    const size_t count = std::min<size_t>(octaves.size(), kOctaves);
    for (size_t i = 0; i < count; ++i) {
      const auto value = wholeInt(octaves.element(i).text());
      // The first entry that is not a whole number ends the list; the values before it count.
      if (!value) break;
      minKpsOfOctave[i] = *value;
      sum += *value;
    }
    // Without an explicit slot count, the octave minimums decide: 20, 10 and 5 give 35.
    if (kpsInCell < 1) kpsInCell = static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
  } else {
    if (kpsInCell < 1) kpsInCell = 30;
    minKpsOfOctave[0] = kpsInCell;
  }

  const int64_t cells = static_cast<int64_t>(cellRows) * cellCols;
  if (cells > kMaxCellsOrSlots || kpsInCell > kMaxCellsOrSlots) return false;
  // Each factor can pass and the product still be too large: 200 cells of 32767 slots exceed
  // 4194304.
  if (cells * kpsInCell > kMaxKpsInFrame) return false;
  maxKpsInFrame = static_cast<int32_t>(cells * kpsInCell);
  valid = true;
  return true;
}

int Grid::cellArea() const {
  return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(cellHeight_) * cellWidth_, INT32_MAX));
}

int Grid::cellCol(int x) const { return static_cast<int>((static_cast<int64_t>(x) - left) / cellWidth_); }

int Grid::cellRow(int y) const { return static_cast<int>((static_cast<int64_t>(y) - top) / cellHeight_); }

bool Grid::cellOfPoint(int x, int y, int* index) const { return cellOf(cellCol(x), cellRow(y), index); }

bool Grid::cellOf(int col, int row, int* index) const {
  // Outside the grid, index is left untouched. Inside, 15 columns with col 3 and row 2 give 33.
  if (col < 0 || col >= cellCols || row < 0 || row >= cellRows) return false;
  *index = cellCols * row + col;
  return true;
}

}  // namespace fpu
