// The exported DPX exporter: Open against a clip the information manager
// reads, the refusals of Open and of the frame operations, and frame files
// judged by ffmpeg and iinfo.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/dpx/HLXDPXExporter.h"
#include "libs/dpx/HLXDPXExporterImpl.h"
#include "libs/dpx/tests/DpxTestSupport.h"
#include "libs/mp4mux/media/HLXMemoryObject.h"

namespace {

using dpx_test::ReadBytes;
using dpx_test::U32At;
using dpx_test::Wide;
using Param = HLXDPXExporter::Param;

// Valid clip frame indexes run from 0 to 11. Many expectations use plain numbers that follow from
// this 12, such as start 10 with count 3, count 13 and frame index 12, so a change here means
// going through those cases as well.
constexpr uint32_t kClipFrames = 12;

// gtest builds a new fixture object for each test, so every test works in its own scratch folder
// with its own clip, and frame files left by one test can't satisfy a check in another.
class Exporter : public ::testing::Test {
 protected:
  // A fatal assertion in SetUp keeps the test body from running. The folder is checked before the
  // clip path is built from it, and the metadata core is loaded before any test calls Open.
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    ASSERT_TRUE(dpx_test::LoadMetadataCore());
    clip_ = folder_ / "CLIP0001.MP4";
    ASSERT_TRUE(dpx_test::WriteClip(clip_, kClipFrames));
  }

  // Gives parameters that Open accepts, for a test to change in one place. Start frame and count
  // stay at their defaults, which stand for the whole clip. The size applies to the pixels passed
  // in later and is picked freely by the tests.
  Param BaseParam(int32_t width = 5, int32_t height = 3) const {
    Param p;
    p.nWidth = width;
    p.nHeight = height;
    p.nRate = 30000;
    p.nScale = 1001;
    p.tCreationTime = 1700000000;
    std::strcpy(p.szCreator, "Halvista");
    std::strcpy(p.szInputDeviceSerial, "SN0042");
    // EXPECT rather than ASSERT, because the fatal form can be used only in functions that return
    // void. The same holds for Opened.
    EXPECT_TRUE(p.InitOriginalMP4Filename(Wide(clip_).c_str()));
    return p;
  }

  // A refused Open is recorded as a test failure, yet the exporter is still returned, so callers
  // get a non-null pointer either way.
  std::unique_ptr<HLXDPXExporterImpl> Opened(const Param& p) const {
    auto e = std::make_unique<HLXDPXExporterImpl>();
    EXPECT_TRUE(e->Open(p));
    return e;
  }

  // Number 5 gives X_00000005.DPX. The eight padded digits must agree with the X_%08d.DPX pattern
  // handed to ffmpeg and with the name expected inside the frame header.
  std::string FramePath(uint32_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "X_%08u.DPX", number);
    return folder_ / name;
  }

  dpx_test::ScratchFolder folder_;
  std::string clip_;
};

// A linear congruential generator: the same seed gives the same bytes on every run, so a failure
// can be repeated. The top byte is taken because the low bits of such a generator repeat after
// short periods. The multiplication wraps at 32 bits, which is defined for unsigned values.
std::vector<uint8_t> Noise(size_t size, uint32_t seed) {
  std::vector<uint8_t> b(size);
  for (auto& x : b) {
    seed = seed * 1664525u + 1013904223u;
    x = static_cast<uint8_t>(seed >> 24);
  }
  return b;
}

