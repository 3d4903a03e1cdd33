// Luma linearisation: every curve on every source type it applies to, the
// refused pairings, and the whole-frame path on the worker pool.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/foundation/HLXQueueThread.h"
#include "libs/stabreader/LumaLinearisation.h"

namespace {

// One code value sent through one pairing of source type and curve. The name labels the trace,
// since a failure inside the loop would not otherwise tell which row it was.
struct CurveCase {
  const char* name;
  std::uint32_t type;  // 3 NV12, 4 X210, 6 AYCbCr16
  std::int32_t transfer;
  bool fullRange;
  // As stored in the source, so black in video range is 16 in 8 bits, 64 in 10 bits (16 x 4) and
  // 4096 in 16 bits (16 x 256).
  std::uint32_t code;
  // Linear light. For code 125 in 8-bit video range, x = (125 - 16) / 219 = 0.4977, and HLG's
  // lower branch gives x * x / 3 = 0.0826.
  float expected;
  float relative;  // tolerance relative to the expected value (absolute when it is 0)
};

// Code values for a normalised x: 10-bit full range v = x * 1023.
constexpr std::uint32_t kPq0508 = 520;  // 520 / 1023 = 0.50831

// Expected values are the curves' closed forms in double precision.
const CurveCase kCurves[] = {
    // BT.709 (8-bit video range clamps, full range does not need to).
    {"nv12 709 video black", 3, 1, false, 16, 0.0f, 0},
    {"nv12 709 video white", 3, 1, false, 235, 1.0f, 1e-6f},
    {"nv12 709 video above white", 3, 1, false, 255, 1.0f, 1e-6f},
    {"nv12 709 video below black", 3, 1, false, 5, 0.0f, 0},
    {"nv12 709 full white", 3, 1, true, 255, 1.0f, 1e-6f},
    {"nv12 709 full linear toe", 3, 1, true, 20, (20.0f / 255.0f) / 4.5f, 1e-6f},
    {"x210 709 full white", 4, 1, true, 1023, 1.0f, 1e-6f},
    {"x210 709 full above 1023", 4, 1, true, 4000, 1.0f, 1e-6f},
    {"x210 709 video black", 4, 1, false, 64, 0.0f, 0},
    {"aycbcr16 709 full white", 6, 1, true, 65535, 1.0f, 1e-6f},
    {"aycbcr16 709 video black", 6, 1, false, 4096, 0.0f, 0},
    // PQ: 0.508 is 100 cd/m2, 0.0100 of the 10,000 cd/m2 scale.
    {"x210 pq 0.508", 4, 2, true, kPq0508, 0.0100f, 0.01f},
    {"nv12 pq full white", 3, 2, true, 255, 1.0f, 1e-5f},
    {"nv12 pq black", 3, 2, true, 0, 0.0f, 0},
    // HLG: x = 0.5 gives 1/12; full white gives 1.
    {"nv12 hlg video mid", 3, 6, false, 125, float((109.0 / 219) * (109.0 / 219) / 3), 1e-5f},
    {"x210 hlg white", 4, 6, true, 1023, 1.0f, 1e-5f},
    // The maker's log curves at their breakpoints.
    {"x210 qlog white", 4, 3, true, 1023, float((std::pow(10.0, (1 - 0.12512247) * 2.2070096) - 1) * 0.09842907), 1e-5f},
    {"x210 qlog2 black", 4, 4, true, 0, float(-(std::pow(10.0, 0.092864126 * 4.1431756) - 1) * 0.011481139), 1e-5f},
    {"x210 qlog3 middle", 4, 5, true, 140, float((140.0 / 1023 - 0.12512219) * 0.50620615), 1e-4f},
    {"nv12 qlog3 video white", 3, 5, false, 235, float((std::pow(10.0, (1 - 0.12240537) * 2.722804) - 1) * 0.0667412), 1e-5f},
    // Raw SDK output: v / 16383, clamped.
    {"aycbcr16 raw half", 6, -1, true, 8191, 8191.0f / 16383.0f, 1e-6f},
    {"aycbcr16 raw above scale", 6, -1, true, 20000, 1.0f, 0},
};

TEST(LumaCurves, TableOfCurvesAndSourceTypes) {
  for (const CurveCase& c : kCurves) {
    SCOPED_TRACE(c.name);
    // Far from every expected value, so a call that returned true without writing its result would
    // fail.
    float out = -99.0f;
    ASSERT_TRUE(LinearLuma(c.type, c.transfer, c.fullRange, c.code, out));
    // A tolerance relative to an expected 0 would itself be 0 and demand an exact match, so these
    // rows use a fixed 1e-6.
    if (c.relative == 0) {
      EXPECT_NEAR(out, c.expected, 1e-6f);
    } else {
      // The magnitude is needed because a curve can go below 0: black in the qlog2 row is about
      // -0.0164, and a negative tolerance would reject even the exact value.
      EXPECT_NEAR(out, c.expected, std::fabs(c.expected) * c.relative);
    }
  }
}

TEST(LumaCurves, BreakpointsOfTheCurves) {
  // The lower branch is x * x / 3, so 0.25 / 3 = 1/12 at the point where the branches meet.
  EXPECT_FLOAT_EQ(InverseHLG(0.5f), 1.0f / 12.0f);
  // At this x the exponent is 0, and 10^0 - 1 leaves 0.
  EXPECT_NEAR(InverseQlog(0.12512247f), 0.0f, 1e-7f);
  EXPECT_NEAR(InversePQ(0.508f), 0.0100f, 0.0001f);
  EXPECT_NEAR(InversePQ(1.0f), 1.0f, 1e-5f);
  // The log curves are continuous around their cuts.
  EXPECT_NEAR(InverseQlog3(0.09746547f - 1e-6f), InverseQlog3(0.09746547f), 1e-3f);
  // The two inputs lie on and just below the cut. The power term is 10^0 - 1 = 0 at the cut, so a
  // jump there would show as a clear difference from 0.
  EXPECT_NEAR(InverseQlog2(0.092864126f - 1e-7f), InverseQlog2(0.092864126f), 1e-5f);
}

// The raw scale, -1, belongs to type 6 alone, and type 6 in turn refuses PQ and HLG. Transfers 0
// and 7 have no curve, and types 0 and 5 are refused even with BT.709.
TEST(LumaCurves, PairingsWithoutACurveAreRefused) {
  const struct {
    std::uint32_t type;
    std::int32_t transfer;
  } refused[] = {{3, -1}, {4, -1}, {3, 0}, {4, 7}, {6, 2}, {6, 6}, {6, 0}, {0, 1}, {5, 1}};
  for (const auto& r : refused) {
    float out = 0;
    EXPECT_FALSE(LinearLuma(r.type, r.transfer, true, 100, out)) << r.type << " " << r.transfer;
  }
}

// ---- whole frames ----

constexpr std::uint32_t kW = 37, kH = 21;  // odd sizes: slices and rows of any length

// The additional stride makes room for the odd height. With a stride of 48, 21 luma rows and 11
// chroma rows need 1536 bytes; 48 * 21 * 3 / 2 gives only 1512, and one more row makes 1560.
std::vector<std::uint8_t> Nv12Frame(std::uint64_t stride) {
  std::vector<std::uint8_t> frame(stride * kH * 3 / 2 + stride, 0);
  // Neighbours differ by 7 and rows by 11, so a shifted pixel or row changes the result. The mask
  // wraps the largest sum, 472, to 216; padding past the width stays 0.
  for (std::uint32_t y = 0; y < kH; ++y)
    for (std::uint32_t x = 0; x < kW; ++x) frame[y * stride + x] = static_cast<std::uint8_t>((x * 7 + y * 11) & 0xFF);
  return frame;
}

class LumaFrames : public ::testing::Test {
 protected:
  // Shared by all conversions of a test. The tests read the result straight after createLinearY,
  // so the call has to wait for its slices.
  HLXQueueThread pool{4, 4};
  HLXStdLibMemoryAllocatorForVRStab allocator;
};

TEST_F(LumaFrames, EveryPixelIsItsCurveOnEveryWorker) {
  const std::uint64_t stride = 48;
  std::vector<std::uint8_t> bytes = Nv12Frame(stride);
  HLXImageObject_NV12 nv12(eReaderImage_NV12, kW, kH, stride, bytes.size(), eTransfer_BT709, bytes.data());
  // Selects video range, to match the false given to LinearLuma below. The X210 source of the next
  // test leaves this field alone and is read as full range.
  nv12.fullRange = 0;
  // 160 bytes per row where the floats take 148. The source is padded too, 48 for 37, so rows must
  // be found by stride on both sides.
  HLXImageObject_Luma<float>* luma = allocator.CreateImageObject_Luma(0, kW, kH, kW * 4 + 12, eTransfer_BT709);
  ASSERT_NE(luma, nullptr);
  ASSERT_TRUE(createLinearY(pool, &nv12, luma));
  for (std::uint32_t y = 0; y < kH; ++y) {
    // The row offset is added in bytes before the cast to float, because stride counts bytes.
    const auto* row = reinterpret_cast<const float*>(static_cast<std::uint8_t*>(luma->GetBuffer()) + y * luma->stride);
    for (std::uint32_t x = 0; x < kW; ++x) {
      float expected = 0;
      LinearLuma(3, 1, false, bytes[y * stride + x], expected);
      // Exact equality holds because LinearLuma computes both sides; the curves themselves are
      // checked against closed forms in the table above.
      ASSERT_EQ(row[x], expected) << x << "," << y;
    }
  }
  luma->Release();
}

TEST_F(LumaFrames, X210AndAYCbCr16ReadTheirLumaWords) {
  std::vector<std::uint16_t> x210(std::size_t(kW) * kH * 2, 0);
  // Multiples of 5 up to 1095, so some codes pass 1023 and run through the clamp as well.
  for (std::size_t i = 0; i < std::size_t(kW) * kH; ++i) x210[i] = static_cast<std::uint16_t>(i * 5 % 1100);
  HLXImageObject_X210 source(eReaderImage_X210, kW, kH, kW * 2, x210.size() * 2, eTransfer_HLG, x210.data());
  std::vector<std::uint16_t> ay(std::size_t(kW) * kH * 4, 0xFFFF);
  // Luma is the second word of each pixel. The other three stay 0xFFFF, which would clamp to 1.0,
  // while the largest luma here, 776 * 13 = 10088, gives about 0.616; reading a wrong word would
  // show at once.
  for (std::size_t i = 0; i < std::size_t(kW) * kH; ++i) ay[i * 4 + 1] = static_cast<std::uint16_t>(i * 13 % 17000);
  HLXImageObject_AYCbCr16 raw(eReaderImage_AYCbCr16, kW, kH, kW * 8, ay.size() * 2, kTransferRaw14, ay.data());
  std::vector<float> out(std::size_t(kW) * kH);
  HLXImageObject_Luma<float> luma(eReaderImage_LumaFloat, kW, kH, kW * 4, out.size() * 4, 0, out.data());
  ASSERT_TRUE(createLinearY(pool, &source, &luma));
  for (std::size_t i = 0; i < out.size(); ++i) {
    float expected = 0;
    LinearLuma(4, 6, true, x210[i], expected);
    ASSERT_EQ(out[i], expected) << i;
  }
  // Reuses the same destination, so this conversion must overwrite every value of the X210 one.
  ASSERT_TRUE(createLinearY(pool, &raw, &luma));
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], std::min(1.0f, ay[i * 4 + 1] / 16383.0f)) << i;
}

