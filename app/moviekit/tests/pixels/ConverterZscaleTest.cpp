// Colour bars through the converters against FFmpeg's zscale filter: NV12
// (8-bit 4:2:0) and X210 (10-bit 4:2:2) in video range, BT.709 and BT.2020,
// to 8- and 16-bit RGB, on the whole frame and sliced over workers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/moviekit/HLXYCbCrToRGBConverter.h"
#include "tests/support/tools/OutsideTools.h"

namespace {

constexpr int kBarWidth = 16;
constexpr int kRows = 8;
constexpr double kBars[][3] = {{1, 1, 1}, {.75, .75, 0}, {0, .75, .75}, {0, .75, 0}, {.75, 0, .75}, {.75, 0, 0},
                               {0, 0, .75}, {0, 0, 0},   {1, 0, 0},     {0, 1, 0},   {0, 0, 1},     {.5, .5, .5},
                               {.2, .4, .9}};
constexpr int kBarCount = sizeof(kBars) / sizeof(kBars[0]);
constexpr int kWidth = kBarWidth * kBarCount;

struct Standard {
  const char* zscaleName;
  double kr, kb;
  std::int32_t kind;  // the converter's kind with no curve: 0 BT.709, 6 BT.2020
};
constexpr Standard k709 = {"709", 0.2126, 0.0722, 0};
constexpr Standard k2020 = {"2020_ncl", 0.2627, 0.0593, 6};

// The bars as video-range samples at `bits`: Y, Cb, Cr per pixel.
struct Sample {
  int y, cb, cr;
};
Sample BarSample(const Standard& s, int bar, int bits) {
  const double* c = kBars[bar];
  const double y = s.kr * c[0] + (1 - s.kr - s.kb) * c[1] + s.kb * c[2];
  const double cb = (c[2] - y) / (2 * (1 - s.kb)), cr = (c[0] - y) / (2 * (1 - s.kr));
  const double scale = 1 << (bits - 8);
  auto q = [&](double v) { return static_cast<int>(std::lround(v * scale)); };
  return {q(16 + 219 * y), q(128 + 224 * cb), q(128 + 224 * cr)};
}

// The frame in the converter's layout and in zscale's planar input.
struct Fixture {
  std::vector<std::uint8_t> converterInput;
  std::vector<std::uint8_t> planar;
  const char* pixelFormat;
};

void Put16(std::vector<std::uint8_t>& v, std::size_t at, int sample) {
  v[at] = static_cast<std::uint8_t>(sample);
  v[at + 1] = static_cast<std::uint8_t>(sample >> 8);
}

Fixture MakeNV12(const Standard& s) {
  Fixture f{std::vector<std::uint8_t>(kWidth * kRows * 3 / 2), std::vector<std::uint8_t>(kWidth * kRows * 3 / 2),
            "yuv420p"};
  const std::size_t luma = std::size_t(kWidth) * kRows, quarter = luma / 4;
  for (int row = 0; row < kRows; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const Sample v = BarSample(s, x / kBarWidth, 8);
      f.converterInput[row * kWidth + x] = f.planar[row * kWidth + x] = static_cast<std::uint8_t>(v.y);
      if (row % 2 != 0 || x % 2 != 0) continue;
      const std::size_t c = std::size_t(row / 2) * kWidth + x;
      f.converterInput[luma + c] = static_cast<std::uint8_t>(v.cb);
      f.converterInput[luma + c + 1] = static_cast<std::uint8_t>(v.cr);
      const std::size_t p = std::size_t(row / 2) * (kWidth / 2) + x / 2;
      f.planar[luma + p] = static_cast<std::uint8_t>(v.cb);
      f.planar[luma + quarter + p] = static_cast<std::uint8_t>(v.cr);
    }
  }
  return f;
}

Fixture MakeX210(const Standard& s) {
  const std::size_t plane = std::size_t(kWidth) * kRows;
  Fixture f{std::vector<std::uint8_t>(plane * 4), std::vector<std::uint8_t>(plane * 4), "yuv422p10le"};
  for (int row = 0; row < kRows; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const Sample v = BarSample(s, x / kBarWidth, 10);
      const std::size_t i = std::size_t(row) * kWidth + x;
      Put16(f.converterInput, 2 * i, v.y);
      if (x % 2 != 0) continue;
      const std::size_t c = std::size_t(row) * (kWidth / 2) + x / 2;
      Put16(f.converterInput, 2 * plane + 2 * c, v.cb);
      Put16(f.converterInput, 3 * plane + 2 * c, v.cr);
    }
  }
  f.planar = f.converterInput;  // the same three planes, one after the other
  return f;
}

class TempDir {
 public:
  TempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "moviekit-zscale-XXXXXX").string();
    if (::mkdtemp(t.data()) != nullptr) path_ = t;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

bool HaveZscale() { return hlx::testtools::FfmpegHasFilter("zscale"); }

