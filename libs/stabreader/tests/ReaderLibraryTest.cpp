// libHLXReaderForStab.so as the stabilisation library uses it: loaded by
// path, initialised, one reader per movie. Movies are ffmpeg's streams in
// the maker's boxes; ffprobe and the fixtures' own values judge them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <filesystem>
#include <sstream>

#include "libs/kpmatch/XMat.h"
#include "libs/stabreader/HLXReaderForStab.h"
#include "libs/stabreader/tests/ReaderClipsLocal.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/krx/ReaderClips.h"

namespace {

namespace fs = std::filesystem;
namespace st = stabreader_test;
namespace kx = hlx::testkrx;

// Loads the reader library at run time and looks its three entry points up by name. If the module
// does not open, the pointers stay null, and the fixture's SetUp turns a null factory into a
// failure before a test body runs.
struct ReaderLibrary {
  hlx::dynlib::Library module;
  InitializeHLXReaderDLL_fn initialize = nullptr;
  CreateHLXReaderW_fn createW = nullptr;
  CreateHLXReaderA_fn createA = nullptr;

  ReaderLibrary() {
    if (!module.Open(HLX_BIN_DIR "/libHLXReaderForStab.so")) return;
    initialize = module.Function<InitializeHLXReaderDLL_fn>("InitializeHLXReaderDLL");
    createW = module.Function<CreateHLXReaderW_fn>("CreateHLXReaderW");
    createA = module.Function<CreateHLXReaderA_fn>("CreateHLXReaderA");
    // The u prefix of the empty literal extends to the narrow literals joined to it, which makes
    // the whole path a char16_t string.
    if (initialize != nullptr)
      initialize(u"" HLX_BIN_DIR "/libipTovinMXK.so", u"" HLX_BIN_DIR "/Halvista", nullptr,
                 u"" HLX_BIN_DIR "/libPNXLUTUtil.so", u"" HLX_BIN_DIR "/libKrxSdk.so");
  }
};

// Built at the first call and kept until the process ends, so the library is initialised once and
// its code stays loaded while readers from it are in use.
ReaderLibrary& Library() {
  static ReaderLibrary library;
  return library;
}

struct ReaderDeleter {
  // Readers are made inside the loaded library and go back to it through release(); a plain delete
  // here would bypass that.
  void operator()(HLXReader* r) const { r->release(); }
};
using ReaderPtr = std::unique_ptr<HLXReader, ReaderDeleter>;

// The factory may return null, for instance for an extension it does not take. The unique_ptr then
// holds null and never calls the deleter, so callers test the pointer first.
ReaderPtr Open(const std::string& path) { return ReaderPtr(Library().createW(fs::path(path).u16string().c_str())); }

class ReaderTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests can call createW and
  // createA without checking them.
  void SetUp() override {
    ASSERT_NE(Library().createW, nullptr) << Library().module.LastError();
    ASSERT_NE(Library().createA, nullptr);
  }
  static void TearDownTestSuite() { fs::remove_all(st::TestFolder()); }

  // The maker's H.264 clip of ten frames with its timed-metadata track.
  static const std::string& MakersClip() {
    // The clip is written once and shared by the tests. A failed write is remembered as an empty
    // path, which is why its users assert that the path is not empty.
    static std::string path = [] {
      kx::Mp4Clip clip;
      clip.frames = clip.metadataSamples = 10;
      clip.items.exposureDenominator = 120;
      const std::string p = (st::TestFolder() / "C0001.MP4").string();
      std::string error;
      return kx::WriteMp4Clip(clip, p, &error) ? p : std::string();
    }();
    return path;
  }
};

// The factory decides by the extension alone, in any mix of case: readers are made for files that
// do not exist, and isOpened() then tells that nothing was opened. A dot in a folder name, as in
// /x.mp4/C0001, is no extension.
TEST_F(ReaderTest, ExtensionsChooseTheReader) {
  struct Case {
    const char16_t* path;
    bool made;
  } cases[] = {{u"/x/C0001.MP4", true}, {u"/x/A001.Krx", true}, {u"/x/C0001.mov", false},
               {u"/x/C0001.mp4.txt", false}, {u"/x/C0001", false}, {u"/x.mp4/C0001", false}};
  for (const Case& c : cases) {
    ReaderPtr reader(Library().createW(c.path));
    EXPECT_EQ(reader != nullptr, c.made) << fs::path(c.path).string();
    if (reader) {
      EXPECT_FALSE(reader->isOpened());
    }
  }
  ReaderPtr missing(Library().createA("/nonexistent/C0001.MP4"));
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(missing->isOpened());
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the narrow factory returns null here although
  // the extension would do.
  EXPECT_EQ(Library().createA("/tmp/\xff\xfe.mp4"), nullptr);
  EXPECT_EQ(Library().createW(nullptr), nullptr);
}

