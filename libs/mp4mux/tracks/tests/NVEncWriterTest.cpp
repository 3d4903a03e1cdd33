/*
 * Drives the NVENC track writer through a software encoding device and checks what ends up in the
 * track. A shared fixture switches the device on and supplies parameters, writers and a probe. The
 * encoding tests follow one path: create a writer, Open it, feed frames or images, call Finish,
 * and only then look at records, parameter sets and samples. Where ffprobe or ffmpeg is installed,
 * the stored samples are turned into an Annex B stream and decoded as an independent check. Two
 * tests do without the fixture: they cover refused queries and the computed session record.
 */
#include "libs/mp4mux/tracks/HLXVideoTrackWriterNVEnc.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "libs/mp4mux/media/HLXMemoryObject.h"
#include "libs/mp4mux/tracks/tests/TrackTestSupport.h"

namespace {

using tracks_test::HaveTool;
using tracks_test::TempDir;
using Type = HLXVideoTrackWriter::ENVEncEncodeType;

// One RGB24 frame of this size takes 160 * 64 * 3 = 30720 bytes, and an NV12 frame without padding
// 15360. The width also keeps the ramp of FillNV12 inside a byte.
constexpr uint32_t kWidth = 160;  // the software device takes 145 x 49 and more
constexpr uint32_t kHeight = 64;

// The encoder host stand-in with its software device switched on.
class SoftwareDevice : public ::testing::Test {
 protected:
  // Runs before each test body. A skip or a failed assertion here keeps the body from running, so
  // the tests may rely on the device being set up.
  void SetUp() override {
    // The last argument replaces a value inherited from the environment. The variable stays set
    // for the rest of the process, also after this fixture is gone.
    setenv("HALVISTA_GPUENC_SOFTWARE", "1", 1);
    std::string path = std::string(HLX_BIN_DIR) + "/libGpuEncBridge.so";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no encoder host at " << path;
    // Each char becomes one UTF-16 unit, which is a correct conversion only for ASCII, so the
    // build directory must have an ASCII path.
    std::u16string wide(path.begin(), path.end());
    ASSERT_TRUE(HLXVideoTrackWriterStuffs::SetNVEncFilepath(wide.c_str()));
  }

  // Gives a parameter set that Open accepts for 8 or 10 bits. Tests that need a refusal or other
  // colours start from it and change single fields.
  static HLXVideoTrackWriterParam Param(uint32_t bitDepth) {
    HLXVideoTrackWriterParam param;
    param.width = kWidth;
    param.height = kHeight;
    param.rateNumerator = 30000;
    param.rateDenominator = 1001;
    param.codec = 2;
    param.bitDepth = bitDepth;
    // The GOP mode has to match the depth: 8 bits go with mode 3 (B frames) and 10 bits with mode
    // 2 (none). OpenRefusesInconsistentParameters checks that the crossed pairs fail.
    param.gopMode = bitDepth == 8 ? 3 : 2;
    param.colourPrimaries = 9;
    // Transfer value 18 is HLG, which ffprobe reports as arib-std-b67. The 8-bit end-to-end test
    // looks for that name.
    param.transferCharacteristics = 18;
    param.matrixCoefficients = 9;
    param.ycbcrFullRange = 0;
    return param;
  }

  static std::unique_ptr<HLXVideoTrackReaderWriter_NVEnc> Writer(Type type) {
    // The factory hands out an owning base pointer. If it is null or of another class, the cast
    // gives null, the object is deleted and the caller gets an empty pointer, so each caller
    // checks the result before use.
    HLXVideoTrackWriter* made = HLXVideoTrackWriter::CreateWriterUsingNVEncoder(type);
    auto* writer = dynamic_cast<HLXVideoTrackReaderWriter_NVEnc*>(made);
    if (writer == nullptr) delete made;
    return std::unique_ptr<HLXVideoTrackReaderWriter_NVEnc>(writer);
  }

