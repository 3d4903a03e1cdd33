// The source splitter over clips the tests/support writers make: a raw movie
// of real SDK frames and an MP4 movie of an ffmpeg H.264 stream, both of the
// maker with per-frame acquisition items; the frame counts and rates beside
// the writer's and ffprobe's, the paired reads, and the extraction of the
// items (with a parser of set items for the cases no camera writes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "libs/dlupscale/klv/TovinAcquisitionMetadataParser.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/stabreader/SplitterForParamCreator.h"
#include "tests/support/krx/ReaderClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace {

namespace fs = std::filesystem;
namespace kx = hlx::testkrx;

// Gives a test its own folder, removed afterwards, while the MXK library is initialised once for
// the suite because that state belongs to the process.
class Splitter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  }
  void SetUp() override {
    // The process id keeps test programs that run side by side out of each other's folders.
    dir = fs::temp_directory_path() / ("stabreader_splitter_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string PathOf(const char* name) const { return (dir / name).string(); }
  fs::path dir;
};

// Collects what a command writes to standard output. Line ends are stripped from the tail so that
// a one-line answer can be compared directly; a command that cannot be started yields an empty
// string.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    // Lines longer than 255 characters arrive in several pieces, which the appending joins again.
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The items of a parsed sample as the extraction takes them.
FrameMetadataWork ItemsOf(const std::vector<std::uint8_t>& sample, std::int32_t packetKind) {
  // The caller names the packet kind: 2 for samples of the raw movie, 1 for those of the MP4. The
  // checks here are non-fatal, so after a failed parse the caller still gets a record, with
  // whatever was extracted.
  QAM::TovinAcquisitionMetadataParserImpl parser;
  EXPECT_EQ(parser.Parse(packetKind, sample.data(), sample.size()), 0);
  FrameMetadataWork work;
  EXPECT_TRUE(ExtractFrameMetadata(parser, work));
  return work;
}

// Checks the values that the clip writers put in by default. The flags come first because a zero
// in a field cannot tell a missing item from a stored zero.
void ExpectFixtureItems(const FrameMetadataWork& w) {
  EXPECT_TRUE(w.hasExposure && w.hasMotionSampleInfo && w.hasGyroSamples && w.hasExtraSamples && w.hasItemE222 &&
              w.hasItemE20B);
  EXPECT_EQ(w.exposureTimeNumerator, 1);
  EXPECT_EQ(w.exposureTimeDenominator, 60);
  EXPECT_EQ(std::vector<std::uint8_t>(w.motionSampleInfo, w.motionSampleInfo + 3), (std::vector<std::uint8_t>{21, 3, 0}));
  EXPECT_EQ(w.gyroSamples[0], 0x3C00);
  // Index 62 is the last of the 63 values, so the whole array must have been copied.
  EXPECT_EQ(w.gyroSamples[62], 0x3C00);
  EXPECT_EQ(w.extraSamples[62], 0xBC00);
  EXPECT_EQ(w.itemE222, 1);
  EXPECT_EQ(w.itemE20B, 1);  // a boolean item of 7 is stored as 1
}

TEST_F(Splitter, RawMovieOfSdkFrames) {
  kx::KrxClip clip;
  clip.frames = 4;
  clip.metadataSamples = 4;
  clip.greyLevels = {1000, 30000, 65535};
  const std::string path = PathOf("A001.KRX");
  ASSERT_TRUE(kx::WriteKrxClip(clip, path));
  SplitterForParamCreatorBase splitter;
  ASSERT_TRUE(splitter.open(fs::path(path).u16string()));
  // Opening takes two steps: open() reads the file, and only openStreams() makes isOpened() true
  // and the samples readable.
  EXPECT_FALSE(splitter.isOpened());
  ASSERT_TRUE(splitter.openStreams());
  EXPECT_TRUE(splitter.isOpened());
  EXPECT_EQ(splitter.getFrameCount(), clip.frames);
  EXPECT_EQ(splitter.CommonInfo().fileKind, 0x4B525820u);  // 'KRX '
  EXPECT_EQ(splitter.VideoInfo().timeScale, clip.timeScale);
  EXPECT_EQ(splitter.VideoInfo().firstSampleDuration, clip.frameDuration);
  EXPECT_GT(splitter.HeaderBlob().size(), 8u);
  EXPECT_TRUE(splitter.HasMetadataStream());
  for (std::uint32_t k = 0; k < clip.frames; ++k) {
    SCOPED_TRACE(k);
    SampleInfo info;
    std::vector<std::uint8_t> video, metadata;
    // Starts as true so that the false expected below must have been written by the call.
    bool mismatch = true;
    ASSERT_TRUE(splitter.readSample(k, info, video, metadata, mismatch));
    EXPECT_FALSE(mismatch);
    EXPECT_EQ(info.index, k);
    // Times count in units of the time scale, so frame k begins at k times the frame duration,
    // with frame 0 at 0.
    EXPECT_EQ(info.presentTime, std::uint64_t(k) * clip.frameDuration);
    EXPECT_EQ(video, kx::KrxFrame(clip, k));
    ExpectFixtureItems(ItemsOf(metadata, 2));
  }
  SampleInfo info;
  std::vector<std::uint8_t> bytes;
  bool pastEnd = false;
  // Index 4 is the first one beyond the four frames. A read there fails with pastEnd set, on the
  // video and on the metadata track alike.
  EXPECT_FALSE(splitter.readVideoSample(clip.frames, info, bytes, pastEnd));
  EXPECT_TRUE(pastEnd);
  EXPECT_FALSE(splitter.readMetadataSample(clip.frames, info, bytes, pastEnd));
  EXPECT_TRUE(pastEnd);
  EXPECT_TRUE(splitter.closeStreams());
  // Frame 0 was readable before, so this failure comes from the closed streams and not from the
  // index.
  EXPECT_FALSE(splitter.readVideoSample(0, info, bytes, pastEnd));
}

// The mismatch flag means that one track delivered and the other did not. With 3 frames and 2
// metadata samples, index 1 reads both, index 2 reads video alone and mismatches, and index 3
// reads neither, which is a plain failure.
TEST_F(Splitter, AMetadataTrackOneSampleShortMismatchesAtTheLastFrame) {
  kx::KrxClip clip;
  clip.frames = 3;
  clip.metadataSamples = 2;
  const std::string path = PathOf("A002.KRX");
  ASSERT_TRUE(kx::WriteKrxClip(clip, path));
  SplitterForParamCreatorBase splitter;
  ASSERT_TRUE(splitter.open(fs::path(path).u16string()));
  ASSERT_TRUE(splitter.openStreams());
  SampleInfo info;
  std::vector<std::uint8_t> video, metadata;
  bool mismatch = true;
  EXPECT_TRUE(splitter.readSample(1, info, video, metadata, mismatch));
  EXPECT_FALSE(mismatch);
  EXPECT_FALSE(splitter.readSample(2, info, video, metadata, mismatch));
  EXPECT_TRUE(mismatch);
  EXPECT_FALSE(splitter.readSample(3, info, video, metadata, mismatch));
  EXPECT_FALSE(mismatch);  // neither read
}

TEST_F(Splitter, Mp4OfTheMakersBrandAgreesWithFfprobe) {
  if (!hlx::testtools::HaveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
  kx::Mp4Clip clip;
  const std::string path = PathOf("C0001.MP4");
  std::string error;
  ASSERT_TRUE(kx::WriteMp4Clip(clip, path, &error)) << error;
  // The answer is one line of rate and count, in the form 30000/1001,10.
  const std::string probe = RunCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                "stream=nb_read_frames,r_frame_rate -of csv=p=0 '" + path + "'");
  SplitterForParamCreatorBase splitter;
  ASSERT_TRUE(splitter.open(fs::path(path).u16string()));
  ASSERT_TRUE(splitter.openStreams());
  const BasicVideoInfo& v = splitter.VideoInfo();
  ASSERT_GT(v.firstSampleDuration, 0u);
  // The comparison is textual and ffprobe prints the rate in lowest terms, so the clip's time
  // scale and duration must have no common factor: 60000 and 2002 would be printed as 30000/1001
  // and not match.
  EXPECT_EQ(probe, std::to_string(v.timeScale) + "/" + std::to_string(v.firstSampleDuration) + "," +
                       std::to_string(splitter.getFrameCount()));
  EXPECT_EQ(splitter.getFrameCount(), clip.frames);
  ASSERT_TRUE(splitter.HasMetadataStream());
  SampleInfo info;
  std::vector<std::uint8_t> video, metadata;
  bool mismatch = false;
  // The last frame is read to show that the metadata track reaches as far as the video.
  ASSERT_TRUE(splitter.readSample(clip.frames - 1, info, video, metadata, mismatch));
  EXPECT_GT(video.size(), 4u);
  ExpectFixtureItems(ItemsOf(metadata, 1));
}

// The clip is given three metadata samples, yet with the major brand mp42 the splitter opens the
// video stream alone.
TEST_F(Splitter, Mp4OfAnotherBrandOpensNoMetadataStream) {
  kx::Mp4Clip clip;
  clip.frames = clip.metadataSamples = 3;
  clip.majorBrand = "mp42";
  const std::string path = PathOf("C0002.MP4");
  std::string error;
  if (!kx::WriteMp4Clip(clip, path, &error)) GTEST_SKIP() << error;
  SplitterForParamCreatorBase splitter;
  ASSERT_TRUE(splitter.open(fs::path(path).u16string()));
  ASSERT_TRUE(splitter.openStreams());
  EXPECT_FALSE(splitter.HasMetadataStream());
  for (std::uint64_t k = 0; k < 3; ++k) {
    SampleInfo info;
    std::vector<std::uint8_t> bytes;
    // A metadata read without a stream fails with pastEnd false: a missing track is not reported
    // as the end of one.
    bool pastEnd = true;
    EXPECT_TRUE(splitter.readVideoSample(k, info, bytes, pastEnd));
    EXPECT_FALSE(splitter.readMetadataSample(k, info, bytes, pastEnd));
    EXPECT_FALSE(pastEnd);
  }
}

TEST_F(Splitter, AFileThatDoesNotOpen) {
  const std::string path = PathOf("broken.MP4");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs("not a movie at all", f);
    std::fclose(f);
  }
  // One file exists but holds no movie, the other does not exist. After the failed open the later
  // calls must refuse too, and the frame count must be 0.
  for (const std::string& p : {path, PathOf("missing.KRX")}) {
    SplitterForParamCreatorBase splitter;
    EXPECT_FALSE(splitter.open(fs::path(p).u16string()));
    EXPECT_FALSE(splitter.openStreams());
    EXPECT_FALSE(splitter.isOpened());
    EXPECT_EQ(splitter.getFrameCount(), 0u);
    std::vector<std::uint8_t> blob;
    EXPECT_FALSE(splitter.readHeaderBlob(blob));
  }
}

