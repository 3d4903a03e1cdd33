// The compact form of a coordinate map: what is rebuilt from it is what the
// full map's elements give, from whatever column a run starts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "libs/optra/core/HLXCompactMap.h"

namespace hlx::optra {
namespace {

bool Same(const FixedTapPosition& a, const FixedTapPosition& b) {
  return a.x0 == b.x0 && a.y0 == b.y0 && a.fx == b.fx && a.fy == b.fy;
}

// Rows of every kind a map has: a smooth warp, one that folds back on
// itself, positions at random, stretches of unusable and weighted pixels,
// positions at and past the ends of what 16-bit taps hold, and NaN.
std::vector<CoordMapElement> MixedMap(std::uint32_t width, std::uint32_t height) {
  std::vector<CoordMapElement> map(std::size_t(width) * height);
  std::mt19937 random(7);
  std::uniform_real_distribution<double> anywhere(-40.0, 9000.0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      CoordMapElement& e = map[std::size_t(y) * width + x];
      const double u = x;
      // Gentle enough that most steps are differences, not listed.
      e = {1.37 * u + 3.0 * std::sin(u / 60.0) + 3.0, 0.8 * y + 2.0 * std::cos(u / 50.0), 1.0};
      if (y % 7 == 6) e.x += 20.0 * std::sin(u / 17.0);
      switch (y % 7) {
        case 1:  // folds back: sign changes of the first difference
          e.x = 500.0 - std::fabs(u - 150.0) * 2.5;
          break;
        case 2:
          e.x = anywhere(random);
          e.y = anywhere(random);
          break;
        case 3:
          if (x % 50 < 20) e = kOutsideElement;
          if (x % 50 == 30) e.weight = 0.5;
          break;
        case 4:  // near the ends of 16-bit taps, some past them
          e.x = 32766.0 + 0.37 * (double(x) - 150.0);
          e.y = -32766.0 + 0.01 * x;
          break;
        case 5:
          if (x % 9 == 0) e.x = std::numeric_limits<double>::quiet_NaN();
          if (x % 13 == 0) e.y = 1e12;
          if (x % 11 == 0) e.weight = 0.0;
          break;
        default:
          break;
      }
    }
  }
  return map;
}

// The rebuildings of a run: the baseline one and, where the processor has
// it, the AVX2 one.
struct Decoder {
  const char* name;
  void (HLXCompactMap::*run)(std::uint32_t, std::uint32_t, std::uint32_t, FixedTapPosition*) const;
};

std::vector<Decoder> Decoders() {
  std::vector<Decoder> d{{"baseline", &HLXCompactMap::DecodeRun}};
  if (__builtin_cpu_supports("avx2")) d.push_back({"avx2", &HLXCompactMap::DecodeRunAVX2});
  return d;
}

TEST(CompactMap, RebuildsEveryElementFromAnyColumn) {
  const std::uint32_t width = 300, height = 14;  // width not a whole number of blocks
  const auto map = MixedMap(width, height);
  HLXQueueThread pool(3, 3);
  for (HLXQueueThread* p : {static_cast<HLXQueueThread*>(nullptr), &pool}) {
    const auto compact = HLXCompactMap::Derive(map.data(), width, height, p);
    ASSERT_NE(compact, nullptr);
    EXPECT_EQ(compact->GetWidth(), width);
    EXPECT_EQ(compact->GetHeight(), height);
    for (const Decoder& d : Decoders()) {
      for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t begin : {0u, 1u, 100u, 127u, 128u, 129u, 255u, 256u, 299u}) {
          std::vector<FixedTapPosition> got(width - begin);
          ((*compact).*d.run)(y, begin, width - begin, got.data());
          for (std::uint32_t x = begin; x < width; ++x) {
            const FixedTapPosition want = CompactElement(map[std::size_t(y) * width + x]);
            ASSERT_TRUE(Same(got[x - begin], want))
                << d.name << " row " << y << " from " << begin << " column " << x << ": " << got[x - begin].x0
                << "," << got[x - begin].fx << " want " << want.x0 << "," << want.fx;
          }
        }
      }
      // A short run in the middle of a block writes only its own elements.
      std::vector<FixedTapPosition> few(5, FixedTapPosition{1, 2, 3, 4});
      ((*compact).*d.run)(0, 140, 3, few.data());
      for (std::uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(Same(few[i], CompactElement(map[140 + i]))) << d.name;
      EXPECT_TRUE(Same(few[3], FixedTapPosition{1, 2, 3, 4})) << d.name;
    }
    // Kept once rebuilt, the positions are the same again.
    EXPECT_EQ(compact->KeptPositions(0), nullptr);
    const std::uint64_t bytes = compact->GetByteSize();
    ASSERT_TRUE(compact->KeepPositions(p));
    EXPECT_EQ(compact->GetByteSize(), bytes + std::uint64_t(width) * height * sizeof(FixedTapPosition));
    for (std::uint32_t y = 0; y < height; ++y) {
      const FixedTapPosition* kept = compact->KeptPositions(y);
      ASSERT_NE(kept, nullptr);
      for (std::uint32_t x = 0; x < width; ++x)
        ASSERT_TRUE(Same(kept[x], CompactElement(map[std::size_t(y) * width + x]))) << "kept row " << y << " column " << x;
    }
  }
}

