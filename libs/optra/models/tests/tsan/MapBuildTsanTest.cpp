// Map builds on a pool of several workers, run again under ThreadSanitizer:
// the workers share one transformer and write disjoint rows, and a map is
// then read from several threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "libs/optra/models/HLXOptraMapCreator.h"
#include "libs/optra/models/tests/LensModelTestSupport.h"

namespace hlx::optra {
namespace {

OPTRA_T Record() {
  OPTRA_T r = testing::FilledCirclesRecord(1024, 512, 256, 128);
  r.shade_mask = 1;
  return r;
}

TEST(MapBuildTsanTest, PoolBuildEqualsOneWorkerBuild) {
  HLXOptraMapCreator creator(kOutputTwoEyeEquirect, 1, 1);
  creator.Initialize(Record());
  HLXQueueThread one(1, 1), four(4, 4);
  auto serial = HLXCoordinateFullMap::Create(256, 128, &one);
  auto pooled = HLXCoordinateFullMap::Create(256, 128, &four);
  creator.BuildFullMap(one, *serial);
  const double angles[3] = {0, 0, 0};
  creator.BuildFullMapRotated(angles, angles, four, *pooled);
  for (std::uint64_t i = 0; i < serial->ElementCount(); ++i) {
    ASSERT_EQ(serial->Elements()[i].x, pooled->Elements()[i].x) << i;
    ASSERT_EQ(serial->Elements()[i].weight, pooled->Elements()[i].weight) << i;
  }
  auto miniOne = HLXCoordinateMiniMap::Create(8, 256, 128);
  auto miniFour = HLXCoordinateMiniMap::Create(8, 256, 128);
  creator.BuildMiniMap(one, *miniOne);
  creator.BuildMiniMap(four, *miniFour);
  for (std::uint64_t i = 0; i < miniOne->ElementCount(); ++i)
    ASSERT_EQ(miniOne->Elements()[i].y, miniFour->Elements()[i].y) << i;

  // Concurrent readers of the finished maps.
  std::vector<std::thread> readers;
  std::vector<double> sums(4, 0.0);
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (std::uint32_t y = 0; y < 128; ++y)
        for (std::uint32_t x = 0; x < 256; ++x) {
          CoordMapElement a, b;
          pooled->Lookup(x, y, a);
          miniFour->Lookup(x, y, b);
          sums[t] += a.weight + b.weight;
        }
    });
  for (auto& r : readers) r.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(sums[t], sums[0]);
  EXPECT_GT(sums[0], 0);
}

}  // namespace
}  // namespace hlx::optra
