// Colour bars converted by this library against FFmpeg's zscale filter
// (zimg), BT.709 and BT.2020, limited and full range, 8 and 10 bits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "libs/lut/tests/LutTestSupport.h"
#include "tests/support/tools/OutsideTools.h"

using lut_test::Handle;

namespace {

// An even width keeps each 4:2:2 chroma pair inside one bar: 16 pixels are 8 chroma samples, none
// of them shared by two colours.
constexpr int kBarWidth = 16;
constexpr int kRows = 2;
// 100 % and 75 % bars and a few others, as R, G, B in 0..1.
constexpr double kBars[][3] = {{1, 1, 1},       {.75, .75, 0}, {0, .75, .75}, {0, .75, 0}, {.75, 0, .75},
                               {.75, 0, 0},     {0, 0, .75},   {0, 0, 0},     {1, 0, 0},   {0, 1, 0},
                               {0, 0, 1},       {.5, .5, .5},  {1, 1, 0},     {0, 1, 1},   {.2, .4, .9}};
constexpr int kBarCount = sizeof(kBars) / sizeof(kBars[0]);
constexpr int kWidth = kBarWidth * kBarCount;

// The luma weights of red and blue; green takes the rest, 1 - 0.2126 - 0.0722 = 0.7152 for BT.709.
struct Standard {
  const char* name;   // zscale's matrix name
  double kr, kb;
  uint32_t matrix;    // input colour description matrix
};
constexpr Standard k709 = {"709", 0.2126, 0.0722, 0};
constexpr Standard k2020 = {"2020_ncl", 0.2627, 0.0593, 2};

// A 4:2:2 planar frame of the bars at `bits`, limited or full range.
struct Bars {
  std::vector<uint16_t> y, cb, cr;
};
// Works in floating point and rounds once per sample. Limited-range white is 16 + 219 = 235 at 8
// bits and, with a scale of 4, 940 at 10 bits; full-range white is 255 or 1023. Neutral chroma is
// 128 or 512 in both ranges.
Bars MakeBars(const Standard& s, bool limited, int bits) {
  Bars b;
  const double scale = (1 << (bits - 8));
  const double top = (1 << bits) - 1;
  for (int row = 0; row < kRows; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const double* c = kBars[x / kBarWidth];
      double yv = s.kr * c[0] + (1 - s.kr - s.kb) * c[1] + s.kb * c[2];
      double cbv = (c[2] - yv) / (2 * (1 - s.kb));
      double crv = (c[0] - yv) / (2 * (1 - s.kr));
      double Y = limited ? (16 + 219 * yv) * scale : top * yv;
      double Cb = limited ? (128 + 224 * cbv) * scale : top * cbv + 128 * scale;
      double Cr = limited ? (128 + 224 * crv) * scale : top * crv + 128 * scale;
      // The clamp is needed for full-range chroma: pure red has crv = 0.5, so 255 * 0.5 + 128 =
      // 255.5 rounds to 256, which would wrap to 0 in a byte. It is held at 255.
      auto q = [&](double v) { return static_cast<uint16_t>(std::clamp(std::round(v), 0.0, top)); };
      b.y.push_back(q(Y));
      // One chroma sample per pixel pair, taken from the even pixel; the odd one has the same
      // colour.
      if (x % 2 == 0) {
        b.cb.push_back(q(Cb));
        b.cr.push_back(q(Cr));
      }
    }
  }
  return b;
}

// A private directory that lives as long as the object. If it could not be made, path() is empty,
// and the test must check that before building file names from it.
class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "lut-zscale-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so it needs the writable buffer of t rather
    // than a constant.
    if (mkdtemp(t.data())) path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool HaveZscale() { return hlx::testtools::FfmpegHasFilter("zscale"); }

