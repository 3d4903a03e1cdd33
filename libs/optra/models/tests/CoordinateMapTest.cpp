// Coordinate maps: sizes and layouts, the full map's lookup and the mini
// map's interpolation, including grid points that are outside.
#include "libs/optra/models/HLXCoordinateMap.h"

#include <gtest/gtest.h>

#include "app/foundation/HLXQueueThread.h"

namespace hlx::optra {
namespace {

TEST(CoordinateMapTest, FullMapStartsWithOutsideMarkers) {
  auto map = HLXCoordinateFullMap::Create(4, 2);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetKind(), HLXCoordinateMap::kFullMap);
  EXPECT_EQ(map->GetStep(), 1u);
  EXPECT_EQ(map->GetGridWidth(), 4u);
  EXPECT_EQ(map->GetGridHeight(), 2u);
  EXPECT_EQ(map->frameIndex, -1);
  std::uint64_t count = 0;
  const double* data = map->GetData(count);
  ASSERT_EQ(count, 24u);
  for (std::uint64_t i = 0; i < count; i += 3) {
    EXPECT_EQ(data[i], -1.0);
    EXPECT_EQ(data[i + 1], -1.0);
    EXPECT_EQ(data[i + 2], 0.0);
  }
}

TEST(CoordinateMapTest, MarkersWrittenOnThePool) {
  HLXQueueThread pool(3, 3);
  auto map = HLXCoordinateFullMap::Create(2000, 1000, &pool);  // about 30 fill chunks
  ASSERT_NE(map, nullptr);
  for (std::uint64_t i = 0; i < map->ElementCount(); ++i) {
    const CoordMapElement& e = map->Elements()[i];
    ASSERT_TRUE(e.x == -1.0 && e.y == -1.0 && e.weight == 0.0) << i;
  }
}

TEST(CoordinateMapTest, FullMapLookup) {
  auto map = HLXCoordinateFullMap::Create(4, 2);
  ASSERT_NE(map, nullptr);
  map->Elements()[1 * 4 + 3] = {10.5, 20.25, 0.75};
  map->Elements()[0 * 4 + 2] = {7, 8, 0};  // a point with weight 0
  CoordMapElement e;
  EXPECT_TRUE(map->Lookup(3, 1, e));
  EXPECT_EQ(e.x, 10.5);
  EXPECT_EQ(e.y, 20.25);
  EXPECT_EQ(e.weight, 0.75);
  EXPECT_FALSE(map->Lookup(2, 0, e));  // copied, but weight 0
  EXPECT_EQ(e.x, 7);
  e = {1, 2, 3};
  EXPECT_FALSE(map->Lookup(4, 0, e));  // out of range: left as it was
  EXPECT_FALSE(map->Lookup(0, 2, e));
  EXPECT_EQ(e.x, 1);
  EXPECT_EQ(e.weight, 3);
}

struct GridCase {
  std::uint32_t step, width, height;
  std::uint32_t gridWidth, gridHeight;
  std::uint32_t lastLeftColumn, lastRightColumn, lastRow;
};

const GridCase kGridCases[] = {
    // half = 1000 = 62 * 16 + 8: 62 + 1 + 1 grid columns, the last on 999.
    {16, 2000, 1000, 64, 64, 999, 1999, 999},
    // height a multiple of the step: 1920 / 16 + 1, the last row 1919.
    {16, 3840, 1920, 121, 121, 1919, 3839, 1919},
    {4, 10, 9, 3, 4, 4, 9, 8},
    {4, 10, 8, 3, 3, 4, 9, 7},  // 3 x 3 grid points: 54 doubles
    {1, 6, 3, 4, 4, 2, 5, 2},
};

class MiniMapGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(MiniMapGridTest, GridSizeAndSampledPixels) {
  const GridCase& c = GetParam();
  auto map = HLXCoordinateMiniMap::Create(c.step, c.width, c.height);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->GetKind(), HLXCoordinateMap::kMiniMap);
  EXPECT_EQ(map->GetSampleStep(), c.step);
  EXPECT_EQ(map->GetGridWidth(), c.gridWidth);
  EXPECT_EQ(map->GetGridHeight(), c.gridHeight);
  std::uint64_t count = 0;
  map->GetData(count);
  EXPECT_EQ(count, std::uint64_t{c.gridWidth} * c.gridHeight * 6);
  EXPECT_EQ(map->SampleColumn(c.gridWidth - 1, false), c.lastLeftColumn);
  EXPECT_EQ(map->SampleColumn(c.gridWidth - 1, true), c.lastRightColumn);
  EXPECT_EQ(map->SampleColumn(1, false), c.step);
  EXPECT_EQ(map->SampleColumn(1, true), c.width / 2 + c.step);
  EXPECT_EQ(map->SampleRow(c.gridHeight - 1), c.lastRow);
  EXPECT_EQ(map->GridIndex(0, 0, true), std::uint64_t{c.gridWidth} * c.gridHeight);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MiniMapGridTest, ::testing::ValuesIn(kGridCases),
                         [](const auto& info) {
                           return "Step" + std::to_string(info.param.step) + "_" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST(CoordinateMapTest, MiniMapOfStepZeroIsRefused) { EXPECT_EQ(HLXCoordinateMiniMap::Create(0, 100, 100), nullptr); }

TEST(CoordinateMapTest, OversizedMapIsRefused) {
  // 4 G x 4 G elements cannot be held: the factory says so instead of
  // failing later.
  EXPECT_EQ(HLXCoordinateFullMap::Create(0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
}

// A mini map whose every grid point holds the exact affine function
// x = 2 * column + 1, y = 3 * row + 2 of the output pixel it samples, with
// weight 1.
std::unique_ptr<HLXCoordinateMiniMap> AffineMiniMap(std::uint32_t step, std::uint32_t width, std::uint32_t height) {
  auto map = HLXCoordinateMiniMap::Create(step, width, height);
  for (std::uint32_t r = 0; r < map->GetGridHeight(); ++r)
    for (std::uint32_t c = 0; c < map->GetGridWidth(); ++c)
      for (const bool right : {false, true}) {
        const double column = map->SampleColumn(c, right), row = map->SampleRow(r);
        map->Elements()[map->GridIndex(c, r, right)] = {2 * column + 1, 3 * row + 2, 1.0};
      }
  return map;
}

TEST(CoordinateMapTest, MiniMapInterpolatesExactlyBetweenSampledPixels) {
  // Bilinear interpolation reproduces an affine function at every pixel,
  // also in the last cell, whose grid point sits on the half's last column
  // (999) and the last row rather than a full step on.
  auto map = AffineMiniMap(16, 2000, 1000);
  for (const std::uint32_t x : {0u, 5u, 16u, 500u, 991u, 992u, 995u, 999u, 1000u, 1001u, 1500u, 1999u}) {
    for (const std::uint32_t y : {0u, 7u, 984u, 990u, 999u}) {
      CoordMapElement e;
      ASSERT_TRUE(map->Lookup(x, y, e));
      EXPECT_NEAR(e.x, 2.0 * x + 1, 1e-9) << x << "," << y;
      EXPECT_NEAR(e.y, 3.0 * y + 2, 1e-9) << x << "," << y;
      EXPECT_EQ(e.weight, 1.0);
    }
  }
}

TEST(CoordinateMapTest, MiniMapColumnOfTheMiddleUsesTheRightGrid) {
  auto map = HLXCoordinateMiniMap::Create(16, 2000, 1000);
  map->Elements()[map->GridIndex(0, 0, false)] = {1, 1, 1};
  map->Elements()[map->GridIndex(0, 0, true)] = {1001, 1, 1};
  CoordMapElement e;
  ASSERT_TRUE(map->Lookup(1000, 0, e));
  EXPECT_EQ(e.x, 1001);
  ASSERT_TRUE(map->Lookup(0, 0, e));
  EXPECT_EQ(e.x, 1);
}

TEST(CoordinateMapTest, MiniMapOddWidthReachesTheLastColumn) {
  // width 21: half 10, the right half 11 columns (10 to 20).
  auto map = AffineMiniMap(4, 21, 9);
  CoordMapElement e;
  for (const std::uint32_t x : {9u, 10u, 19u, 20u}) {
    ASSERT_TRUE(map->Lookup(x, 8, e));
    EXPECT_NEAR(e.x, 2.0 * x + 1, 1e-9) << x;
  }
}

TEST(CoordinateMapTest, MiniMapLookupOutsideTheFrameIsRefused) {
  auto map = AffineMiniMap(16, 2000, 1000);
  CoordMapElement e{5, 6, 7};
  EXPECT_FALSE(map->Lookup(2000, 0, e));
  EXPECT_FALSE(map->Lookup(0, 1000, e));
  EXPECT_EQ(e.x, 5);
  EXPECT_EQ(e.weight, 7);
}

TEST(CoordinateMapTest, OutsideGridPointsGiveNoSourcePosition) {
  // A cell at the rim of the image circle: the two left grid points lie
  // inside at source x 100 and 110, the right two outside. The source
  // position comes from the inside points alone; it is never pulled toward
  // the outside marker's (-1, -1). The weight fades across the cell.
  auto map = HLXCoordinateMiniMap::Create(16, 2000, 1000);
  map->Elements()[map->GridIndex(0, 0, false)] = {100, 200, 1};
  map->Elements()[map->GridIndex(0, 1, false)] = {110, 216, 1};
  CoordMapElement e;
  ASSERT_TRUE(map->Lookup(8, 8, e));  // the middle of the cell
  EXPECT_NEAR(e.x, 105, 1e-12);
  EXPECT_NEAR(e.y, 208, 1e-12);
  EXPECT_NEAR(e.weight, 0.5, 1e-12);
  ASSERT_TRUE(map->Lookup(12, 0, e));
  EXPECT_NEAR(e.x, 100, 1e-12);
  EXPECT_NEAR(e.weight, 0.25, 1e-12);
  // On the outside column itself: nothing inside contributes.
  ASSERT_TRUE(map->Lookup(16, 4, e));
  EXPECT_EQ(e.x, -1);
  EXPECT_EQ(e.y, -1);
  EXPECT_EQ(e.weight, 0);
  // A cell with no inside point at all.
  ASSERT_TRUE(map->Lookup(40, 40, e));
  EXPECT_EQ(e.weight, 0);
  EXPECT_EQ(e.x, -1);
}

TEST(CoordinateMapTest, PartialWeightsFadeButPlacesStayInside) {
  // Inside points with fractional weights (the shading fade) interpolate
  // plainly when all four are inside.
  auto map = HLXCoordinateMiniMap::Create(10, 40, 40);
  map->Elements()[map->GridIndex(0, 0, false)] = {0, 0, 1};
  map->Elements()[map->GridIndex(1, 0, false)] = {10, 0, 0.5};
  map->Elements()[map->GridIndex(0, 1, false)] = {0, 10, 1};
  map->Elements()[map->GridIndex(1, 1, false)] = {10, 10, 0.5};
  CoordMapElement e;
  ASSERT_TRUE(map->Lookup(5, 5, e));
  EXPECT_NEAR(e.x, 5, 1e-12);
  EXPECT_NEAR(e.y, 5, 1e-12);
  EXPECT_NEAR(e.weight, 0.75, 1e-12);
}

}  // namespace
}  // namespace hlx::optra
