// The host stand-in driven through the codec library's GPU encoder: with
// the software device on, streams decode with ffmpeg and have the asked-for
// profile, size and picture count; with it off, no GPU is listed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libs/codec/HLXNVEncoder.h"
#include "libs/codec/tests/CodecTestSupport.h"
#include "outside/gpuencbridge/HostBridge.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace {

using codec_test::TempDir;

// Holds the environment variable for one test. It comes before LoadHost in both tests, so the
// module is loaded and used with the setting in place, and the variable is gone again afterwards.
class SoftwareSwitch {
 public:
  explicit SoftwareSwitch(bool on) {
    if (on) {
      setenv(gpuenc::kSoftwareSwitch, "1", 1);
    } else {
      unsetenv(gpuenc::kSoftwareSwitch);
    }
  }
  ~SoftwareSwitch() { unsetenv(gpuenc::kSoftwareSwitch); }
};

// Both tests call this, and in one process the second call may find the module loaded already. The
// path is converted because the loader takes UTF-16.
bool LoadHost() {
  const std::string path = hlx::dynlib::LibraryPathIn(HLX_BIN_DIR, "GpuEncBridge");
  return HLXNVEncoder::LoadEncoderModule(hlx::text::Utf8ToUtf16(path).c_str());
}

// Sets only what the cases vary. The frame rate keeps its default, which the stream test later
// expects to be 30000/1001.
HLXH264EncodeParam Param(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth, std::uint32_t gop,
                         std::uint32_t bFrames) {
  HLXH264EncodeParam param;
  param.width = width;
  param.height = height;
  // Selects HEVC, the codec that ffprobe has to report for these streams.
  param.codec = 2;
  param.bitDepth = bitDepth;
  param.gopSize = gop;
  param.bFrames = bFrames;
  return param;
}

// The stream is the pieces joined in delivery order, ready to be written out as one file; infos
// has one entry per callback.
struct Delivered {
  std::vector<std::uint8_t> stream;
  std::vector<HLXEncodedFrameInfo> infos;
};

// Copies both the bytes and the info, so nothing collected depends on the encoder's memory after
// the callback returns.
std::intptr_t CollectEncoded(const std::uint8_t* data, std::uint32_t size, const HLXEncodedFrameInfo* info, void* user) {
  auto* out = static_cast<Delivered*>(user);
  out->stream.insert(out->stream.end(), data, data + size);
  out->infos.push_back(*info);
  return 0;
}

// A moving pattern in the session's tightly packed host layout.
std::vector<std::uint8_t> Picture(std::uint32_t width, std::uint32_t height, std::uint32_t bitDepth, int frame) {
  // NV12: a full luma plane followed by half as many bytes of interleaved chroma, with no padding
  // between rows.
  if (bitDepth == 8) {
    std::vector<std::uint8_t> nv12(std::size_t{width} * height * 3 / 2);
    for (std::uint32_t y = 0; y < height; ++y) {
      // Luma stays between 16 and 215 and shifts by 4 with each frame. For x 1, y 2 and frame 3
      // the value is 16 + (3 + 12), which is 31.
      for (std::uint32_t x = 0; x < width; ++x) nv12[y * width + x] = static_cast<std::uint8_t>(16 + ((x + y + 4 * frame) % 200));
    }
    // Chroma runs from 100 to 149 and is the same in every frame, so only the luma moves.
    for (std::size_t i = std::size_t{width} * height; i < nv12.size(); ++i) nv12[i] = static_cast<std::uint8_t>(100 + (i % 50));
    return nv12;
  }
  // Three full planes of two-byte samples make six bytes per pixel.
  std::vector<std::uint8_t> planes(std::size_t{width} * height * 6);
  auto* words = reinterpret_cast<std::uint16_t*>(planes.data());
  for (std::size_t plane = 0; plane < 3; ++plane) {
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        // The result lies between 64 and 863, inside the 10-bit range. The plane term makes the
        // three planes differ, so swapped planes would not look alike.
        const std::uint32_t value = 64 + ((x * 3 + y + 8 * frame + 100 * plane) % 800);
        // The ten bits sit at the top of the 16-bit word. For plane 2, frame 1 and the first pixel
        // the value is 272, stored as 17408.
        words[(plane * height + y) * width + x] = static_cast<std::uint16_t>(value << 6);
      }
    }
  }
  return planes;
}

