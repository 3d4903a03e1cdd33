// Conversions of one frame's slices on several threads with one handle,
// and full-coverage tables requested from several threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "libs/lut/tests/LutTestSupport.h"

using lut_test::Handle;

namespace {

// Checks that threads can share a handle and a table: slices converted in parallel must equal one
// call over the whole frame, for NV12 and X210, and four handles asking for one full-coverage
// table must get the same address. In the slice tests the settings are complete before a worker
// starts, and the workers write separate rows. kSlices must divide kHeight into even row counts,
// here 64 / 8 = 8.
constexpr int kWidth = 96, kHeight = 64, kSlices = 8;

TEST(LutThreads, Nv12SlicesOnWorkersEqualTheWholeFrame) {
  std::vector<uint8_t> y = lut_test::RandomBytes(kWidth * kHeight, 1), uv = lut_test::RandomBytes(kWidth * kHeight / 2, 2);
  Handle h;
  PNXLut_SetRgbOrder(h, 4);
  PNXLut_SetRangeConversion(h, 2);
  PNXLut_EnableLut(h, 1);
  auto convert = [&](int first, int rows, uint8_t* dst) {
    // Two luma rows share one chroma row, so first must be even: row 24 starts at luma byte 2304
    // and chroma byte 1152.
    const void* planes[2] = {y.data() + first * kWidth, uv.data() + first / 2 * kWidth};
    return PNXLut_NV12toRGB(h, planes, kWidth, kWidth, rows, dst + first * kWidth * 3, kWidth * 3, first, kHeight);
  };
  std::vector<uint8_t> whole(kWidth * 3 * kHeight), sliced(whole.size());
  ASSERT_EQ(convert(0, kHeight, whole.data()), 0u);
  std::vector<std::thread> workers;
  // Starts at 1 so that a slice without a result cannot pass as success.
  std::vector<uint32_t> status(kSlices, 1);
  for (int s = 0; s < kSlices; ++s) {
    // The slice number is captured by value because the loop changes s while workers run.
    workers.emplace_back([&, s] { status[s] = convert(s * kHeight / kSlices, kHeight / kSlices, sliced.data()); });
  }
  for (auto& t : workers) t.join();
  for (uint32_t st : status) EXPECT_EQ(st, 0u);
  EXPECT_EQ(sliced, whole);
}

TEST(LutThreads, X210SlicesOnWorkersEqualTheWholeFrame) {
  std::vector<uint16_t> y = lut_test::RandomWords(kWidth * kHeight, 3, 0, false);
  std::vector<uint16_t> cb = lut_test::RandomWords(kWidth / 2 * kHeight, 4, 0, false);
  std::vector<uint16_t> cr = lut_test::RandomWords(kWidth / 2 * kHeight, 5, 0, false);
  Handle h;
  lut_test::SetInput(h, 2, 2, 4, 0);  // BT.2020 log 3
  lut_test::SetOutput(h, 1, 1, 16);
  PNXLut_EnableLut(h, 1);
  auto convert = [&](int first, int rows, uint16_t* dst) {
    const void* planes[3] = {y.data() + first * kWidth, cb.data() + first * kWidth / 2, cr.data() + first * kWidth / 2};
    // Pitches count bytes while the pointers above step in 16-bit words: 96 luma samples take 192
    // bytes, 48 chroma samples 96.
    const int32_t pitches[3] = {kWidth * 2, kWidth, kWidth};
    return PNXLut_X210toRGB(h, planes, pitches, kWidth, rows, dst + first * kWidth * 4, kWidth * 8);
  };
  std::vector<uint16_t> whole(kWidth * 4 * kHeight), sliced(whole.size());
  ASSERT_EQ(convert(0, kHeight, whole.data()), 0u);
  std::vector<std::thread> workers;
  for (int s = 0; s < kSlices; ++s) {
    workers.emplace_back([&, s] { convert(s * kHeight / kSlices, kHeight / kSlices, sliced.data()); });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(sliced, whole);
}

// Handles asking for the same table at once wait for one fill and share it.
TEST(LutThreads, FullCoverageTableIsMadeOnce) {
  constexpr int kHandles = 4;
  std::vector<const uint32_t*> tables(kHandles);
  std::vector<std::thread> workers;
  for (int i = 0; i < kHandles; ++i) {
    workers.emplace_back([&, i] {
      Handle h;
      lut_test::SetInput(h, 1, 1, 1, 0);
      lut_test::SetOutput(h, 4, 0, 8);
      // The table needs both the log view assist mode and the request.
      PNXLut_SetTovinLOGViewAssistInfo(h, 2);
      PNXLut_SetFullCoverageLut(h, 1);
      tables[i] = static_cast<hlx::lut::LutHandle*>(h.get())->refs.fullCoverage;
      const uint8_t pixel[3] = {128, 128, 128};
      uint8_t out[3];
      EXPECT_EQ(PNXLut_YUV444_8_Packed_to_RGB(h, pixel, 3, 1, 1, out, 3), 0u);
    });
  }
  for (auto& t : workers) t.join();
  // Four null pointers would also be equal, so this check must come first.
  ASSERT_NE(tables[0], nullptr);
  for (const uint32_t* t : tables) EXPECT_EQ(t, tables[0]);
}

}  // namespace
