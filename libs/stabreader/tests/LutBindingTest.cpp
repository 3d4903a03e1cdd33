// The LUT library binding: the set-up calls of each colour kind (recording
// library), and conversions through the real libPNXLUTUtil.so: every kind
// sets up, kind 18 does not, sliced and whole-frame conversions agree, a
// failing slice fails the frame, and NV12 agrees with Debian's ffmpeg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libs/stabreader/HLXLUTUtilLib.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"
#include "tests/support/tools/OutsideTools.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::u16string Wide(const std::string& s) { return hlx::text::Utf8ToUtf16(s); }
const std::string kRealLut = HLX_BIN_DIR "/libPNXLUTUtil.so";
const std::string kFakeLut = HLX_BIN_DIR "/libhlx_fake_lut.so";

TEST(LutSetUp, EachColourKindMakesItsCalls) {
  // Opened beside the binder's own load of the same path, so calls() reads the text that the
  // converter's calls fill. It must stay open as long as calls and clear are used.
  hlx::dynlib::Library recorder;
  ASSERT_TRUE(recorder.Open(kFakeLut));
  auto calls = recorder.Function<const char* (*)()>("FakeLutCalls");
  auto clear = recorder.Function<void (*)()>("FakeLutClear");
  HLXLUTUtilBinder binder;
  ASSERT_TRUE(binder.Load(Wide(kFakeLut)));
  // The same for every kind that sets up: layout 5, 8 bits per component and 255, the largest
  // 8-bit value.
  const std::string tail = "SetOutputRgbFormat 5 0 0 8 255 0\nSetRgbOrder 5\n";
  // The range shows twice, as the last word of SetInputColorInfo and in SetRangeConversion: 0 for
  // full range, 3 for video range. Kind 0 is the one case with the LUT off, and kinds 7 and 8 add
  // the view-assist call.
  const struct {
    std::uint32_t kind;
    bool fullRange;
    std::string expected;
    // Kind 18 is turned down after Init, so nothing is set and the converter is not ready.
    bool ready;
  } cases[] = {
      {0, false, "Init\nSetInputColorInfo 0 1 0 3\nSetMatrixYUVtoRGB 0\nSetRangeConversion 3\n" + tail + "EnableLut 0\n", true},
      {1, true, "Init\nSetInputColorInfo 0 1 1 0\nSetMatrixYUVtoRGB 0\nSetRangeConversion 0\n" + tail + "EnableLut 1\n", true},
      // Matrix word 2 is left to the colour record.
      {6, false, "Init\nSetInputColorInfo 2 2 0 3\nSetRangeConversion 3\n" + tail + "EnableLut 1\n", true},
      {7, false,
       "Init\nSetInputColorInfo 2 2 2 3\nSetRangeConversion 3\n" + tail + "EnableLut 1\nSetHDRViewAssistInfo 100 0\n", true},
      {8, true,
       "Init\nSetInputColorInfo 2 2 5 0\nSetRangeConversion 0\n" + tail + "EnableLut 1\nSetHDRViewAssistInfo 100 0\n", true},
      {11, false, "Init\nSetInputColorInfo 0 3 3 3\nSetMatrixYUVtoRGB 0\nSetRangeConversion 3\n" + tail + "EnableLut 1\n", true},
      {17, false, "Init\nSetInputColorInfo 0 3 7 3\nSetMatrixYUVtoRGB 0\nSetRangeConversion 3\n" + tail + "EnableLut 1\n", true},
      {18, false, "Init\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Without this the text of the previous case, with its Release, would stand before Init.
    clear();
    {
      HLXLUTUtilLibImpl lib(c.kind, c.fullRange, 64, 32, &binder);
      EXPECT_EQ(calls(), c.expected);
      EXPECT_EQ(lib.IsReady(), c.ready);
    }
    // The inner block has ended the converter, and its destructor adds the Release. Kind 18
    // releases too, since Init had already given it a handle.
    EXPECT_EQ(std::string(calls()), c.expected + "Release\n");
  }
}

// ---- the real library ----

Bytes ReadAll(const std::string& path) {
  // A file that cannot be opened gives an empty result and no error, so callers check the size.
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

Bytes Nv12Pattern(std::uint32_t w, std::uint32_t h) {
  Bytes frame(std::size_t(w) * h * 3 / 2);
  // Values stay within 16 to 235. i / w is the row, which shifts each row by 11 against the one
  // above, so rows taken from the wrong place change the output.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(16 + (i * 37 + i / w * 11) % 220);
  return frame;
}

Bytes X210Pattern(std::uint32_t w, std::uint32_t h) {
  // Two 16-bit words per pixel: one luma word, and chroma at full height with half the width for
  // each of its two components.
  Bytes frame(std::size_t(w) * h * 4);
  auto* words = reinterpret_cast<std::uint16_t*>(frame.data());
  // Stays within 64 to 939, inside 10-bit video range.
  for (std::size_t i = 0; i < frame.size() / 2; ++i) words[i] = static_cast<std::uint16_t>(64 + (i * 29 + i / w * 7) % 876);
  return frame;
}

class RealLut : public ::testing::Test {
 protected:
  // Binds once for the suite. The binding is shared by the whole process, and LutSetUp keeps to
  // its own binder, so the recording library cannot take this place.
  static void SetUpTestSuite() { ASSERT_TRUE(BindLUTUtilLibrary(Wide(kRealLut))); }
};

TEST_F(RealLut, TheFirstBindingStaysAndEveryKindSetsUp) {
  // True although the path does not exist: a library is already bound, and the new path is not
  // used.
  EXPECT_TRUE(BindLUTUtilLibrary(Wide("/nonexistent/libPNXLUTUtil.so")));
  for (std::uint32_t kind = 0; kind <= 17; ++kind) {
    // Create hands over ownership, so the unique_ptr frees each converter before the next kind.
    // The range alternates with even and odd kinds.
    std::unique_ptr<HLXLUTUtilLib> lib(HLXLUTUtilLib::Create(kind, kind % 2 == 0, 64, 32));
    EXPECT_NE(lib, nullptr) << kind;
  }
  EXPECT_EQ(HLXLUTUtilLib::Create(18, false, 64, 32), nullptr);
}

TEST_F(RealLut, SlicedAndWholeFramesGiveTheSameBytes) {
  const std::uint32_t w = 96, h = 38;  // 38 rows over 8 workers: slices of 4 and a last one of 10
  // Kinds and ranges for which the library has a 10-bit pipeline.
  const struct {
    std::uint32_t kind;
    bool fullRange;
  } cases[] = {{0, false}, {1, true}, {6, false}, {7, false}, {12, true}};
  for (const auto [kind, fullRange] : cases) {
    SCOPED_TRACE(kind);
    // Converts the frame whole on the calling thread, as the reference for the sliced converter
    // from Create.
    HLXLUTUtilLibImpl direct(kind, fullRange, w, h, LUTUtilBinder());
    std::unique_ptr<HLXLUTUtilLib> threaded(HLXLUTUtilLib::Create(kind, fullRange, w, h));
    ASSERT_TRUE(direct.IsReady());
    ASSERT_NE(threaded, nullptr);
    const Bytes nv12 = Nv12Pattern(w, h), x210 = X210Pattern(w, h);
    // Different fills, so a byte that both converters leave unwritten makes the comparison fail.
    Bytes a(std::size_t(w) * h * 3, 1), b(a.size(), 2);
    // The library's 8-bit path takes its LUT only with the log range
    // conversion, so NV12 converts with the LUT off (kind 0) alone.
    EXPECT_EQ(direct.ConvertNV12toRGB24(nv12.data(), a.data()), kind == 0);
    EXPECT_EQ(threaded->ConvertNV12toRGB24(nv12.data(), b.data()), kind == 0);
    // For the other kinds both conversions were refused, and the fills would still differ.
    if (kind == 0) {
      EXPECT_EQ(a, b);
    }
    // Filled anew because after kind 0 both buffers hold equal bytes, and an X210 conversion that
    // wrote nothing would pass.
    std::fill(a.begin(), a.end(), 1);
    std::fill(b.begin(), b.end(), 2);
    ASSERT_TRUE(direct.ConvertX210toRGB24(x210.data(), a.data()));
    ASSERT_TRUE(threaded->ConvertX210toRGB24(x210.data(), b.data()));
    EXPECT_EQ(a, b);
  }
}

// A converter whose slices after the first fail.
class FailingSlices : public HLXLUTUtilLibThreadedImpl {
 public:
  using HLXLUTUtilLibThreadedImpl::HLXLUTUtilLibThreadedImpl;
  // Called for each slice with its first row and the row after its last. Only the slice that
  // starts exactly at failAt fails; the others convert as usual.
  bool ConvertNV12Rows(const void* source, void* destination, std::uint32_t begin, std::uint32_t end) override {
    if (begin == failAt) return false;
    return HLXLUTUtilLibThreadedImpl::ConvertNV12Rows(source, destination, begin, end);
  }
  // The default matches no slice start, so nothing fails until a test sets it. Workers read it, so
  // change it only between conversions.
  std::uint32_t failAt = ~0u;
};

TEST_F(RealLut, OneFailedSliceFailsTheFrame) {
  FailingSlices lib(0, false, 64, 32, LUTUtilBinder());
  ASSERT_TRUE(lib.IsReady());
  const Bytes nv12 = Nv12Pattern(64, 32);
  Bytes rgb(64 * 32 * 3);
  // The same converter succeeds first, so the later failure comes from failAt alone.
  EXPECT_TRUE(lib.ConvertNV12toRGB24(nv12.data(), rgb.data()));
  lib.failAt = 12;  // the fourth of eight slices of 4 rows
  // Seven of the eight slices still succeed; one false among them has to decide the result.
  EXPECT_FALSE(lib.ConvertNV12toRGB24(nv12.data(), rgb.data()));
  EXPECT_FALSE(lib.ConvertNV12toRGB24(nullptr, rgb.data()));
}

bool HaveFfmpeg() { return hlx::testtools::HaveTool("ffmpeg"); }

TEST_F(RealLut, Nv12AgreesWithFfmpeg) {
  // The tool is optional on the machine, so its absence skips the comparison instead of failing
  // it.
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const std::uint32_t w = 64, h = 32;
  // The process id keeps test runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("stabreader_lut_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string nv12Path = (dir / "in.nv12").string(), rgbPath = (dir / "out.rgb").string();
  // Ramps in limited range, gentle in the chroma rows, so chroma
  // interpolation choices agree.
  const std::string make = "ffmpeg -v error -y -f lavfi -i \"nullsrc=s=64x32,format=yuv420p,geq=lum='20+X*3':cb='100+Y':"
                           "cr='170-X'\" -frames:v 1 -pix_fmt nv12 -f rawvideo '" + nv12Path + "'";
  // Luma runs from 20 to 20 + 63 * 3 = 209, inside video range, so the comparison does not depend
  // on how either side clips.
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string convert = "ffmpeg -v error -y -f rawvideo -pix_fmt nv12 -s 64x32 -i '" + nv12Path +
                              "' -vf scale=in_color_matrix=bt709:in_range=tv:flags=bilinear+accurate_rnd+full_chroma_int "
                              "-pix_fmt rgb24 -f rawvideo '" + rgbPath + "'";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  const Bytes nv12 = ReadAll(nv12Path), expected = ReadAll(rgbPath);
  // Both files are in memory by now, so the directory goes before the size checks can end the
  // test.
  fs::remove_all(dir);
  // 3072 bytes, and 6144 for the RGB frame below; an empty or partial read stops here, before the
  // loop indexes expected.
  ASSERT_EQ(nv12.size(), std::size_t(w) * h * 3 / 2);
  ASSERT_EQ(expected.size(), std::size_t(w) * h * 3);
  std::unique_ptr<HLXLUTUtilLib> lib(HLXLUTUtilLib::Create(0, false, w, h));
  ASSERT_NE(lib, nullptr);
  Bytes rgb(expected.size());
  ASSERT_TRUE(lib->ConvertNV12toRGB24(nv12.data(), rgb.data()));
  // RGB24 frames are stored blue, green, red (the LUT library's order 5).
  int worst = 0;
  for (std::size_t p = 0; p < rgb.size(); p += 3)
    for (int c = 0; c < 3; ++c) {
      // Matches the two byte orders: for c = 0, red is at p + 2 in rgb and at p in expected.
      worst = std::max(worst, std::abs(int(rgb[p + 2 - c]) - int(expected[p + c])));
    }
  // Bounds the worst single component, not an average, and allows two levels for the different
  // rounding of the two converters.
  EXPECT_LE(worst, 2);
}

}  // namespace
