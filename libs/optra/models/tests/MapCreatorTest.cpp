// Map builders: the choice of the lens model, builds from transform
// functions and through the map creator, the pool's slicing, and agreement
// between the maps and the direct transform.
#include "libs/optra/models/HLXOptraMapCreator.h"
#include "libs/optra/models/tests/LensModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <thread>

namespace hlx::optra {
namespace {

// One row of the choice table: the three numbers handed to the map creator and the transform mode
// expected for them. A negative tfMode also means that GetTransformer must return null.
struct ChoiceCase {
  std::uint32_t kind, mode, lens;
  std::int32_t tfMode;  // -1: no transformer
};

// The rows pair inputs that differ in one number to show which one decides. Kind 3 with mode 2
// gives the screen model for lens 3 but the plain equirectangular one for lens 1, while modes 102
// and 106 lie beyond the ranges that kinds 2 and 4 accept.
const ChoiceCase kChoices[] = {
    {3, 2, 3, kModeTwoEyeEquiScreen},     {3, 2, 1, kModeTwoEyeEquirect},
    {3, 1, 2, kModeTwoEyeEquirect},       {3, 3, 0, kModeTwoEyeEquirect},
    {3, 4, 1, -1},                        {5, 4, 3, kModeTwoEyeProjection},
    {5, 6, 1, kModeTwoEyeProjectionNoMargin}, {5, 1, 1, -1},
    {2, 100, 101, kModeSingleLensEquirect}, {2, 101, 1, kModeSingleLensEquirect},
    {2, 102, 101, -1},                    {4, 102, 101, kModeSingleLensProjection},
    {4, 105, 3, kModeSingleLensProjection}, {4, 106, 101, -1},
    {1, 1, 1, -1},                        {6, 1, 1, -1},
};

class MapCreatorChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(MapCreatorChoiceTest, TransformerForKindModeAndLens) {
  const ChoiceCase& c = GetParam();
  EXPECT_EQ(HLXOptraMapCreator::TransformerModeFor(c.kind, c.mode, c.lens), c.tfMode);
  // Constructing a creator for an unsupported combination is allowed: it still reports the kind
  // and mode it was given, and only its transformer is missing.
  HLXOptraMapCreator creator(c.kind, c.mode, c.lens);
  EXPECT_EQ(creator.GetOutputKind(), c.kind);
  EXPECT_EQ(creator.GetMode(), c.mode);
  EXPECT_EQ(creator.GetTransformer() != nullptr, c.tfMode >= 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MapCreatorChoiceTest, ::testing::ValuesIn(kChoices),
                         [](const auto& info) {
                           // The test name is built from the three inputs, so two rows with the
                           // same kind, mode and lens would clash, as gtest needs unique names
                           // within a suite.
                           return "Kind" + std::to_string(info.param.kind) + "_Mode" + std::to_string(info.param.mode) +
                                  "_Lens" + std::to_string(info.param.lens);
                         });

TEST(MapCreatorTest, ClassesOfTheChoice) {
  // Each creator here is a temporary that owns the transformer only until the end of the check, so
  // the pointer must not be kept for later lines. A dynamic_cast also accepts derived classes, so
  // the checks do not pin the exact type.
  EXPECT_NE(dynamic_cast<const HLXOptraCoordTransformer_2_32g_equi_screen*>(
                HLXOptraMapCreator(3, 2, 3).GetTransformer()),
            nullptr);
  EXPECT_NE(dynamic_cast<const HLXOptraCoordTransformer_2_32g*>(HLXOptraMapCreator(3, 2, 1).GetTransformer()), nullptr);
  // Kind 5 with mode 5 is asked for twice, and the lens number alone (2 here, 3 in the next check)
  // selects the class.
  EXPECT_NE(dynamic_cast<const HLXOptraCoordTransformer_GorVinNuvel_projection*>(
                HLXOptraMapCreator(5, 5, 2).GetTransformer()),
            nullptr);
  EXPECT_NE(dynamic_cast<const HLXOptraCoordTransformer_2_32g_projection*>(HLXOptraMapCreator(5, 5, 3).GetTransformer()),
            nullptr);
  EXPECT_NE(dynamic_cast<const HLXOptraCoordTransformer_1_9_3_SingleLens_equi*>(
                HLXOptraMapCreator(2, 100, 101).GetTransformer()),
            nullptr);
  EXPECT_NE(dynamic_cast<const HLXOptraCoordTransformer_SingleLens_projection*>(
                HLXOptraMapCreator(4, 103, 101).GetTransformer()),
            nullptr);
}

// Compares the stored elements directly instead of using Lookup, so it works for full and mini
// maps alike. The outside marker is exactly x = -1, y = -1 and weight 0, and a single differing
// field makes the result false.
bool AllOutside(const HLXCoordinateMap& map) {
  for (std::uint64_t i = 0; i < map.ElementCount(); ++i) {
    const CoordMapElement& e = map.Elements()[i];
    if (e.x != -1.0 || e.y != -1.0 || e.weight != 0.0) return false;
  }
  return true;
}

// A two-eye lens whose circles fill a 1024 x 512 image (centres 256 and
// 768, 90 degrees at 256 pixels) with some distortion, into a 64 x 32
// output.
OPTRA_T SmallRecord() {
  OPTRA_T r = testing::FilledCirclesRecord(1024, 512, 64, 32);
  r.distortion_coeff2 = 3;
  r.shade_mask = 1;
  return r;
}

TEST(MapCreatorTest, CreatorWithoutTransformerBuildsNothing) {
  HLXQueueThread pool(2, 2);
  HLXOptraMapCreator creator(5, 1, 1);
  // This combination has no transformer, so all four build calls must return without writing a
  // point, even when they are given angles.
  creator.Initialize(SmallRecord());
  auto full = HLXCoordinateFullMap::Create(64, 32);
  auto mini = HLXCoordinateMiniMap::Create(8, 64, 32);
  const double angles[3] = {1000, 2000, 3000};
  creator.BuildFullMap(pool, *full);
  creator.BuildFullMapRotated(angles, angles, pool, *full);
  creator.BuildMiniMap(pool, *mini);
  creator.BuildMiniMapRotated(angles, angles, pool, *mini);
  EXPECT_TRUE(AllOutside(*full));
  EXPECT_TRUE(AllOutside(*mini));
}

// Writes plausible values but reports failure, which shows that the builders go by the returned
// result and not by the coordinates or the weight.
EOptraResult AlwaysOutside(const OPTRA_T&, double& x, double& y, double& weight, std::int32_t, std::int32_t) {
  x = 3;
  y = 4;
  weight = 1;
  return kOptraOutside;
}

// Reports the pixel itself as the source point, with a weight that tells
// the half, and notes which threads ran.
std::mutex gThreadsLock;
// Shared by all workers, hence the lock around the insertion. The tests clear and read it without
// the lock, before and after a build, and so rely on setupCoordMap returning only when its workers
// are done.
std::set<std::thread::id> gThreads;
EOptraResult PixelItself(const OPTRA_T&, double& x, double& y, double& weight, std::int32_t column, std::int32_t row) {
  {
    std::lock_guard<std::mutex> lock(gThreadsLock);
    gThreads.insert(std::this_thread::get_id());
  }
  x = column;
  y = row;
  // A weight that is neither the marker's 0 nor a full 1, so finding it in a map proves that it
  // came from this function.
  weight = 0.5;
  return kOptraInside;
}

TEST(MapCreatorTest, FunctionBuildThatFailsEverywhereLeavesMarkers) {
  HLXQueueThread pool(3, 3);
  auto full = HLXCoordinateFullMap::Create(50, 20);
  setupCoordMap(*full, SmallRecord(), pool, AlwaysOutside);
  EXPECT_TRUE(AllOutside(*full));
  auto mini = HLXCoordinateMiniMap::Create(4, 50, 20);
  setupCoordMap(*mini, SmallRecord(), pool, AlwaysOutside);
  EXPECT_TRUE(AllOutside(*mini));
}

TEST(MapCreatorTest, FunctionBuildFillsEveryPixel) {
  HLXQueueThread pool(4, 4);
  auto full = HLXCoordinateFullMap::Create(50, 20);
  setupCoordMap(*full, SmallRecord(), pool, PixelItself);
  for (std::uint32_t y = 0; y < 20; ++y)
    for (std::uint32_t x = 0; x < 50; ++x) {
      CoordMapElement e;
      ASSERT_TRUE(full->Lookup(x, y, e));
      ASSERT_EQ(e.x, x);
      ASSERT_EQ(e.y, y);
      ASSERT_EQ(e.weight, 0.5);
    }
}

TEST(MapCreatorTest, MiniMapSamplesTheLastColumnOfEachHalf) {
  HLXQueueThread pool(2, 2);
  auto mini = HLXCoordinateMiniMap::Create(16, 2000, 40);
  // The sampled range follows the map's 2000 x 40 and not the record's 64 x 32 output, otherwise
  // columns such as 1999 could not appear below.
  setupCoordMap(*mini, SmallRecord(), pool, PixelItself);
  // Each half has 1000 columns sampled every 16. Column 992 is the last regular sample, and the
  // next, 1008, would leave the half, so it is pulled back to 999, or 1999 on the right. Rows
  // behave alike: after 0, 16 and 32, row 48 becomes 39.
  const std::uint32_t last = mini->GetGridWidth() - 1;
  EXPECT_EQ(mini->Elements()[mini->GridIndex(last, 0, false)].x, 999);
  EXPECT_EQ(mini->Elements()[mini->GridIndex(last, 0, true)].x, 1999);
  EXPECT_EQ(mini->Elements()[mini->GridIndex(1, 0, true)].x, 1016);
  EXPECT_EQ(mini->Elements()[mini->GridIndex(0, mini->GetGridHeight() - 1, false)].y, 39);
  EXPECT_EQ(mini->Elements()[mini->GridIndex(0, 1, false)].y, 16);
}

TEST(MapCreatorTest, FewRowsPerWorkerRunOnOneWorker) {
  // 6 rows over 4 workers: the slice size rounds down to 0, so the last
  // worker takes all rows.
  HLXQueueThread pool(4, 4);
  auto full = HLXCoordinateFullMap::Create(5, 6);
  // The set keeps the thread ids of earlier builds, so it must be emptied before each build whose
  // workers are counted.
  gThreads.clear();
  setupCoordMap(*full, SmallRecord(), pool, PixelItself);
  EXPECT_EQ(gThreads.size(), 1u);
  CoordMapElement e;
  // Pixel (4, 5) is the last one of the last row, the first to be missing if leftover rows were
  // dropped.
  ASSERT_TRUE(full->Lookup(4, 5, e));
  EXPECT_EQ(e.x, 4);
  // 64 rows over 4 workers use them all.
  auto tall = HLXCoordinateFullMap::Create(5, 64);
  gThreads.clear();
  setupCoordMap(*tall, SmallRecord(), pool, PixelItself);
  EXPECT_GT(gThreads.size(), 1u);
}

TEST(MapCreatorTest, FullMapAgreesWithTheDirectTransform) {
  HLXQueueThread pool(3, 3);
  OPTRA_T record = SmallRecord();
  record.right_eye_lambda = 2000;
  record.camera_roll = 30;  // 3 degrees: the level rotation is not the identity
  record.m_camera_roll = 30;
  record.lens_mask = 1;
  for (const std::int32_t mode : {0, 1, 2, 3, 4, 5}) {
    record.tf_mode = mode;
    record.screen_dist = 2000;
    record.screen_size_X = record.screen_size_Y = 1732.4116;
    record.projection_FOV = mode == 2 ? 63000 : 150000;
    // The three arrays are read as columns indexed by the transform mode: entry 4, for example, is
    // kind 4, mode 102, lens 101, the one-lens projection. The creator's choice has to match
    // record.tf_mode, because TransformDirect picks its model from the latter.
    const std::uint32_t kinds[] = {3, 5, 3, 2, 4, 5};
    const std::uint32_t modes[] = {1, 4, 1, 100, 102, 4};
    const std::uint32_t lenses[] = {1, 3, 3, 101, 101, 1};
    HLXOptraMapCreator creator(kinds[mode], modes[mode], lenses[mode]);
    ASSERT_NE(creator.GetTransformer(), nullptr);
    creator.Initialize(record);
    auto map = HLXCoordinateFullMap::Create(64, 32);
    const double stabilisation[3] = {1500, -2500, 700};
    const double zero[3] = {0, 0, 0};
    // The second set of angles stays zero because TransformDirect accepts only one set, and the
    // two could not be compared otherwise.
    creator.BuildFullMapRotated(stabilisation, zero, pool, *map);
    int inside = 0;
    for (std::int32_t y = 0; y < 32; ++y)
      for (std::int32_t x = 0; x < 64; ++x) {
        // Reads the row-major element itself, so pixels outside the view are compared too. They
        // must hold the coordinates the direct transform computes, which need not be the marker
        // when the weight is 0.
        const CoordMapElement& e = map->Elements()[y * 64 + x];
        double dx, dy, dw;
        const EOptraResult r = TransformDirect(record, stabilisation, dx, dy, dw, x, y);
        // Exact equality is intended: both paths have to perform the same floating-point steps,
        // and even a reordered sum in one of them could fail here.
        ASSERT_EQ(e.x, dx) << mode << " " << x << "," << y;
        ASSERT_EQ(e.y, dy);
        ASSERT_EQ(e.weight, dw);
        inside += r == kOptraInside;
      }
    // More than 102 of the 2048 pixels must be inside, so that the comparison cannot pass on
    // outside pixels alone.
    EXPECT_GT(inside, 64 * 32 / 20) << mode;
    // The rotation stays until the next rotated build or initialisation.
    creator.BuildFullMap(pool, *map);
    double dx, dy, dw;
    TransformDirect(record, stabilisation, dx, dy, dw, 10, 10);
    EXPECT_EQ(map->Elements()[10 * 64 + 10].x, dx);
    creator.Initialize(record);
    creator.BuildFullMap(pool, *map);
    TransformDirect(record, nullptr, dx, dy, dw, 10, 10);
    EXPECT_EQ(map->Elements()[10 * 64 + 10].x, dx);
  }
}

TEST(MapCreatorTest, MiniMapFollowsTheFullMapInsideTheCircle) {
  // A 2048 x 1024 output (cells of 16 pixels are 1.4 degrees) from the
  // 1024 x 512 source, whose distortion pushes the circle's top and bottom
  // out of the image.
  HLXQueueThread pool(2, 2);
  OPTRA_T record = SmallRecord();
  record.output_width = 2048;
  record.output_height = 1024;
  HLXOptraMapCreator creator(3, 1, 1);
  creator.Initialize(record);
  auto full = HLXCoordinateFullMap::Create(2048, 1024);
  auto mini = HLXCoordinateMiniMap::Create(16, 2048, 1024);
  creator.BuildFullMap(pool, *full);
  creator.BuildMiniMap(pool, *mini);
  // Positions beyond the border are clamped to the nearest edge pixel. The arguments are signed
  // because the search around a pixel near the border goes below zero, which would wrap in the
  // unsigned type of Lookup.
  const auto insideInFull = [&](std::int64_t x, std::int64_t y) {
    CoordMapElement e;
    return full->Lookup(static_cast<std::uint32_t>(std::clamp<std::int64_t>(x, 0, 2047)),
                        static_cast<std::uint32_t>(std::clamp<std::int64_t>(y, 0, 1023)), e);
  };
  double worst = 0;
  int rim = 0;
  for (std::uint32_t y = 0; y < 1024; ++y)
    for (std::uint32_t x = 0; x < 2048; ++x) {
      CoordMapElement f, m;
      // The full map tells inside from outside by the result of Lookup. The mini map's Lookup
      // succeeds for every pixel of this output, so there the weight has to tell.
      const bool inFull = full->Lookup(x, y, f);
      ASSERT_TRUE(mini->Lookup(x, y, m));
      if (m.weight > 0) {
        // Wherever the mini map shows a pixel, its source point lies in the
        // picture, never near the outside marker.
        ASSERT_GE(m.x, 0) << x << "," << y;
        ASSERT_GE(m.y, 0) << x << "," << y;
      }
      // Distances are compared only where both weights are full. Pixels in the fade still have to
      // agree about being inside, but their points are not measured.
      if (inFull && f.weight == 1 && m.weight == 1) {
        worst = std::max(worst, std::hypot(f.x - m.x, f.y - m.y));
      } else if (inFull != (m.weight > 0)) {
        // Disagreement about inside and outside stays within one grid cell
        // of the rim.
        ++rim;
        bool in = false, out = false;
        // Samples 9 x 9 positions up to 16 pixels away, one grid cell, and sets one of the two
        // flags for each. Finding both inside and outside pixels proves that the rim is near.
        for (std::int64_t dy = -16; dy <= 16; dy += 4)
          for (std::int64_t dx = -16; dx <= 16; dx += 4) (insideInFull(x + dx, y + dy) ? in : out) = true;
        ASSERT_TRUE(in && out) << x << "," << y;
      }
    }
  // The limit is in source pixels and bounds the error of interpolating between grid points.
  EXPECT_LT(worst, 0.1);
  // Guards the rim check itself, which would prove nothing if the maps never disagreed.
  EXPECT_GT(rim, 0);
}

TEST(MapCreatorTest, ParametersLargerThanTheMapAreCutToIt) {
  HLXQueueThread pool(2, 2);
  HLXOptraMapCreator creator(3, 1, 1);
  creator.Initialize(SmallRecord());  // 64 x 32
  // The map is smaller than the parameters' 64 x 32 output, so the build has to stop at the map's
  // own 40 x 20.
  auto small = HLXCoordinateFullMap::Create(40, 20);
  creator.BuildFullMap(pool, *small);
  CoordMapElement e;
  EXPECT_TRUE(small->Lookup(16, 16, e));
  auto large = HLXCoordinateFullMap::Create(80, 40);
  creator.BuildFullMap(pool, *large);
  EXPECT_TRUE(large->Lookup(16, 16, e));
  // Lookup returns false yet still fills the element: e held the valid point of (16, 16) before,
  // and the next check finds -1 in it.
  EXPECT_FALSE(large->Lookup(70, 35, e));  // beyond the parameters' output: still the marker
  EXPECT_EQ(e.x, -1);
}

}  // namespace
}  // namespace hlx::optra
