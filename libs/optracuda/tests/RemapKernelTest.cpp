// The kernels through their launchers on the host device: the same grid and
// guards the device runs, one thread body per pixel, pair or block.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "libs/optracuda/kernels/HLXRemapKernels.h"

namespace hlx::remap {
namespace {

// The tests run remap kernels on the host runtime with small synthetic images and compare the
// output with values worked out separately. Typically a test builds an input and an IdentityMap,
// packs them with MakeArgs, fills the output with a marker value, and calls Launch for a named
// kernel or RunLauncher for a family and mode. Landing then predicts where a map pixel belongs, so
// that both written samples and untouched margins can be checked. The fixture installs the runtime
// table before a test and clears it afterwards. Args holds raw pointers, so the vectors behind it
// must outlive the launch.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

class RemapKernels : public ::testing::Test {
 protected:
  void SetUp() override { HLXSetCudaRuntimeTable(&HLXHostCudaRuntime()); }
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

// A full map whose every entry sits on the centre of the same input pixel.
std::vector<double> IdentityMap(int w, int h, double gain = 1.0) {
  std::vector<double> m(3 * static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double* e = &m[3 * (static_cast<std::size_t>(y) * w + x)];
      e[0] = x + 0.5;
      e[1] = y + 0.5;
      // The gain multiplies the sampled colour, so one argument scales a whole image; zero or NaN
      // here would make the entry invalid instead.
      e[2] = gain;
    }
  return m;
}

// The cast wraps modulo 256: Sample(7, 0, 0) is 262, stored as 6. The different steps for column,
// row and channel make a shifted or swapped sample show up as a wrong value.
std::uint8_t Sample(int x, int y, int ch) { return static_cast<std::uint8_t>(x * 37 + y * 11 + ch * 71 + 3); }

std::vector<std::uint8_t> PatternRGB24(int w, int h) {
  std::vector<std::uint8_t> f(3 * static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) f[3 * (static_cast<std::size_t>(y) * w + x) + ch] = Sample(x, y, ch);
  return f;
}

// Both strides are in bytes, also for 16-bit samples. The map is kept as a bare pointer, so a
// temporary vector must not be passed. Matrix, range and mini-map fields keep the defaults of
// Args, and several YCbCr tests below count on those defaults being full-range input and narrow
// output.
Args MakeArgs(const void* in, int inW, int inH, int inStride, const std::vector<double>& map, int w, int h, void* out,
              int outStride) {
  Args a;
  a.input = in;
  a.map = map.data();
  a.inWidth = inW;
  a.inHeight = inH;
  a.inStride = inStride;
  a.width = w;
  a.height = h;
  a.output = out;
  a.outStride = outStride;
  return a;
}

// Expected landing place of map pixel (x, y), independent of the kernels'
// own helper: -1 when the pixel is not written.
void Landing(int placement, int x, int y, int w, int h, int& ox, int& oy) {
  // A result of -1 marks a pixel that is not written; callers skip it before they compute a buffer
  // index.
  ox = oy = -1;
  switch (placement) {
    case kPlain: ox = x; oy = y; break;
    // The left half moves right by a quarter into the upper image, the right half moves left by a
    // quarter into the lower one. With w = 8 and h = 4, pixel (1, 1) lands on (3, 1) and pixel (6,
    // 1) on (4, 5).
    case kTopBottom: ox = x < w / 2 ? x + w / 4 : x - w / 4; oy = x < w / 2 ? y : y + h; break;
    case kTopBottomHalf:
      // Half height keeps the even map rows and drops the odd ones.
      if (y % 2 == 0) {
        ox = x < w / 2 ? x + w / 4 : x - w / 4;
        oy = x < w / 2 ? y / 2 : h / 2 + y / 2;
        // With an odd height the last even row of the left half would fall on the first row of the
        // lower image: for h = 5, y = 4 gives 2, which is h / 2. The lower image owns that row, so
        // the upper pixel is dropped.
        if (x < w / 2 && oy >= h / 2) ox = oy = -1;
      }
      break;
    // The frame is twice as wide as the map and the picture sits in its middle, leaving w / 2
    // columns free on either side.
    case kPano2D: ox = x + w / 2; oy = y; break;
  }
}

// Every RGB24 placement writes each used map pixel where it belongs and
// leaves every other byte as it was, for odd sizes too.
TEST_F(RemapKernels, RgbPlacementsWriteTheirPixelsAndLeaveTheMargins) {
  const struct { Kernel k; int placement, rowsTimes, colsTimes; } kernels[] = {
      {Kernel::BicubicRGB24, kPlain, 1, 1},
      {Kernel::BicubicRGB24_VR360TopBottom, kTopBottom, 2, 1},
      {Kernel::BicubicRGB24_VR360TopBottom_HalfHeight, kTopBottomHalf, 1, 1},
      {Kernel::BicubicRGB24_2D360, kPano2D, 1, 2},
      {Kernel::BicubicRGB24_v1_2, kPlain, 1, 1},
  };
  // Odd and tiny sizes test the integer halves and quarters. At 1 x 1, w / 2 is 0, so the single
  // pixel counts as right half and the top-bottom kernel writes it to row 1.
  const int sizes[][2] = {{8, 4}, {37, 9}, {5, 5}, {1, 1}, {33, 17}};
  for (const auto& kc : kernels) {
    for (const auto& s : sizes) {
      const int w = s[0], h = s[1];
      const auto in = PatternRGB24(w, h);
      const auto map = IdentityMap(w, h);
      // Five extra bytes per row make the stride differ from the row length, so a kernel that
      // ignored the stride or wrote into the padding would be caught.
      const int frameW = w * kc.colsTimes, frameH = h * kc.rowsTimes, stride = 3 * frameW + 5;
      std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * frameH + 64, 0xAB);
      const Args a = MakeArgs(in.data(), w, h, 3 * w, map, w, h, out.data(), stride);
      // Launch runs the bare kernel, without the clearing RunLauncher does in placed modes, so the
      // margins must still hold 0xAB.
      ASSERT_EQ(Launch(kc.k, a), kHLXCudaSuccess);
      std::vector<std::uint8_t> expect(out.size(), 0xAB);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int ox, oy;
          Landing(kc.placement, x, y, w, h, ox, oy);
          if (ox < 0) continue;
          for (int ch = 0; ch < 3; ++ch) expect[static_cast<std::size_t>(oy) * stride + 3 * ox + ch] = Sample(x, y, ch);
        }
      // The whole buffer is compared, including row padding and the 64 bytes behind the last row.
      EXPECT_EQ(out, expect) << Info(kc.k).name << " " << w << "x" << h;
    }
  }
}

TEST_F(RemapKernels, BgrSwapsAndRgb48KeepsSixteenBits) {
  const int w = 3, h = 2;
  const auto in = PatternRGB24(w, h);
  const auto map = IdentityMap(w, h);
  std::vector<std::uint8_t> out(3 * w * h);
  ASSERT_EQ(Launch(Kernel::BicubicBGR24, MakeArgs(in.data(), w, h, 3 * w, map, w, h, out.data(), 3 * w)), 0);
  for (int i = 0; i < w * h; ++i)
    for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[3 * i + ch], in[3 * i + 2 - ch]);

