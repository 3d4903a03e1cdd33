// One transform object converting from two threads: conversions take the
// object's lock in turn and give the same picture.
#include <gtest/gtest.h>

#include <thread>

#include "libs/optra/dll/tests/OptraTestSupport.h"

namespace hlx::optra::test {
namespace {

TEST(OptraObjectThreads, TwoThreadsConvertOneAfterTheOther) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, false, kStillPath, 4, 4);
  ASSERT_TRUE(KitSetUp(*t, 0));
  const EyeColours colours{{200, 100, 50}, {20, 60, 220}};
  const auto frame = MakeEyeFrame(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, colours);
  std::vector<std::uint8_t> a(3 * kFrameWidth * kFrameHeight), b(a.size());
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(t->ConvertBufferWithLayout(frame.data(), a.data(), eStereoscopicImage_Single, -1));
  });
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(t->ConvertBufferWithLayout(frame.data(), b.data(), eStereoscopicImage_Single, -1));
  other.join();
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace hlx::optra::test
