/*
 * Checks the bicubic samplers of the three packed 4:2:2 layouts and the weighting applied to a
 * sampled pixel. Small images are written by the Put functions or filled with random bytes, then
 * sampled at chosen positions. The scalar samplers are held to values worked out by hand, the
 * portable group samplers to the scalar ones within 1.0, and the SSE4.1 and AVX2 group samplers to
 * the portable ones bit for bit. Outside the image the two kinds differ by design: a scalar
 * sampler gives zero, a group sampler repeats the border.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "libs/optra/sampling/HLXBicubic.h"
#include "libs/optra/sampling/HLXWeighted422.h"
#include "libs/optra/sampling/tests/SamplingTestSupport.h"

namespace {

// Writers of the three layouts: pixel x of a row gets luma y and the stored
// chroma value c (Cb on even columns, Cr on odd ones).
void PutYUY2(CPackedImage_YUY2& image, uint32_t x, uint32_t row, uint8_t y, uint8_t c) {
  // Two bytes per pixel, luma first: pixel 3 takes bytes 6 and 7, and byte 7 is the Cr of the pair
  // in bytes 4 to 7.
  uint8_t* line = static_cast<uint8_t*>(image.GetData()) + uint64_t(row) * image.GetStride();
  line[2 * x] = y;
  line[2 * x + 1] = c;
}

// Four bytes per pixel with the chroma word first, the reverse of YUY2: pixel 3 has its Cr at byte
// 12 and its luma at byte 14.
void PutV216(CPackedImage_v216& image, uint32_t x, uint32_t row, uint16_t y, uint16_t c) {
  uint8_t* line = static_cast<uint8_t*>(image.GetData()) + uint64_t(row) * image.GetStride();
  Store16(line + 4 * x, c);
  Store16(line + 4 * x + 2, y);
}

// Six pixels share four 32-bit words, so a pixel is found by its group (x / 6, 16 bytes each) and
// its place in it. Pixel 7 is place 1 of the group at byte 16: luma in word 1 at bit 0, chroma in
// word 0 at bit 20.
void PutV210(CPackedImage_v210& image, uint32_t x, uint32_t row, uint32_t y, uint32_t c) {
  // (word, shift) of the luma and the chroma field of pixel i of a group of six.
  static const uint8_t luma[6][2] = {{0, 10}, {1, 0}, {1, 20}, {2, 10}, {3, 0}, {3, 20}};
  static const uint8_t chroma[6][2] = {{0, 0}, {0, 20}, {1, 10}, {2, 0}, {2, 20}, {3, 10}};
  uint8_t* group = static_cast<uint8_t*>(image.GetData()) + uint64_t(row) * image.GetStride() +
                   16 * (x / 6);
  // Each word holds three samples, so only the 10 bits of one field are cleared and replaced; a
  // plain store would wipe out the two neighbours written earlier.
  auto put = [group](const uint8_t* at, uint32_t v) {
    uint32_t word;
    std::memcpy(&word, group + 4 * at[0], 4);
    word = (word & ~(0x3FFu << at[1])) | ((v & 0x3FF) << at[1]);
    std::memcpy(group + 4 * at[0], &word, 4);
  };
  put(luma[x % 6], y);
  put(chroma[x % 6], c);
}

// Gives the image a buffer held by owned, with padding bytes added to the tightest stride. The
// descriptor does not own its pixels, so owned has to live as long as the image is sampled.
template <typename Image>
void Bind422(Image& image, OwnedImage& owned, uint32_t w, uint32_t h, uint32_t format,
             uint32_t padding = 0) {
  const uint32_t row = uint32_t(PackedImageRowBytes(format, w));
  owned.Bind(image, w, h, row + padding, row);
}

// At a pixel centre the fraction is 0 and one tap carries the whole weight, so the stored sample
// must come back exactly. The component asked for is the one the column stores, so its chroma
// needs no interpolation either: 100 - 128 = -28 for Cb, 200 - 128 = 72 for Cr.
TEST(Bicubic422Scalar, YUY2CentresGiveTheirSamples) {
  CPackedImage_YUY2 image;
  OwnedImage owned;
  Bind422(image, owned, 8, 4, ePackedPixelFormat_YUY2);
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t x = 0; x < 8; x += 2) {
      PutYUY2(image, x, r, 50, 100);
      PutYUY2(image, x + 1, r, 60, 200);
    }
  int32_t y, c;
  for (uint32_t x = 0; x < 8; ++x) {
    SampleBicubic_YUY2(image, x + 0.5, 1.5, x % 2, &y, &c);
    EXPECT_EQ(y, x % 2 ? 60 : 50) << x;
    EXPECT_EQ(c, x % 2 ? 72 : -28) << x;
  }
}

TEST(Bicubic422Scalar, YUY2LeftEdgeDropsTheMissingChromaTap) {
  CPackedImage_YUY2 image;
  OwnedImage owned;
  Bind422(image, owned, 12, 1, ePackedPixelFormat_YUY2);
  // Only the first three pairs should be reached. The zeros after them stand for -128, so a tap
  // one pair too far to the right would pull the result well away from 80.
  const uint8_t cr[6] = {128 + 40, 128 + 100, 128 - 20, 0, 0, 0};
  for (uint32_t pair = 0; pair < 6; ++pair) {
    PutYUY2(image, 2 * pair, 0, 90, 128);
    PutYUY2(image, 2 * pair + 1, 0, 90, cr[pair]);
  }
  // sx = 2.5: cx = (2 - 1) / 2 = 0.5, chroma taps on columns -1, 1, 3, 5 with
  // weights -0.125, 0.625, 0.625, -0.125; column -1 is left out.
  int32_t y, c;
  SampleBicubic_YUY2(image, 2.5, 0.5, 1, &y, &c);
  EXPECT_EQ(y, 90);
  // The three weights left add up to 1.125, and dividing by that restores a total of 1: (25 + 62.5
  // + 2.5) / 1.125 = 80.
  EXPECT_EQ(c, int32_t((0.625 * 40 + 0.625 * 100 - 0.125 * -20) / 1.125));  // 80
}

TEST(Bicubic422Scalar, OutsideGivesZero) {
  CPackedImage_YUY2 image;
  OwnedImage owned;
  Bind422(image, owned, 4, 2, ePackedPixelFormat_YUY2);
  std::fill(owned.bytes.begin(), owned.bytes.end(), 200);
  // Starting at 1 shows on the first position that the sampler writes its zeros and does not just
  // return.
  int32_t y = 1, c = 1;
  // The inside range runs from 0 to the width with both ends included. NaN compares false with
  // everything, so a sampler must accept what is inside rather than reject what is below or above.
  for (double sx : {-0.1, 4.1, std::nan("")}) {
    SampleBicubic_YUY2(image, sx, 1.0, 0, &y, &c);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(c, 0);
  }
  SampleBicubic_YUY2(image, 4.0, 2.0, 0, &y, &c);  // the corner is inside
  EXPECT_EQ(y, 200);
  EXPECT_EQ(c, 72);
}

TEST(Bicubic422Scalar, V210FieldsOfEveryPixelOfAGroup) {
  CPackedImage_v210 image;
  OwnedImage owned;
  Bind422(image, owned, 60, 3, ePackedPixelFormat_v210);
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t x = 0; x < 60; ++x) PutV210(image, x, r, 512, 512);
  int32_t y, c;
  // A step of 7 moves on by one place in the group of six each time, so all six places and both
  // components are met. The stored 512 is neutral chroma and comes back as 0.
  for (uint32_t x = 0; x < 60; x += 7) {  // a flat area is reproduced everywhere
    SampleBicubic_v210(image, x + 0.3, 1.7, x % 2, &y, &c);
    EXPECT_EQ(y, 512);
    EXPECT_EQ(c, 0);
  }
  // Luma now differs at each place of the group, 100 to 150, and Cb and Cr lie 100 above and below
  // neutral, so a field read from the wrong word or shift shows up in the value.
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t x = 0; x < 60; ++x) PutV210(image, x, r, 100 + 10 * (x % 6), x % 2 ? 412 : 612);
  for (uint32_t x = 0; x < 60; ++x) {
    SampleBicubic_v210(image, x + 0.5, 1.5, x % 2, &y, &c);
    EXPECT_EQ(y, int32_t(100 + 10 * (x % 6))) << x;
    EXPECT_EQ(c, x % 2 ? -100 : 100) << x;
  }
}

// An image with a flat left half and a flat right half far apart in value: a single tap taken
// across the middle would change the result visibly.
struct HalvesV216 {
  CPackedImage_v216 image;
  OwnedImage owned;
  explicit HalvesV216(uint32_t width) {
    Bind422(image, owned, width, 2, ePackedPixelFormat_v216);
    for (uint32_t r = 0; r < 2; ++r)
      for (uint32_t x = 0; x < width; ++x)
        PutV216(image, x, r, x < width / 2 ? 1000 : 50000, x < width / 2 ? 30000 : 36000);
  }
};

// Without the full-width flag, a v216 image is sampled as two separate halves, here columns 0 to
// 1919 and 1920 to 3839. At 1919.0 the fourth tap would be column 1920; it is dropped and the rest
// rescaled, so the flat 1000 is kept.
TEST(Bicubic422Scalar, V216StaysInTheHalfOfThePosition) {
  HalvesV216 h(3840);
  int32_t y, c;
  SampleBicubic_v216(h.image, 1919.0, 1.0, 0, false, &y, &c);  // taps up to column 1919
  EXPECT_EQ(y, 1000);
  EXPECT_EQ(c, 30000 - 32768);
  // The scalar sampler tests against the last column of the half itself.
  for (double sx : {1919.5, 1919.8}) {
    SampleBicubic_v216(h.image, sx, 1.0, 0, false, &y, &c);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(c, 0);
  }
  // The group sampler clamps its taps to the half instead.
  const float xs[8] = {1919.5f, 1919.8f, 1920.2f, 1919.5f, 0, 0, 0, 0};
  const float ys[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  const uint32_t parity[8] = {};
  float gy[8], gc[8];
  SampleBicubicGroupPortable_v216(h.image, 8, xs, ys, parity, false, gy, gc);
  EXPECT_NEAR(gy[0], 1000.0f, 1e-2);
  EXPECT_NEAR(gy[1], 1000.0f, 1e-2);
  EXPECT_NEAR(gy[2], 50000.0f, 1e-1);
  // The scalar sampler near the start of the right half: its taps in columns 1918 and 1919 belong
  // to the left half and must not count.
  SampleBicubic_v216(h.image, 1920.2, 1.0, 1, false, &y, &c);
  EXPECT_EQ(y, 50000);
  EXPECT_EQ(c, 36000 - 32768);
  // With the full-width flag the taps cross the middle.
  SampleBicubic_v216(h.image, 1920.0, 1.0, 0, true, &y, &c);
  // At 1920.0 the taps are columns 1918 to 1921 with weights -0.125, 0.625, 0.625, -0.125, so each
  // half counts for one half and the luma is near 25500.
  EXPECT_GT(y, 1000);
  EXPECT_LT(y, 50000);
}

// A column stores only one chroma component; the other is rebuilt from the columns beside it,
// within the same half. Chroma rises by 101 per column, so each result tells which columns were
// used.
TEST(Bicubic422Scalar, V216RebuildsTheOtherColumnsChroma) {
  CPackedImage_v216 image;
  OwnedImage owned;
  Bind422(image, owned, 16, 1, ePackedPixelFormat_v216);
  for (uint32_t x = 0; x < 16; ++x) PutV216(image, x, 0, 4000, uint16_t(32768 + 101 * x));
  int32_t y, c;
  // Cb at odd column 5: the mean of columns 4 and 6, shifted right by one.
  SampleBicubic_v216(image, 5.5, 0.5, 0, true, &y, &c);
  // (404 + 606) >> 1 = 505, the value the ramp has at column 5.
  EXPECT_EQ(c, (101 * 4 + 101 * 6) >> 1);
  // Cr at even column 6 from columns 5 and 7.
  SampleBicubic_v216(image, 6.5, 0.5, 1, true, &y, &c);
  EXPECT_EQ(c, (101 * 5 + 101 * 7) >> 1);
  // The last column of the left half (7) has no right neighbour in its half:
  // at sx = 7 the taps are columns 5, 6 and 7 (8 lies in the other half) with
  // the chroma (505, 606, 606) and the weights -0.125, 0.625, 0.625.
  SampleBicubic_v216(image, 7.0, 0.5, 0, false, &y, &c);
  // Column 7 takes the Cb of column 6 alone. The sum is -63.125 + 378.75 + 378.75 = 694.375, and
  // divided by 1.125 and truncated it gives 617.
  EXPECT_EQ(c, int32_t((-0.125 * 505 + 0.625 * 606 + 0.625 * 606) / 1.125));
  const float xs[8] = {7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f, 7.5f};
  const uint32_t parity[8] = {};
  float gy[8], gc[8];
  SampleBicubicGroupPortable_v216(image, 8, xs, xs, parity, false, gy, gc);
  // The positions serve as rows too: 7.5 lies below the only row, which the group sampler then
  // repeats. Column 7 again has just column 6 for its Cb, hence 606.
  EXPECT_NEAR(gc[0], 101.0f * 6, 1e-3);
  // The first column of the right half (8) asked for Cr: column 9 alone.
  SampleBicubic_v216(image, 8.5, 0.5, 1, false, &y, &c);
  // Column 7 also stores Cr but lies in the left half; averaging it in would give 808 instead of
  // 909.
  EXPECT_EQ(c, 101 * 9);
}

// ---------------------------------------------------------------------------
// Group samplers.

struct PlaneSize {
  // Bytes added to each row beyond what its pixels need.
  uint32_t width, height, padding;
};
// Includes images narrower or lower than the four taps, odd widths whose last pair is cut short,
// and odd strides: 3 wide with 1 byte of padding makes 7 bytes a row in YUY2 and 13 in v216, so
// the 16-bit words of every other row are unaligned.
const PlaneSize kPlaneSizes[] = {{1, 1, 0}, {2, 1, 0}, {3, 2, 1}, {2, 2, 0},  {5, 3, 2},
                                 {16, 4, 0}, {17, 9, 0}, {33, 4, 6}, {64, 2, 0}, {6, 30, 2}};

// Sixteen chosen positions (edges, the middle, far outside, NaN, infinity), then random ones up to
// two pixels beyond the image. The total of 64 is a multiple of both 4 and 8, so the callers'
// loops leave no position untested.
std::vector<float> SamplePositions(uint32_t size, std::mt19937& rng) {
  std::vector<float> p = {0.0f, 0.25f, 0.5f, 1.0f, float(size), float(size) - 0.25f,
                          float(size / 2), float(size / 2) - 0.2f, -0.3f, -5.0f,
                          float(size) + 9.0f, 1e9f, -1e9f,
                          std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), float(size) + 0.7f};
  std::uniform_real_distribution<float> d(-2.0f, float(size) + 2.0f);
  while (p.size() < 64) p.push_back(d(rng));
  return p;
}

// Compares the bytes, so 0 and -0 differ while a NaN equals the same NaN; operator== would judge
// both the other way.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

using GroupYUY2 = void (*)(const CPackedImage_YUY2&, const float*, const float*, float*, float*);
using GroupV216 = void (*)(const CPackedImage_v216&, const float*, const float*,
                           const uint32_t*, bool, float*, float*);

// Runs a vector sampler and the portable one on the same lanes of the same random image and wants
// identical floats, which holds only if both do the same operations in the same order of rounding.
// Lanes must not exceed 8, the size of the result arrays.
void ExpectYUY2EqualsPortable(int lanes, GroupYUY2 group) {
  std::mt19937 rng(5);
  for (const PlaneSize& size : kPlaneSizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << "+" << size.padding);
    CPackedImage_YUY2 image;
    OwnedImage owned;
    Bind422(image, owned, size.width, size.height, ePackedPixelFormat_YUY2, size.padding);
    FillRandom(owned.bytes, size.width * 17 + size.height);
    std::vector<float> xs = SamplePositions(size.width, rng), ys = SamplePositions(size.height, rng);
    // Only the rows are shuffled, so that an unusual column position also meets ordinary rows and
    // the other way round.
    std::shuffle(ys.begin(), ys.end(), rng);
    for (size_t i = 0; i + lanes <= xs.size(); i += lanes) {
      float ya[8], ca[8], yb[8], cb[8];
      group(image, &xs[i], &ys[i], ya, ca);
      SampleBicubicGroupPortable_YUY2(image, lanes, &xs[i], &ys[i], yb, cb);
      for (int j = 0; j < lanes; ++j) {
        ASSERT_TRUE(SameBits(ya[j], yb[j])) << j << ": " << ya[j] << " vs " << yb[j];
        ASSERT_TRUE(SameBits(ca[j], cb[j])) << j << ": " << ca[j] << " vs " << cb[j];
      }
    }
  }
}

// As for YUY2, but run both with the halves kept apart and with taps crossing the middle, and with
// a component chosen for each lane.
void ExpectV216EqualsPortable(int lanes, GroupV216 group) {
  std::mt19937 rng(9);
  for (const PlaneSize& size : kPlaneSizes) {
    for (bool fullWidth : {false, true}) {
      SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " full "
                                      << fullWidth);
      CPackedImage_v216 image;
      OwnedImage owned;
      Bind422(image, owned, size.width, size.height, ePackedPixelFormat_v216, size.padding);
      FillRandom(owned.bytes, size.width * 29 + size.height);
      std::vector<float> xs = SamplePositions(size.width, rng), ys = SamplePositions(size.height, rng);
      std::shuffle(ys.begin(), ys.end(), rng);
      // Values 0 to 3, so that a sampler testing the whole number instead of its low bit would
      // take 2 for Cr and differ.
      std::vector<uint32_t> parity(xs.size());
      for (auto& p : parity) p = rng() % 4;  // only the low bit counts
      for (size_t i = 0; i + lanes <= xs.size(); i += lanes) {
        float ya[8], ca[8], yb[8], cb[8];
        group(image, &xs[i], &ys[i], &parity[i], fullWidth, ya, ca);
        SampleBicubicGroupPortable_v216(image, lanes, &xs[i], &ys[i], &parity[i], fullWidth, yb,
                                        cb);
        for (int j = 0; j < lanes; ++j) {
          ASSERT_TRUE(SameBits(ya[j], yb[j])) << j << ": " << ya[j] << " vs " << yb[j];
          ASSERT_TRUE(SameBits(ca[j], cb[j])) << j << ": " << ca[j] << " vs " << cb[j];
        }
      }
    }
  }
}

TEST(Bicubic422Group, SSE41EqualsPortable) {
  // The skip returns before the call; without it an older processor would stop the whole test
  // program at an illegal instruction.
  if (!CpuHasSSE41()) GTEST_SKIP() << "no SSE4.1";
  ExpectYUY2EqualsPortable(4, SampleBicubic4_YUY2);
  ExpectV216EqualsPortable(4, SampleBicubic4_v216);
}

TEST(Bicubic422Group, AVX2EqualsPortable) {
  if (!CpuHasAVX2()) GTEST_SKIP() << "no AVX2";
  ExpectYUY2EqualsPortable(8, SampleBicubic8_YUY2);
  ExpectV216EqualsPortable(8, SampleBicubic8_v216);
}

// The scalar samplers return truncated integers and the group samplers floats, so a difference of
// up to 1.0 is allowed.
TEST(Bicubic422Group, AgreesWithScalarInsideTheImage) {
  CPackedImage_YUY2 yuy2;
  CPackedImage_v216 v216;
  OwnedImage a, b;
  Bind422(yuy2, a, 48, 20, ePackedPixelFormat_YUY2);
  Bind422(v216, b, 48, 20, ePackedPixelFormat_v216);
  FillRandom(a.bytes, 1);
  FillRandom(b.bytes, 2);
  std::mt19937 rng(4);
  // These ranges keep all the taps inside: row 2.0 uses rows 0 to 3 and row 18.0 rows 16 to 19 of
  // 20. Nearer the edge the two kinds treat missing taps differently and need not agree.
  std::uniform_real_distribution<float> dx(4.0f, 44.0f), dy(2.0f, 18.0f);
  for (int i = 0; i < 100; ++i) {
    float xs[8], ys[8], y[8], c[8];
    uint32_t parity[8];
    for (int j = 0; j < 8; ++j) {
      xs[j] = dx(rng);
      ys[j] = dy(rng);
      parity[j] = j & 1;
    }
    SampleBicubicGroupPortable_YUY2(yuy2, 8, xs, ys, y, c);
    for (int j = 0; j < 8; ++j) {
      int32_t sy, sc;
      // The YUY2 group sampler takes no parity: even lanes give Cb and odd lanes Cr, so the scalar
      // one is asked for j & 1.
      SampleBicubic_YUY2(yuy2, xs[j], ys[j], j & 1, &sy, &sc);
      EXPECT_NEAR(sy, y[j], 1.0);
      EXPECT_NEAR(sc, c[j], 1.0);
    }
    // Keep v216 positions clear of the middle so the half rule does not apply.
    for (int j = 0; j < 8; ++j)
      if (std::abs(xs[j] - 24.0f) < 3.0f) xs[j] = 10.0f;
    // The margin of 3 covers the taps and the extra column a rebuilt chroma needs: at 27.0 the
    // lowest tap is column 25 and its left neighbour column 24, the first of the right half.
    SampleBicubicGroupPortable_v216(v216, 8, xs, ys, parity, false, y, c);
    for (int j = 0; j < 8; ++j) {
      int32_t sy, sc;
      SampleBicubic_v216(v216, xs[j], ys[j], parity[j], false, &sy, &sc);
      EXPECT_NEAR(sy, y[j], 1.0);
      EXPECT_NEAR(sc, c[j], 1.0);
    }
  }
}

// Beyond the image a group sampler repeats the border columns, for chroma
// those that hold the wanted component.
TEST(Bicubic422Group, BeyondTheEdgeKeepsTheWantedComponent) {
  CPackedImage_YUY2 yuy2;
  OwnedImage a;
  Bind422(yuy2, a, 10, 2, ePackedPixelFormat_YUY2);
  // Luma is 20 times and chroma 10 times the column number, so a result names the column it came
  // from.
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t x = 0; x < 10; ++x) PutYUY2(yuy2, x, r, uint8_t(20 * x), uint8_t(128 + 10 * x));
  const float xs[8] = {-50, -50, 1e6f, 1e6f, -0.4f, 10.3f, 10.4f, -0.3f};
  const float ys[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float y[8], c[8];
  // Lane 2 shows the rule best: the last column is 9 and gives the luma 180, but it stores Cr, so
  // the Cb has to come from column 8.
  SampleBicubicGroupPortable_YUY2(yuy2, 8, xs, ys, y, c);
  EXPECT_NEAR(y[0], 0.0f, 1e-3);
  EXPECT_NEAR(c[0], 0.0f, 1e-3);   // Cb of column 0
  EXPECT_NEAR(c[1], 10.0f, 1e-3);  // Cr of column 1
  EXPECT_NEAR(y[2], 180.0f, 1e-3);
  EXPECT_NEAR(c[2], 80.0f, 1e-3);  // Cb of column 8
  EXPECT_NEAR(c[3], 90.0f, 1e-3);  // Cr of column 9

  CPackedImage_v216 v216;
  OwnedImage b;
  Bind422(v216, b, 10, 2, ePackedPixelFormat_v216);
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t x = 0; x < 10; ++x) PutV216(v216, x, r, uint16_t(1000 * x), uint16_t(32768 + 100 * x));
  // Spells out for v216 the alternation of components that the YUY2 lanes have built in, so the
  // same columns are expected below.
  const uint32_t parity[8] = {0, 1, 0, 1, 0, 1, 0, 1};
  SampleBicubicGroupPortable_v216(v216, 8, xs, ys, parity, true, y, c);
  EXPECT_NEAR(c[0], 0.0f, 1e-3);
  EXPECT_NEAR(c[1], 100.0f, 1e-3);
  EXPECT_NEAR(y[2], 9000.0f, 1e-2);
  EXPECT_NEAR(c[2], 800.0f, 1e-3);
  EXPECT_NEAR(c[3], 900.0f, 1e-3);
}

// ---------------------------------------------------------------------------
// Weighting of a sampled 4:2:2 pixel.

TEST(Weighted422, LumaFadesTowardBlackNotZero) {
  // Worked cases: 235 at 0.5 over black 16 is 16 + trunc(109.5) = 125; 940 at 0.25 over 64 is 64 +
  // 219 = 283. A sample under black moves up toward it: 10 at 0.5 over 16 is 16 - 3 = 13.
  struct {
    int32_t y;
    double weight;
    int32_t black;
    int32_t expected;
  } const cases[] = {
      {235, 1.0, 16, 235}, {235, 0.0, 16, 16},   {235, 0.5, 16, 125},  {16, 0.3, 16, 16},
      {200, 0.5, 0, 100},  {940, 0.25, 64, 283}, {60160, 0.0, 4096, 4096}, {10, 0.5, 16, 13},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WeightedLuma422(c.y, c.weight, c.black), c.expected) << c.y << " " << c.weight;
    // Float arguments select the single-precision overload. It must give the same integers here:
    // the weights are exact in a float except 0.3, which multiplies a distance of 0.
    EXPECT_EQ(WeightedLuma422(float(c.y), float(c.weight), c.black), c.expected);
  }
}

TEST(Weighted422, ChromaGoesNeutralAtBlack) {
  CPackedImage_YUY2 video;
  video.SetSignalRange(false);
  const int32_t black = BlackLuma422(video);
  EXPECT_EQ(black, 16);
  // Weight 0 brings the luma to exactly 16, and the chroma goes neutral with it.
  EXPECT_EQ(WeightedChroma422(-40, WeightedLuma422(200, 0.0, black), black), 0);
  // The switch is abrupt, not a fade: 184 * 0.01 = 1.84 truncates to 1, the luma is 17, and the
  // chroma stays whole.
  EXPECT_EQ(WeightedChroma422(-40, WeightedLuma422(200, 0.01, black), black), -40);
  CPackedImage_v216 full;
  full.SetSignalRange(true);
  EXPECT_EQ(BlackLuma422(full), 0);
}

}  // namespace