// Derived for a source with its positions kept, the form keeps what
// KeepPositions would keep, and is otherwise the form derived without them:
// the same rebuilt positions, kept elements and size but for the positions.
TEST(CompactMap, PositionsKeptAsDerivedAreThoseARebuildingKeeps) {
  const std::uint32_t width = 300, height = 14;
  const auto map = MixedMap(width, height);
  const HLXCompactMap::RowSource rows = [&map, width](std::uint32_t y, CoordMapElement*) {
    return map.data() + std::uint64_t(y) * width;
  };
  HLXQueueThread pool(3, 3);
  for (HLXQueueThread* p : {static_cast<HLXQueueThread*>(nullptr), &pool}) {
    SCOPED_TRACE(p != nullptr ? "on the pool" : "alone");
    const auto plain = HLXCompactMap::DeriveForSource(width, height, rows, 400, 300, p);
    const auto keeping = HLXCompactMap::DeriveForSource(width, height, rows, 400, 300, p, true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(keeping, nullptr);
    EXPECT_EQ(plain->KeptPositions(0), nullptr);
    EXPECT_EQ(keeping->GetByteSize(), plain->GetByteSize() + std::uint64_t(width) * height * sizeof(FixedTapPosition));
    std::vector<FixedTapPosition> rebuilt(width), again(width);
    for (std::uint32_t y = 0; y < height; ++y) {
      const FixedTapPosition* kept = keeping->KeptPositions(y);
      ASSERT_NE(kept, nullptr) << "row " << y;
      plain->DecodeRun(y, 0, width, rebuilt.data());
      keeping->DecodeRun(y, 0, width, again.data());
      for (std::uint32_t x = 0; x < width; ++x) {
        const FixedTapPosition want = CompactElement(map[std::size_t(y) * width + x]);
        ASSERT_TRUE(Same(kept[x], want)) << "kept row " << y << " column " << x;
        ASSERT_TRUE(Same(rebuilt[x], want) && Same(again[x], want)) << "rebuilt row " << y << " column " << x;
        ASSERT_EQ(std::memcmp(&keeping->KeptElement(y, x), &plain->KeptElement(y, x), sizeof(CoordMapElement)), 0)
            << "kept element row " << y << " column " << x;
      }
    }
  }
}

// Two at a time, the compact elements are those of CompactElement: around
// the rounding of each 1/1024 pixel, the float conversion, the ends of what
// fits, and for weights that are not 1 or not numbers.
TEST(CompactMap, ElementsTwoAtATimeAreThoseOfCompactElement) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const double positions[] = {0.0,      -0.0,           0.5,     0.5 + 0.5 / 1024, 0.5 - 0.5 / 1024,
                              1.5 / 1024, -1.5 / 1024,  -0.3,    -1023.7,          12.0004882,
                              1919.99,  29999.9,        30000.5, 30000.4999,       -29999.4,
                              -29999.6, 1e12,           -1e300,  inf,              -inf,
                              nan,      1.0 / 3,        -2.0 / 3, 4096.0009765625, -4096.0009765625};
  const double weights[] = {1.0, 0.0, -0.0, 0.5, std::nextafter(1.0, 0.0), 2.0, nan, -1.0};
  std::vector<CoordMapElement> elements;
  std::size_t i = 0;
  for (const double x : positions)
    for (const double y : positions) {
      elements.push_back({x, y, i % 5 == 4 ? weights[(i / 5) % std::size(weights)] : 1.0});
      ++i;
    }
  for (const double w : weights) elements.push_back({100.25, 200.75, w});
  for (const std::size_t count : {elements.size(), elements.size() - 1, std::size_t(1)}) {
    std::vector<FixedTapPosition> got(count, FixedTapPosition{1, 2, 3, 4});
    CompactElements(elements.data(), static_cast<std::uint32_t>(count), got.data());
    for (std::size_t k = 0; k < count; ++k) {
      const FixedTapPosition want = CompactElement(elements[k]);
      ASSERT_TRUE(Same(got[k], want)) << "(" << elements[k].x << ", " << elements[k].y << ", " << elements[k].weight
                                      << "): " << got[k].x0 << "," << got[k].y0 << "," << got[k].fx << ","
                                      << got[k].fy << " want " << want.x0 << "," << want.y0 << "," << want.fx << ","
                                      << want.fy;
    }
  }
}

TEST(CompactMap, SmoothMapTakesAboutOneByteAPixel) {
  // A fisheye-like warp: the scale across a row changes, but smoothly.
  const std::uint32_t width = 2048, height = 8;
  std::vector<CoordMapElement> map(std::size_t(width) * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const double a = 3.14159 * x / width;
      map[std::size_t(y) * width + x] = {1000.0 - 900.0 * std::cos(a), 500.0 + 300.0 * std::sin(a) + y, 1.0};
    }
  const auto compact = HLXCompactMap::Derive(map.data(), width, height, nullptr);
  ASSERT_NE(compact, nullptr);
  const double perPixel = double(compact->GetByteSize()) / (double(width) * height);
  EXPECT_LT(perPixel, 1.3) << "the full positions are 8 bytes a pixel";
}

}  // namespace
}  // namespace hlx::optra