  std::vector<std::uint16_t> in48(3 * w * h), out48(3 * w * h);
  // The 18 values run from 7 to 17007, so a path that went through eight bits would lose
  // information and fail the comparison.
  for (std::size_t i = 0; i < in48.size(); ++i) in48[i] = static_cast<std::uint16_t>(1000 * i + 7);
  ASSERT_EQ(Launch(Kernel::BicubicRGB48, MakeArgs(in48.data(), w, h, 6 * w, map, w, h, out48.data(), 6 * w)), 0);
  EXPECT_EQ(out48, in48);
}

TEST_F(RemapKernels, GainHalvesRgbAndNaNGivesBlack) {
  const int w = 4, h = 2;
  // An odd value shows how halves are quantised: 201 * 0.5 = 100.5 is expected to come out as 100.
  std::vector<std::uint8_t> in(3 * w * h, 201);
  auto map = IdentityMap(w, h, 0.5);
  map[0] = kNaN;  // pixel (0, 0)
  // Entry 5 is y * w + x = 1 * 4 + 1, and the added 1 selects its y coordinate. The line above
  // spoils an x coordinate, so both coordinates are tested for NaN.
  map[3 * 5 + 1] = kNaN;  // pixel (1, 1)
  for (Kernel k : {Kernel::BicubicRGB24, Kernel::BicubicRGB24_VR360TopBottom, Kernel::BicubicRGB24_2D360}) {
    // One buffer serves the three placements: 2 * w pixels per row fit the 2D360 frame and 2 * h
    // rows fit the top-bottom frame.
    const int stride = 3 * 2 * w;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * 2 * h, 0xAB);
    ASSERT_EQ(Launch(k, MakeArgs(in.data(), w, h, 3 * w, map, w, h, out.data(), stride)), 0);
    const int placement = k == Kernel::BicubicRGB24 ? kPlain : k == Kernel::BicubicRGB24_2D360 ? kPano2D : kTopBottom;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int ox, oy;
        Landing(placement, x, y, w, h, ox, oy);
        // An invalid map entry is still written, as black. Zero differs from the 0xAB fill, so a
        // skipped pixel would fail.
        const bool black = (x == 0 && y == 0) || (x == 1 && y == 1);
        for (int ch = 0; ch < 3; ++ch)
          EXPECT_EQ(out[static_cast<std::size_t>(oy) * stride + 3 * ox + ch], black ? 0 : 100)
              << Info(k).name << " " << x << "," << y;
      }
  }
}