// Each case opens an exporter with good parameters, calls Open again with one thing wrong, and
// then shows that the first Open is still in force, both in the stored parameters and by writing a
// frame.
TEST_F(Exporter, OpenRefusalsLeaveThePreviousState) {
  const std::string silent = folder_ / "SOUND.MP4";
  ASSERT_TRUE(dpx_test::WriteClip(silent, 0, false));
  // The file exists and can be read, so its refusal has to come from its three bytes of content
  // and not from a failed file open, which the missing clip covers.
  const std::string text = folder_ / "notes.txt";
  ASSERT_TRUE(hlx::testsupport::WriteFile(text, {1, 2, 3}));

  // The change is applied to a fresh copy of valid parameters, which keeps each case down to the
  // fault it names.
  struct Case {
    const char* what;
    std::function<void(Param&)> change;
  };
  // Sums decide the range cases: 10 + 3 = 13 passes the 12 frames of the clip, and 12 + 1 starts
  // right behind them. In the wrapping case 2 + 2147483647 turns negative in signed 32 bits, so a
  // plain 32-bit "start + count <= frames" would let it through.
  const std::vector<Case> cases = {
      {"zero width", [](Param& p) { p.nWidth = 0; }},
      {"zero height", [](Param& p) { p.nHeight = 0; }},
      {"negative width", [](Param& p) { p.nWidth = -4; }},
      {"unlisted rate", [](Param& p) { p.nRate = 29970; }},
      {"scale 1002", [](Param& p) { p.nScale = 1002; }},
      {"start without count", [](Param& p) { p.nStartFrame = 5; }},
      {"negative start", [](Param& p) { p.nStartFrame = -1, p.nFrameCount = 2; }},
      {"negative count", [](Param& p) { p.nFrameCount = -1; }},
      {"range one past the end", [](Param& p) { p.nStartFrame = 10, p.nFrameCount = 3; }},
      {"start at the end", [](Param& p) { p.nStartFrame = 12, p.nFrameCount = 1; }},
      {"count beyond the clip", [](Param& p) { p.nFrameCount = 13; }},
      {"range wrapping 32 bits", [](Param& p) { p.nStartFrame = 2, p.nFrameCount = INT32_MAX; }},
      {"bit depth 12", [](Param& p) { p.nBitDepth = 12; }},
      {"missing clip", [&](Param& p) { p.InitOriginalMP4Filename(Wide(folder_ / "NONE.MP4").c_str()); }},
      {"not a movie", [&](Param& p) { p.InitOriginalMP4Filename(Wide(text).c_str()); }},
      {"no video stream", [&](Param& p) { p.InitOriginalMP4Filename(Wide(silent).c_str()); }},
      {"unterminated path",
       [](Param& p) {
         // The loop also overwrites the last element, so no terminator is left anywhere in the
         // array and the path length has to be bounded by the array size.
         for (char16_t& c : p.wszOriginalMP4Filename) c = u'a';
       }},
  };
  // The earlier range covers clip frames 2 to 5. No case below sets a count of 4, so a count taken
  // over from the refused parameters would show.
  Param good = BaseParam();
  good.nStartFrame = 2;
  good.nFrameCount = 4;
  for (const Case& c : cases) {
    // A new exporter for each case, so that the state checked afterwards can't come from the case
    // before.
    auto e = Opened(good);
    Param bad = BaseParam();
    c.change(bad);
    EXPECT_FALSE(e->Open(bad)) << c.what;
    EXPECT_EQ(e->CurrentParam().nFrameCount, 4) << c.what;
    EXPECT_EQ(e->CurrentParam().nStartFrame, 2) << c.what;
    // Still open with the earlier parameters: clip frame 2 is frame 1.
    const std::vector<uint8_t> pixels(5 * 3 * 6, 0x40);
    // Index 2 is the first frame of the 2 to 5 range, while number 3 is its count from one in the
    // clip. The buffer holds 5 x 3 pixels of three 16-bit components, 90 bytes. From the second
    // case on the file already exists, and the write must succeed over it.
    EXPECT_TRUE(e->WriteMP4FrameBuffer(pixels.data(), pixels.size(), nullptr, 0, 2, 3, Wide(FramePath(3)).c_str()))
        << c.what;
  }
}

