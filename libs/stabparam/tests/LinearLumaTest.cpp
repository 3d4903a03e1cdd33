// Linear luma data files: the reader over one, writing one from a movie
// reader, and the run over one with the scripted core.
#include "libs/stabparam/HLXLinearLumaDataReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "libs/kpmatch/XMat.h"
#include "libs/stabparam/tests/ScriptedCore.h"
#include "libs/stabparam/tests/StabTestSupport.h"

namespace hlx::stab {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;

constexpr int kW = 16, kH = 8;
// One frame is 16 * 8 * 4 = 512 bytes; the file sizes in the tests below are multiples of this
// plus a remainder.
constexpr std::size_t kFrameBytes = kW * kH * 4;

// Frame k of a file: every value k + pixel / 1000.
std::string LumaFrames(int frames, std::size_t extra = 0) {
  // The extra bytes follow the last frame, so a test can make a file whose size is no whole number
  // of frames.
  std::string bytes;
  for (int k = 0; k < frames; ++k) {
    for (int i = 0; i < kW * kH; ++i) {
      const float v = static_cast<float>(k) + static_cast<float>(i) / 1000.0f;
      bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
  }
  return bytes + std::string(extra, '\x7f');
}

std::u16string U16(const std::string& path) { return fs::path(path).u16string(); }

TEST(LinearLumaReader, FramesOfTheFileSize) {
  test::TestFolder folder;
  // 11 frames of 512 bytes and 100 more make 5732 bytes. The remainder is less than a frame, so it
  // must not count as a twelfth.
  const std::string path = folder.write("luma.bin", LumaFrames(11, 100));
  auto reader = HLXLinearLumaDataReader::Open(U16(path), kW, kH, 25.0);
  ASSERT_NE(reader, nullptr);
  EXPECT_TRUE(reader->isOpened());
  EXPECT_EQ(reader->getFrameCount(), 11u);
  EXPECT_EQ(reader->getWidth(), 16u);
  EXPECT_EQ(reader->getFrameRate(), 25.0);
  EXPECT_FALSE(reader->hasFrameMetadata());
  EXPECT_EQ(reader->getDecodeTiming(), nullptr);
  // Pairs of index and expected answer: 0 gives the image type 5, a negative index gives 1, and an
  // index past 0 gives -1.
  const std::int32_t formats[][2] = {{-3, 1}, {0, 5}, {1, -1}, {9, -1}};
  for (const auto& f : formats) EXPECT_EQ(reader->getChannelFormat(f[0]), f[1]) << f[0];

  // Sizes that make no frame, and files that are not there.
  const std::int32_t sizes[][2] = {{0, kH}, {kW, 0}, {-1, kH}, {kW, -2147483647 - 1}};
  // A zero or negative side must be refused at opening, because the frame size divides the file
  // size to get the frame count.
  for (const auto& s : sizes) EXPECT_EQ(HLXLinearLumaDataReader::Open(U16(path), s[0], s[1], 25.0), nullptr);
  EXPECT_EQ(HLXLinearLumaDataReader::Open(U16(folder.file("none.bin")), kW, kH, 25.0), nullptr);
  // Huge sizes still count frames in 64 bits: none in a small file.
  auto huge = HLXLinearLumaDataReader::Open(U16(path), 2147483647, 2147483647, 25.0);
  ASSERT_NE(huge, nullptr);
  // A frame here takes (2^31 - 1)^2 * 4 = 2^64 - 2^34 + 4 bytes, which just fits an unsigned
  // 64-bit number. Cut to 32 bits it would be 4, and the 5732-byte file would seem to hold 1433
  // frames.
  EXPECT_EQ(huge->getFrameCount(), 0u);
}

TEST(LinearLumaReader, ReadFrame) {
  test::TestFolder folder;
  const std::string path = folder.write("luma.bin", LumaFrames(3));
  auto reader = HLXLinearLumaDataReader::Open(U16(path), kW, kH, 25.0);
  ASSERT_NE(reader, nullptr);

  zve::XMatM image;
  // The image has no rows yet, but its type is set beforehand: the reader supplies the size, while
  // an image of type 0 is refused further down.
  image.XMat::type = 5;
  test::TraceText trace;
  ASSERT_EQ(reader->readFrame(2, &image), 0);
  EXPECT_EQ(trace.Take(), "HLXLinearLumaDataReader::read frameIndex=2\n");
  ASSERT_EQ(image.rows(), kH);
  ASSERT_EQ(image.step(true), kW * 4);
  // Row 1, column 3 is pixel 1 * 16 + 3 = 19, so frame 2 holds 2.019 there.
  EXPECT_FLOAT_EQ(zve::rowPtr<float>(image.header(), 1)[3], 2.0f + 19 / 1000.0f);

  // An image with padded rows gets the packed rows of the file.
  zve::XMatM padded(kH, kW, 5, kW * 4 + 32);
  ASSERT_EQ(reader->readFrame(1, &padded), 0);
  // The last pixel, 7 * 16 + 15 = 127. The rows are 96 bytes apart in the image and 64 in the
  // file, so a copy of the frame in one block would put a wrong value here.
  EXPECT_FLOAT_EQ(zve::rowPtr<float>(padded.header(), 7)[15], 1.0f + 127 / 1000.0f);

  // Drops the line of the read before, so that the empty trace below shows that an index out of
  // range is turned down before anything is traced.
  trace.Take();
  EXPECT_EQ(reader->readFrame(3, &image), kReaderNoSuchFrame);
  EXPECT_EQ(reader->readFrame(-1, &image), kReaderNoSuchFrame);
  EXPECT_EQ(trace.Take(), "");

  zve::XMatM bytes(kH, kW, 0);
  zve::XMatM wrongSize(kH + 1, kW, 5);
  // An image that already has its memory is not made anew to suit the file: another type or
  // another height is a failure.
  EXPECT_EQ(reader->readFrame(0, &bytes), kReaderFrameFailed);
  EXPECT_EQ(reader->readFrame(0, &wrongSize), kReaderFrameFailed);
  EXPECT_EQ(reader->readFrame(0, nullptr), kReaderWrongType);

  // A file that shrank after it was opened: a short read is a failure.
  fs::resize_file(path, kFrameBytes * 2 + 10);
  // Frames 0 and 1 take 1024 bytes, which leaves 10 of the 512 that frame 2 needs. The index still
  // passes, since the frame count dates from the opening, so the code is that of a failed read and
  // not of a missing frame.
  EXPECT_EQ(reader->readFrame(2, &image), kReaderFrameFailed);
}

TEST(LinearLumaReader, FilePathIsCutToTheBuffer) {
  test::TestFolder folder;
  const std::string real = folder.write("F.bin", LumaFrames(1));
  auto reader = HLXLinearLumaDataReader::Open(U16(real), kW, kH, 25.0);
  ASSERT_NE(reader, nullptr);
  const std::u16string full = U16(real);
  // The length counts the terminator. With room for full.size() units the last character is
  // dropped and the answer is false; a length of 1 leaves only the terminator. Length 0 must not
  // write at all, and a length above 0x7FFFFFFF gives an empty text.
  struct Case {
    std::uint64_t length;
    bool ok;
    std::u16string expected;
  } cases[] = {{full.size() + 1, true, full},
               {full.size(), false, full.substr(0, full.size() - 1)},
               {1, false, u""},
               {0, false, u"untouched"},
               {0x80000000ull, false, u""}};
  for (const Case& c : cases) {
    // Sixteen units more than the path, so the marker text and its terminator fit however short
    // the path is.
    std::vector<char16_t> buffer(full.size() + 16, u'#');
    std::u16string untouched = u"untouched";
    std::copy(untouched.begin(), untouched.end(), buffer.begin());
    buffer[untouched.size()] = 0;
    EXPECT_EQ(reader->getFilePath(buffer.data(), c.length), c.ok) << c.length;
    EXPECT_EQ(std::u16string(buffer.data()), c.expected) << c.length;
  }
}

class LumaWriter : public ::testing::Test {
 protected:
  // The reader log outlives each test, so it starts afresh here; otherwise the counts of made and
  // deleted readers would include earlier tests.
  void SetUp() override { test::TheReaderLog() = test::ReaderLog(); }
  std::int32_t write(std::int64_t count, const std::string& output) {
    test::ReaderShape shape = shape_;
    // The lambda holds its own copy of the shape, and each call makes a new reader that the writer
    // has to release.
    ReaderMaker maker = [shape](const char16_t*) -> HLXReader* { return new test::FakeReader(shape); };
    return WriteLinearLumaDataFile(maker, u"/clips/C0001.MP4", output.c_str(), count);
  }
  test::TestFolder folder_;
  test::ReaderShape shape_;
};

TEST_F(LumaWriter, WritesTheFramesAsked) {
  shape_.width = kW;
  shape_.height = kH;
  shape_.frames = 3;
  // A count of 0 or below asks for the whole movie. Asking for 5 frames of a movie of 3 ends with
  // the code for a missing frame, but the 3 frames written before it stay in the file.
  struct Case {
    std::int64_t count;
    std::int32_t code;
    std::size_t frames;
  } cases[] = {{5, kReaderNoSuchFrame, 3}, {0, 0, 3}, {-1, 0, 3}, {2, 0, 2}, {1, 0, 1}};
  for (const Case& c : cases) {
    const std::string out = folder_.file("out/luma" + std::to_string(c.count) + ".bin");
    EXPECT_EQ(write(c.count, out), c.code) << c.count;
    const std::string bytes = ReadBytes(out);
    ASSERT_EQ(bytes.size(), c.frames * kFrameBytes) << c.count;
    float last = 0;
    std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
    // The last pixel of the last frame: for 3 frames it is 2 * 1000 + 128 - 1 = 2127. Whole
    // numbers of this size are exact in a float, so they can be compared for equality.
    EXPECT_EQ(last, static_cast<float>((c.frames - 1) * 1000 + kW * kH - 1)) << c.count;
  }
  // Holds over all five cases, so the reader is released after the failing one as well.
  EXPECT_EQ(test::TheReaderLog().deleted, test::TheReaderLog().made);

  // What was written reads back through the luma reader.
  auto reader = HLXLinearLumaDataReader::Open(U16(folder_.file("out/luma0.bin")), kW, kH, 30.0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->getFrameCount(), 3u);
}

TEST_F(LumaWriter, RefusesMoviesAndOutputsItCannotUse) {
  // A plain file stands where the output path needs a folder, so the folders for it cannot be
  // made.
  folder_.write("plain", "x");
  EXPECT_EQ(write(0, folder_.file("plain/sub/luma.bin")), kStabOutputFailed);
  EXPECT_EQ(write(0, ""), kStabOutputFailed);
  shape_.opened = false;
  EXPECT_EQ(write(0, folder_.file("luma.bin")), kStabMovieNotOpened);
  // A movie that did not open must leave no output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(folder_.file("luma.bin")));
  EXPECT_EQ(test::TheReaderLog().deleted, test::TheReaderLog().made);
  ReaderMaker none = [](const char16_t*) -> HLXReader* { return nullptr; };
  EXPECT_EQ(WriteLinearLumaDataFile(none, u"/x.MP4", folder_.file("l.bin").c_str(), 0), kStabMovieNotOpened);
}

TEST(LumaRun, RunsTheStabiliserOverTheFile) {
  // The script is shared by the tests of the process, so answers and records of an earlier test
  // are cleared first.
  test::TheScript() = test::Script();
  test::TestFolder folder;
  const std::string luma = folder.write("luma.bin", LumaFrames(6));
  const std::string lens = folder.write("lens.txt", test::LensText(kW, kH));
  // Hybrid mode is asked for on purpose: the run still has to give the stabiliser no merger, as
  // checked below.
  const std::string param = folder.write("p.yml", "gorvin_stab:\n  hybrid_mode: 2\n");
  struct Calls {
    int count = 0;
    std::u16string path;
  } calls;
  // The callback captures nothing, so what it counts travels through the context pointer.
  auto progress = [](const char16_t* path, std::int32_t, void* context) {
    auto* c = static_cast<Calls*>(context);
    ++c->count;
    c->path = path;
    return true;
  };
  char result[260] = "untouched";
  test::TraceText trace;
  const std::int32_t code = MakeStabParamFromLumaDataFile(test::ScriptedCore(), U16(luma).c_str(), kW, kH, 25.0,
                                                          "/some/gyro.dat", lens.c_str(), param.c_str(), progress,
                                                          &calls, result, sizeof result);
  EXPECT_EQ(trace.Take().find("totalDuration"), std::string::npos);  // no timing lines
  ASSERT_EQ(code, 0);
  EXPECT_EQ(calls.count, 6);
  EXPECT_EQ(calls.path, U16(luma));
  // The end frame is the index of the last frame, 5 for a file of 6, while the progress callback
  // is called once for each of the 6.
  EXPECT_EQ(test::TheScript().initParams.end_frame, 5);
  EXPECT_EQ(test::TheScript().initMerger, nullptr);  // the file carries no metadata
  EXPECT_EQ(fs::path(result).extension(), ".csv");
  EXPECT_TRUE(fs::exists(result));

  char small[4] = "abc";
  // Four bytes cannot hold the result path and its terminator. The caller's text has to stay as it
  // was, not be cut or emptied.
  EXPECT_EQ(MakeStabParamFromLumaDataFile(test::ScriptedCore(), U16(luma).c_str(), kW, kH, 25.0, nullptr,
                                          lens.c_str(), "", nullptr, nullptr, small, sizeof small),
            kStabResultPathTooLong);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(MakeStabParamFromLumaDataFile(test::ScriptedCore(), U16(folder.file("none.bin")).c_str(), kW, kH, 25.0,
                                          nullptr, lens.c_str(), "", nullptr, nullptr, result, sizeof result),
            kStabMovieNotOpened);
  // Width 0 makes no reader, and the caller gets the same code as for a file that does not exist.
  EXPECT_EQ(MakeStabParamFromLumaDataFile(test::ScriptedCore(), U16(luma).c_str(), 0, kH, 25.0, nullptr,
                                          lens.c_str(), "", nullptr, nullptr, result, sizeof result),
            kStabMovieNotOpened);
}

}  // namespace
}  // namespace hlx::stab