// The first value of every field in a trace_headers dump
// ("[trace_headers @ ...] 51  general_profile_idc  00100 = 4").
std::map<std::string, std::string> TraceFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto bracket = line.find("] ");
    // Searches from the end, so the value is what follows the last equals sign in the line.
    const auto equals = line.rfind(" = ");
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // Other ffmpeg output and trace lines without a value are passed over.
    if (line.rfind("[trace_headers", 0) != 0 || bracket == std::string::npos || equals == std::string::npos) continue;
    std::istringstream words(line.substr(bracket + 2));
    std::string position, name;
    if (!(words >> position >> name)) continue;
    // emplace doesn't replace an existing entry, which is what keeps the first value when a field
    // turns up again in later headers. The 3 skips the equals sign and the spaces around it.
    fields.emplace(name, line.substr(equals + 3));
  }
  return fields;
}

struct StreamCase {
  const char* name;
  std::uint32_t width, height, bitDepth, gop, bFrames;
  int frames;
  bool throughSurface;      // fill the input surface instead of passing host buffers
  const char* profile;      // as ffprobe names it
};

class SoftwareDeviceStream : public ::testing::TestWithParam<StreamCase> {};

// Runs one case from listing the device to decoding the finished file. It first checks what the
// callback was told, then lets ffprobe and ffmpeg judge the bytes independently.
TEST_P(SoftwareDeviceStream, DecodesWithTheAskedForProfileSizeAndCount) {
  const StreamCase& c = GetParam();
  // Checked before anything is set up, so a machine without the tools skips the test instead of
  // failing it.
  if (!codec_test::HaveTool("ffprobe") || !codec_test::HaveTool("ffmpeg")) GTEST_SKIP() << "no ffmpeg";
  SoftwareSwitch on(true);
  ASSERT_TRUE(LoadHost());
  const HLXH264EncodeParam param = Param(c.width, c.height, c.bitDepth, c.gop, c.bFrames);

  void* list = nullptr;
  ASSERT_TRUE(HLXNVEncoder::GetEncoderList(param, &list));
  ASSERT_EQ(HLXNVEncoder::GetEncoderCount(list), 1);
  HLXNVEncoder::GPUInfo gpu{};
  ASSERT_TRUE(HLXNVEncoder::GetGPUInfo(list, 0, &gpu));
  HLXNVEncoder::FreeEncoderList(list);
  EXPECT_EQ(gpu.usable, 1);
  EXPECT_STREQ(gpu.name, gpuenc::kSoftwareDeviceName);

  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  Delivered out;
  // The device is opened by the index the list reported, not by its place in the list.
  ASSERT_TRUE(encoder->InitializeOnDevice(gpu.index, param, &CollectEncoded, &out));
  std::uint32_t pitch = 0;
  // Acquired in every case, though only the surface cases write to it, so the pitch is checked for
  // host buffers as well.
  void* surface = encoder->AcquireInputSurface(&pitch, c.width, c.height);
  ASSERT_NE(surface, nullptr);
  const std::uint32_t rowBytes = c.width * (c.bitDepth == 10 ? 2 : 1);
  ASSERT_GE(pitch, rowBytes);
  // Rows over all planes: 324 for 10-bit 4:4:4 at height 108, and 216 for NV12 at height 144.
  const std::uint32_t rows = c.bitDepth == 10 ? c.height * 3 : c.height * 3 / 2;
  for (int frame = 0; frame < c.frames; ++frame) {
    const std::vector<std::uint8_t> picture = Picture(c.width, c.height, c.bitDepth, frame);
    if (!c.throughSurface) {
      ASSERT_TRUE(encoder->EncodeFrame(frame, picture.data(), picture.size()));
      continue;
    }
    // Row by row into the pitched surface, as the multiplexer's images do.
    for (std::uint32_t row = 0; row < rows; ++row) {
      // The two offsets grow differently: the surface advances by its pitch, the packed picture by
      // the row's own bytes. Using one step for both would skew the image whenever the pitch is
      // larger.
      ASSERT_TRUE(encoder->SurfaceTransfer1(static_cast<std::uint8_t*>(surface) + std::size_t{row} * pitch,
                                            picture.data() + std::size_t{row} * rowBytes, rowBytes));
    }
    // Encodes what is now in the surface. It has to happen before the next round, which overwrites
    // the same memory.
    ASSERT_TRUE(encoder->Drain(true, frame));
  }
  // Pictures held back for B pictures come out here, so the counts below hold only after it.
  EXPECT_EQ(encoder->Flush(), 0);
  encoder->Close();

  // Fatal on a mismatch, because the next check reads the first entry.
  ASSERT_EQ(out.infos.size(), static_cast<std::size_t>(c.frames));
  EXPECT_EQ(out.infos[0].pictureType, 3);  // IDR first
  for (std::size_t i = 0; i < out.infos.size(); ++i) {
    // frameNumber counts in delivery order, while time follows display order; with B pictures the
    // two differ.
    EXPECT_EQ(out.infos[i].frameNumber, static_cast<std::int64_t>(i));
    EXPECT_EQ(out.infos[i].frameRateDen, 1001u);
    EXPECT_EQ(out.infos[i].frameRateNum, 30000u);
    // A picture lasts 1001 time units, so time / 1001 is its display position.
    EXPECT_EQ(out.infos[i].time % 1001, 0);
    if (c.gop == 1) { EXPECT_EQ(out.infos[i].pictureType, 3); }
  }
  // Key pictures exactly where the GOP puts them, in display order.
  int keys = 0;
  for (const auto& info : out.infos) {
    if (info.pictureType != 3) continue;
    ++keys;
    EXPECT_EQ((info.time / 1001) % c.gop, 0) << "IDR at " << info.time / 1001;
  }
  // Frames divided by GOP length, rounded up: 12 frames with a GOP of 10 give (12 + 9) / 10, which
  // is 2, the pictures at 0 and 10.
  EXPECT_EQ(keys, (c.frames + static_cast<int>(c.gop) - 1) / static_cast<int>(c.gop));
  if (c.bFrames > 0) {
    int bPictures = 0;
    for (const auto& info : out.infos) bPictures += info.pictureType == 1;
    EXPECT_GT(bPictures, 0);
  }

  TempDir dir;
  ASSERT_TRUE(dir.Ok());
  const std::string file = dir.File("out.hevc");
  ASSERT_TRUE(codec_test::WriteBytes(file, out.stream));
  std::string probe;
  // With -count_frames ffprobe decodes the whole stream, so nb_read_frames is the number of
  // pictures that came out and not a figure from a header.
  ASSERT_EQ(codec_test::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                            "stream=codec_name,profile,width,height,pix_fmt,nb_read_frames,color_range,color_space,"
                            "color_primaries,color_transfer -of default=nw=1 '" +
                                file + "'",
                            &probe),
            0);
  auto values = codec_test::KeyValues(probe);
  EXPECT_EQ(values["codec_name"], "hevc");
  EXPECT_EQ(values["profile"], c.profile);
  EXPECT_EQ(values["width"], std::to_string(c.width));
  EXPECT_EQ(values["height"], std::to_string(c.height));
  EXPECT_EQ(values["pix_fmt"], c.bitDepth == 10 ? "yuv444p10le" : "yuv420p");
  EXPECT_EQ(values["nb_read_frames"], std::to_string(c.frames));
  EXPECT_EQ(values["color_range"], "tv");
  EXPECT_EQ(values["color_space"], "bt709");
  EXPECT_EQ(values["color_primaries"], "bt709");
  EXPECT_EQ(values["color_transfer"], "bt709");

  // The profile's own flags: Main, or Main 4:4:4 10 (the range extensions
  // profile limited to 10 bits and nothing below 4:4:4, not intra-only).
  std::string trace;
  // The stream is copied, not encoded again, so the fields are the encoder's own. trace_headers
  // writes to the log at info level, hence the verbosity and the redirected error output.
  ASSERT_EQ(codec_test::Run("ffmpeg -nostdin -v info -i '" + file + "' -c copy -bsf:v trace_headers -f null - 2>&1",
                            &trace),
            0);
  const std::map<std::string, std::string> flags = TraceFields(trace);
  if (c.bitDepth == 8) {
    EXPECT_EQ(flags.at("general_profile_idc"), "1");
  } else {
    const std::pair<const char*, const char*> expected[] = {
        {"general_profile_idc", "4"},           {"general_max_12bit_constraint_flag", "1"},
        {"general_max_10bit_constraint_flag", "1"}, {"general_max_8bit_constraint_flag", "0"},
        {"general_max_422chroma_constraint_flag", "0"}, {"general_max_420chroma_constraint_flag", "0"},
        {"general_max_monochrome_constraint_flag", "0"}, {"general_intra_constraint_flag", "0"},
        {"general_one_picture_only_constraint_flag", "0"}};
    for (auto [name, value] : expected) {
      // Stops with the field's name when it is missing; the lookup below would otherwise throw.
      ASSERT_EQ(flags.count(name), 1u) << name;
      EXPECT_EQ(flags.at(name), value) << name;
    }
  }
  std::string errors;
  EXPECT_EQ(codec_test::Run("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1", &errors), 0);
  // ffmpeg can end with status 0 despite decoding errors, so its error output has to be empty too.
  EXPECT_EQ(errors, "");
}