// YCbCr 4:4:4 planes: 16-bit samples left-aligned, each plane stride x rows.
struct Planes {
  std::vector<std::uint16_t> data;
  int stride, rows;  // stride in bytes
  // The byte stride is halved to index 16-bit samples, and the shift turns the left-aligned word
  // back into a code from 0 to 1023.
  int Y(int x, int y) const { return data[(static_cast<std::size_t>(y) * stride) / 2 + x] >> 6; }
  // The planes follow one another, so Cb begins `rows` lines down. With a stride of 80 and 3 rows,
  // Cb(0, 0) is sample 3 * 80 / 2 = 120.
  int Cb(int x, int y) const { return data[(static_cast<std::size_t>(rows + y) * stride) / 2 + x] >> 6; }
  int Cr(int x, int y) const { return data[(static_cast<std::size_t>(2 * rows + y) * stride) / 2 + x] >> 6; }
};

TEST_F(RemapKernels, IdentityMapGivesBt709BarsThroughTheLauncher) {
  const std::uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                   {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  // Rows hold Y, Cb and Cr in 10-bit narrow range. Yellow, for example, has luma 1 - 0.0722 =
  // 0.9278, and 0.9278 * 876 + 64 + 0.5 truncates to 877.
  const int expect[8][3] = {{940, 512, 512}, {877, 64, 553},  {754, 615, 64}, {691, 167, 105},
                            {313, 857, 919}, {250, 409, 960}, {127, 960, 471}, {64, 512, 512}};
  const int barW = 5, w = 8 * barW, h = 3;
  std::vector<std::uint8_t> in(3 * w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memcpy(&in[3 * (y * w + x)], bars[x / barW], 3);
  const auto map = IdentityMap(w, h);
  Planes p{std::vector<std::uint16_t>(static_cast<std::size_t>(w) * h * 3), 2 * w, h};
  Args a = MakeArgs(in.data(), w, h, 3 * w, map, w, h, p.data.data(), 2 * w);
  a.matrix = 1;
  a.inFullRange = true;
  a.outFullRange = false;
  ASSERT_EQ(RunLauncher(Family::RGB24to444, 1, false, a), kHLXCudaSuccess);
  // The bars' edge columns are checked too: on pixel centres the neighbours weigh nothing, so no
  // colour may bleed from one bar into the next.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(p.Y(x, y), expect[x / barW][0]) << x << "," << y;
      EXPECT_EQ(p.Cb(x, y), expect[x / barW][1]) << x << "," << y;
      EXPECT_EQ(p.Cr(x, y), expect[x / barW][2]) << x << "," << y;
    }
}

TEST_F(RemapKernels, YCbCr444PlacementsInvalidBlackAndMargins) {
  const int w = 6, h = 3;
  std::vector<std::uint8_t> in(3 * w * h, 255);
  auto map = IdentityMap(w, h);
  // With w = 6 this pixel is in the right half, so the top-bottom kernel must put the black sample
  // into the lower image, at (3, 3).
  map[3 * 4] = kNaN;  // pixel (4, 0)
  const struct { Kernel k; int placement, rows, cols; } kernels[] = {
      {Kernel::BicubicRGB24toYCbCr444_10, kPlain, h, w},
      {Kernel::BicubicRGB24toYCbCr444_10_VR360TopBottom, kTopBottom, 2 * h, w},
      {Kernel::BicubicRGB24toYCbCr444_10_VR360TopBottom_HalfHeight, kTopBottomHalf, h, w},
      {Kernel::BicubicRGB24toYCbCr444_10_2D360, kPano2D, h, 2 * w},
  };
  for (const auto& kc : kernels) {
    for (bool full : {false, true}) {
      // The fill has bits set among its low six, which a left-aligned 10-bit sample leaves at
      // zero, so untouched words cannot be mistaken for written ones.
      Planes p{std::vector<std::uint16_t>(static_cast<std::size_t>(kc.cols) * kc.rows * 3, 0x1234), 2 * kc.cols,
               kc.rows};
      Args a = MakeArgs(in.data(), w, h, 3 * w, map, w, h, p.data.data(), 2 * kc.cols);
      a.outFullRange = full;
      ASSERT_EQ(Launch(kc.k, a), 0);
      std::vector<std::uint16_t> expect(p.data.size(), 0x1234);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int ox, oy;
          Landing(kc.placement, x, y, w, h, ox, oy);
          if (ox < 0) continue;
          const bool black = x == 4 && y == 0;
          // The plane size comes from the output frame, not from the map, since top-bottom doubles
          // the rows and 2D360 the columns.
          const std::size_t at = static_cast<std::size_t>(oy) * kc.cols + ox, plane = p.data.size() / 3;
          // Black and white are 64 and 940 in narrow range, 0 and 1023 in full range. Grey has no
          // colour difference, so both chroma planes stay at 512 in either range.
          expect[at] = static_cast<std::uint16_t>((black ? (full ? 0 : 64) : (full ? 1023 : 940)) << 6);
          expect[at + plane] = 512 << 6;
          expect[at + 2 * plane] = 512 << 6;
        }
      EXPECT_EQ(p.data, expect) << Info(kc.k).name << " full " << full;
    }
  }
}