// zscale's conversion of the bars to planar G, B, R at the same depth;
// returns R, G, B per pixel.
std::vector<int> Zscale(const Bars& b, const Standard& s, bool limited, int bits, const std::string& dir) {
  const std::string in = dir + "/in.yuv", out = dir + "/out.gbr";
  {
    // The inner block closes the stream, and so flushes it, before ffmpeg opens the file.
    std::ofstream f(in, std::ios::binary);
    auto put = [&](const std::vector<uint16_t>& plane) {
      for (uint16_t v : plane) {
        if (bits == 8) {
          f.put(static_cast<char>(v));
        } else {
          // The 10-bit input format is little-endian with two bytes per sample: 940 is 0x03AC and
          // goes out as AC 03.
          f.put(static_cast<char>(v & 0xFF));
          f.put(static_cast<char>(v >> 8));
        }
      }
    };
    put(b.y);
    put(b.cb);
    put(b.cr);
  }
  const std::string inFormat = bits == 8 ? "yuv422p" : "yuv422p10le";
  const std::string outFormat = bits == 8 ? "gbrp" : "gbrp10le";
  const std::string cmd = "ffmpeg -v error -y -f rawvideo -pix_fmt " + inFormat + " -s " + std::to_string(kWidth) +
                          "x" + std::to_string(kRows) + " -i '" + in + "' -vf zscale=matrixin=" + s.name +
                          ":rangein=" + (limited ? "limited" : "full") + ":range=full,format=" + outFormat +
                          " -f rawvideo -pix_fmt " + outFormat + " '" + out + "'";
  // An empty result stands for every kind of failure here, and the test asserts that it is not
  // empty.
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t n = size_t(kWidth) * kRows, bytes = bits == 8 ? 1 : 2;
  // The three planes must be there in full, 240 * 2 * 3 = 1440 bytes at 8 bits and 2880 at 10, or
  // the lookups below would read past the end.
  if (raw.size() != n * 3 * bytes) return {};
  auto at = [&](size_t plane, size_t i) {
    size_t o = (plane * n + i) * bytes;
    return bits == 8 ? raw[o] : raw[o] | raw[o + 1] << 8;
  };
  std::vector<int> rgb(n * 3);
  for (size_t i = 0; i < n; ++i) {
    // The planes come in the order G, B, R, so red is plane 2, green plane 0 and blue plane 1.
    rgb[i * 3 + 0] = at(2, i);
    rgb[i * 3 + 1] = at(0, i);
    rgb[i * 3 + 2] = at(1, i);
  }
  return rgb;
}

std::vector<int> Ours8(const Bars& b, const Standard& s, bool limited) {
  Handle h;
  lut_test::SetInput(h, s.matrix, 0, 0, limited ? RANGE_VIDEO : RANGE_FULL);
  PNXLut_SetRangeConversion(h, limited ? PNXLUT_RANGE_VIDEO : PNXLUT_RANGE_NONE);
  PNXLut_SetRgbOrder(h, COLOR_RGB);
  // Narrowing loses nothing, since MakeBars clamps 8-bit samples to 255.
  std::vector<uint8_t> y(b.y.begin(), b.y.end()), cb(b.cb.begin(), b.cb.end()), cr(b.cr.begin(), b.cr.end());
  const void* planes[3] = {y.data(), cb.data(), cr.data()};
  const int32_t pitches[3] = {kWidth, kWidth / 2, kWidth / 2};
  std::vector<uint8_t> out(size_t(kWidth) * 3 * kRows);
  EXPECT_EQ(PNXLut_YUV422toRGB(h, planes, pitches, kWidth, kRows, out.data(), kWidth * 3), 0u);
  return std::vector<int>(out.begin(), out.end());
}

