/*
 * Compares the pixel row conversions between 8, 10 and 12 bit codes and linear floats with their
 * formulas. An operation gets a context of source, destination, mode and margin plus a row number;
 * ConvertRow sets this up for a single row, and the last test runs whole images through
 * parallelFor. Most comparisons are exact, so the expected values repeat the same single precision
 * steps with the same constants. The matrices merely point into buffers owned by the tests, which
 * must outlive the call.
 */
#include "libs/kpmatch/PixelConvert.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "libs/kpmatch/Paral.h"
#include "libs/kpmatch/ThreadSetting.h"

namespace {

using fpu::PixelRowContext;

// One row of source values and one of results, as matrices viewing them.
template <typename In, typename Out>
std::vector<Out> ConvertRow(void (*op)(const PixelRowContext&, int), std::vector<In> in, int mode,
                            int margin = 0) {
  // 99 marks elements the operation did not write.
  std::vector<Out> out(in.size(), Out(99));
  zve::XMat src;
  // With six values and a margin of 2 the matrix has two columns and its data starts at element 2.
  // An operation that widens into the margin then reaches columns -2 ... 3, still inside the
  // vector.
  src.cols = static_cast<int>(in.size()) - 2 * margin;
  src.rows = 1;
  src.step = static_cast<int>(in.size() * sizeof(In));
  src.data = reinterpret_cast<uint8_t*>(in.data() + margin);
  // Copies the size from the source; only step and data need replacing, because the element type
  // may differ.
  zve::XMat dst = src;
  dst.step = static_cast<int>(out.size() * sizeof(Out));
  dst.data = reinterpret_cast<uint8_t*>(out.data() + margin);
  PixelRowContext ctx{&src, &dst, mode, margin};
  op(ctx, 0);
  return out;
}

TEST(PixelConversions, LinearisingEightBitRows) {
  // Mode 2 has two segments, and codes 10 and 11 lie on either side of the join: 10 / 255 is about
  // 0.0392 and 11 / 255 about 0.0431.
  const auto srgb = ConvertRow<uint8_t, float>(fpu::linearizeRow8, {0, 10, 11, 255}, 2);
  EXPECT_EQ(srgb[0], 0.0f);
  EXPECT_EQ(srgb[1], 10.0f * 0.003921569f * 0.07739938f);  // the linear segment: 10 / 255 < 0.04045
  EXPECT_EQ(srgb[2], std::pow(11.0f * 0.003921569f * 0.94786733f + 0.052132703f, 2.4f));
  EXPECT_NEAR(srgb[3], 1.0f, 1e-6f);
  // Both modes only scale to 0 ... 1, without a curve.
  for (int mode : {0, 3}) {
    const auto plain = ConvertRow<uint8_t, float>(fpu::linearizeRow8, {0, 51, 255}, mode);
    EXPECT_EQ(plain[1], 51.0f * 0.003921569f);
    EXPECT_EQ(plain[2], 255.0f * 0.003921569f);
  }
  const auto power = ConvertRow<uint8_t, float>(fpu::linearizeRow8, {128}, 1);
  EXPECT_EQ(power[0], std::pow(128.0f * 0.003921569f, 2.2f));
}

TEST(PixelConversions, EncodingFloatRows) {
  // The 8 bit encoder limits its input: values above 1 give 255 and negative ones 0, even for
  // 1e30, whose product is far beyond an integer.
  const auto eight = ConvertRow<float, uint8_t>(fpu::encodeRow8, {1.0f, 1.5f, -0.25f, 0.5f, 1e30f}, 1);
  EXPECT_EQ(eight[0], 255);
  EXPECT_EQ(eight[1], 255);
  EXPECT_EQ(eight[2], 0);
  EXPECT_EQ(eight[3], static_cast<int>(255.0f * std::pow(0.5f, 0.45454544f)));
  EXPECT_EQ(eight[4], 255);
  EXPECT_EQ(fpu::encodeGammaValue(0.001f, 255, 2), 3);  // truncate(255 x 0.01292)
  // 0.5 x 1023 is 511.5, and the code is truncated, not rounded.
  EXPECT_EQ(fpu::encodeGammaValue(0.5f, 1023, 0), 511);
  // In single precision 1.055 - 0.055 is just below 1.
  EXPECT_EQ(fpu::encodeGammaValue(1.0f, 1023, 2), 1022);
  // 64.1 x 1023 is about 65574; less 65536 that leaves 38 in the 16 bit result.
  const auto ten = ConvertRow<float, uint16_t>(fpu::encodeRow10, {1.0f, 0.25f, 64.1f}, 0);
  EXPECT_EQ(ten[0], 1023);
  EXPECT_EQ(ten[1], 255);
  EXPECT_EQ(ten[2], (65574 & 0xFFFF));  // the low 16 bits, no clamping
}

// encodeRow10 takes the codes of a curve from a table for +0 and 2^-20 ... 1,
// and from the formula for every other value. Every float of the table's
// range gives the formula's code: those floats are the unsigned integers
// 0x35800000 ... 0x3F800000, all of them run here, a chunk of neighbours a
// step on each processor this test may use. Values beside the range and
// +0 are checked one by one.
TEST(PixelConversions, TenBitCurveCodesAreTheFormulasForEveryFloat) {
  constexpr uint32_t kLeastBits = 0x35800000u;  // 2^-20
  constexpr uint32_t kOneBits = 0x3F800000u;    // 1.0f
  // The range spans 2560 chunks exactly, so 1.0f itself is left over and forms a last chunk of one
  // value.
  constexpr uint32_t kChunk = 1u << 16;
  cpu_set_t allowed;
  // Falls back to a single thread when the processor set cannot be read.
  const int threads = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? std::max(CPU_COUNT(&allowed), 1) : 1;
  for (int mode : {1, 2}) {
    std::atomic<uint64_t> wrong{0};
    std::atomic<uint32_t> firstWrong{UINT32_MAX};
    std::atomic<uint32_t> nextChunk{kLeastBits};
    auto check = [&] {
      std::vector<float> in(kChunk);
      std::vector<uint16_t> out(kChunk);
      // fetch_add hands each chunk to exactly one thread. A thread stops at the first start beyond
      // 1.0f, so the counter overshoots by at most one chunk per thread and cannot wrap.
      for (uint32_t from; (from = nextChunk.fetch_add(kChunk)) <= kOneBits;) {
        const uint32_t count = std::min<uint32_t>(kChunk, kOneBits + 1 - from);
        float* x = in.data();
        // Positive floats are ordered like their bit patterns, so counting up the integer visits
        // every float in turn without a gap.
        for (uint32_t i = 0; i < count; ++i) x[i] = std::bit_cast<float>(from + i);
        const uint16_t* code = out.data();
        zve::XMat src;
        src.cols = static_cast<int>(count);
        src.rows = 1;
        src.step = static_cast<int>(count * sizeof(float));
        src.data = reinterpret_cast<uint8_t*>(in.data());
        zve::XMat dst = src;
        dst.data = reinterpret_cast<uint8_t*>(out.data());
        fpu::encodeRow10(PixelRowContext{&src, &dst, mode, 0}, 0);
        for (uint32_t i = 0; i < count; ++i) {
          if (code[i] == static_cast<uint16_t>(fpu::encodeGammaValue(x[i], 1023, mode))) continue;
          ++wrong;
          uint32_t seen = firstWrong.load();
          // Keeps the smallest failing bit pattern. A failed exchange reloads seen, and the loop
          // ends once another thread has stored a lower value.
          while (from + i < seen && !firstWrong.compare_exchange_weak(seen, from + i)) {
          }
        }
      }
    };
    std::vector<std::thread> pool;
    // One thread fewer is started because the calling thread does a share as well.
    for (int t = 1; t < threads; ++t) pool.emplace_back(check);
    check();
    // The threads use this iteration's variables by reference, so they must be joined before the
    // totals are read and before the scope ends.
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(wrong.load(), 0u) << "mode " << mode << ", first at bits 0x" << std::hex << firstWrong.load();
    const float inf = std::numeric_limits<float>::infinity();
    const float least = std::bit_cast<float>(kLeastBits);
    // Holds the direct neighbours of both ends of the range, a subnormal, both zeros, negative
    // values, the infinities and NaN. The encoder must agree with the formula on these too,
    // whatever code that gives.
    const std::vector<float> outside = {0.0f, std::nextafter(least, 0.0f), least / 2, 1e-40f, 1e-30f,
                                        std::nextafter(1.0f, 2.0f), 1.5f, 64.1f, inf, -0.0f, -1e-30f, -0.5f, -inf,
                                        std::numeric_limits<float>::quiet_NaN()};
    const auto codes = ConvertRow<float, uint16_t>(fpu::encodeRow10, outside, mode);
    for (size_t i = 0; i < outside.size(); ++i) {
      EXPECT_EQ(codes[i], static_cast<uint16_t>(fpu::encodeGammaValue(outside[i], 1023, mode)))
          << "mode " << mode << ", x " << outside[i];
    }
  }
}

TEST(PixelConversions, TwelveAndTenBitCodes) {
  const auto codes = ConvertRow<uint8_t, uint16_t>(fpu::linearize22Row12, {0, 255, 128}, 0);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], 4095);
  // The 12 bit code is truncated, while the way back to 8 bits below adds 0.5 before truncating
  // and so rounds.
  EXPECT_EQ(codes[2], static_cast<int>(std::pow(128.0f * 0.003921569f, 2.2f) * 4095.0f));
  const auto back = ConvertRow<uint16_t, uint8_t>(fpu::encode12To8, {4095, 0, 1000}, 0);
  EXPECT_EQ(back[0], 255);
  EXPECT_EQ(back[1], 0);
  EXPECT_EQ(back[2], static_cast<int>(std::pow(1000.0f * 0.00024420026f, 0.45454544f) * 255.0f + 0.5f));
  const auto reduced = ConvertRow<uint16_t, uint8_t>(fpu::reduce10To8, {1023, 3, 4, 1028}, 0);
  EXPECT_EQ(reduced, (std::vector<uint8_t>{255, 0, 1, 1}));  // 1028 >> 2 = 257: the low 8 bits
  const auto linear = ConvertRow<uint8_t, float>(fpu::linearize22Row, {255, 0}, 0);
  EXPECT_EQ(linear[0], std::pow(255.0f * 0.003921569f, 2.2f));
  EXPECT_EQ(linear[1], 0.0f);
}