TEST_F(ReaderTest, ValuesEqualFfprobe) {
  if (!st::tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_FALSE(MakersClip().empty());
  ReaderPtr reader = Open(MakersClip());
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->isOpened());
  std::istringstream probe(st::tm::RunCommand(
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=width,height,r_frame_rate,nb_read_frames -of default=nw=1 '" + MakersClip() + "'"));
  // ffprobe prints one key=value pair a line. The count comes from -count_frames, which reads the
  // stream through and does not rely on the number the container states.
  std::map<std::string, std::string> values;
  for (std::string line; std::getline(probe, line);) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // Numbers are compared as text. A key that ffprobe did not print reads as an empty string here
  // and fails the comparison.
  EXPECT_EQ(std::to_string(reader->getWidth()), values["width"]);
  EXPECT_EQ(std::to_string(reader->getHeight()), values["height"]);
  EXPECT_EQ(std::to_string(reader->getFrameCount()), values["nb_read_frames"]);
  const std::string rate = values["r_frame_rate"];
  const std::size_t slash = rate.find('/');
  // The rate is a fraction such as 30000/1001. Without the slash the two substr calls below would
  // not yield its halves.
  ASSERT_NE(slash, std::string::npos);
  EXPECT_DOUBLE_EQ(reader->getFrameRate(), std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1)));

  // Pairs of argument and expected result. The two ends differ: -5 still yields a format, 2, while
  // 2 yields -1.
  const std::int32_t formats[][2] = {{-5, 2}, {0, 5}, {1, 16}, {2, -1}};
  for (const auto& f : formats) EXPECT_EQ(reader->getChannelFormat(f[0]), f[1]) << f[0];

  const std::u16string path = fs::path(MakersClip()).u16string();
  // The capacity counts the terminating zero. With path.size() units the path falls one short, so
  // the call must fail and leave the '#' in place; with one more it succeeds.
  std::vector<char16_t> buffer(path.size() + 1, u'#');
  EXPECT_FALSE(reader->getFilePath(buffer.data(), path.size()));
  EXPECT_EQ(buffer[0], u'#');
  ASSERT_TRUE(reader->getFilePath(buffer.data(), buffer.size()));
  EXPECT_EQ(std::u16string(buffer.data()), path);
}

// Sorts the refusals by code: 18 for an index outside 0 to 9, 13 for a null or three-channel
// image, 14 for a one-channel image of the wrong depth or size.
TEST_F(ReaderTest, ReadFrameCodes) {
  ASSERT_FALSE(MakersClip().empty());
  ReaderPtr reader = Open(MakersClip());
  ASSERT_TRUE(reader && reader->isOpened());
  const int w = int(reader->getWidth()), h = int(reader->getHeight());
  zve::XMatM wrongSize(h, w + 2, zve::makeType(zve::kDepthF32, 1));
  zve::XMatM threeChannels(h, w, zve::makeType(zve::kDepthU8, 3));
  zve::XMatM sixteenBit(h, w, zve::makeType(zve::kDepthU16, 1));
  zve::XMatM empty;
  // Only the element type is set. The reader takes the rows and columns from the movie and
  // allocates the pixels on the first successful read.
  empty.XMat::type = zve::makeType(zve::kDepthF32, 1);
  struct Case {
    const char* name;
    std::int32_t index;
    tu::IImg* image;
    std::int32_t code;
  } cases[] = {
      {"index -1", -1, &empty, 18},      {"index = count", 10, &empty, 18}, {"null image", 0, nullptr, 13},
      {"16-bit", 0, &sixteenBit, 14},    {"wrong size", 0, &wrongSize, 14}, {"three channels", 0, &threeChannels, 13},
      {"empty float", 0, &empty, 0},
  };
  // The successful read stands last in the table, so after the loop the image holds frame 0 and
  // its geometry can be checked.
  for (const Case& c : cases) EXPECT_EQ(reader->readFrame(c.index, c.image), c.code) << c.name;
  EXPECT_EQ(empty.rows(), h);
  EXPECT_EQ(empty.cols(), w);
  EXPECT_EQ(empty.step(true), w * 4);
  // The same image of the right size is filled in place.
  void* pixels = empty.data();
  // Frame 1 follows frame 0, which keeps the reads in forward order. An unchanged data pointer
  // proves that the buffer was reused and not allocated anew.
  EXPECT_EQ(reader->readFrame(1, &empty), 0);
  EXPECT_EQ(empty.data(), pixels);
  ASSERT_NE(reader->getDecodeTiming(), nullptr);
  // Two reads succeeded, so two is the least each timing can count; more is accepted because
  // decoding may run ahead of the reads.
  EXPECT_GE(reader->getDecodeTiming()->count, 2u);
  EXPECT_GE(reader->getConvertTiming()->count, 2u);
  EXPECT_GE(reader->getImageTiming()->count, 2u);
}