// NV12: luma plane then interleaved Cb, Cr of half the rows.
TEST_F(RemapKernels, Nv12ChromaComesFromTheTwoLeftPixelsOnly) {
  const int w = 4, h = 2;
  // Input columns: red, blue, red, blue.
  std::vector<std::uint8_t> in(3 * w * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) in[3 * (y * w + x) + (x % 2 == 0 ? 0 : 2)] = 255;
  auto map = IdentityMap(w, h);
  // Offset 2 within the entry is the gain; zero makes the pixel invalid although its position lies
  // inside the image.
  map[3 * 2 + 2] = 0.0;  // pixel (2, 0) outside: its block's chroma is half of red's
  std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3 / 2, 0xAB);
  Args a = MakeArgs(in.data(), w, h, 3 * w, map, w, h, out.data(), w);
  ASSERT_EQ(RunLauncher(Family::RGB24toNV12, 1, false, a), kHLXCudaSuccess);
  // Red 8-bit narrow: Y 63, Cb 102, Cr 240; blue: Y 32.
  EXPECT_EQ(out[0], 63);
  EXPECT_EQ(out[1], 32);
  EXPECT_EQ(out[2], 16);  // the outside pixel is black
  EXPECT_EQ(out[w + 0], 63);
  // The stride equals w here, so the chroma row starts directly after w * h luma bytes, as Cb, Cr
  // pairs.
  const std::uint8_t* c = out.data() + w * h;
  // This is red's own Cb: -0.1146 * 224 + 128.5 truncates to 102. Had the blue column been
  // averaged in, the value would be near 171.
  EXPECT_EQ(c[0], 102);
  EXPECT_EQ(c[1], 240);
  // Second block: one red left pixel and one outside one, which counts as
  // zero chroma: half of red's, about the centre.
  EXPECT_EQ(c[2], 115);  // -0.1146 / 2 * 224 + 128.5
  EXPECT_EQ(c[3], 184);  // 0.5 / 2 * 224 + 128.5
}

