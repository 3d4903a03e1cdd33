// The synchronous decoder over the decoder stand-in: pictures equal to
// ffmpeg's, frame by frame, in order and after a jump; the open cases; the
// length-prefix conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "libs/stabreader/SyncDecoder.h"
#include "libs/stabreader/ThreadPlayer.h"
#include "libs/stabreader/tests/ReaderClipsLocal.h"
#include "libs/stabreader/tests/SyntheticEntries.h"
#include "platform/sysinfo/WorkerCount.h"

namespace {

namespace st = stabreader_test;
using Bytes = std::vector<std::uint8_t>;

// Shared setup for the tests that need real clips. When ffmpeg is missing, SetUp skips before
// anything is asserted, and gtest then leaves the test body unrun, so such a machine reports
// skips, not failures.
class SyncDecoderClips : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!st::tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(st::tm::LoadMetadataCore());
    SetReaderModuleFolder(u"" HLX_BIN_DIR);
  }
  // Runs once after the suite's last test, not after each one, so encoded clips and raw dumps stay
  // on disk while the tests run. A folder that was never created is no error for remove_all.
  static void TearDownTestSuite() { std::filesystem::remove_all(st::TestFolder()); }
};

struct ClipCase {
  const char* name;
  const char* encoder;
  const char* pixFmt;
  int frames;
  std::uint32_t gop;
  // 0 means no jump: the clip is read from its first frame through decodeSample alone.
  int firstAsked;  // decoding starts here, then runs in order to the end
};

// Each clip is decoded into a raw file, which is hashed and compared with the hashes of ffmpeg's
// own decode. The 60-frame case enters at frame 47, inside its second group of 30, to cover a jump
// to a frame that is not a sync sample.
TEST_F(SyncDecoderClips, PicturesEqualFfmpegFrameByFrame) {
  const ClipCase cases[] = {
      {"avc_gop10.mp4", "-c:v libx264 -preset ultrafast -g 10 -keyint_min 10 -sc_threshold 0 -pix_fmt yuv420p",
       "nv12", 25, 10, 0},
      {"hevc_intra.mp4", "-c:v libx265 -tag:v hvc1 -pix_fmt yuv422p10le -x265-params log-level=none:keyint=1",
       "yuv422p10le", 6, 1, 0},
      {"hevc_gop30.mp4",
       "-c:v libx265 -tag:v hvc1 -pix_fmt yuv422p10le "
       "-x265-params log-level=none:keyint=30:min-keyint=30:scenecut=0:open-gop=0",
       "yuv422p10le", 60, 30, 47},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::string clip = st::EncodeClip(c.name, "testsrc2=size=128x64:rate=30000/1001", c.frames, c.encoder,
                                            128, 64, &error);
    ASSERT_FALSE(clip.empty()) << error;
    const std::vector<std::string> reference = st::ReferenceHashes(clip, c.pixFmt);
    ASSERT_EQ(reference.size(), std::size_t(c.frames));

    std::unique_ptr<ThreadPlayerBase> base = CreatePlayer(std::filesystem::path(clip).u16string());
    // Both this pointer and the decoder taken from it are borrowed; base owns the player and has
    // to outlive them.
    auto* player = dynamic_cast<ThreadMP4Player*>(base.get());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->isOpened());
    CSyncDecoder_MC* decoder = player->Decoder();
    EXPECT_EQ(decoder->GopLength(), c.gop);

    // The layout asked for here has to agree with c.pixFmt, because RawHashes later reads the
    // written bytes under that format.
    const std::uint32_t fourCC = std::string(c.pixFmt) == "nv12" ? kFourCC_NV12 : kFourCC_X210;
    Bytes picture(decoder->outputSize(fourCC));
    if (c.firstAsked > 0) {
      // The jump goes back to the sync sample and numbers pictures from it.
      std::vector<std::uint32_t> numbers;
      std::uint32_t outFrame = 0;
      bool got = false;
      std::uint8_t bit = 0;
      ASSERT_TRUE(decoder->decode(c.firstAsked, false, fourCC, picture.data(), int(picture.size()), outFrame, got, bit));
      numbers.push_back(outFrame);
      // Each call hands out one picture, with the asked frame unchanged and the flag now true. For
      // 47 the pictures run from 30 to 47, 18 in all, and the buffer ends up holding frame 47.
      while (outFrame < std::uint32_t(c.firstAsked)) {
        ASSERT_TRUE(decoder->decode(c.firstAsked, true, fourCC, picture.data(), int(picture.size()), outFrame, got, bit));
        numbers.push_back(outFrame);
      }
      // Integer division finds the start of the group: 30 * (47 / 30) = 30.
      ASSERT_EQ(numbers.front(), c.gop * (c.firstAsked / c.gop));
      for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1);
    }
    const std::string raw = (st::TestFolder() / (std::string(c.name) + ".raw")).string();
    {
      // The stream lives in its own block so that it is flushed and closed before RawHashes opens
      // the file.
      std::ofstream out(raw, std::ios::binary);
      // After a jump the asked frame is already in the buffer. It is written here and the loop
      // starts one later, so the file holds frames 47 to 59, 13 pictures, and entry i matches
      // reference[47 + i].
      if (c.firstAsked > 0) out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
      for (int k = c.firstAsked + (c.firstAsked > 0 ? 1 : 0); k < c.frames; ++k) {
        ASSERT_TRUE(player->decodeSample(k, picture)) << k;
        out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
      }
    }
    const std::vector<std::string> decoded = st::RawHashes(raw, c.pixFmt, 128, 64);
    ASSERT_EQ(decoded.size(), std::size_t(c.frames - c.firstAsked));
    for (std::size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(decoded[i], reference[c.firstAsked + i]) << i;
    // After the last sample the decoder drains and then refuses.
    std::uint32_t outFrame = 0;
    bool got = false;
    std::uint8_t bit = 0;
    EXPECT_FALSE(decoder->decode(c.frames - 1, true, fourCC, picture.data(), int(picture.size()), outFrame, got, bit));
  }
}