  // ffprobe's view of the stored samples as one Annex B stream.
  static std::string Probe(HLXVideoTrackReaderWriter& track, const std::string& entries) {
    HLXVideoTrackReaderWriter reader(track);
    // EXPECT is used here because the ASSERT macros return without a value and so don't compile in
    // a function that returns a string.
    EXPECT_TRUE(reader.OpenForReading());
    std::vector<uint8_t> stream;
    // Puts a four-byte start code in front of each unit. Stored samples carry lengths instead,
    // which a raw .hevc file can't use.
    auto put = [&stream](const uint8_t* unit, size_t size) {
      stream.insert(stream.end(), {0, 0, 0, 1});
      stream.insert(stream.end(), unit, unit + size);
    };
    // The parameter sets are kept apart from the samples, so they are written first: a decoder
    // needs them before the first picture.
    put(reader.GetVPS().data(), reader.GetVPS().size());
    put(reader.GetSPS().data(), reader.GetSPS().size());
    put(reader.GetPPS().data(), reader.GetPPS().size());
    std::vector<uint8_t> sample;
    for (uint32_t i = 0; i < reader.GetStoredCount(); ++i) {
      EXPECT_TRUE(reader.ReadSample(i, sample));
      // A sample may hold several units, each behind a four-byte length. The condition makes sure
      // that a whole length field is left before it is read.
      for (size_t at = 0; at + 4 <= sample.size();) {
        // The length is big-endian and doesn't count itself: 00 00 01 2C means 300 bytes, so the
        // next length field is 304 bytes further on.
        size_t size = size_t{sample[at]} << 24 | size_t{sample[at + 1]} << 16 | size_t{sample[at + 2]} << 8 |
                      sample[at + 3];
        EXPECT_LE(at + 4 + size, sample.size());
        put(&sample[at + 4], size);
        at += 4 + size;
      }
    }
    TempDir dir;
    std::string path = dir.File("track.hevc");
    EXPECT_TRUE(tracks_test::WriteWholeFile(path, stream));
    std::string out;
    // With -count_frames ffprobe decodes the stream to fill nb_read_frames, so a matching count
    // shows that the pictures could be decoded. The output format gives key=value lines, which the
    // callers search as text.
    tracks_test::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entries +
                         " -of default=nw=1 '" + path + "'",
                     &out);
    return out;
  }
};

// Makes a packed RGB picture that differs by pixel, channel and frame number n, so that successive
// frames have motion to encode.
std::vector<uint8_t> Gradient(uint32_t width, uint32_t height, uint32_t bytesPerSample, uint32_t n) {
  std::vector<uint8_t> rgb(size_t{width} * height * 3 * bytesPerSample);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (uint32_t c = 0; c < 3; ++c) {
        // The sum wraps at 256. For x = 10, y = 3, c = 1, n = 2 it is 10 + 6 + 40 + 10 = 66.
        uint32_t value = (x + 2 * y + 40 * c + 5 * n) & 0xFF;
        // Offset of one channel in bytes. At width 160 the pixel x = 10, y = 3 has index 490, so
        // its channel 1 is at 1471 with one byte per sample and at 2942 with two.
        size_t at = ((size_t{y} * width + x) * 3 + c) * bytesPerSample;
        if (bytesPerSample == 1) {
          rgb[at] = static_cast<uint8_t>(value);
        } else {
          // Multiplying by 257 repeats the byte in both halves, 0x42 to 0x4242, so that 255 maps
          // to the full 65535. The memcpy stores the word in the byte order of the host.
          uint16_t word = static_cast<uint16_t>(value * 257);
          std::memcpy(&rgb[at], &word, 2);
        }
      }
    }
  }
  return rgb;
}