// The accepted side of the range limits: 9 + 3 = 12 ends exactly on the last frame, where 10 + 3
// is refused.
TEST_F(Exporter, RangeEndingOnTheLastFrameAndTheWholeClip) {
  Param p = BaseParam();
  p.nStartFrame = 9;
  p.nFrameCount = 3;
  auto e = Opened(p);
  EXPECT_EQ(e->CurrentParam().nFrameCount, 3);

  Param whole = BaseParam();
  auto w = Opened(whole);
  // The count was left unset, and Open replaces it with the number of frames found in the clip.
  EXPECT_EQ(w->CurrentParam().nFrameCount, static_cast<int32_t>(kClipFrames));
  const std::vector<uint8_t> pixels(5 * 3 * 6, 1);
  ASSERT_TRUE(w->WriteMP4FrameBuffer(pixels.data(), pixels.size(), nullptr, 0, 0, 1, Wide(FramePath(1)).c_str()));
  const std::vector<uint8_t> f = ReadBytes(FramePath(1));
  // The DPX film header holds the frame position at byte 1712 and the sequence length at 1716. The
  // position counts from one, so clip frame 0 gives 1.
  EXPECT_EQ(U32At(f, 1712), 1u);
  EXPECT_EQ(U32At(f, 1716), kClipFrames);
  // Finish succeeds although one frame of twelve was written, and also on an exporter that was
  // never opened.
  EXPECT_TRUE(w->Finish());
  HLXDPXExporterImpl never;
  EXPECT_TRUE(never.Finish());
}