// The source is built by hand instead of through a player, so that readSample can spoil one sample
// on its way to the decoder. With every frame a key frame, no later picture depends on the spoiled
// one.
TEST_F(SyncDecoderClips, ADamagedSampleFailsItsFrameOnly) {
  std::string error;
  const std::string clip = st::EncodeClip(
      "hevc_damaged.mp4", "testsrc2=size=128x64:rate=30000/1001", 6,
      "-c:v libx265 -tag:v hvc1 -pix_fmt yuv422p10le -x265-params log-level=none:keyint=1", 128, 64, &error);
  ASSERT_FALSE(clip.empty()) << error;
  const std::vector<std::string> reference = st::ReferenceHashes(clip, "yuv422p10le");
  // readSample captures the splitter by reference, so it is declared before the decoder and
  // destroyed after it.
  SplitterForParamCreatorBase splitter;
  ASSERT_TRUE(splitter.open(std::filesystem::path(clip).u16string()));
  ASSERT_TRUE(splitter.openStreams());
  const BasicVideoInfo& video = splitter.VideoInfo();
  SyncDecoderSource src;
  src.sampleEntry.assign(video.buffer.data, video.buffer.data + video.buffer.size);
  src.gopLength = 1;
  src.sampleCount = video.sampleCount;
  src.maxSampleSize = splitter.VideoMaxSample();
  src.width = video.width;
  src.height = video.height;
  src.readSample = [&](std::uint32_t index, std::uint8_t* bytes, std::uint32_t capacity, std::uint32_t& read) {
    SampleInfo info;
    Bytes sample;
    bool pastEnd = false;
    if (!splitter.readVideoSample(index, info, sample, pastEnd) || sample.size() > capacity) return false;
    // The prefix becomes 4,294,967,295 while the sample keeps its real size.
    if (index == 2) std::fill_n(sample.begin(), 4, 0xFF);  // a NAL length past the sample
    std::copy(sample.begin(), sample.end(), bytes);
    read = std::uint32_t(sample.size());
    return true;
  };
  CSyncDecoder_MC decoder;
  ASSERT_TRUE(decoder.open(std::move(src), u"" HLX_BIN_DIR));
  Bytes picture(decoder.outputSize(kFourCC_X210));
  const std::string raw = (st::TestFolder() / "damaged.raw").string();
  {
    std::ofstream out(raw, std::ios::binary);
    for (std::uint32_t k = 0; k < 6; ++k) {
      // No frame of this clip is numbered 99, so a call that left the number unwritten would fail
      // the check below.
      std::uint32_t outFrame = 99;
      bool got = false;
      std::uint8_t bit = 0;
      // decode returns true for the damaged frame as well; only LastPictureFailed tells it apart.
      // Its picture is kept out of the file, which leaves five to compare.
      ASSERT_TRUE(decoder.decode(k, false, kFourCC_X210, picture.data(), int(picture.size()), outFrame, got, bit));
      EXPECT_EQ(outFrame, k);
      EXPECT_EQ(decoder.LastPictureFailed(), k == 2) << k;
      if (k != 2) out.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size()));
    }
  }
  const std::vector<std::string> decoded = st::RawHashes(raw, "yuv422p10le", 128, 64);
  ASSERT_EQ(decoded.size(), 5u);
  const std::vector<std::string> expected = {reference[0], reference[1], reference[3], reference[4], reference[5]};
  EXPECT_EQ(decoded, expected);
}

// Two identical samples behind a given entry. Width and height go only into the source fields; the
// entry keeps the size it was built with.
SyncDecoderSource SourceOf(Bytes entry, std::uint32_t width, std::uint32_t height) {
  SyncDecoderSource src;
  src.sampleEntry = std::move(entry);
  src.gopLength = 1;
  src.sampleCount = 2;
  src.maxSampleSize = 64;
  src.width = width;
  src.height = height;
  src.readSample = [](std::uint32_t, std::uint8_t* bytes, std::uint32_t capacity, std::uint32_t& read) {
    // One NAL unit that is not a slice: the decoder reports it as not decoded.
    const std::uint8_t unit[] = {0, 0, 0, 3, 0x4e, 0x01, 0x80};
    read = std::min<std::uint32_t>(sizeof unit, capacity);
    std::copy(unit, unit + read, bytes);
    return true;
  };
  return src;
}