// Uses no fixture, since these answers must be the same with or without a device: type values 0
// and 3 are refused, and a null list counts as empty.
TEST(NVEncQueries, UnknownTypesAreRefused) {
  EXPECT_FALSE(HLXVideoTrackWriterStuffs::CanUseNVEnc(static_cast<Type>(0)));
  EXPECT_FALSE(HLXVideoTrackWriterStuffs::CanUseNVEnc(static_cast<Type>(3)));
  EXPECT_EQ(HLXVideoTrackWriter::CreateWriterUsingNVEncoder(static_cast<Type>(3)), nullptr);
  EXPECT_EQ(HLXVideoTrackWriterStuffs::GetNVEncoderCount(nullptr), 0u);
  HLXVideoTrackWriterStuffs::GPUInfo info{};
  EXPECT_FALSE(HLXVideoTrackWriterStuffs::GetNVEncoderGPUInfo(nullptr, 0, &info));
}

TEST_F(SoftwareDevice, ListsTheDeviceAsUsable) {
  EXPECT_TRUE(HLXVideoTrackWriterStuffs::CanUseNVEnc(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB));
  EXPECT_TRUE(HLXVideoTrackWriterStuffs::CanUseNVEnc(HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP));
  void* list = nullptr;
  // The list is an opaque handle that the caller owns. It has to stay alive for the count and info
  // calls below and is given back with FreeNVEncoderList.
  ASSERT_TRUE(HLXVideoTrackWriterStuffs::GetNVEncoderList(1920, 1080, 8, &list));
  ASSERT_EQ(HLXVideoTrackWriterStuffs::GetNVEncoderCount(list), 1u);
  HLXVideoTrackWriterStuffs::GPUInfo info{};
  ASSERT_TRUE(HLXVideoTrackWriterStuffs::GetNVEncoderGPUInfo(list, 0, &info));
  EXPECT_EQ(info.index, 0u);
  EXPECT_NE(info.usable, 0u);
  EXPECT_GT(std::strlen(info.name), 0u);
  EXPECT_GT(info.capability31, 0u);
  // With one device only index 0 is valid, so index 1 is the first one past the end.
  EXPECT_FALSE(HLXVideoTrackWriterStuffs::GetNVEncoderGPUInfo(list, 1, &info));
  HLXVideoTrackWriterStuffs::FreeNVEncoderList(list);
  // CollectUsableGPUs takes no list handle, so it can run after the list has been freed.
  std::vector<HLXVideoTrackWriterStuffs::GPUInfo> gpus;
  EXPECT_TRUE(HLXVideoTrackWriterStuffs::CollectUsableGPUs(gpus, HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB));
  EXPECT_EQ(gpus.size(), 1u);
}

TEST_F(SoftwareDevice, OpenRefusesInconsistentParameters) {
  // Each row breaks one rule and keeps the other values consistent. The last one asks for
  // 30000/1000, exactly 30 frames per second, where the accepted rate is 30000/1001.
  struct Case {
    const char* what;
    uint32_t bitDepth, gopMode, num, den;
    uint8_t nvencSwitch;
  } cases[] = {
      {"switch off", 8, 3, 30000, 1001, 0},     {"8 bits without B frames", 8, 2, 30000, 1001, 1},
      {"10 bits with B frames", 10, 3, 30000, 1001, 1}, {"12 bits", 12, 2, 30000, 1001, 1},
      {"rate outside the table", 8, 3, 30000, 1000, 1},
  };
  for (const Case& c : cases) {
    // Each row gets a new writer, so a refused Open can't influence the next row.
    auto writer = Writer(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB);
    ASSERT_NE(writer, nullptr);
    HLXVideoTrackWriterParam param = Param(8);
    param.bitDepth = c.bitDepth;
    param.gopMode = c.gopMode;
    param.rateNumerator = c.num;
    param.rateDenominator = c.den;
    param.nvencSwitch = c.nvencSwitch;
    EXPECT_FALSE(writer->Open(param)) << c.what;
  }
}