TEST_F(LumaFrames, RefusalsLeaveTheDestinationUntouched) {
  std::vector<std::uint8_t> bytes = Nv12Frame(kW);
  // No conversion here produces -7, so a single written float would be noticed at the end.
  std::vector<float> out(std::size_t(kW) * kH, -7.0f);
  HLXImageObject_Luma<float> luma(eReaderImage_LumaFloat, kW, kH, kW * 4, out.size() * 4, 0, out.data());
  HLXImageObject_RGB24 rgb(nullptr, 0, eImagePixelFormat_RGB24, kW, kH, kW * 3, bytes.size(),
                           eStereoscopicImage_Single, bytes.data());
  HLXImageObject_NV12 noCurve(eReaderImage_NV12, kW, kH, kW, bytes.size(), 0, bytes.data());
  // One column narrower than the destination; the sizes must match exactly.
  HLXImageObject_NV12 smaller(eReaderImage_NV12, kW - 1, kH, kW, bytes.size(), eTransfer_BT709, bytes.data());
  // 776 bytes, one less than the 777 that 21 rows of 37 need.
  HLXImageObject_NV12 shortBuffer(eReaderImage_NV12, kW, kH, kW, std::size_t(kW) * kH - 1, eTransfer_BT709,
                                  bytes.data());
  // A stride of 36 under a width of 37 would make rows overlap.
  HLXImageObject_NV12 strideTooSmall(eReaderImage_NV12, kW, kH, kW - 1, bytes.size(), eTransfer_BT709, bytes.data());
  // Claims 6216 bytes over a buffer of 1202, so the pairing has to be refused before a pixel is
  // read.
  HLXImageObject_AYCbCr16 pqRaw(eReaderImage_AYCbCr16, kW, kH, kW * 8, std::size_t(kW) * kH * 8, eTransfer_PQ,
                                bytes.data());
  const HLXImageObject* refused[] = {&rgb, &noCurve, &smaller, &shortBuffer, &strideTooSmall, &pqRaw, nullptr};
  for (const HLXImageObject* source : refused) EXPECT_FALSE(createLinearY(pool, source, &luma));
  HLXImageObject_NV12 fine(eReaderImage_NV12, kW, kH, kW, bytes.size(), eTransfer_BT709, bytes.data());
  // The source is acceptable this time; the destination is one float short, 3104 bytes for 777
  // floats.
  HLXImageObject_Luma<float> shortLuma(eReaderImage_LumaFloat, kW, kH, kW * 4, out.size() * 4 - 4, 0, out.data());
  EXPECT_FALSE(createLinearY(pool, &fine, &shortLuma));
  for (float v : out) ASSERT_EQ(v, -7.0f);
}

}  // namespace
