// Pooled converters under concurrent callers: runs on one converter follow
// one another and every band is written by one worker.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"

namespace {

// Three threads share one pooled converter, and each must get the same frame that a
// single-threaded converter produced beforehand. Comparing whole frames exposes both a band that
// was not written and rows mixed up between callers.
TEST(RGBtoYCbCrPool, ConcurrentCallersGetCorrectFrames) {
  constexpr uint64_t kW = 48, kH = 70;
  std::vector<uint8_t> src(kW * kH * 3);
  // The fixed seed gives the same pixels on every run, so a mismatch can be reproduced.
  std::mt19937 rng(2);
  for (auto& b : src) b = uint8_t(rng());
  std::unique_ptr<HLXRGBtoYCbCrConverter> single(CreateRGBtoYCbCrConverter(kW, kH, 1, true, false));
  // NV12 holds one luma byte per pixel plus half as many chroma bytes: 48 x 70 x 3 / 2 = 5040
  // bytes.
  std::vector<uint8_t> expected(kW * kH * 3 / 2);
  ASSERT_TRUE(single->ConvertRGBtoNV12Buffer(src.data(), kW * 3, expected.data()));

  std::unique_ptr<HLXRGBtoYCbCrConverter> pooled(
      CreateRGBtoYCbCrThreadConverter(4, kW, kH, 1, true, false));
  ASSERT_NE(pooled, nullptr);
  std::vector<std::thread> callers;
  // Each caller increments only its own element, so the counts need no lock.
  std::vector<int> good(3, 0);
  for (int t = 0; t < 3; ++t)
    callers.emplace_back([&, t] {
      // Every caller has its own output buffer; a shared one would be a data race in the test
      // itself.
      std::vector<uint8_t> out(expected.size());
      for (int i = 0; i < 5; ++i)
        if (pooled->ConvertRGBtoNV12Buffer(src.data(), kW * 3, out.data()) && out == expected)
          ++good[t];
    });
  // The joins order the callers' writes to good before the reads below.
  for (auto& c : callers) c.join();
  for (int g : good) EXPECT_EQ(g, 5);
}

TEST(RGBtoYCbCrPool, PlanarPoolMatchesSingleThreaded) {
  constexpr uint64_t kW = 21, kH = 33;
  std::vector<uint8_t> src(kW * kH * 6);
  std::mt19937 rng(3);
  for (auto& b : src) b = uint8_t(rng());
  std::unique_ptr<HLXRGBtoYCbCrConverter2> single(CreateRGBtoYCbCrConverter2(kW, kH, 2, true, true));
  std::unique_ptr<HLXRGBtoYCbCrConverter2> pooled(
      CreateRGBtoYCbCrThreadConverter2(3, kW, kH, 2, true, true));
  // Three two-byte samples per pixel make 21 x 33 x 6 = 4158 bytes. With 4:4:4 sampling the odd
  // width and height need no chroma rounding.
  std::vector<uint8_t> a(kW * kH * 6), b(a.size());
  ASSERT_TRUE(single->ConvertRGB48toYCbCr444_10(src.data(), kW * 6, a.data()));
  ASSERT_TRUE(pooled->ConvertRGB48toYCbCr444_10(src.data(), kW * 6, b.data()));
  EXPECT_EQ(a, b);
}

TEST(RGBtoYCbCrPool, EightAndTenBitCallersOnOnePlanarPool) {
  // One caller converts at 8 bits while another converts at 10 on the same
  // pooled converter: each run keeps its own depth in every band.
  constexpr uint64_t kW = 24, kH = 40;
  std::vector<uint8_t> src8(kW * kH * 3), src16(kW * kH * 6);
  std::mt19937 rng(4);
  for (auto& b : src8) b = uint8_t(rng());
  for (auto& b : src16) b = uint8_t(rng());
  std::unique_ptr<HLXRGBtoYCbCrConverter2> single(CreateRGBtoYCbCrConverter2(kW, kH, 1, true, false));
  // The same 960 pixels take 2880 bytes at 8 bits and 5760 at 10 bits, so each depth has its own
  // reference frame.
  std::vector<uint8_t> expected8(kW * kH * 3), expected10(kW * kH * 6);
  ASSERT_TRUE(single->ConvertRGB24toYCbCr444_8(src8.data(), kW * 3, expected8.data()));
  ASSERT_TRUE(single->ConvertRGB48toYCbCr444_10(src16.data(), kW * 6, expected10.data()));

  std::unique_ptr<HLXRGBtoYCbCrConverter2> pooled(CreateRGBtoYCbCrThreadConverter2(3, kW, kH, 1, true, false));
  ASSERT_NE(pooled, nullptr);
  // Each counter belongs to one thread and is read only after both joins.
  int good8 = 0, good10 = 0;
  std::thread eight([&] {
    std::vector<uint8_t> out(expected8.size());
    for (int i = 0; i < 20; ++i)
      if (pooled->ConvertRGB24toYCbCr444_8(src8.data(), kW * 3, out.data()) && out == expected8) ++good8;
  });
  std::thread ten([&] {
    std::vector<uint8_t> out(expected10.size());
    for (int i = 0; i < 20; ++i)
      if (pooled->ConvertRGB48toYCbCr444_10(src16.data(), kW * 6, out.data()) && out == expected10) ++good10;
  });
  eight.join();
  ten.join();
  EXPECT_EQ(good8, 20);
  EXPECT_EQ(good10, 20);
}

}  // namespace