TEST_F(SoftwareDevice, EightBitHostFramesEncodeEndToEnd) {
  auto writer = Writer(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Open(Param(8)));
  for (uint32_t n = 0; n < 6; ++n) {
    // The frame number shifts the gradient by 5 levels per frame.
    std::vector<uint8_t> rgb = Gradient(kWidth, kHeight, 1, n);
    ASSERT_TRUE(writer->EncodePackedFrame(rgb.data(), rgb.size())) << n;
  }
  // RGB48 has no place in the 8-bit configuration.
  std::vector<uint8_t> deep = Gradient(kWidth, kHeight, 2, 0);
  // The stride is 6 bytes per pixel, three channels of two bytes. The refused frame must leave no
  // trace: the count checked after Finish is still 6.
  EXPECT_FALSE(writer->EncodeFrame48(deep.data(), kWidth * 6, deep.size()));
  // With B frames the device holds pictures back, so the stored count is complete only after
  // Finish.
  ASSERT_TRUE(writer->Finish());
  ASSERT_EQ(writer->GetStoredCount(), 6u);
  // The first record has to be a sync sample, or a player could not start at the beginning of the
  // track.
  EXPECT_EQ(writer->GetRecords()[0].sync, 1);
  EXPECT_FALSE(writer->GetVPS().empty());
  // The HEVC unit type sits in bits 1 to 6 of the first header byte, and 33 is an SPS: 0x42 >> 1 =
  // 0x21 = 33.
  EXPECT_EQ((writer->GetSPS()[0] >> 1) & 0x3F, 33);
  uint64_t total = 0;
  for (const VideoSampleRecord& record : writer->GetRecords()) total += record.size;
  // The temporary file holds the samples and nothing else. Equal sums show that no record is
  // missing or counted twice and that the parameter sets are not in the file.
  EXPECT_EQ(std::filesystem::file_size(writer->GetTemporaryPath()), total);
  if (HaveTool("ffprobe")) {
    std::string out = Probe(*writer, "codec_name,width,height,pix_fmt,nb_read_frames,color_transfer");
    EXPECT_NE(out.find("codec_name=hevc"), std::string::npos) << out;
    EXPECT_NE(out.find("width=160"), std::string::npos) << out;
    EXPECT_NE(out.find("pix_fmt=yuv420p"), std::string::npos) << out;
    EXPECT_NE(out.find("nb_read_frames=6"), std::string::npos) << out;
    EXPECT_NE(out.find("color_transfer=arib-std-b67"), std::string::npos) << out;
  }
  // The track is deleted last, because the probe above still reads its samples.
  writer->CloseAndDelete();
}

// A track file that can no longer be written (the file-size limit of a
// child process, as a full disk) ends the encoding within a few frames
// (those the device holds) instead of taking every frame and failing only
// at the end.
TEST_F(SoftwareDevice, AFailedTrackWriteStopsTheEncoding) {
  // The file-size limit applies to a whole process, so it is set in a child, where it can't break
  // the other tests. A failed assertion in the child would not reach the parent, so the child
  // reports by exit code.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 4096 bytes. As SIGXFSZ is ignored, a write beyond that fails
    // with an error instead of killing the process.
    const rlimit cap{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &cap);
    auto writer = Writer(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB);
    // Code 2 separates a failed setup from a failed check, which gives 1. The child leaves with
    // _exit so that it doesn't run the exit handlers it inherited from the test program.
    if (writer == nullptr || !writer->Open(Param(8))) ::_exit(2);
    constexpr uint32_t kFrames = 120;
    // The value kFrames stands for no refusal so far. The loop stops at the first refused frame
    // and keeps its number.
    uint32_t refused = kFrames;
    for (uint32_t n = 0; n < kFrames && refused == kFrames; ++n) {
      std::vector<uint8_t> rgb(size_t{kWidth} * kHeight * 3);
      // Noise compresses badly, so the track passes 4096 bytes early. The unsigned arithmetic
      // wraps by definition, and the top byte becomes the sample: for n = 0 the state goes from 1
      // to 1015568748, which gives 60.
      uint32_t state = n * 2654435761u + 1;  // frames of noise, unlike each other
      for (uint8_t& byte : rgb) byte = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
      if (!writer->EncodePackedFrame(rgb.data(), rgb.size())) refused = n;
    }
    // Finish has to fail as well, since a caller may look only at its result.
    const bool finished = writer->Finish();
    writer->CloseAndDelete();
    ::_exit(refused < kFrames && !finished ? 0 : 1);
  }
  int status = 0;
  // Waiting for this child collects its status and leaves no zombie behind.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // WIFEXITED is checked first because the exit code means something only after a normal exit. A
  // child killed by a signal fails the test too.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(SoftwareDevice, TenBitHostFramesEncodeAsFourFourFour) {
  auto writer = Writer(HLXVideoTrackWriter::eNVEncEncodeType_HEVC10_IP);
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Open(Param(10)));
  for (uint32_t n = 0; n < 4; ++n) {
    // Two bytes per sample: at 10 bits EncodePackedFrame takes RGB48, so a frame has 61440 bytes.
    std::vector<uint8_t> rgb = Gradient(kWidth, kHeight, 2, n);
    ASSERT_TRUE(writer->EncodePackedFrame(rgb.data(), rgb.size())) << n;
  }
  // No NV12 path at 10 bits.
  std::vector<uint8_t> rgb8 = Gradient(kWidth, kHeight, 1, 0);
  // The stride is 3 bytes per pixel. As with the deep frame in the 8-bit test, the refusal must
  // not change the stored count.
  EXPECT_FALSE(writer->EncodeFrame(rgb8.data(), kWidth * 3, rgb8.size()));
  ASSERT_TRUE(writer->Finish());
  ASSERT_EQ(writer->GetStoredCount(), 4u);
  // Without B frames decoding order is presentation order, so each offset is zero.
  for (const VideoSampleRecord& record : writer->GetRecords()) EXPECT_EQ(record.compositionOffset, 0);
  if (HaveTool("ffprobe")) {
    std::string out = Probe(*writer, "codec_name,pix_fmt,nb_read_frames");
    EXPECT_NE(out.find("pix_fmt=yuv444p10le"), std::string::npos) << out;
    EXPECT_NE(out.find("nb_read_frames=4"), std::string::npos) << out;
  }
  writer->CloseAndDelete();
}

