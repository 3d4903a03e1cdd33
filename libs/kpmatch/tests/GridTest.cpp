/*
 * Feeds small parameter texts to the grid reader and compares the resulting cell layout, keypoint
 * capacities, excluded rectangle and cell lookups with numbers worked out by hand. ReadGrid is the
 * way in for all the tests: it parses a text, gives the grid its image size and runs the read with
 * a smallest margin of 23. The tests then look at the public fields or go through the GridIF
 * accessors of the same object. Nothing is shared between tests, so each builds its own grids.
 */
#include "libs/kpmatch/Grid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using fpu::Grid;
using fpu::ParamDocument;

// Keeps the grid beside the result, so a test can still look at the grid after a read that failed.
struct Read {
  bool ok;
  Grid grid;
};

// The image size has to be set before read(), because percentage margins and computed cell sizes
// are derived from it. A parse failure is reported with EXPECT since ASSERT cannot be used in a
// function that returns a value.
Read ReadGrid(const std::string& text, int width, int height, int minMargin) {
  ParamDocument doc;
  EXPECT_TRUE(doc.loadParameters(text.c_str())) << text;
  Read r{false, Grid()};
  r.grid.imageWidth = width;
  r.grid.imageHeight = height;
  r.ok = r.grid.read(doc, minMargin, false);
  return r;
}

TEST(KeypointGrid, CellsInsideTheMargins) {
  struct Case {
    std::string grid;
    int width, height, minMargin;
    int cols, rows, cellWidth, cellHeight, left, top, right, bottom;
  };
  // A negative margin is a percentage of the image: -10 of 1920 gives 192, which leaves 1536
  // pixels, or 15 cells of 100, ending at 192 + 1500 = 1692. With a count the size is computed:
  // (1080 - 40 - 108) / 4 = 233. A margin below the smallest one is raised to it, as 10 becomes
  // 23.
  const Case cases[] = {
      // Patch size 31: the smallest margin is 31 / 2 + 8 = 23.
      {"horz_cell_size: 120, vert_cell_size: 120", 1920, 1080, 23, 15, 8, 120, 120, 23, 23, 1823, 983},
      {"horz_margin: -10, horz_cell_size: 100", 1920, 1080, 23, 15, 8, 100, 120, 192, 23, 1692, 983},
      {"horz_margin: 32, horz_cell_count: 16", 1920, 1080, 23, 16, 8, 116, 120, 32, 23, 1888, 983},
      {"vert_margin: 40, bottom_margin: -10, vert_cell_count: 4", 1920, 1080, 23, 15, 4, 120, 233, 23, 40, 1823,
       972},
      {"top_margin: 10, vert_cell_size: 100", 640, 480, 23, 4, 4, 120, 100, 23, 23, 503, 423},
      // No room for a cell: 0 cells, never fewer.
      {"horz_cell_size: 120", 100, 100, 23, 0, 0, 120, 120, 23, 23, 23, 23},
      {"horz_margin: 4000", 1920, 1080, 23, 0, 8, 120, 120, 4000, 23, 4000, 983},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    Read r = ReadGrid("grid: {" + c.grid + "}\n", c.width, c.height, c.minMargin);
    ASSERT_TRUE(r.ok);
    const fpu::GridIF& g = r.grid;
    EXPECT_EQ(g.numHorzCell(), c.cols);
    EXPECT_EQ(g.numVertCell(), c.rows);
    EXPECT_EQ(g.cellWidth(), c.cellWidth);
    EXPECT_EQ(g.cellHeight(), c.cellHeight);
    EXPECT_EQ(g.areaLeft(), c.left);
    EXPECT_EQ(g.areaTop(), c.top);
    EXPECT_EQ(r.grid.right, c.right);
    EXPECT_EQ(r.grid.bottom, c.bottom);
    EXPECT_EQ(g.areaWidth(), c.right - c.left);
    EXPECT_EQ(g.areaHeight(), c.bottom - c.top);
    EXPECT_EQ(g.numCells(), c.cols * c.rows);
    EXPECT_TRUE(r.grid.valid);
  }
}