// ---- extraction over set item lists ----

// A parser whose items are given; GetValue copies as the real one does.
class ItemParser : public QAM::TovinAcquisitionMetadataParser {
 public:
  // Parsing is a stub: the tests fill the item map directly, so the extraction sees exactly the
  // items set.
  int32_t Parse(int32_t, const uint8_t*, uint64_t) override { return 0; }
  int32_t ParseRecord(const uint8_t*, uint64_t) override { return 0; }
  // Looks an item up by set and tag. A missing item returns false and leaves out as it was.
  bool GetValue(uint32_t set, uint16_t tag, QAM::QAMVAR& out) override {
    const auto found = items.find({set, tag});
    if (found == items.end()) return false;
    out = found->second;
    return true;
  }
  // Packs two 32-bit numbers into the first eight scalar bytes, numerator first, as kind 15. It is
  // the one item in set 2; the other helpers write to set 4.
  void Rational(uint32_t a, uint32_t b) {
    QAM::QAMVAR v;
    v.Record().kind = 15;
    std::memcpy(v.Record().scalar, &a, 4);
    std::memcpy(v.Record().scalar + 4, &b, 4);
    items[{2, 0x8109}] = v;
  }
  void Bytes(uint16_t tag, std::vector<uint8_t> bytes) {
    QAM::QAMVAR v;
    v.Record().kind = 6;
    v.Record().bytesB = std::move(bytes);
    items[{4, tag}] = v;
  }
  // The count is free so that a test can store an array of the wrong length.
  void Halves(uint16_t tag, std::size_t count) {
    QAM::QAMVAR v;
    v.Record().kind = 18;
    v.Record().shortsB.assign(count, 0x4000);
    items[{4, tag}] = v;
  }
  void Scalar(uint16_t tag, int32_t kind, uint8_t value) {
    QAM::QAMVAR v;
    v.Record().kind = kind;
    v.Record().scalar[0] = value;
    items[{4, tag}] = v;
  }
  // A complete list that extracts in full. Its values differ from the fixture clips', and a test
  // then replaces or erases one item; a helper called again for the same tag overwrites the entry.
  void All() {
    Rational(1001, 30000);
    Bytes(0xE21E, {21, 3, 9});
    Halves(0xE21F, 63);
    Halves(0xE220, 63);
    Scalar(0xE222, 5, 200);
    Scalar(0xE20B, 2, 1);
  }
  std::map<std::pair<uint32_t, uint16_t>, QAM::QAMVAR> items;
};