TEST_F(RemapKernels, Nv12PlacementsCoverOddSizesAndStayInTheFrame) {
  const struct { Kernel k; int placement, rows, cols; } kernels[] = {
      {Kernel::BicubicRGB24toNV12, kPlain, 1, 1},
      {Kernel::BicubicRGB24toNV12_VR360TopBottom, kTopBottom, 2, 1},
      {Kernel::BicubicRGB24toNV12_VR360TopBottom_HalfHeight, kTopBottomHalf, 1, 1},
      {Kernel::BicubicRGB24toNV12_2D360, kPano2D, 1, 2},
  };
  // Odd heights round the chroma rows down. The 3 x 1 plain frame has no chroma row at all, so a
  // write there would hit the guard bytes.
  const int sizes[][2] = {{8, 8}, {7, 5}, {9, 7}, {3, 1}};
  for (const auto& kc : kernels)
    for (const auto& s : sizes) {
      const int w = s[0], h = s[1], frameW = w * kc.cols, frameH = h * kc.rows, stride = frameW + 1;
      std::vector<std::uint8_t> in(3 * w * h, 255);
      const auto map = IdentityMap(w, h);
      const std::size_t lumaBytes = static_cast<std::size_t>(stride) * frameH;
      // Luma takes frameH rows and chroma half as many at the same stride, followed by 32 guard
      // bytes. For 7 x 5 plain the stride is 8, giving 40 + 16 + 32 bytes.
      std::vector<std::uint8_t> out(lumaBytes + static_cast<std::size_t>(stride) * (frameH / 2) + 32, 0xAB);
      ASSERT_EQ(Launch(kc.k, MakeArgs(in.data(), w, h, 3 * w, map, w, h, out.data(), stride)), 0);
      std::vector<std::uint8_t> expect(out.size(), 0xAB);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          int ox, oy;
          Landing(kc.placement, x, y, w, h, ox, oy);
          if (ox < 0) continue;
          // White is 235 in 8-bit narrow range.
          expect[static_cast<std::size_t>(oy) * stride + ox] = 235;
        }
      // Nothing past the chroma plane is touched.
      for (std::size_t i = lumaBytes + static_cast<std::size_t>(stride) * (frameH / 2); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0xAB) << Info(kc.k).name << " " << w << "x" << h;
      // Both buffers are cut to the luma plane because chroma was not predicted above; this test
      // checks chroma for its bounds, not its values.
      out.resize(lumaBytes);
      expect.resize(lumaBytes);
      EXPECT_EQ(out, expect) << Info(kc.k).name << " " << w << "x" << h;
    }
}

