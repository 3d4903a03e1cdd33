// Colour patches converted by our converters against FFmpeg's zscale filter
// (the zimg library), BT.709 and BT.2020, limited and full range.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libs/mp4mux/convert/HLXRGBtoYCbCrConverter.h"
#include "tests/support/gtest/TestFolderName.h"
#include "tests/support/tools/OutsideTools.h"

// POSIX leaves it to the program to declare this itself; RunProgram passes it on so that the child
// inherits the caller's environment.
extern char** environ;

namespace {

// Runs a program with an argument vector (no shell); true when it exits with 0.
bool RunProgram(const std::vector<std::string>& args) {
  // The pointers refer to the strings in args, which outlive the child's start. The const_cast is
  // needed only because posix_spawnp takes char* elements, and the closing null marks the end of
  // the list.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  // posix_spawnp returns an error number instead of setting errno, so any non-zero result means
  // that there is no child to wait for.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A child ended by a signal has no exit code and counts as a failure too.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool HaveZscale() { return hlx::testtools::FfmpegHasFilter("zscale"); }

std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  // A file that can't be opened yields an empty vector, which the size checks in the tests then
  // catch.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  // The stream is flushed and closed on return, so ffmpeg finds the complete file when it starts
  // afterwards.
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Patches of 4 x 4 pixels side by side: primaries, secondaries, greys, skin
// and sky tones.
const uint8_t kPatches[][3] = {
    {255, 0, 0},   {0, 255, 0},     {0, 0, 255},     {255, 255, 0},   {0, 255, 255},
    {255, 0, 255}, {0, 0, 0},       {255, 255, 255}, {128, 128, 128}, {64, 64, 64},
    {200, 150, 120}, {90, 140, 210}, {17, 230, 99},  {250, 3, 128},   {12, 34, 56},
    {240, 200, 10},
};
// Must stay even: NV12 shares one chroma pair among 2 x 2 pixels, and an odd patch size would mix
// two colours in a pair. With 16 patches the image is 64 x 4.
constexpr uint32_t kPatch = 4;
constexpr uint32_t kWidth = kPatch * (sizeof kPatches / sizeof kPatches[0]);
constexpr uint32_t kHeight = kPatch;

// Ties the converters' matrix number to zscale's name for the same matrix; the two must agree or
// the comparison is meaningless.
struct Case {
  uint32_t matrix;
  bool fullRange;
  const char* zscaleMatrix;
};
const Case kCases[] = {{1, false, "709"},      {1, true, "709"},
                       {2, false, "2020_ncl"}, {2, true, "2020_ncl"}};

class ZscaleCrossCheck : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Skipping leaves SetUp before dir_ is set. TearDown still runs then, which is why it tests
    // for an empty path.
    if (!HaveZscale()) GTEST_SKIP() << "ffmpeg with zscale not found";
    dir_ = std::filesystem::temp_directory_path() /
           ("hlx-zscale-" + std::to_string(::getpid()) + "-" +
            hlx::testsupport::CurrentTestFolderName());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // zscale's planar output for the raw RGB input.
  std::vector<uint8_t> Zscale(const std::vector<uint8_t>& rgb, const char* inFormat,
                              const char* outFormat) {
    const Case& c = GetParam();
    WriteAll(dir_ / "in.raw", rgb);
    // For example "zscale=m=709:r=limited:rin=full,format=yuv444p". The input is always full-range
    // RGB, only the output range varies. The trailing format filter makes zscale deliver that
    // pixel format.
    const std::string filter = std::string("zscale=m=") + c.zscaleMatrix +
                               ":r=" + (c.fullRange ? "full" : "limited") + ":rin=full,format=" +
                               outFormat;
    // ASSERT_TRUE can't be used in a function that returns a value. After a failed run the test
    // goes on to the caller's size check. The -y option keeps ffmpeg from asking before it
    // overwrites a file.
    EXPECT_TRUE(RunProgram({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                            inFormat, "-s", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                            "-i", (dir_ / "in.raw").string(), "-vf", filter, "-f", "rawvideo",
                            (dir_ / "out.raw").string()}));
    return ReadAll(dir_ / "out.raw");
  }

  std::filesystem::path dir_;
};

TEST_P(ZscaleCrossCheck, EightBit) {
  const Case& c = GetParam();
  std::vector<uint8_t> rgb(kWidth * kHeight * 3);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      std::memcpy(&rgb[(y * kWidth + x) * 3], kPatches[x / kPatch], 3);
  const std::vector<uint8_t> theirs = Zscale(rgb, "rgb24", "yuv444p");
  // Three full-size planes, Y, Cb, Cr: 64 * 4 * 3 = 768 bytes. This has to be fatal, as the loops
  // below index theirs without further checks.
  ASSERT_EQ(theirs.size(), size_t(kWidth) * kHeight * 3);
  std::unique_ptr<HLXRGBtoYCbCrConverter2> conv(
      CreateRGBtoYCbCrConverter2(kWidth, kHeight, c.matrix, true, c.fullRange));
  std::vector<uint8_t> ours(theirs.size());
  ASSERT_TRUE(conv->ConvertRGB24toYCbCr444_8(rgb.data(), kWidth * 3, ours.data()));
  // One step of difference is allowed for rounding. The message locates a mismatch: i = 300 is
  // plane 300 / 256 = 1 and patch (300 % 64) / 4 = 11.
  for (size_t i = 0; i < ours.size(); ++i)
    ASSERT_NEAR(int(ours[i]), int(theirs[i]), 1)
        << "plane " << i / (kWidth * kHeight) << " patch " << (i % kWidth) / kPatch;

  // NV12 of flat patches carries the same values, subsampled.
  std::unique_ptr<HLXRGBtoYCbCrConverter> nv12(
      CreateRGBtoYCbCrConverter(kWidth, kHeight, c.matrix, true, c.fullRange));
  // 256 luma bytes followed by two rows of 64 bytes with Cb and Cr interleaved, 384 in all.
  std::vector<uint8_t> packed(kWidth * kHeight * 3 / 2);
  ASSERT_TRUE(nv12->ConvertRGBtoNV12Buffer(rgb.data(), kWidth * 3, packed.data()));
  const uint8_t* cbcr = packed.data() + kWidth * kHeight;
  // The rows of the input are identical, so the first row of each plane is enough. Halved width
  // times two bytes per pair makes x index both layouts: x = 6 reads Cb at 6 and Cr at 7, for
  // pixels 6 and 7, and compares them with entry 6 of the planar Cb and Cr.
  for (uint32_t x = 0; x < kWidth; x += 2) {
    ASSERT_NEAR(int(packed[x]), int(theirs[x]), 1);
    ASSERT_NEAR(int(cbcr[x]), int(theirs[kWidth * kHeight + x]), 1);
    ASSERT_NEAR(int(cbcr[x + 1]), int(theirs[2 * kWidth * kHeight + x]), 1);
  }
}

TEST_P(ZscaleCrossCheck, TenBitFromSixteen) {
  const Case& c = GetParam();
  std::vector<uint8_t> rgb(kWidth * kHeight * 6);
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        const uint16_t v = uint16_t(kPatches[x / kPatch][ch] * 257 + (ch == 1 ? 37 : 0) % 257);
        // Copies the word in host byte order, which matches rgb48le on a little-endian machine.
        std::memcpy(&rgb[(y * kWidth + x) * 6 + 2 * ch], &v, 2);
      }
  const std::vector<uint8_t> theirs = Zscale(rgb, "rgb48le", "yuv444p10le");
  ASSERT_EQ(theirs.size(), size_t(kWidth) * kHeight * 6);
  std::unique_ptr<HLXRGBtoYCbCrConverter2> conv(
      CreateRGBtoYCbCrConverter2(kWidth, kHeight, c.matrix, true, c.fullRange));
  std::vector<uint8_t> ours(theirs.size());
  ASSERT_TRUE(conv->ConvertRGB48toYCbCr444_10(rgb.data(), kWidth * 6, ours.data()));
  // i counts bytes and each sample takes two, hence the doubled plane size and the i / 2 in the
  // message.
  for (size_t i = 0; i < ours.size(); i += 2) {
    uint16_t a, b;
    std::memcpy(&a, &ours[i], 2);
    std::memcpy(&b, &theirs[i], 2);
    // Our ten bits sit at the top of the word, while yuv444p10le keeps them at the bottom. A
    // sample of 512 is 32768 in ours and 512 in theirs, so ours is shifted down by 6 before
    // comparing.
    ASSERT_EQ(a & 0x3F, 0) << "low bits of our word";
    ASSERT_NEAR(int(a >> 6), int(b), 1)
        << "plane " << i / (2 * kWidth * kHeight) << " patch " << (i / 2 % kWidth) / kPatch;
  }
}

// The suffixes must be unique and alphanumeric for gtest. Any matrix other than 1 is labelled
// BT2020, so a further matrix in kCases needs its own label here.
INSTANTIATE_TEST_SUITE_P(MatricesAndRanges, ZscaleCrossCheck, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.matrix == 1 ? "BT709" : "BT2020") +
                                  (info.param.fullRange ? "Full" : "Limited");
                         });

}  // namespace