// With ten frames, step 3 gives 0, 3, 6 and 9, where the last frame is on the grid anyway. Step 4
// gives 0, 4 and 8, and frame 9 is added although it is off the grid.
TEST_F(ReaderTest, StepsDeliverTheirGridAndTheLastFrame) {
  if (!st::tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // A stream with P-frames: the frames between the grid are decoded too.
  std::string error;
  // The option -g 5 allows at most five frames from one key frame to the next, so a grid frame
  // such as 3 needs the frames before it decoded first.
  const std::string clip = st::EncodeClip("steps.mp4", "testsrc2=size=64x32:rate=30000/1001", 10,
                                          "-c:v libx264 -preset ultrafast -g 5 -pix_fmt yuv420p", 64, 32, &error);
  ASSERT_FALSE(clip.empty()) << error;
  struct Case {
    std::uint64_t step;
    std::vector<int> frames;
    int offGrid;
  } cases[] = {{3, {0, 3, 6, 9}, 4}, {4, {0, 4, 8, 9}, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ReaderPtr reader = Open(clip);
    ASSERT_TRUE(reader && reader->isOpened());
    ASSERT_TRUE(reader->setStartFrame(c.step));
    // The step can be set once per reader; a second call is refused even with the same value.
    EXPECT_FALSE(reader->setStartFrame(c.step));
    zve::XMatM image;
    image.XMat::type = zve::makeType(zve::kDepthF32, 1);
    for (int k : c.frames) {
      EXPECT_EQ(reader->readFrame(k, &image), 0) << k;
      // Asked once the second grid frame is out: frame 4 after 3 with step 3, or 5 after 4 with
      // step 4. Neither will ever be delivered, so the call has to refuse promptly and not wait
      // for it. The loop then reads on, which shows that a refusal uses up no frame.
      if (k == c.frames[1]) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(reader->readFrame(c.offGrid, &image), 18);  // not on the grid
        EXPECT_EQ(reader->readFrame(0, &image), 18);          // passed
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
      }
    }
  }
}

// BT.709's inverse transfer of a video-range 8-bit code.
double InverseBT709Of(int code) {
  // Video range puts black at 16 and white at 235, hence 219 steps; codes beyond them are clamped.
  // Code 128 gives 112 / 219, about 0.511, and a linear value of about 0.271.
  const double v = std::clamp((code - 16) / 219.0, 0.0, 1.0);
  // Below 0.081 the curve is a straight line of slope 4.5, above it a power law; the inverse has
  // to switch at the same point.
  return v < 0.081 ? v / 4.5 : std::pow((v + 0.099) / 1.099, 1 / 0.45);
}

TEST_F(ReaderTest, FlatGreyReadsAsTheInverseOfItsCode) {
  if (!st::tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string error;
  const std::string clip = st::EncodeClip("grey.mp4", "color=c=0x808080:size=64x32:rate=30000/1001", 3,
                                          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 64, 32, &error);
  ASSERT_FALSE(clip.empty()) << error;
  // The luma plane of the first decoded picture, codes as stored.
  const std::string luma = st::tm::RunCommand("ffmpeg -nostdin -v error -i '" + clip +
                                              "' -frames:v 1 -f rawvideo -pix_fmt yuv420p - 2>/dev/null");
  // A yuv420p picture holds a full luma plane and two quarter-size chroma planes, 3/2 bytes a
  // pixel: 3072 bytes here, of which the first 2048 are luma.
  ASSERT_EQ(luma.size(), 64u * 32u * 3 / 2);
  ReaderPtr reader = Open(clip);
  ASSERT_TRUE(reader && reader->isOpened());
  zve::XMatM image;
  image.XMat::type = zve::makeType(zve::kDepthF32, 1);
  ASSERT_EQ(reader->readFrame(0, &image), 0);
  // Expected values come from the stored codes, so rounding in the encoder cannot upset the test.
  // The cast to uint8_t matters because char may be signed, and codes above 127 would turn
  // negative.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_NEAR(zve::rowPtr<float>(image, y)[x], InverseBT709Of(std::uint8_t(luma[y * 64 + x])), 1e-5)
          << x << "," << y;
}

TEST_F(ReaderTest, MetadataRecordsOfTheTimedMetadataTrack) {
  ASSERT_FALSE(MakersClip().empty());
  ReaderPtr reader = Open(MakersClip());
  ASSERT_TRUE(reader && reader->isOpened());
  ASSERT_TRUE(reader->hasFrameMetadata());
  for (int k = 0; k < 10; ++k) {
    tu::FrameMetadataRecord record;
    // Zeroing the record first makes a field that the call left alone distinguishable from one it
    // wrote.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    ASSERT_TRUE(reader->getFrameMetadata(&record, k)) << k;
    EXPECT_EQ(record.frameNumber, -1);
    EXPECT_EQ(record.exposureTimeNumerator, 1);
    EXPECT_EQ(record.exposureTimeDenominator, 120);
    EXPECT_EQ(record.motionSampleInfo[0], 21);
    EXPECT_EQ(record.gyroSamples[62], 0x3C00);
    EXPECT_EQ(record.extraSamples[0], 0xBC00);
    EXPECT_EQ(record.itemE222, 1);
    EXPECT_EQ(record.itemE20B, 1);  // a boolean item: the fixture's 7 reads as true
  }
  tu::FrameMetadataRecord outside;
  std::memset(static_cast<void*>(&outside), 0, sizeof outside);
  // Index 10 is one past the last sample. The call fails but has already put -1 into frameNumber,
  // while the exposure keeps the zero from the memset.
  EXPECT_FALSE(reader->getFrameMetadata(&outside, 10));
  EXPECT_EQ(outside.frameNumber, -1);
  EXPECT_EQ(outside.exposureTimeDenominator, 0);
}

TEST_F(ReaderTest, ReleasedWhileDecodingEndsItsWorker) {
  ASSERT_FALSE(MakersClip().empty());
  // The first pass releases the reader before any frame was taken, the second after one. The
  // reader goes out of scope at the end of each pass, so a worker that did not stop would show as
  // a test that never finishes.
  for (int read : {0, 1}) {
    ReaderPtr reader = Open(MakersClip());
    ASSERT_TRUE(reader && reader->isOpened());
    ASSERT_TRUE(reader->setStartFrame(1));
    zve::XMatM image;
    image.XMat::type = zve::makeType(zve::kDepthF32, 1);
    if (read) {
      ASSERT_EQ(reader->readFrame(0, &image), 0);
    }
    // The worker may be waiting on its full queue: release must not hang.
  }
}

// The .mp4 extension is enough to get a reader object; 8-bit 4:2:2 then keeps it from opening. The
// clip that opens at the end shows that neither this failure nor the repeated initialisation harms
// later readers.
TEST_F(ReaderTest, UnsupportedPixelFormatDoesNotOpen) {
  if (!st::tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string error;
  const std::string clip = st::EncodeClip("avc422.mp4", "testsrc2=size=64x32:rate=30000/1001", 2,
                                          "-c:v libx264 -preset ultrafast -pix_fmt yuv422p", 64, 32, &error);
  ASSERT_FALSE(clip.empty()) << error;
  ReaderPtr reader = Open(clip);
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->isOpened());
  EXPECT_FALSE(reader->hasFrameMetadata());  // no timed-metadata track either
  // A second initialisation changes nothing.
  EXPECT_TRUE(Library().initialize(u"" HLX_BIN_DIR "/libipTovinMXK.so", u"" HLX_BIN_DIR "/Halvista", nullptr,
                                   u"" HLX_BIN_DIR "/libPNXLUTUtil.so", u"" HLX_BIN_DIR "/libKrxSdk.so"));
  ReaderPtr again = Open(MakersClip());
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isOpened());
}

TEST_F(ReaderTest, RawReaderThroughTheSdkStandIn) {
  kx::KrxClip clip;
  clip.frames = 3;
  clip.metadataSamples = 2;  // frame 2 cannot be developed
  clip.greyLevels = {4096, 32768, 60000};
  const std::string path = (st::TestFolder() / "A001.KRX").string();
  ASSERT_TRUE(kx::WriteKrxClip(clip, path));
  ReaderPtr reader(Library().createA(path.c_str()));
  ASSERT_NE(reader, nullptr);
  if (!reader->isOpened()) GTEST_SKIP() << "the raw-SDK stand-in did not open the clip";
  // The frame count follows the video track: three frames, though just two have metadata.
  EXPECT_EQ(reader->getWidth(), clip.width);
  EXPECT_EQ(reader->getFrameCount(), 3u);
  zve::XMatM image;
  image.XMat::type = zve::makeType(zve::kDepthF32, 1);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(reader->readFrame(k, &image), 0) << k;
    const float expected = clip.greyLevels[k] / 65535.0f;
    for (int y = 0; y < image.rows(); ++y)
      for (int x = 0; x < image.cols(); ++x) ASSERT_NEAR(zve::rowPtr<float>(image, y)[x], expected, 2.0f / 16383);
  }
  // Index 2 is within the count, so the answer is not the 18 of a bad index but 14, the code for a
  // frame that could not be produced.
  EXPECT_EQ(reader->readFrame(2, &image), 14);
}

}  // namespace