// The cases cover both depths, both ways of handing over pictures, and GOPs with and without B
// pictures. Heights such as 180, 108 and 50 are not multiples of 16, so the decoded size has to
// come out right through cropping. The names become parts of test names, so they may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SoftwareDeviceStream,
                         ::testing::Values(
                             StreamCase{"Main8BitHostBuffersBFrames", 320, 180, 8, 10, 2, 12, false, "Main"},
                             StreamCase{"Main8BitSurfaceAllIntra", 256, 144, 8, 1, 0, 4, true, "Main"},
                             StreamCase{"Main444_10SurfaceGop", 192, 108, 10, 5, 0, 7, true, "Rext"},
                             StreamCase{"Main444_10HostBuffers", 146, 50, 10, 1, 0, 3, false, "Rext"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SoftwareDeviceOff, NoGpuIsListedAndNothingOpens) {
  SoftwareSwitch off(false);
  ASSERT_TRUE(LoadHost());
  // Not null at first, so the check below proves that the failed call cleared it.
  void* list = reinterpret_cast<void*>(1);
  EXPECT_FALSE(HLXNVEncoder::GetEncoderList(Param(1920, 1080, 8, 1, 0), &list));
  EXPECT_EQ(list, nullptr);
  std::unique_ptr<HLXNVEncoder> encoder(HLXNVEncoder::CreateEncoder());
  Delivered out;
  // Skips the list on purpose: opening device 0 directly must fail as well. The calls that follow
  // run on an encoder that never opened, and each must report failure.
  EXPECT_FALSE(encoder->InitializeOnDevice(0, Param(1920, 1080, 8, 1, 0), &CollectEncoded, &out));
  std::uint32_t pitch = 0;
  EXPECT_EQ(encoder->AcquireInputSurface(&pitch, 1920, 1080), nullptr);
  void* buffer = nullptr;
  EXPECT_FALSE(encoder->AllocateSurfaceBuffer(&buffer, 4096));
  // Far smaller than a 1920 by 1080 picture, so the call has to be refused before any pixels are
  // read.
  const std::uint8_t picture[16] = {};
  EXPECT_FALSE(encoder->EncodeFrame(0, picture, sizeof picture));
  EXPECT_FALSE(encoder->Drain(true, 0));
  EXPECT_NE(encoder->Flush(), 0);
  encoder->Close();
  EXPECT_TRUE(out.infos.empty());
}

}  // namespace