// The calls are valid apart from the fault named. Most of them aim at the same output path, so one
// existence check after each call shows that a refusal leaves no file behind.
TEST_F(Exporter, FrameRefusalsWriteNothing) {
  const Param p = BaseParam();
  auto e = Opened(p);
  Param raw = BaseParam();
  auto krx = Opened(raw);
  std::vector<uint8_t> pixels(5 * 3 * 6, 7);
  // A list with one valid record: the size, 24, sits in the first four bytes and the type, 1, in
  // the next four, low byte first. The KRX cases about pixel sizes pass this list, so the list
  // can't be what is refused.
  std::vector<uint8_t> record(24, 0);
  record[0] = 24;
  record[4] = 1;
  const uint8_t tc[4] = {0, 0, 0, 5};
  const std::string out = folder_ / "REFUSED.DPX";
  const std::u16string outW = Wide(out);

  // Wraps the shared pixel bytes in an image with the given shape. Layout 1 is the exporter's
  // default, so a case that passes 1 fails for its stride or size and not for its layout.
  auto image = [&](uint64_t w, uint64_t h, uint64_t stride, uint64_t size, uint32_t layout) {
    return std::make_unique<HLXImageObject_RGB48>(nullptr, eMemoryType_Host, eImagePixelFormat_RGB48, w, h, stride, size,
                                                  static_cast<EStereoscopicImageType>(layout), pixels.data());
  };
  std::vector<uint8_t> badSize(7);
  std::vector<uint8_t> sizeTooSmall(8, 0);
  sizeTooSmall[0] = 4;  // a record of 4 bytes: the walk must stop
  // The record claims 200 bytes in a list of 16. Its type is the wanted one, so the length has to
  // be checked before the record is accepted by type.
  std::vector<uint8_t> pastEnd(16, 0);
  pastEnd[0] = 200;
  pastEnd[4] = 1;
  // Well formed, with a size equal to the list length, so the missing type 1 is the one reason
  // left for the refusal.
  std::vector<uint8_t> otherType(16, 0);
  otherType[0] = 16;
  otherType[4] = 2;
  // With its extension the file name has 260 characters, while the folder in front of it exists.
  const std::u16string longName = Wide(folder_ / (std::string(256, 'n') + ".DPX"));

  struct Case {
    const char* what;
    std::function<bool()> write;
  };
  // With 5 x 3 pixels a row needs 30 bytes and a frame 90. The KRX call gets the row size: 28 x 3
  // = 84 agrees with itself but is too narrow, and 89 isn't 30 x 3. The MP4 buffer call has no row
  // size, so it follows from size / lines: 91 doesn't divide by 3, and 84 / 3 = 28 is below 30.
  // Temporary images live until the end of the full call, which is long enough for the pointer
  // taken from them.
  const std::vector<Case> cases = {
      {"before Open", [&] { HLXDPXExporterImpl fresh; return fresh.WriteMP4FrameBuffer(pixels.data(), pixels.size(), nullptr, 0, 0, 1, outW.c_str()); }},
      {"KRX size not lines x row bytes", [&] { return krx->WriteKRXFrameBuffer(pixels.data(), 30, 89, nullptr, 0, record.data(), record.size(), 0, 1, outW.c_str()); }},
      {"KRX row bytes below 6 x width", [&] { return krx->WriteKRXFrameBuffer(pixels.data(), 28, 84, nullptr, 0, record.data(), record.size(), 0, 1, outW.c_str()); }},
      {"MP4 size not a multiple of lines", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 91, nullptr, 0, 0, 1, outW.c_str()); }},
      {"MP4 stride below 6 x width", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 84, nullptr, 0, 0, 1, outW.c_str()); }},
      {"null buffer", [&] { return e->WriteMP4FrameBuffer(nullptr, 90, nullptr, 0, 0, 1, outW.c_str()); }},
      {"image of another layout", [&] { return e->WriteMP4Frame(image(5, 3, 30, 90, 2).get(), nullptr, 0, 0, 1, outW.c_str()); }},
      {"image stride below 6 x width", [&] { return e->WriteMP4Frame(image(5, 3, 24, 90, 1).get(), nullptr, 0, 0, 1, outW.c_str()); }},
      {"image size below stride x lines", [&] { return e->WriteMP4Frame(image(5, 3, 30, 89, 1).get(), nullptr, 0, 0, 1, outW.c_str()); }},
      {"null image", [&] { return e->WriteMP4Frame(nullptr, nullptr, 0, 0, 1, outW.c_str()); }},
      {"time code of 3 bytes", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, tc, 3, 0, 1, outW.c_str()); }},
      {"null time code of 4 bytes", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 4, 0, 1, outW.c_str()); }},
      {"no type-1 record", [&] { return krx->WriteKRXFrameBuffer(pixels.data(), 30, 90, tc, 4, otherType.data(), otherType.size(), 0, 1, outW.c_str()); }},
      {"record smaller than its header", [&] { return krx->WriteKRXFrameBuffer(pixels.data(), 30, 90, tc, 4, sizeTooSmall.data(), sizeTooSmall.size(), 0, 1, outW.c_str()); }},
      {"record past the list", [&] { return krx->WriteKRXFrameBuffer(pixels.data(), 30, 90, tc, 4, pastEnd.data(), pastEnd.size(), 0, 1, outW.c_str()); }},
      {"no records", [&] { return krx->WriteKRXFrameBuffer(pixels.data(), 30, 90, tc, 4, nullptr, 0, 0, 1, outW.c_str()); }},
      {"null path", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 0, 0, 1, nullptr); }},
      {"path without a file name", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 0, 0, 1, Wide(folder_.path() + "/").c_str()); }},
      {"name of 256 characters", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 0, 0, 1, longName.c_str()); }},
      {"frame number 0", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 0, 0, 0, outW.c_str()); }},
      {"frame beyond the sequence", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 0, 12, 13, outW.c_str()); }},
      {"folder missing", [&] { return e->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 0, 0, 1, Wide(folder_ / "none/A.DPX").c_str()); }},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.write()) << c.what;
    // Checked after every case, since a file left by one of them would otherwise be blamed on a
    // later one.
    EXPECT_FALSE(dpx_test::fs::exists(out)) << c.what;
  }

  // Open accepts a layout it doesn't know; the refusal comes with the first frame, again before a
  // file appears.
  Param odd = BaseParam();
  odd.nLayout = 7;
  auto unknown = Opened(odd);
  EXPECT_FALSE(unknown->WriteMP4FrameBuffer(pixels.data(), 90, nullptr, 0, 0, 1, outW.c_str()));
  EXPECT_FALSE(dpx_test::fs::exists(out));
}

