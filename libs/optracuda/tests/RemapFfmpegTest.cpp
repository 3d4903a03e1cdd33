// The YCbCr kernels against Debian's ffmpeg: a gradient frame through an
// identity map must give ffmpeg's own BT.709 / BT.2020 conversion within
// one code value.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "libs/optracuda/kernels/HLXRemapKernels.h"
#include "platform/fs/WorkFolder.h"
#include "tests/support/tools/OutsideTools.h"

namespace hlx::remap {
namespace {

// A synthetic RGB24 frame goes both through a remap kernel with an identity map and through the
// ffmpeg command line, and the two outputs are compared with a tolerance of one code value.
// FfmpegConvert exchanges frames with ffmpeg through temporary files, and the fixture installs the
// host runtime table before the launch. The test parameter, 1 or 2, picks the kernel's matrix and
// ffmpeg's matrix name together, so the two choices must stay in step. Both sizes are even, which
// the NV12 buffer size of 3/2 bytes per pixel relies on.
constexpr int kW = 96, kH = 40;

bool HaveFfmpeg() { return hlx::testtools::HaveTool("ffmpeg"); }

std::vector<std::uint8_t> Gradient() {
  std::vector<std::uint8_t> f(3 * kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &f[3 * (y * kW + x)];
      // Dividing by kW - 1 lets the ramp reach both ends: column 0 gives 0 and column 95 gives 95
      // * 255 / 95 = 255.
      p[0] = static_cast<std::uint8_t>(x * 255 / (kW - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / (kH - 1));
      // This channel wraps, so it has hard edges: in row 0, column 36 gives 252 and column 37
      // gives 259 % 256 = 3. A sample taken one pixel off would show there.
      p[2] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    }
  return f;
}

std::vector<double> Identity() {
  std::vector<double> m(3 * kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double* e = &m[3 * (y * kW + x)];
      // The half puts the position on the pixel's centre, where the cubic weights are 1 for that
      // pixel and 0 for its neighbours, so the kernel hands the input value unchanged to the
      // colour conversion.
      e[0] = x + 0.5;
      e[1] = y + 0.5;
      e[2] = 1.0;
    }
  return m;
}

// Converts the frame with ffmpeg; the output's raw bytes, empty on failure.
std::vector<std::uint8_t> FfmpegConvert(const std::vector<std::uint8_t>& rgb, const char* matrix, const char* format) {
  std::string in, out;
  if (!hlx::fs::MakeTemporaryFileName(in) || !hlx::fs::MakeTemporaryFileName(out)) return {};
  {
    // The inner scope closes the stream, which flushes the frame to disk before ffmpeg opens the
    // file.
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  }
  std::ostringstream cmd;
  cmd << "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt rgb24 -s " << kW << "x" << kH << " -i '" << in
      << "' -sws_flags accurate_rnd -vf 'scale=out_color_matrix=" << matrix << ":out_range=tv,format=" << format
      << "' -f rawvideo '" << out << "'";
  std::vector<std::uint8_t> bytes;
  // A failed command leaves the vector empty, and the callers' size assertion then stops the test
  // before it indexes the result.
  if (std::system(cmd.str().c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return bytes;
}

class RemapAgainstFfmpeg : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { HLXSetCudaRuntimeTable(&HLXHostCudaRuntime()); }
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

TEST_P(RemapAgainstFfmpeg, YCbCr444TenBitNarrowWithinOne) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const int matrix = GetParam();
  const auto rgb = Gradient();
  const auto map = Identity();
  const auto ref = FfmpegConvert(rgb, matrix == 2 ? "bt2020ncl" : "bt709", "yuv444p10le");
  // Three full planes of two-byte samples: 96 * 40 * 3 * 2 = 23040 bytes.
  ASSERT_EQ(ref.size(), static_cast<std::size_t>(kW) * kH * 3 * 2);
  std::vector<std::uint16_t> out(static_cast<std::size_t>(kW) * kH * 3);
  Args a;
  a.input = rgb.data();
  a.map = map.data();
  a.inWidth = kW;
  a.inHeight = kH;
  a.inStride = 3 * kW;
  a.width = kW;
  a.height = kH;
  a.output = out.data();
  a.outStride = 2 * kW;
  a.matrix = matrix;
  a.inFullRange = true;
  // Narrow output has to match the out_range=tv given to ffmpeg, otherwise black would differ by
  // 64 codes.
  a.outFullRange = false;
  ASSERT_EQ(RunLauncher(Family::RGB24to444, 1, false, a), kHLXCudaSuccess);
  int worst = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // ffmpeg stores the ten bits little-endian at the bottom of the word, while the kernel stores
    // them at the top: code 940 is 940 in the reference and 60160 in ours before the shift.
    const int theirs = ref[2 * i] | (ref[2 * i + 1] << 8);
    const int ours = out[i] >> 6;
    EXPECT_EQ(out[i] & 0x3F, 0);
    worst = std::max(worst, std::abs(theirs - ours));
    if (std::abs(theirs - ours) > 1) {
      ADD_FAILURE() << "sample " << i << " plane " << i / (kW * kH) << ": ours " << ours << ", ffmpeg " << theirs;
      break;
    }
  }
  RecordProperty("worst", worst);
}

TEST_P(RemapAgainstFfmpeg, Nv12LumaWithinOne) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const int matrix = GetParam();
  const auto rgb = Gradient();
  const auto map = Identity();
  const auto ref = FfmpegConvert(rgb, matrix == 2 ? "bt2020ncl" : "bt709", "nv12");
  ASSERT_EQ(ref.size(), static_cast<std::size_t>(kW) * kH * 3 / 2);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kW) * kH * 3 / 2);
  Args a;
  a.input = rgb.data();
  a.map = map.data();
  a.inWidth = kW;
  a.inHeight = kH;
  a.inStride = 3 * kW;
  a.width = kW;
  a.height = kH;
  a.output = out.data();
  a.outStride = kW;
  a.matrix = matrix;
  a.inFullRange = true;
  a.outFullRange = false;
  ASSERT_EQ(RunLauncher(Family::RGB24toNV12, 1, false, a), kHLXCudaSuccess);
  // The loop stops at the end of the luma plane, so the chroma bytes behind it are covered by the
  // size check alone.
  for (int i = 0; i < kW * kH; ++i)
    if (std::abs(int(out[i]) - int(ref[i])) > 1) {
      ADD_FAILURE() << "luma " << i << ": ours " << int(out[i]) << ", ffmpeg " << int(ref[i]);
      break;
    }
}

INSTANTIATE_TEST_SUITE_P(Matrices, RemapAgainstFfmpeg, ::testing::Values(1, 2),
                         [](const auto& info) { return info.param == 2 ? "BT2020" : "BT709"; });

}  // namespace
}  // namespace hlx::remap