TEST(SyncDecoderOpen, RefusesBadEntriesAndMissingLibraries) {
  Bytes short85 = st::OneOfEachHvc1Entry();
  // The fixed part of a visual sample entry takes 86 bytes, so this is one short. The size field
  // is patched to 85 too, so that it agrees with the real length.
  short85.resize(85);
  st::PatchBE32(short85, 0, 85);
  const Bytes twoSps = st::Hvc1Entry({{32, {0x40, 1}}, {33, {0x42, 1}}, {33, {0x42, 2}}, {34, {0x44, 1}}});
  const Bytes noPps = st::Hvc1Entry({{32, {0x40, 1}}, {33, {0x42, 1}}});
  Bytes avc1 = st::OneOfEachHvc1Entry();
  // Bytes 4 to 7 hold the entry type; the hvcC box behind them stays.
  std::copy_n("avc1", 4, avc1.begin() + 4);  // an avc1 entry without its configuration
  Bytes mp4v = st::OneOfEachHvc1Entry();
  std::copy_n("mp4v", 4, mp4v.begin() + 4);
  struct Case {
    const char* name;
    Bytes entry;
    std::u16string folder;
    bool opens;
  } cases[] = {
      {"one of each", st::OneOfEachHvc1Entry(), u"" HLX_BIN_DIR, true},
      {"85 bytes", short85, u"" HLX_BIN_DIR, false},
      {"two SPS", twoSps, u"" HLX_BIN_DIR, false},
      {"no PPS", noPps, u"" HLX_BIN_DIR, false},
      {"avc1 that does not parse", avc1, u"" HLX_BIN_DIR, false},
      {"another codec", mp4v, u"" HLX_BIN_DIR, false},
  };
  // The first case opens with the same source and folder, so the refusals after it come from the
  // entry alone.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSyncDecoder_MC decoder;
    EXPECT_EQ(decoder.open(SourceOf(c.entry, 64, 32), c.folder), c.opens) << decoder.LastError();
  }
  CSyncDecoder_MC noSync;
  SyncDecoderSource src = SourceOf(st::OneOfEachHvc1Entry(), 64, 32);
  // This entry opens in the table above; the zero group length is the only change.
  src.gopLength = 0;
  EXPECT_FALSE(noSync.open(src, u"" HLX_BIN_DIR));
}

TEST(SyncDecoderOpen, LargeFramesLeaveTheThreadCountToTheLibrary) {
  const unsigned hardware = hlx::sysinfo::UsableProcessorCount();
  struct Case {
    std::uint32_t width, height, threads;
  } cases[] = {{3840, 2160, 0}, {1920, 1080, std::min(hardware, 16u)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CSyncDecoder_MC decoder;
    ASSERT_TRUE(decoder.open(SourceOf(st::OneOfEachHvc1Entry(), c.width, c.height), u"" HLX_BIN_DIR));
    EXPECT_EQ(decoder.LargeFrame(), c.width > 2048);
    Bytes picture(decoder.outputSize(kFourCC_X210));
    std::uint32_t outFrame = 99;
    bool got = false;
    std::uint8_t bit = 0;
    // The stream decodes to nothing: the frame comes back as not decoded.
    ASSERT_TRUE(decoder.decode(0, false, kFourCC_X210, picture.data(), int(picture.size()), outFrame, got, bit));
    EXPECT_TRUE(decoder.LastPictureFailed());
    EXPECT_EQ(outFrame, 0u);
    EXPECT_EQ(decoder.Decoder()->ThreadsUsed(), c.threads);
    // The buffer pointer is valid but its stated size is 0, which has to be refused.
    EXPECT_FALSE(decoder.decode(0, false, kFourCC_X210, picture.data(), 0, outFrame, got, bit));
  }
}

// Conversion works in place: a four-byte length and a start code take the same room, so 16 bytes
// stay 16. In the last two cases the first length is 1, which already reads as a start code, so
// the expected bytes are the same whether or not it was rewritten before the failure. With the
// huge length, 9 + 0xFFFFFFFF would wrap to 8 in 32 bits and seem to fit.
TEST(LengthPrefix, BecomesAnnexB) {
  struct Case {
    const char* name;
    Bytes in;
    bool ok;
    Bytes out;
  } cases[] = {
      {"two units", {0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 6, 7, 8}, true,
       {0, 0, 0, 1, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6, 7, 8}},
      {"empty", {}, true, {}},
      {"length past the end", {0, 0, 0, 5, 1, 2}, false, {0, 0, 0, 5, 1, 2}},
      {"huge length", {0, 0, 0, 1, 9, 0xFF, 0xFF, 0xFF, 0xFF}, false, {0, 0, 0, 1, 9, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"three bytes left", {0, 0, 0, 1, 9, 0, 0, 0}, false, {0, 0, 0, 1, 9, 0, 0, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConvertLengthPrefixed(c.in.data(), c.in.size()), c.ok);
    EXPECT_EQ(c.in, c.out);
  }
}

}  // namespace