TEST(KeypointGrid, KeypointsPerCellAndPerOctave) {
  Read list = ReadGrid("grid: {}\nVEKA: {num_min_kps_in_cell_of_octave: [10, 5, 5]}\n", 1920, 1080, 23);
  ASSERT_TRUE(list.ok);
  EXPECT_EQ(list.grid.maxNumDataInCell(), 20);
  // Octaves past the end of the list read as 0, hence the fourth value.
  EXPECT_EQ(std::vector<int>(list.grid.minKpsOfOctave, list.grid.minKpsOfOctave + 4),
            (std::vector<int>{10, 5, 5, 0}));
  EXPECT_EQ(list.grid.maxNumKpsInFrame(), 15 * 8 * 20);

  Read given = ReadGrid("grid: {num_kps_in_cell: 8}\nVEKA: {num_min_kps_in_cell_of_octave: [10, 5]}\n", 1920, 1080,
                        23);
  // A given num_kps_in_cell wins over the sum of the octave list, which would be 15.
  EXPECT_EQ(given.grid.maxNumDataInCell(), 8);
  EXPECT_EQ(given.grid.minKpsOfOctave[1], 5);

  Read stops = ReadGrid("grid: {}\nVEKA: {num_min_kps_in_cell_of_octave: [4, 2.5, 7]}\n", 1920, 1080, 23);
  EXPECT_EQ(stops.grid.maxNumDataInCell(), 4);  // stops at the first element that is no whole integer
  EXPECT_EQ(stops.grid.minKpsOfOctave[1], 0);

  Read scalar = ReadGrid("grid: {}\nVEKA: {num_min_kps_in_cell_of_octave: 12}\n", 1920, 1080, 23);
  // A single number in place of a list is not taken as 12: the first octave gets 30 instead.
  EXPECT_EQ(scalar.grid.maxNumDataInCell(), 30);
  EXPECT_EQ(scalar.grid.minKpsOfOctave[0], 30);
  EXPECT_EQ(scalar.grid.minKpsOfOctave[1], 0);

  Read negative = ReadGrid("grid: {}\nVEKA: {num_min_kps_in_cell_of_octave: [-4, 1]}\n", 1920, 1080, 23);
  // Clamping the elements one by one would give 0 + 1 = 1, so 0 is expected only if the -4 still
  // counts.
  EXPECT_EQ(negative.grid.maxNumDataInCell(), 0);  // a count below 0 becomes 0

  std::string many = "grid: {}\nVEKA: {num_min_kps_in_cell_of_octave: [";
  for (int i = 0; i < 25; ++i) many += std::to_string(i + 1) + (i < 24 ? "," : "]}\n");
  Read twenty = ReadGrid(many, 1920, 1080, 23);
  // Elements 21 to 25 are ignored; with them the sum would be 325.
  EXPECT_EQ(twenty.grid.maxNumDataInCell(), 210);  // 1 + ... + 20
  EXPECT_EQ(twenty.grid.minKpsOfOctave[19], 20);
}

TEST(KeypointGrid, ExcludedRectangle) {
  Read r = ReadGrid("grid:\n  excluded_rect: {enabled: Yes, x: 10, y: 20, width: 30, height: 40}\n", 640, 480, 23);
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.grid.excludedEnabled);
  EXPECT_EQ(r.grid.excludedX, 10);
  EXPECT_EQ(r.grid.excludedY, 20);
  EXPECT_EQ(r.grid.excludedWidth, 30);
  EXPECT_EQ(r.grid.excludedHeight, 40);
  Read on = ReadGrid("grid:\n  excluded_rect: {enabled: on}\n", 640, 480, 23);
  // The switch takes "Yes" but not "on", which leaves the rectangle disabled.
  EXPECT_FALSE(on.grid.excludedEnabled);
}

TEST(KeypointGrid, ReadsThatFail) {
  // At 1920 x 1080 the usable area is 1874 x 1034. A count of 5000 gives 1874 / 5000 = 0 pixels
  // per cell, cells of 1 x 1 give 1937716 cells, and the last text asks for 62 x 8 x 32000 =
  // 15872000 slots.
  const char* texts[] = {
      "other: {}\n",                                        // no grid section
      "grid: {horz_cell_size: 0}\n",                        // a cell size below 1
      "grid: {vert_cell_size: -3}\n",
      "grid: {horz_cell_count: 5000}\n",                    // computed width below 1
      "grid: {horz_cell_size: 1, vert_cell_size: 1}\n",     // too many cells to number
      "grid: {num_kps_in_cell: 40000}\n",                   // too many slots to number
      "grid: {num_kps_in_cell: 32000, horz_cell_size: 30}\n",  // too many slots to hold
  };
  for (const char* text : texts) {
    Read r = ReadGrid(text, 1920, 1080, 23);
    EXPECT_FALSE(r.ok) << text;
    EXPECT_FALSE(r.grid.valid) << text;
  }
}

TEST(KeypointGrid, CellLookup) {
  Read r = ReadGrid("grid: {horz_cell_size: 120, vert_cell_size: 120}\n", 1920, 1080, 23);
  ASSERT_TRUE(r.ok);
  const fpu::GridIF& g = r.grid;
  int index = 99;
  EXPECT_FALSE(g.cellOf(-1, 0, &index));
  // A refused lookup leaves the caller's index as it was.
  EXPECT_EQ(index, 99);
  EXPECT_FALSE(g.cellOf(15, 0, &index));
  EXPECT_FALSE(g.cellOf(0, 8, &index));
  EXPECT_TRUE(g.cellOf(14, 7, &index));
  EXPECT_EQ(index, 7 * 15 + 14);
  // Truncation toward zero: up to a cell left of the area still falls into column 0.
  EXPECT_TRUE(g.cellOfPoint(23 - 5, 23, &index));
  EXPECT_EQ(index, 0);
  EXPECT_EQ(g.cellCol(23 - 119), 0);
  EXPECT_EQ(g.cellCol(23 - 120), -1);
  EXPECT_EQ(g.cellRow(23 + 240), 2);
  EXPECT_TRUE(g.cellOfPoint(1822, 982, &index));
  // (1822 - 23) / 120 = 14 and (982 - 23) / 120 = 7, so this is the last cell, 7 x 15 + 14. One
  // pixel further right gives column 15, which is outside.
  EXPECT_EQ(index, 119);
  EXPECT_FALSE(g.cellOfPoint(1823, 500, &index));
  // INT32_MIN - 23 does not fit 32 bits, so the difference has to be taken in 64 bits.
  EXPECT_EQ(g.cellCol(INT32_MIN), (static_cast<int64_t>(INT32_MIN) - 23) / 120);
  EXPECT_EQ(g.cellArea(), 14400);
}

}  // namespace