TEST_F(RemapKernels, PackedPairsKeepZeroLumaNeutralAndInvalidPairsBlack) {
  const int w = 4, h = 1;
  // YUY2: pixel pair 0 has luma 0 and 50, pair 1 luma 80 and 90; the
  // chroma is the same strong colour throughout, so that its interpolation
  // (at half the map x) gives it back.
  std::vector<std::uint8_t> in = {0, 200, 50, 30, 80, 200, 90, 30};
  auto map = IdentityMap(w, h);
  std::vector<std::uint8_t> out(2 * w, 0xAB);
  ASSERT_EQ(Launch(Kernel::BicubicYUY2, MakeArgs(in.data(), w, h, 2 * w, map, w, h, out.data(), 2 * w)), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 128);  // Y0 is 0: U neutral
  EXPECT_EQ(out[2], 50);
  // V goes with Y1, which is 50, so it keeps its colour although U in the same pair was
  // neutralised.
  EXPECT_EQ(out[3], 30);
  EXPECT_EQ(out[4], 80);
  EXPECT_EQ(out[5], 200);
  EXPECT_EQ(out[6], 90);
  EXPECT_EQ(out[7], 30);

  map[3 * 3] = kNaN;  // second entry of pair 1
  ASSERT_EQ(Launch(Kernel::BicubicYUY2, MakeArgs(in.data(), w, h, 2 * w, map, w, h, out.data(), 2 * w)), 0);
  // One bad entry blacks out the whole pair, because its two pixels share a U and a V: luma 0 and
  // chroma 128 throughout.
  EXPECT_EQ((std::vector<std::uint8_t>(out.begin() + 4, out.end())), (std::vector<std::uint8_t>{0, 128, 0, 128}));

  // V216: U Y0 V Y1 words; Y1 zero makes V neutral.
  std::vector<std::uint16_t> in16 = {1000, 40000, 50000, 0, 1000, 3000, 50000, 5000};
  std::vector<std::uint16_t> out16(2 * w, 0xABCD);
  // The map is rebuilt, since the NaN set above would turn the second V216 pair black as well.
  map = IdentityMap(w, h);
  ASSERT_EQ(Launch(Kernel::BicubicV216, MakeArgs(in16.data(), w, h, 4 * w, map, w, h, out16.data(), 4 * w)), 0);
  // In the first pair Y1 is 0, so V becomes the 16-bit neutral 0x8000, while U stays at 1000
  // because Y0 is not zero.
  EXPECT_EQ(out16, (std::vector<std::uint16_t>{1000, 40000, 0x8000, 0, 1000, 3000, 50000, 5000}));
}

TEST_F(RemapKernels, OddWidthPackedRowLeavesTheUnpairedPixel) {
  const int w = 5, h = 3;
  std::vector<std::uint8_t> in(2 * w * h, 100);
  const auto map = IdentityMap(w, h);
  const int stride = 2 * w + 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * h, 0xAB);
  ASSERT_EQ(Launch(Kernel::BicubicYUY2, MakeArgs(in.data(), w, h, 2 * w, map, w, h, out.data(), stride)), 0);
  // Five pixels make two whole pairs, which fill bytes 0 to 7. The fifth pixel's two bytes and the
  // two padding bytes keep the fill.
  for (int y = 0; y < h; ++y)
    for (int i = 0; i < stride; ++i) EXPECT_EQ(out[y * stride + i], i < 8 ? 100 : 0xAB) << y << " " << i;
}

TEST_F(RemapKernels, LaunchersChooseByModeAndRefuseWhatTheyCannotRun) {
  // Several modes can share a kernel, as 1 and 104 do for RGB24. Having a plain kernel for a mode
  // does not imply a mini-map one: 101 is accepted for a full map and refused for a mini-map.
  const struct { Family f; unsigned mode; bool mini; bool ok; Kernel k; } table[] = {
      {Family::RGB24, 1, false, true, Kernel::BicubicRGB24},
      {Family::RGB24, 104, false, true, Kernel::BicubicRGB24},
      {Family::RGB24, 2, false, true, Kernel::BicubicRGB24_VR360TopBottom},
      {Family::RGB48, 3, false, true, Kernel::BicubicRGB48_VR360TopBottom_HalfHeight},
      {Family::RGB24to444, 101, false, true, Kernel::BicubicRGB24toYCbCr444_10_2D360},
      {Family::RGB24toNV12, 6, true, true, Kernel::BicubicRGB24toNV12_minimap},
      {Family::RGB48to444, 2, true, true, Kernel::BicubicRGB48toYCbCr444_10_VR360TopBottom_minimap},
      {Family::RGB24, 100, true, false, Kernel::Count},
      {Family::RGB24, 105, true, false, Kernel::Count},
      {Family::RGB24, 101, true, false, Kernel::Count},
      {Family::RGB24, 7, false, false, Kernel::Count},
      {Family::RGB24, 0, false, false, Kernel::Count},
  };
  for (const auto& row : table) {
    // Resetting the result for each row keeps a kernel chosen by the previous row from satisfying
    // this one's check.
    Kernel k = Kernel::Count;
    EXPECT_EQ(ChooseKernel(row.f, row.mode, row.mini, k), row.ok) << row.mode;
    if (row.ok) {
      EXPECT_EQ(k, row.k) << row.mode;
    }
  }
  // A launcher that has no kernel reports failure, and writes nothing.
  const auto map = IdentityMap(2, 2);
  std::vector<std::uint8_t> in(12, 9), out(12, 0xAB);
  Args a = MakeArgs(in.data(), 2, 2, 6, map, 2, 2, out.data(), 6);
  // The grid and step are filled in so that the refusals below come from the mode and not from
  // unusable arguments.
  a.miniWidth = a.miniHeight = 2;
  a.step = 1;
  EXPECT_NE(RunLauncher(Family::RGB24, 100, true, a), kHLXCudaSuccess);
  EXPECT_NE(RunLauncher(Family::RGB24, 9, false, a), kHLXCudaSuccess);
  // The untouched buffer also shows that a refused call does not clear the frame first.
  EXPECT_EQ(out, std::vector<std::uint8_t>(12, 0xAB));
  // Arguments no kernel can run with.
  Args bad = a;
  bad.step = 0;
  EXPECT_EQ(Launch(Kernel::BicubicRGB24_minimap, bad), kHLXCudaErrorInvalidValue);
  // Starting again from the good arguments restores the step, so the zero width is the one
  // remaining error.
  bad = a;
  bad.width = 0;
  EXPECT_EQ(Launch(Kernel::BicubicRGB24, bad), kHLXCudaErrorInvalidValue);
}

