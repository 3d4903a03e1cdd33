// The pixel pass of the Optra filter: the SSSE3 kernel and the banded copy
// over a worker pool against the scalar reference, which is checked
// against the byte rule itself.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/foundation/HLXQueueThread.h"
#include "libs/filters/OptraPixelCopy.h"

using namespace tvrflts;

namespace {

std::vector<std::uint8_t> Noise(std::size_t bytes, std::uint32_t seed) {
  std::vector<std::uint8_t> v(bytes);
  for (auto& b : v) b = static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24);
  return v;
}

// Output with a guard of 0xCD bytes behind the pixels.
std::vector<std::uint8_t> Convert(Rgb24ToBgrxKernel kernel, const std::vector<std::uint8_t>& rgb, std::size_t pixels) {
  std::vector<std::uint8_t> out(pixels * 4 + 64, 0xCD);
  kernel(rgb.data(), out.data(), pixels);
  return out;
}

}  // namespace

TEST(PixelCopy, ScalarWritesBlueGreenRedZero) {
  const std::vector<std::uint8_t> rgb = {1, 2, 3, 250, 128, 7};
  const std::vector<std::uint8_t> out = Convert(&Rgb24ToBgrxScalar, rgb, 2);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 9),
            (std::vector<std::uint8_t>{3, 2, 1, 0, 7, 128, 250, 0, 0xCD}));
}

TEST(PixelCopy, Ssse3EqualsScalarForEveryLength) {
  if (!CanUseRgb24ToBgrxSsse3()) GTEST_SKIP() << "no SSSE3";
  EXPECT_EQ(SelectRgb24ToBgrxKernel(), &Rgb24ToBgrxSsse3);
  // Below, at and around the 16-pixel step, and a long odd run.
  for (const std::size_t pixels : {0u, 1u, 5u, 15u, 16u, 17u, 31u, 32u, 33u, 1000u, 4099u}) {
    const std::vector<std::uint8_t> rgb = Noise(pixels * 3 + 1, static_cast<std::uint32_t>(pixels) + 11);
    EXPECT_EQ(Convert(&Rgb24ToBgrxSsse3, rgb, pixels), Convert(&Rgb24ToBgrxScalar, rgb, pixels)) << pixels << " pixels";
  }
}

TEST(PixelCopy, BandsOverThePoolEqualOnePass) {
  HLXQueueThread pool(3, 3);
  struct Case {
    std::uint32_t width, height;
  } cases[] = {{37, 23}, {64, 2}, {5, 1}, {1024, 7}};
  for (const Case& c : cases) {
    const std::size_t pixels = std::size_t{c.width} * c.height;
    const std::vector<std::uint8_t> rgb = Noise(pixels * 3, c.width * 31 + c.height);
    std::vector<std::uint8_t> pooled(pixels * 4 + 16, 0xCD);
    CopyRgb24ToBgrx(rgb.data(), pooled.data(), c.width, c.height, &pool);
    std::vector<std::uint8_t> expected(pixels * 4 + 16, 0xCD);
    Rgb24ToBgrxScalar(rgb.data(), expected.data(), pixels);
    EXPECT_EQ(pooled, expected) << c.width << " x " << c.height;
  }
}