// The extraction runs in a fixed order: exposure, the three bytes, gyro, extra samples, 0xE222,
// 0xE20B. It stops at the first item that does not fit and keeps what came before. An absent item
// returns false; one that is present with the wrong kind or length returns true.
TEST(FrameItems, ExtractionCases) {
  {
    ItemParser p;
    p.All();
    FrameMetadataWork w;
    EXPECT_TRUE(ExtractFrameMetadata(p, w));
    EXPECT_TRUE(w.hasItemE20B);
    // A value of 200 would come out negative if the byte were read as signed.
    EXPECT_EQ(w.itemE222, 200);
    EXPECT_EQ(w.itemE20B, 1);
    EXPECT_EQ(w.exposureTimeDenominator, 30000);
    EXPECT_EQ(w.gyroSamples[10], 0x4000);
  }
  {  // 62 gyro values: exposure and the three bytes only, and true
    ItemParser p;
    p.All();
    // Replaces the 63 values with 62. The later items are still in the list, so their clear flags
    // show that the extraction stopped here.
    p.Halves(0xE21F, 62);
    FrameMetadataWork w;
    EXPECT_TRUE(ExtractFrameMetadata(p, w));
    EXPECT_TRUE(w.hasExposure);
    EXPECT_TRUE(w.hasMotionSampleInfo);
    EXPECT_FALSE(w.hasGyroSamples || w.hasExtraSamples || w.hasItemE222 || w.hasItemE20B);
  }
  {  // no exposure item: nothing, and false
    ItemParser p;
    p.All();
    // Exposure is read first, so without it nothing else is taken, though the other items are
    // present.
    p.items.erase({2, 0x8109});
    FrameMetadataWork w;
    EXPECT_FALSE(ExtractFrameMetadata(p, w));
    EXPECT_FALSE(w.hasExposure || w.hasMotionSampleInfo || w.hasGyroSamples);
  }
  {  // a missing later item keeps the groups before it, false
    ItemParser p;
    p.All();
    p.items.erase({4, 0xE222});
    FrameMetadataWork w;
    EXPECT_FALSE(ExtractFrameMetadata(p, w));
    EXPECT_TRUE(w.hasExtraSamples);
    EXPECT_FALSE(w.hasItemE222 || w.hasItemE20B);
  }
  {  // kinds are tested before values: a scalar where an array belongs, an array where a byte belongs
    ItemParser p;
    p.All();
    // Kind 5 stands where the byte array of kind 6 is expected. Exposure is already stored and
    // stays.
    p.Scalar(0xE21E, 5, 3);
    FrameMetadataWork w;
    EXPECT_TRUE(ExtractFrameMetadata(p, w));
    EXPECT_TRUE(w.hasExposure);
    EXPECT_FALSE(w.hasMotionSampleInfo);
    ItemParser q;
    q.All();
    // The array replaces the last item, so everything before it is kept and only its own flag
    // stays clear.
    q.Halves(0xE20B, 1);
    FrameMetadataWork v;
    EXPECT_TRUE(ExtractFrameMetadata(q, v));
    EXPECT_TRUE(v.hasItemE222);
    EXPECT_FALSE(v.hasItemE20B);
  }
}

}  // namespace