// A flat NV12 picture with a luma ramp across each row.
void FillNV12(uint8_t* data, uint64_t stride, uint32_t width, uint32_t height, uint8_t padding) {
  // NV12 has a full-height luma plane followed by interleaved chroma at half height: 64 + 32 = 96
  // rows here. The buffer must hold stride times that many bytes.
  for (uint32_t y = 0; y < height + height / 2; ++y) {
    uint8_t* row = data + y * stride;
    // The whole row is filled first and the picture written over it, so the bytes from width to
    // stride keep the padding value.
    std::memset(row, padding, stride);
    // The ramp runs from 16 to 175 at width 160, so it doesn't wrap. Chroma 128 is neutral, which
    // leaves a grey picture.
    for (uint32_t x = 0; x < width; ++x) row[x] = y < height ? static_cast<uint8_t>(16 + x) : 128;
  }
}

TEST_F(SoftwareDevice, ImagesReachTheEncoderOnlyWhenCopiedWhole) {
  auto writer = Writer(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB);
  ASSERT_NE(writer, nullptr);
  HLXVideoTrackWriterParam param = Param(8);
  // The value 1 selects BT.709 in each of the three fields.
  param.colourPrimaries = param.transferCharacteristics = param.matrixCoefficients = 1;
  ASSERT_TRUE(writer->Open(param));
  auto* allocator = dynamic_cast<HLXNVEncMemoryAllocator*>(writer->GetAllocator());
  ASSERT_NE(allocator, nullptr);
  const auto single = static_cast<EStereoscopicImageType>(1);
  // Counts the accepted images. It is raised in the checks after a success and left alone after a
  // refusal, so it is also the number of samples due at the end.
  uint32_t expected = 0;

  // A host image whose rows are longer than the picture: copied row by row.
  const uint64_t hostStride = kWidth + 48;
  std::vector<uint8_t> host(hostStride * (kHeight + kHeight / 2));
  // With padding 255, far from the ramp, padding copied into the picture would be easy to see in
  // the decoded luma.
  FillNV12(host.data(), hostStride, kWidth, kHeight, 255);
  HLXImageObject_NVENC_NV12 hostImage(nullptr, eMemoryType_Host, eImagePixelFormat_NV12, kWidth, kHeight,
                                      hostStride, host.size(), single, host.data());
  EXPECT_TRUE(writer->EncodeImage(&hostImage));
  EXPECT_EQ(writer->GetSubmittedCount(), ++expected);

  // One byte short of its last row: refused, and the frame index stays.
  HLXImageObject_NVENC_NV12 shortImage(nullptr, eMemoryType_Host, eImagePixelFormat_NV12, kWidth, kHeight,
                                       hostStride, host.size() - 49, single, host.data());
  // The buffer needs 95 full rows of 208 bytes and 160 bytes of the last one, 19920 in all. The
  // image declares 19968 - 49 = 19919.
  EXPECT_FALSE(writer->EncodeImage(&shortImage));
  EXPECT_EQ(writer->GetSubmittedCount(), expected);

  // A device buffer of the allocator, filled from the host.
  auto* device = allocator->CreateImageObject_NV12(eMemoryType_GPU, kWidth, kHeight, 0, single, 1, 0);
  ASSERT_NE(device, nullptr);
  // Size and stride are taken from the object, because the creation call passed 0 and left the row
  // length to the allocator.
  std::vector<uint8_t> pitched(device->GetSize());
  FillNV12(pitched.data(), device->stride, kWidth, kHeight, 0);
  ASSERT_TRUE(device->CopyFromHostMemory(pitched.data(), pitched.size()));
  EXPECT_TRUE(writer->EncodeImage(device));
  EXPECT_EQ(writer->GetSubmittedCount(), ++expected);
  // The image is released only after EncodeImage has returned.
  device->Release();

  // The encoder's own surface, already filled.
  auto* surface = allocator->CreateSurfaceImage_NV12(eMemoryType_GPU, kWidth, kHeight, 0, single, 1, 0);
  ASSERT_NE(surface, nullptr);
  ASSERT_TRUE(surface->CopyFromHostMemory(pitched.data(), pitched.size()));
  EXPECT_TRUE(writer->EncodeImage(surface));
  EXPECT_EQ(writer->GetSubmittedCount(), ++expected);
  surface->Release();

  // A 4:4:4 image does not fit the 8-bit session.
  auto* deep = allocator->CreateImageObject_YCbCr444_10(eMemoryType_GPU, kWidth, kHeight, 0, single, 1, 0);
  ASSERT_NE(deep, nullptr);
  EXPECT_FALSE(writer->EncodeImage(deep));
  // A refused image must not use up a frame index, or the times of later frames would have a gap.
  EXPECT_EQ(writer->GetSubmittedCount(), expected);
  deep->Release();

  ASSERT_TRUE(writer->Finish());
  // Three images were accepted: the host image, the device buffer and the surface.
  ASSERT_EQ(writer->GetStoredCount(), expected);
  if (!HaveTool("ffmpeg")) {
    // GTEST_SKIP returns from the test, so the track has to be deleted here. The checks above have
    // already run by then.
    writer->CloseAndDelete();
    GTEST_SKIP() << "no ffmpeg";
  }
  // Decode the first picture: the luma ramp comes back without the padding.
  HLXVideoTrackReaderWriter reader(*writer);
  ASSERT_TRUE(reader.OpenForReading());
  std::vector<uint8_t> stream;
  // The list holds pointers, which avoids copying the three parameter sets.
  for (const std::vector<uint8_t>* unit : {&reader.GetVPS(), &reader.GetSPS(), &reader.GetPPS()}) {
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), unit->begin(), unit->end());
  }
  std::vector<uint8_t> sample;
  // Sample 0 is the first picture, the one made from the padded host image.
  ASSERT_TRUE(reader.ReadSample(0, sample));
  for (size_t at = 0; at + 4 <= sample.size();) {
    size_t size = size_t{sample[at]} << 24 | size_t{sample[at + 1]} << 16 | size_t{sample[at + 2]} << 8 | sample[at + 3];
    stream.insert(stream.end(), {0, 0, 0, 1});
    stream.insert(stream.end(), sample.begin() + static_cast<std::ptrdiff_t>(at + 4),
                  sample.begin() + static_cast<std::ptrdiff_t>(at + 4 + size));
    at += 4 + size;
  }
  TempDir dir;
  ASSERT_TRUE(tracks_test::WriteWholeFile(dir.File("first.hevc"), stream));
  ASSERT_EQ(tracks_test::Run("ffmpeg -v error -nostdin -i '" + dir.File("first.hevc") +
                             "' -frames:v 1 -f rawvideo -pix_fmt yuv420p -y '" + dir.File("first.y") + "'"),
            0);
  std::vector<uint8_t> luma = tracks_test::ReadWholeFile(dir.File("first.y"));
  // One yuv420p picture: 10240 luma bytes and 5120 chroma bytes. A wrong size would make the
  // comparison below read the wrong places.
  ASSERT_EQ(luma.size(), size_t{kWidth} * kHeight * 3 / 2);
  // Luma comes first in the planar output, so cutting the vector drops just the chroma.
  luma.resize(size_t{kWidth} * kHeight);
  double error = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) error += std::abs(int(luma[y * kWidth + x]) - int(16 + x));
  // Encoding is lossy, so the mean error may be up to 3 levels. Rows copied without regard to the
  // stride would fail clearly: row 1 would begin with 48 bytes of 255 where the ramp starts at 16.
  EXPECT_LT(error / luma.size(), 3.0);
  reader.CloseAndDelete();
}

}  // namespace