TEST(PixelConversions, MarginsWidenTheMarkedOperationsOnly) {
  // Two columns of margin each side of a two-column row.
  const auto codes = ConvertRow<uint8_t, uint16_t>(fpu::linearize22Row12, {255, 255, 255, 255, 255, 255}, 0, 2);
  EXPECT_EQ(codes, (std::vector<uint16_t>(6, 4095)));
  const auto shifted = ConvertRow<uint16_t, uint8_t>(fpu::reduce10To8, {8, 8, 8, 8, 8, 8}, 0, 2);
  EXPECT_EQ(shifted, (std::vector<uint8_t>(6, 2)));
  const auto unmarked = ConvertRow<uint8_t, float>(fpu::linearizeRow8, {255, 255, 255, 255, 255, 255}, 0, 2);
  // linearizeRow8 ignores the margin, so the elements outside columns 0 and 1 still hold the 99
  // they started with.
  EXPECT_EQ(unmarked[0], 99.0f);
  EXPECT_EQ(unmarked[1], 99.0f);
  EXPECT_EQ(unmarked[4], 99.0f);
  EXPECT_NE(unmarked[2], 99.0f);
}

// Every row loop of the conversions gives the same bytes at 1, 2 and many
// threads.
TEST(PixelConversions, RowLoopsGiveTheSameOutputAtAnyThreadCount) {
  const int rows = 67, cols = 129;
  zve::XMatM bytes(rows, cols, 0);
  for (int r = 0; r < rows; ++r) {
    // The cast keeps the low 8 bits: the last pixel is 66 x 7 + 128 x 13 = 2126, stored as 78.
    for (int c = 0; c < cols; ++c) zve::rowPtr<uint8_t>(bytes, r)[c] = static_cast<uint8_t>(r * 7 + c * 13);
  }
  auto run = [&](int threads) {
    paral::setThreadSetting(threads);
    zve::XMatM linear(rows, cols, 5), eight(rows, cols, 0), ten(rows, cols, 2), twelve(rows, cols, 2);
    const paral::ParallelPolicy policy = paral::policyFor(paral::kStatic);
    PixelRowContext a{&bytes, &linear, 2, 0};
    // linear has to be complete before the next two loops, which read it; parallelFor must
    // therefore not return until all rows are done.
    paral::parallelFor(policy, 0, rows, [&](int r) { fpu::linearizeRow8(a, r); });
    PixelRowContext b{&linear, &eight, 1, 0};
    paral::parallelFor(policy, 0, rows, [&](int r) { fpu::encodeRow8(b, r); });
    PixelRowContext c{&linear, &ten, 2, 0};
    paral::parallelFor(policy, 0, rows, [&](int r) { fpu::encodeRow10(c, r); });
    PixelRowContext d{&bytes, &twelve, 0, 0};
    paral::parallelFor(policy, 0, rows, [&](int r) { fpu::linearize22Row12(d, r); });
    std::vector<uint8_t> all;
    // Gathers the bytes of all four results into one vector, so a difference in any stage shows up
    // in a single comparison.
    for (const zve::XMatM* m : {&linear, &eight, &ten, &twelve}) {
      const auto* p = static_cast<const uint8_t*>(m->data());
      all.insert(all.end(), p, p + static_cast<size_t>(m->step(true)) * rows);
    }
    return all;
  };
  const auto one = run(1);
  EXPECT_EQ(run(2), one);
  EXPECT_EQ(run(0), one);
  // The setting outlives the test, so it is put back to 1 for whatever runs next.
  paral::setThreadSetting(1);
}

}  // namespace