// zscale's RGB of the fixture at 8 or 16 bits: R, G, B per pixel.
std::vector<int> Zscale(const Fixture& f, const Standard& s, int outBits, const std::string& dir) {
  const std::string in = dir + "/in.yuv", out = dir + "/out.gbr";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(f.planar.data()),
                                            static_cast<std::streamsize>(f.planar.size()));
  const std::string outFormat = outBits == 8 ? "gbrp" : "gbrp16le";
  const std::string cmd = std::string("ffmpeg -v error -y -f rawvideo -pix_fmt ") + f.pixelFormat + " -s " +
                          std::to_string(kWidth) + "x" + std::to_string(kRows) + " -i '" + in +
                          "' -vf zscale=matrixin=" + s.zscaleName + ":rangein=limited:range=full,format=" + outFormat +
                          " -f rawvideo -pix_fmt " + outFormat + " '" + out + "'";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream file(out, std::ios::binary);
  const std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t n = std::size_t(kWidth) * kRows, bytes = outBits == 8 ? 1 : 2;
  if (raw.size() != n * 3 * bytes) return {};
  auto at = [&](std::size_t plane, std::size_t i) {
    const std::size_t o = (plane * n + i) * bytes;
    return bytes == 1 ? raw[o] : raw[o] | raw[o + 1] << 8;
  };
  std::vector<int> rgb(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    rgb[i * 3 + 0] = at(2, i);
    rgb[i * 3 + 1] = at(0, i);
    rgb[i * 3 + 2] = at(1, i);
  }
  return rgb;
}

std::vector<int> Components(const std::vector<std::uint8_t>& out, int outBits) {
  std::vector<int> values;
  if (outBits == 8) return std::vector<int>(out.begin(), out.end());
  for (std::size_t i = 0; i + 1 < out.size(); i += 2) values.push_back(out[i] | out[i + 1] << 8);
  return values;
}

struct Case {
  const Standard* standard;
  bool x210;
  int outBits;
};

std::string CaseName(const Case& c) {
  return std::string(c.x210 ? "X210_" : "NV12_") + (c.standard->kind == 6 ? "BT2020_" : "BT709_") +
         std::to_string(c.outBits) + "bit";
}
void PrintTo(const Case& c, std::ostream* os) { *os << CaseName(c); }

class ConverterZscale : public ::testing::TestWithParam<Case> {};

TEST_P(ConverterZscale, BarsAgreeInSourceCodes) {
  if (!HaveZscale()) GTEST_SKIP() << "ffmpeg with zscale not available";
  const Case& c = GetParam();
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const Fixture f = c.x210 ? MakeX210(*c.standard) : MakeNV12(*c.standard);
  const std::vector<int> ref = Zscale(f, *c.standard, c.outBits, dir.path());
  ASSERT_FALSE(ref.empty());
  const int depth = c.outBits == 8 ? 0 : 1;
  // Both sides are judged in code steps of the source's depth, or of the
  // output's where that is coarser (an output value scaled to that range
  // and rounded). Within one step, except X210 at 16 bits, within three
  // steps of the 10-bit source: the LUT library expands video-range luma
  // and chroma through integer tables before its matrix (two roundings,
  // two steps), and packs its 10-bit result into 16 bits by a plain shift
  // (v << 6, so full white is 65472), which reads up to one step low.
  const double outMax = c.outBits == 8 ? 255.0 : 65535.0;
  const double judgeMax = std::min(c.x210 ? 1023.0 : 255.0, outMax);
  const long tolerance = c.x210 && c.outBits == 16 ? 3 : 1;
  auto inSourceSteps = [&](int v) { return std::lround(double(v) * judgeMax / outMax); };

  HLXYCbCrToRGBConverterImpl whole;
  ASSERT_TRUE(whole.Setup(c.standard->kind, false, false, kWidth, kRows, depth, true, 0));
  std::vector<std::uint8_t> wholeOut(CalcRGBRowBytes(depth, kWidth) * kRows);
  ASSERT_TRUE(c.x210 ? whole.ConvertX210(f.converterInput.data(), wholeOut.data())
                     : whole.ConvertNV12(f.converterInput.data(), wholeOut.data()));
  const std::vector<int> ours = Components(wholeOut, c.outBits);
  ASSERT_EQ(ours.size(), ref.size());
  for (int row = 0; row < kRows; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      // Inside each bar, away from the edges where the chroma filters blend bars.
      if (x % kBarWidth < 4 || x % kBarWidth >= kBarWidth - 4) continue;
      for (int ch = 0; ch < 3; ++ch) {
        const std::size_t i = (std::size_t(row) * kWidth + x) * 3 + ch;
        EXPECT_LE(std::abs(inSourceSteps(ours[i]) - inSourceSteps(ref[i])), tolerance) << "bar " << x / kBarWidth << " row " << row << " channel " << ch
                                                    << ": ours " << ours[i] << ", zscale " << ref[i];
      }
    }
  }
  for (std::uint32_t workers : {1u, 2u, 7u}) {
    auto sliced = HLXYCbCrToRGBThreadConverterImpl::Create(workers);
    ASSERT_TRUE(sliced);
    ASSERT_TRUE(sliced->Setup(c.standard->kind, false, false, kWidth, kRows, depth, true, 0));
    std::vector<std::uint8_t> out(wholeOut.size());
    ASSERT_TRUE(c.x210 ? sliced->ConvertX210(f.converterInput.data(), out.data())
                       : sliced->ConvertNV12(f.converterInput.data(), out.data()));
    EXPECT_EQ(out, wholeOut) << workers << " workers";
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, ConverterZscale,
                         ::testing::Values(Case{&k709, false, 8}, Case{&k709, false, 16}, Case{&k2020, false, 8},
                                           Case{&k2020, false, 16}, Case{&k709, true, 8}, Case{&k709, true, 16},
                                           Case{&k2020, true, 8}, Case{&k2020, true, 16}),
                         [](const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param); });

}  // namespace
