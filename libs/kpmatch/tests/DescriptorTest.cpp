#include "libs/kpmatch/Descriptor.h"

#include <gtest/gtest.h>

#include <vector>

#include "libs/kpmatch/Grid.h"

namespace {

using fpu::Offset;

struct DescriptorFixture {
  zve::XMatM image{40, 40, zve::kDepthU8};
  std::vector<zve::XMat> levels;
  std::vector<float> scales{1.0f};
  std::vector<Offset> chain;
  zve::XMatM descriptors{1, 2, zve::kDepthU8};
  fpu::KeypointRecord record;

  explicit DescriptorFixture(uint8_t (*value)(int, int)) {
    for (int r = 0; r < 40; ++r) {
      for (int c = 0; c < 40; ++c) zve::rowPtr<uint8_t>(image, r)[c] = value(r, c);
    }
    levels.push_back(image.header());
    // 17 points walking right along row 0 of the patch.
    for (int i = 0; i <= 16; ++i) chain.push_back(Offset{i - 8, 0});
    chain.resize(33);
    record.x = 20.0f;
    record.y = 20.0f;
    record.index = 0;
  }
  std::vector<int> describe() {
    fpu::DescribeContext ctx{&levels, &scales, &chain, &descriptors.header(), 0, 2, 1, nullptr};
    fpu::describeKeypoint(ctx, record);
    const uint8_t* row = zve::rowPtr<uint8_t>(descriptors.header(), 0);
    return {row[0], row[1]};
  }
};

TEST(BinaryDescriptor, UniformAndMonotonicImages) {
  EXPECT_EQ(DescriptorFixture([](int, int) -> uint8_t { return 77; }).describe(), (std::vector<int>{255, 255}));
  EXPECT_EQ(DescriptorFixture([](int, int c) -> uint8_t { return uint8_t(c * 5); }).describe(), (std::vector<int>{255, 255}));
  EXPECT_EQ(DescriptorFixture([](int, int c) -> uint8_t { return uint8_t(250 - c * 5); }).describe(), (std::vector<int>{0, 0}));
}

TEST(BinaryDescriptor, BitOrderIsLeastSignificantFirst) {
  // Only the step from point 2 to point 3 falls (columns 14 to 15).
  DescriptorFixture f([](int, int c) -> uint8_t { return c == 15 ? 0 : 100; });
  EXPECT_EQ(f.describe(), (std::vector<int>{255 & ~(1 << 2), 255}));
  // Point 8 (column 20) is the last of byte 0 and the first compared in byte 1.
  DescriptorFixture g([](int, int c) -> uint8_t { return c == 20 ? 200 : 100; });
  EXPECT_EQ(g.describe(), (std::vector<int>{255, 255 & ~1}));
}

TEST(BinaryDescriptor, TheCentreOnAScaledLevel) {
  EXPECT_EQ(fpu::roundHalfAway(10.5f * 0.5f), 5);
  EXPECT_EQ(fpu::roundHalfAway(11.0f * 0.5f), 6);
  EXPECT_EQ(fpu::roundHalfAway(-2.5f), -3);
  // On a level of scale 2 the centre of x = 10.5 is column 5, the centre
  // of x = 11 column 6; only column 5 is bright, and only the first point
  // of the chain sits on the centre.
  for (const auto& [x, first] : {std::pair{10.5f, 254}, std::pair{11.0f, 255}}) {
    DescriptorFixture f([](int, int c) -> uint8_t { return c == 5 ? 200 : 100; });
    f.scales = {2.0f};
    f.record.x = x;
    f.chain.assign(33, Offset{10, 0});
    f.chain[0] = Offset{0, 0};
    EXPECT_EQ(f.describe(), (std::vector<int>{first, 255})) << x;
  }
}

TEST(BinaryDescriptor, SamplesBeyondTheImageReadItsEdgeAndBadRecordsAreSkipped) {
  DescriptorFixture f([](int, int c) -> uint8_t { return uint8_t(c); });
  f.record.x = 1.0f;  // the chain reaches 8 columns to the left
  EXPECT_EQ(f.describe(), (std::vector<int>{255, 255}));
  DescriptorFixture g([](int, int) -> uint8_t { return 5; });
  zve::rowPtr<uint8_t>(g.descriptors.header(), 0)[0] = 42;
  g.record.level = 3;  // no such level
  g.describe();
  EXPECT_EQ(zve::rowPtr<uint8_t>(g.descriptors.header(), 0)[0], 42);
  g.record.level = 0;
  g.record.index = 1;  // past the matrix
  g.describe();
  EXPECT_EQ(zve::rowPtr<uint8_t>(g.descriptors.header(), 0)[0], 42);
}

}  // namespace
