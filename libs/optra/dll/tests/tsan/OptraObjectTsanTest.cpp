// One transform object converting from two threads: conversions take the
// object's lock in turn and give the same picture.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

// NV12 frames on four workers, each band remapped into its thread's own
// rows and converted from them, frame after frame: the same bytes each time.
TEST(OptraObjectThreads, NV12BandsOnFourWorkersFrameAfterFrame) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, false, kStillPath, 4, 4);
  ASSERT_TRUE(KitSetUp(*t, 0));
  const EyeColours colours{{200, 100, 50}, {20, 60, 220}};
  HostImage src(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, 3 * kFrameWidth * kFrameHeight);
  const auto frame = MakeEyeFrame(0, kFrameWidth, kFrameHeight, 3 * kFrameWidth, colours);
  std::memcpy(src.bytes.data(), frame.data(), frame.size());
  const std::uint32_t w = kFrameWidth, h = kFrameWidth / 2;
  HostImage first(eImagePixelFormat_NV12, w, h, w, w * h * 3 / 2);
  first.get()->colorMatrix = eColorMatrix_BT709;
  first.get()->fullRange = 0;
  ASSERT_TRUE(t->ConvertImage(src.get(), first.get(), -1));
  HostImage again(eImagePixelFormat_NV12, w, h, w, w * h * 3 / 2);
  again.get()->colorMatrix = eColorMatrix_BT709;
  again.get()->fullRange = 0;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(t->ConvertImage(src.get(), again.get(), -1));
    EXPECT_EQ(again.bytes, first.bytes) << "frame " << i;
  }
}

// The GUI's pointer thread converts coordinates while another thread applies
// new parameters, which replaces the maps and the transformer: the pointer
// reads them under the object's lock.
TEST(OptraObjectThreads, PointerCoordinatesWhileTheMapsAreRebuilt) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, false, kStillPath, 2, 2);
  ASSERT_TRUE(KitSetUp(*t, 0));
  double x0 = 0, y0 = 0;
  ASSERT_TRUE(t->ConvertPointerCoordinatesUnstabilised(32, 32, x0, y0));
  std::atomic<bool> done{false};
  std::thread pointer([&] {
    while (!done.load()) {
      double x = 0, y = 0;
      EXPECT_TRUE(t->ConvertPointerCoordinatesUnstabilised(32, 32, x, y));
      EXPECT_EQ(x, x0);
      EXPECT_TRUE(t->ConvertPointerCoordinates(-1, 32, 32, x, y));
      EXPECT_EQ(x, x0);
    }
  });
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(t->ApplyParameters());
  done = true;
  pointer.join();
}

// Two previews on one object at once: each writes its own destination.
TEST(OptraObjectThreads, TwoPreviewsAtOnceEachWriteTheirOwnFrame) {
  FakeClipSource source = LensOneStill();
  auto t = MakeObject(source, false, kStillPath, 4, 4);
  const std::uint32_t w = 512, h = 256, dw = 256, dh = 128;
  const std::uint64_t stride = OptraMinimumRowBytes(0, w), dstride = OptraMinimumRowBytes(0, dw);
  const auto red = MakeEyeFrame(0, w, h, stride, EyeColours{{255, 0, 0}, {0, 0, 255}});
  const auto green = MakeEyeFrame(0, w, h, stride, EyeColours{{0, 255, 0}, {255, 255, 0}});
  std::vector<std::uint8_t> expectRed(dstride * dh), expectGreen(dstride * dh);
  ASSERT_TRUE(t->ConvertToPreview(0, red.data(), w, h, 0, expectRed.data(), 2, dw, dh, 0));
  ASSERT_TRUE(t->ConvertToPreview(0, green.data(), w, h, 0, expectGreen.data(), 2, dw, dh, 0));
  ASSERT_NE(expectRed, expectGreen);
  auto previews = [&](const std::vector<std::uint8_t>& frame, const std::vector<std::uint8_t>& expected) {
    for (int i = 0; i < 30; ++i) {
      std::vector<std::uint8_t> out(dstride * dh, 0xEE);
      EXPECT_TRUE(t->ConvertToPreview(0, frame.data(), w, h, 0, out.data(), 2, dw, dh, 0));
      EXPECT_EQ(out, expected);
    }
  };
  std::thread other(previews, std::cref(green), std::cref(expectGreen));
  previews(red, expectRed);
  other.join();
}

}  // namespace
}  // namespace hlx::optra::test