// The session record: GOP by mode and frame rate, CABAC off, the peak rate
// of the size and rate (100 Mbit/s for 8-bit 7680 x 3840 up to 30 frames per
// second, half as much again above 30, at most 200; 10-bit at least 1 Gbit/s
// (2 above 30 frames per second) at 8192 x 4096, in proportion below).
TEST(NVEncEncodeParam, FollowsModeRateAndSize) {
  struct Case {
    uint32_t bitDepth, gopMode, width, height, num, den;
    // Expected values. In mode 3 the GOP grows with the rate, 15, 30 and 60 frames, about half a
    // second each. The 10-bit rate is scaled by area: 7680 * 3840 / (8192 * 4096) = 0.87890625 of
    // 1 Gbit/s, which gives 878906250.
    uint32_t gop, bFrames, maxRate;
  } cases[] = {
      {8, 3, 7680, 3840, 30000, 1001, 15, 2, 100000000},
      {8, 3, 7680, 3840, 60000, 1001, 30, 2, 150000000},
      {8, 3, 7680, 3840, 120000, 1001, 60, 2, 200000000},
      {8, 1, 7680, 3840, 24000, 1001, 1, 0, 100000000},
      {10, 2, 7680, 3840, 30000, 1001, 15, 0, 878906250},
      {10, 2, 8192, 4096, 60000, 1001, 15, 0, 2000000000},
  };
  for (const Case& c : cases) {
    // Width and height stay unset in the parameters, as MakeEncodeParam takes the size as separate
    // arguments.
    HLXVideoTrackWriterParam param;
    param.bitDepth = c.bitDepth;
    param.gopMode = c.gopMode;
    param.rateNumerator = c.num;
    param.rateDenominator = c.den;
    param.layout = 2;
    param.colourPrimaries = 9;
    param.transferCharacteristics = 16;
    param.matrixCoefficients = 9;
    param.ycbcrFullRange = 1;
    param.nvencSwitch = 1;
    HLXH264EncodeParam encode;
    ASSERT_TRUE(HLXVideoTrackReaderWriter_NVEnc::MakeEncodeParam(param, c.width, c.height, &encode))
        << c.width << " " << c.num;
    // Adds the row to the message of each failed check below, which would otherwise not tell the
    // cases apart.
    SCOPED_TRACE(testing::Message() << c.bitDepth << " bits, mode " << c.gopMode << ", " << c.num << "/" << c.den);
    EXPECT_EQ(encode.codec, 2u);
    EXPECT_EQ(encode.profile, 2u);
    EXPECT_EQ(encode.cabac, 0u);
    EXPECT_EQ(encode.gopSize, c.gop);
    EXPECT_EQ(encode.bFrames, c.bFrames);
    // The peak rate travels in nvencModeValue.
    EXPECT_EQ(encode.nvencModeValue, c.maxRate);
    EXPECT_EQ(encode.nvencMode, 1u);
    EXPECT_EQ(encode.averageRatio, 0u);
    EXPECT_EQ(encode.width, c.width);
    EXPECT_EQ(encode.height, c.height);
    EXPECT_EQ(encode.layout, 2u);
    EXPECT_EQ(encode.bitDepth, c.bitDepth);
    EXPECT_EQ(encode.colorPrimaries, 9u);
    EXPECT_EQ(encode.transferCharacteristics, 16u);
    EXPECT_EQ(encode.matrixCoefficients, 9u);
    EXPECT_EQ(encode.fullRange, 1u);
  }
  HLXVideoTrackWriterParam outside;
  // 30000/1000 is close to an accepted rate but not equal to it. It must be refused and not
  // rounded to 30000/1001.
  outside.rateNumerator = 30000;
  outside.rateDenominator = 1000;
  HLXH264EncodeParam encode;
  EXPECT_FALSE(HLXVideoTrackReaderWriter_NVEnc::MakeEncodeParam(outside, 7680, 3840, &encode));
  EXPECT_FALSE(HLXVideoTrackReaderWriter_NVEnc::MakeEncodeParam(HLXVideoTrackWriterParam{}, 160, 64, nullptr));
}