TEST_F(RemapKernels, RgbLaunchersClearTheWholeFrameInPlacedModes) {
  const int w = 8, h = 2;
  std::vector<std::uint8_t> in(3 * w * h, 77);
  const auto map = IdentityMap(w, h);
  const int stride = 3 * w;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(stride) * 2 * h + 16, 0xAB);
  ASSERT_EQ(RunLauncher(Family::RGB24, 2, false, MakeArgs(in.data(), w, h, 3 * w, map, w, h, out.data(), stride)),
            kHLXCudaSuccess);
  for (int oy = 0; oy < 2 * h; ++oy)
    for (int ox = 0; ox < w; ++ox) {
      // Both halves land in the same columns: with w = 8, columns 0 to 3 and 4 to 7 each move to 2
      // to 5. The rest must be zero rather than 0xAB, which shows that RunLauncher cleared the
      // frame.
      const bool inside = ox >= w / 4 && ox < w - w / 4;
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(out[static_cast<std::size_t>(oy) * stride + 3 * ox + ch], inside ? 77 : 0) << ox << "," << oy;
    }
  // Clearing has to end with the frame, at 24 * 4 = 96 bytes; the 16 bytes behind it keep their
  // fill.
  for (std::size_t i = static_cast<std::size_t>(stride) * 2 * h; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB);
}

TEST_F(RemapKernels, MiniMapKernelReadsItsHalfsGrid) {
  // W = 4 (halves of 2), step 1, grids of 2 x 2: the left grid points at
  // input pixel 0, the right at input pixel 3.
  const int w = 4, h = 2;
  std::vector<double> mini;
  // The two grids lie one after the other, four entries each. The nodes within a grid are
  // identical, so interpolating between them changes nothing and the output shows purely which
  // grid a pixel used.
  for (int g = 0; g < 2; ++g)
    for (int n = 0; n < 4; ++n) mini.insert(mini.end(), {g == 0 ? 0.5 : 3.5, 0.5, 1.0});
  const auto in = PatternRGB24(w, h);
  std::vector<std::uint8_t> out(3 * w * h, 0xAB);
  Args a = MakeArgs(in.data(), w, h, 3 * w, mini, w, h, out.data(), 3 * w);
  a.miniWidth = 2;
  a.miniHeight = 2;
  a.step = 1;
  // The y coordinate is 0.5 in both grids, so both output rows repeat input row 0; columns 0 and 1
  // show input pixel 0, columns 2 and 3 input pixel 3.
  ASSERT_EQ(RunLauncher(Family::RGB24, 1, true, a), kHLXCudaSuccess);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(out[3 * (y * w + x) + ch], Sample(x < 2 ? 0 : 3, 0, ch)) << x << "," << y;
}

}  // namespace
}  // namespace hlx::remap