// The samples are already 16 bits wide and are passed on without a copy. Pitches are in bytes, so
// a row of half as many chroma samples takes kWidth bytes and an output row of three 16-bit
// channels takes kWidth * 6.
std::vector<int> Ours10(const Bars& b, const Standard& s, bool limited) {
  Handle h;
  if (limited) {
    // A3 / A4: video-range expansion, then the matrix.
    lut_test::SetInput(h, s.matrix, s.matrix == 2 ? 2 : 1, 0, RANGE_VIDEO);
    lut_test::SetOutput(h, COLOR_RGB, COMPONENT_TYPE_U16, 10);
  } else {
    // A1 / A2: conversion only.
    lut_test::SetInput(h, s.matrix, s.matrix == 2 ? 2 : 1, 0, RANGE_FULL);
    lut_test::SetOutput(h, COLOR_RGB, COMPONENT_TYPE_U16, 10, COLOR_SPACE_CONVERTSION_ONLY);
  }
  PNXLutHDRViewAssistInfo hdr = {100, 0};
  PNXLut_SetHDRViewAssistInfo(h, &hdr);
  const void* planes[3] = {b.y.data(), b.cb.data(), b.cr.data()};
  const int32_t pitches[3] = {kWidth * 2, kWidth, kWidth};
  std::vector<uint16_t> out(size_t(kWidth) * 3 * kRows);
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. A failed
  // conversion is recorded and the buffer is still returned.
  EXPECT_EQ(PNXLut_X210toRGB(h, planes, pitches, kWidth, kRows, out.data(), kWidth * 6), 0u);
  return std::vector<int>(out.begin(), out.end());
}

struct Case {
  const Standard* standard;
  bool limited;
  int bits;
  // The 10-bit video-range pipelines expand luma and chroma through integer
  // tables before the matrix, which rounds twice; saturated bars then land
  // up to two codes from a conversion that rounds once.
  int tolerance;
};

// Becomes part of the test name, as in "BT709_limited_8bit", so it must be unique among the cases
// and hold only letters, digits and underscores.
std::string CaseName(const Case& c) {
  return std::string(c.standard->matrix == 2 ? "BT2020" : "BT709") + (c.limited ? "_limited_" : "_full_") +
         std::to_string(c.bits) + "bit";
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failing parameter is printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << CaseName(c); }

class LutZscale : public ::testing::TestWithParam<Case> {};

TEST_P(LutZscale, BarsAgree) {
  if (!HaveZscale()) GTEST_SKIP() << "ffmpeg with zscale not available";
  const Case& c = GetParam();
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const Bars bars = MakeBars(*c.standard, c.limited, c.bits);
  const std::vector<int> ref = Zscale(bars, *c.standard, c.limited, c.bits, dir.path());
  ASSERT_FALSE(ref.empty());
  const std::vector<int> ours = c.bits == 8 ? Ours8(bars, *c.standard, c.limited) : Ours10(bars, *c.standard, c.limited);
  ASSERT_EQ(ours.size(), ref.size());
  // Inside each bar, away from the edges where zscale's chroma filter blends bars.
  for (int row = 0; row < kRows; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      // Pixels 4 to 11 of each bar are compared, eight of the sixteen.
      if (x % kBarWidth < 4 || x % kBarWidth >= kBarWidth - 4) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const size_t i = (size_t(row) * kWidth + x) * 3 + ch;
        EXPECT_NEAR(ours[i], ref[i], c.tolerance) << c.standard->name << (c.limited ? " limited " : " full ") << c.bits
                                        << "-bit bar " << x / kBarWidth << " channel " << ch;
      }
    }
  }
}

// The two 10-bit limited-range cases allow a difference of two codes, all others one.
INSTANTIATE_TEST_SUITE_P(Bars, LutZscale,
                         ::testing::Values(Case{&k709, true, 8, 1}, Case{&k709, false, 8, 1}, Case{&k2020, true, 8, 1},
                                           Case{&k2020, false, 8, 1}, Case{&k709, true, 10, 2},
                                           Case{&k709, false, 10, 1}, Case{&k2020, true, 10, 2},
                                           Case{&k2020, false, 10, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param); });

}  // namespace