// The record reaches the device: an IDR picture every GOP and two B
// pictures between the references (presentation out of decoding order).
TEST_F(SoftwareDevice, SessionRunsWithTheRecordsGop) {
  auto writer = Writer(HLXVideoTrackWriter::eNVEncEncodeType_HEVC8_IPBB);
  ASSERT_NE(writer, nullptr);
  const HLXVideoTrackWriterParam param = Param(8);
  HLXH264EncodeParam expected;
  // Computes the record from the same parameters that Open gets below, so the GOP expected here is
  // the one the session should use.
  ASSERT_TRUE(HLXVideoTrackReaderWriter_NVEnc::MakeEncodeParam(param, kWidth, kHeight, &expected));
  ASSERT_EQ(expected.gopSize, 15u);
  ASSERT_TRUE(writer->Open(param));
  // 31 frames are two whole GOPs and the first picture of a third, which puts sync samples at
  // frames 0, 15 and 30.
  const uint32_t frames = 2 * expected.gopSize + 1;
  for (uint32_t n = 0; n < frames; ++n) {
    std::vector<uint8_t> rgb = Gradient(kWidth, kHeight, 1, n);
    ASSERT_TRUE(writer->EncodePackedFrame(rgb.data(), rgb.size())) << n;
  }
  ASSERT_TRUE(writer->Finish());
  const auto& records = writer->GetRecords();
  ASSERT_EQ(records.size(), frames);
  std::vector<uint64_t> syncTimes;
  uint32_t reordered = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].sync != 0) syncTimes.push_back(records[i].presentationTime);
    // Records are in decoding order, so a drop in presentation time marks a picture shown before
    // one decoded earlier. Decoding frames 0, 3, 1, 2 has one such drop, from 3 to 1.
    if (i > 0 && records[i].presentationTime < records[i - 1].presentationTime) ++reordered;
  }
  ASSERT_EQ(syncTimes.size(), 3u);
  // The distance of two sync samples divided by the GOP length is the time of one frame. The
  // assertion above guarantees that three entries exist.
  const uint64_t frameTime = records.size() > 1 ? (syncTimes[1] - syncTimes[0]) / expected.gopSize : 0;
  EXPECT_GT(frameTime, 0u);
  EXPECT_EQ(syncTimes[2] - syncTimes[1], syncTimes[1] - syncTimes[0]);
  EXPECT_GT(reordered, 0u);
  writer->CloseAndDelete();
}