// ffmpeg decodes three written frames as one sequence, and the result must equal the source pixels
// joined in the same order.
TEST_F(Exporter, SixteenBitFramesReadBackByteForByte) {
  if (!dpx_test::HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  // A row takes 33 x 6 = 198 bytes, which isn't a multiple of four, so any row padding in the file
  // would change both the file size and the decoded bytes.
  const int32_t width = 33, height = 8;  // an odd width
  Param p = BaseParam(width, height);
  auto e = Opened(p);
  std::vector<uint8_t> expected;
  // The loop value serves as noise seed and frame number, and n - 1 is the clip frame index.
  for (uint32_t n = 1; n <= 3; ++n) {
    const std::vector<uint8_t> frame = Noise(width * height * 6, n);
    expected.insert(expected.end(), frame.begin(), frame.end());
    if (n == 2) {
      // Rows of the caller's buffer carry padding: it does not reach the file.
      const size_t stride = width * 6 + 10;
      // The stride is 198 + 10 = 208 bytes and the buffer 208 x 8 = 1664, from which the exporter
      // gets back 1664 / 8 = 208. The 0xEE filler would turn up in the comparison if rows were
      // copied with their padding.
      std::vector<uint8_t> padded(stride * height, 0xEE);
      for (int y = 0; y < height; ++y) std::memcpy(padded.data() + y * stride, frame.data() + y * width * 6, width * 6);
      ASSERT_TRUE(e->WriteMP4FrameBuffer(padded.data(), padded.size(), nullptr, 0, n - 1, n, Wide(FramePath(n)).c_str()));
    } else {
      ASSERT_TRUE(e->WriteMP4FrameBuffer(frame.data(), frame.size(), nullptr, 0, n - 1, n, Wide(FramePath(n)).c_str()));
    }
    // 8192 bytes of header come before the pixels: 8192 + 33 x 8 x 6 = 9776.
    EXPECT_EQ(dpx_test::fs::file_size(FramePath(n)), 8192u + width * height * 6);
  }
  const std::string raw = folder_ / "back.raw";
  // rgb48le matches the component order and byte order of the source buffers, which is what makes
  // a plain byte comparison possible.
  ASSERT_EQ(dpx_test::Run("ffmpeg -v error -y -i '" + folder_.path() + "/X_%08d.DPX' -pix_fmt rgb48le -f rawvideo '" +
                          raw + "' 2>&1"),
            0);
  EXPECT_EQ(ReadBytes(raw), expected);
}

TEST_F(Exporter, TenBitFramesReadBackAsTheTopTenBits) {
  if (!dpx_test::HaveTool("ffmpeg")) GTEST_SKIP() << "needs ffmpeg";
  const int32_t width = 7, height = 4;
  Param p = BaseParam(width, height);
  p.nBitDepth = 10;
  auto e = Opened(p);
  const std::vector<uint8_t> frame = Noise(width * height * 6, 99);
  ASSERT_TRUE(e->WriteMP4FrameBuffer(frame.data(), frame.size(), nullptr, 0, 0, 1, Wide(FramePath(1)).c_str()));
  // At 10 bits the three components of a pixel share one 32-bit word, hence four bytes a pixel:
  // 8192 + 7 x 4 x 4 = 8304.
  EXPECT_EQ(dpx_test::fs::file_size(FramePath(1)), 8192u + width * height * 4);
  const std::string raw = folder_ / "back.raw";
  ASSERT_EQ(dpx_test::Run("ffmpeg -v error -y -i '" + FramePath(1) + "' -pix_fmt gbrp10le -f rawvideo '" + raw + "' 2>&1"), 0);
  const std::vector<uint8_t> back = ReadBytes(raw);
  // Fatal, because the loop below indexes into this buffer. Three planes of 28 samples at two
  // bytes make 168.
  ASSERT_EQ(back.size(), static_cast<size_t>(width * height * 2 * 3));
  const size_t plane = width * height;
  const int planeOf[3] = {2, 0, 1};  // gbrp: G, B, R planes; source R, G, B
  for (size_t i = 0; i < plane; ++i) {
    for (int c = 0; c < 3; ++c) {
      const uint16_t source = static_cast<uint16_t>(frame[i * 6 + c * 2] | frame[i * 6 + c * 2 + 1] << 8);
      // Red is in the third plane, so its first sample lies at byte (2 x 28 + 0) x 2 = 112.
      const size_t at = (planeOf[c] * plane + i) * 2;
      const uint16_t got = static_cast<uint16_t>(back[at] | back[at + 1] << 8);
      // The lower six bits are cut off without rounding: 0xABCD becomes 0x2AF, and 0x003F becomes
      // 0.
      ASSERT_EQ(got, source >> 6) << "pixel " << i << " component " << c;
    }
  }
}

// Fixes the bit positions inside one 10-bit word, then checks how the layout changes the image
// size in the header.
TEST_F(Exporter, TenBitWordAndLayoutDoubling) {
  Param p = BaseParam(1, 1);
  p.nBitDepth = 10;
  auto e = Opened(p);
  const uint16_t pixel[3] = {0xFFFF, 0x0000, 0xFFFF};
  ASSERT_TRUE(e->WriteMP4FrameBuffer(pixel, 6, nullptr, 0, 0, 1, Wide(FramePath(1)).c_str()));
  std::vector<uint8_t> f = ReadBytes(FramePath(1));
  ASSERT_EQ(f.size(), 8196u);
  // Red fills bits 31 to 22, green 21 to 12 and blue 11 to 2, with the two lowest bits zero. Full
  // red and blue give 0xFFC00000 + 0x00000FFC.
  EXPECT_EQ(U32At(f, 8192), 0xFFC00FFCu);
  // Byte 803 of a DPX header is the bit depth of the first image element.
  EXPECT_EQ(f[803], 10);

  // Width and height are those expected in the file, and they also size the buffer passed in.
  struct Case {
    int32_t layout;
    uint32_t width, height;
  };
  // All four start from 4 x 3. Layout 101 doubles the width to 8, layout 2 doubles the height to
  // 6, and 1 and 105 leave the size alone. The parameters hold the size of a single view, and the
  // caller's rows and lines must already have the doubled size.
  for (const Case c : {Case{101, 8, 3}, Case{2, 4, 6}, Case{1, 4, 3}, Case{105, 4, 3}}) {
    Param q = BaseParam(4, 3);
    q.nLayout = c.layout;
    auto l = Opened(q);
    const std::vector<uint8_t> pixels(c.width * c.height * 6, 3);
    // The file is named for frame 2 while the frame number is 1: the path is taken as given and
    // isn't checked against the number. The record list is a temporary that lives until this call
    // has returned.
    ASSERT_TRUE(l->WriteKRXFrameBuffer(pixels.data(), c.width * 6, pixels.size(), nullptr, 0,
                                       std::vector<uint8_t>{24, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}.data(), 24, 0, 1,
                                       Wide(FramePath(2)).c_str()))
        << c.layout;
    f = ReadBytes(FramePath(2));
    // Pixels per line are at byte 772 and lines at 776 of the DPX image header.
    EXPECT_EQ(U32At(f, 772), c.width) << c.layout;
    EXPECT_EQ(U32At(f, 776), c.height) << c.layout;
  }
}

TEST_F(Exporter, TimeCodesFollowTheClipFrames) {
  // A null sample stands for a clip without a time code track. The packed value is the time code
  // word expected in the header.
  struct Case {
    int32_t rate, scale;
    uint8_t base;
    int32_t drop;
    uint32_t frameIndex;
    const uint8_t* sample;
    uint32_t packed;
  };
  const uint8_t sample[4] = {0x00, 0x00, 0x07, 0x08};  // 1800
  // The packed word reads as hours, minutes, seconds and frames, one byte each in BCD, with 0x40
  // in the frames byte marking drop-frame. So 0x00010042 is 00:01:00;02, as drop-frame counting
  // skips frames 00 and 01 of minute 1. Without a sample the drop-frame choice follows the rate,
  // even though the parameter says 0.
  const Case cases[] = {
      {30000, 1001, 0, 0, 0, nullptr, 0x00000040},   // no track: drop-frame 00:00:00;00
      {24000, 1001, 0, 0, 0, nullptr, 0x00000000},   // 23.976 without track: not drop-frame
      {30000, 1001, 0, 0, 5, nullptr, 0x00000045},   // counted from the clip's frame number
      {30000, 1001, 30, 1, 0, sample, 0x00010042},   // the track's 1800 at 29.97 DF: 00:01:00;02
      {30000, 1000, 30, 0, 0, sample, 0x00010000},   // non-drop: 00:01:00:00
  };
  for (const Case& c : cases) {
    Param p = BaseParam(1, 1);
    p.nRate = c.rate;
    p.nScale = c.scale;
    p.byTimecodeBase = c.base;
    p.nDropFrame = c.drop;
    auto e = Opened(p);
    const uint16_t pixel[3] = {1, 2, 3};
    // The size has to be 0 when the sample is null; a null sample with size 4 is refused.
    ASSERT_TRUE(e->WriteMP4FrameBuffer(pixel, 6, c.sample, c.sample ? 4 : 0, c.frameIndex, c.frameIndex + 1,
                                       Wide(FramePath(1)).c_str()));
    // The DPX television header starts at byte 1920 with the time code word.
    EXPECT_EQ(U32At(ReadBytes(FramePath(1)), 1920), c.packed) << c.rate << " " << c.frameIndex;
  }

  // A range starting at clip frame 4: the frame position counts within the
  // export while the time code and dates follow the clip.
  Param p = BaseParam(1, 1);
  p.nStartFrame = 4;
  p.nFrameCount = 3;
  p.tCreationTime = 0;
  auto e = Opened(p);
  const uint16_t pixel[3] = {1, 2, 3};
  ASSERT_TRUE(e->WriteMP4FrameBuffer(pixel, 6, nullptr, 0, 4, 5, Wide(FramePath(5)).c_str()));
  const std::vector<uint8_t> f = ReadBytes(FramePath(5));
  // Clip frame 4 is the first of the three exported, so its position is 1 of 3, while the time
  // code has frame 4 next to the drop flag: 0x40 + 0x04.
  EXPECT_EQ(U32At(f, 1712), 1u);
  EXPECT_EQ(U32At(f, 1716), 3u);
  EXPECT_EQ(U32At(f, 1920), 0x00000044u);
  // The header's file name field starts at byte 36 and takes 100 bytes. It holds the name without
  // the folder.
  EXPECT_EQ(dpx_test::TextAt(f, 36, 100), "X_00000005.DPX");
  // The range covers clip frames 4 to 6, so index 3 is just before it and index 7 just behind it.
  EXPECT_FALSE(e->WriteMP4FrameBuffer(pixel, 6, nullptr, 0, 3, 4, Wide(FramePath(4)).c_str()));
  EXPECT_FALSE(e->WriteMP4FrameBuffer(pixel, 6, nullptr, 0, 7, 8, Wide(FramePath(8)).c_str()));
}

TEST_F(Exporter, IinfoReadsTheHeaderWithoutWarnings) {
  if (!dpx_test::HaveTool("iinfo")) GTEST_SKIP() << "needs iinfo";
  Param p = BaseParam(6, 4);
  p.tCreationTime = 1700000000;  // 2023-11-14 22:13:20 UTC
  p.nTimeZoneMinutes = 60;
  auto e = Opened(p);
  const std::vector<uint8_t> frame = Noise(6 * 4 * 6, 5);
  const uint8_t tc[4] = {0, 0, 0x07, 0x08};
  // The sample is 1800 and the frame index 2, so the 00:01:00;02 expected below comes from the
  // sample. Neither a time code base nor the drop flag is set here, and the 30000/1001 rate still
  // gives drop-frame.
  ASSERT_TRUE(e->WriteMP4FrameBuffer(frame.data(), frame.size(), tc, 4, 2, 3, Wide(FramePath(3)).c_str()));
  std::string text;
  ASSERT_EQ(dpx_test::Run("iinfo -v '" + FramePath(3) + "' 2>&1", &text), 0) << text;
  std::string compact;
  // Spaces are removed so that the check on size and type doesn't depend on how iinfo aligns its
  // columns.
  for (char c : text)
    if (c != ' ') compact += c;
  EXPECT_NE(compact.find(":6x4,3channel,uint16dpx"), std::string::npos) << text;
  EXPECT_NE(text.find("dpx:TimeCode: \"00:01:00;02\""), std::string::npos) << text;
  // The newline belongs to the searched text; without it a position of 30 would match as well.
  EXPECT_NE(text.find("dpx:FramePosition: 3\n"), std::string::npos) << text;
  EXPECT_NE(text.find("dpx:SequenceLength: 12\n"), std::string::npos) << text;
  // 22:13:20 UTC plus the zone's 60 minutes is 23:13:20.
  EXPECT_NE(text.find("DateTime: \"2023:11:14 23:13:20\""), std::string::npos) << text;
  EXPECT_NE(text.find("Software: \"Halvista\""), std::string::npos) << text;
  // Leaves out the first letter to match both "Warning" and "warning".
  EXPECT_EQ(text.find("arning"), std::string::npos) << text;
}

TEST(ExporterParam, InitialisersKeepTheirFieldsWithinBounds) {
  Param p;
  EXPECT_FALSE(p.InitOriginalMP4Filename(nullptr));
  // One call fills two fields, the full path and the name behind the last slash.
  EXPECT_TRUE(p.InitOriginalMP4Filename(u"/media/card/DCIM/CLIP0001.MP4"));
  EXPECT_EQ(std::u16string(p.wszOriginalMP4Filename), u"/media/card/DCIM/CLIP0001.MP4");
  EXPECT_EQ(std::u16string(p.wszSourceFileName), u"CLIP0001.MP4");

  // The path has 307 characters. The call reports failure but still leaves the first 259 in the
  // field, with a terminator behind them, so the field stays a valid string.
  const std::u16string longPath = u"/" + std::u16string(300, u'd') + u"/A.MP4";
  EXPECT_FALSE(p.InitOriginalMP4Filename(longPath.c_str()));
  EXPECT_EQ(std::u16string(p.wszOriginalMP4Filename), longPath.substr(0, 259));
  // The name alone has 260 characters and the whole path 263.
  const std::u16string longName = u"/x/" + std::u16string(256, u'n') + u".MP4";
  EXPECT_FALSE(p.InitOriginalMP4Filename(longName.c_str()));

  const uint8_t four[4] = {1, 2, 3, 4};
  EXPECT_TRUE(p.InitFirstTimecodeSampleData(four, 4));
  // Null with size 0 is accepted as "no sample" and leaves the four bytes of the earlier call in
  // place, which the comparison after it proves. Sizes other than 0 and 4 are refused, as is null
  // with size 4.
  EXPECT_TRUE(p.InitFirstTimecodeSampleData(nullptr, 0));
  EXPECT_EQ(std::memcmp(p.abyFirstTimecodeSample, four, 4), 0);
  EXPECT_FALSE(p.InitFirstTimecodeSampleData(four, 3));
  EXPECT_FALSE(p.InitFirstTimecodeSampleData(nullptr, 4));

  std::unique_ptr<HLXDPXExporter> made(HLXDPXExporter::CreateExporter());
  ASSERT_NE(made, nullptr);
  // CurrentParam is read through the implementation class, before any Open. The default width of 0
  // is one that Open refuses, so a caller has to set the size.
  const Param defaults = static_cast<HLXDPXExporterImpl*>(made.get())->CurrentParam();
  EXPECT_EQ(defaults.nLayout, 1);
  EXPECT_EQ(defaults.nBitDepth, 16);
  EXPECT_EQ(defaults.nWidth, 0);
}

}  // namespace
