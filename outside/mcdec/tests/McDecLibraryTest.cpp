// The decoder libraries through their C interface: real clips made by
// ffmpeg, split into access units, decoded and compared with ffmpeg's own
// decoding of the same clip.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "outside/mcdec/McDecApi.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/movies/PictureMd5.h"

namespace {

using hlx::testmovies::ClipKind;
using hlx::testmovies::ClipShape;
using hlx::testmovies::FrameHashes;
using hlx::testmovies::PictureMd5;

// The clip's video as access units, split at the access unit delimiters
// ffmpeg inserts.
std::vector<std::vector<std::uint8_t>> AccessUnits(const std::string& clip, bool hevc) {
  // The raw stream is written beside the clip, and -y replaces one left by an earlier run. No
  // picture is encoded again: the mp4toannexb filters only put start codes in place of the length
  // prefixes, and aud=insert marks where each access unit begins.
  const std::string raw = clip + (hevc ? ".hevc" : ".h264");
  const std::string bsf = hevc ? "hevc_mp4toannexb,hevc_metadata=aud=insert" : "h264_mp4toannexb,h264_metadata=aud=insert";
  bool ok = false;
  hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -y -i '" + clip + "' -c:v copy -bsf:v " + bsf + " -f " +
                                  (hevc ? "hevc" : "h264") + " '" + raw + "'",
                              &ok);
  std::vector<std::vector<std::uint8_t>> units;
  if (!ok) return units;
  std::ifstream in(raw, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::size_t> starts;
  // Testing i + 4 against the size keeps the header byte in range and, unlike size() - 4, does not
  // wrap around when the file is empty or very short.
  for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1) {
      const std::uint8_t h = bytes[i + 4];
      // The unit type sits in different bits per codec. An HEVC header byte of 0x46 gives (0x46 >>
      // 1) & 0x3F = 35, an H.264 byte of 0x09 gives 0x09 & 0x1F = 9; both are the delimiter.
      const bool aud = hevc ? ((h >> 1) & 0x3F) == 35 : (h & 0x1F) == 9;
      if (aud) starts.push_back(i);
    }
  }
  // The end of the file closes the last unit. With no delimiter found this is the single entry,
  // the loop below does not run and the result is empty, which the callers' size checks catch.
  starts.push_back(bytes.size());
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    units.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       bytes.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]));
  }
  return units;
}

// Keeps the loaded library together with the entry points looked up in it, since the pointers are
// only good while it stays loaded. Each instance fills just one of the two; the other stays null.
struct Library {
  hlx::dynlib::Library library;
  mc_create_avc_fn createAvc = nullptr;
  mc_create_hevc_fn createHevc = nullptr;
};

Library& Avc() {
  // Opened on the first call and kept for the rest of the process. A failed open is not tried
  // again: createAvc stays null and LastError() can still be read from the kept object, as SetUp
  // does.
  static Library lib = [] {
    Library l;
    if (l.library.Open(std::string(HLX_BIN_DIR) + "/libmc_dec_avc.so"))
      l.createAvc = l.library.Function<mc_create_avc_fn>("createDecoderAVC");
    return l;
  }();
  return lib;
}

Library& Hevc() {
  static Library lib = [] {
    Library l;
    if (l.library.Open(std::string(HLX_BIN_DIR) + "/libmc_dec_hevc.so"))
      l.createHevc = l.library.Function<mc_create_hevc_fn>("createDecoderHEVC");
    return l;
  }();
  return lib;
}

// Static storage, so the addresses handed to a create function stay valid however long the stream
// lives; the contents are all zero.
unsigned char g_callbacks[224];
unsigned char g_callbacks2[224];

mc_stream* NewStream(bool hevc) {
  if (hevc) {
    unsigned char settings[56] = {};
    // The HEVC settings need these leading bytes set: CreationRecordsAreChecked expects an
    // all-zero record to be refused. The AVC record below is the opposite case, passed as all
    // zeros.
    std::memset(settings, 0xFF, 8);
    return Hevc().createHevc ? Hevc().createHevc(g_callbacks, g_callbacks2, settings) : nullptr;
  }
  unsigned char settings[72] = {};
  return Avc().createAvc ? Avc().createAvc(g_callbacks, nullptr, settings) : nullptr;
}

// One event as the test saw it. With error set, bytes has its full size but holds no decoded
// picture, so the entry still keeps its place in the output order.
struct Picture {
  bool error = false;
  std::vector<std::uint8_t> bytes;
};

// Takes every event the stream has, filling `fourcc` pictures.
void TakeEvents(mc_stream* s, std::uint32_t fourcc, std::vector<Picture>& out) {
  for (;;) {
    // Moves the stream on to its next event; the info and fill requests below then refer to that
    // event, so the three must stay in this order. Zero means nothing is ready until more is fed
    // or the stream is flushed.
    const std::int32_t status = s->ops->control(s, 0, MC_REQ_NEXT_EVENT, nullptr, 0);
    if (status == 0) return;
    // ASSERT macros can only be used in a function returning void, which is why the pictures come
    // back through the out parameter.
    ASSERT_NE(status & MC_STATUS_PICTURE, 0);
    Picture picture;
    picture.error = (status & MC_STATUS_ERROR) != 0;
    unsigned char area[48] = {};
    ASSERT_EQ(s->ops->control(s, 0, MC_REQ_PICTURE_INFO, area, 48), 0);
    const mc_picture_info* info = nullptr;
    // The request writes a pointer at the start of the area, not the info itself. It is copied out
    // because a byte array need not be aligned for a pointer.
    std::memcpy(&info, area, sizeof info);
    const std::uint32_t w = info->width;
    const std::uint32_t h = info->height;
    mc_frame_desc desc{};
    desc.width = w;
    desc.height = h;
    desc.fourcc = fourcc;
    if (fourcc == MC_FOURCC('N', 'V', '1', '2')) {
      // Luma takes w * h bytes and the interleaved half-size chroma half as much again: 128x64
      // gives 8192 + 4096 = 12288. Planes lie back to back without row padding because the hash
      // runs over the whole buffer, in ffmpeg's raw layout.
      picture.bytes.resize(w * h * 3 / 2);
      desc.plane[0] = picture.bytes.data();
      desc.plane[1] = picture.bytes.data() + w * h;
      desc.stride[0] = desc.stride[1] = w;
    } else if (fourcc == MC_FOURCC('X', '2', '1', '0')) {
      // Samples take two bytes and chroma has half the width at full height, so a chroma row is w
      // bytes. For 192x288 luma takes 110592 bytes and each chroma plane 55296, 221184 in all.
      picture.bytes.resize(4 * w * h);
      desc.plane[0] = picture.bytes.data();
      desc.plane[1] = picture.bytes.data() + 2 * w * h;
      desc.plane[2] = picture.bytes.data() + 3 * w * h;
      desc.stride[0] = 2 * w;
      desc.stride[1] = desc.stride[2] = w;
    } else {  // v210
      // Six pixels pack into 16 bytes, and rows are rounded up to a multiple of 128 bytes. A width
      // of 192 gives 192 * 128 / 48 = 512, already a multiple, so nothing is added.
      std::uint32_t stride = (w * 128 / 48 + 127) / 128 * 128;
      picture.bytes.resize(stride * h);
      desc.plane[0] = picture.bytes.data();
      desc.stride[0] = stride;
    }
    const std::int32_t filled = s->ops->control(s, 0, MC_REQ_FILL_FRAME, &desc, sizeof desc);
    // An error event still answers the info request, but filling a frame from it must be refused.
    EXPECT_EQ(filled, picture.error ? MC_ERR_NO_PICTURE : 0);
    out.push_back(std::move(picture));
  }
}

// The units fed `passes` times over one stream, each pass ended by a flush
// (as every export of a chain ends).
std::vector<Picture> DecodeAll(bool hevc, const std::vector<std::vector<std::uint8_t>>& units, std::uint32_t fourcc,
                               int threads, int passes = 1) {
  std::vector<Picture> pictures;
  mc_stream* s = NewStream(hevc);
  // A stream that could not be made yields an empty list, which fails the caller's size check.
  if (!s) return pictures;
  EXPECT_EQ(s->ops->control(s, threads, MC_REQ_THREADS, nullptr, 0), 0);
  for (int pass = 0; pass < passes; ++pass) {
    for (const auto& unit : units) {
      // Feed returns the number of bytes taken, and a unit must be taken whole. Events are
      // collected after each one, so pictures arrive in the stream's own output order.
      EXPECT_EQ(s->ops->feed(s, unit.data(), static_cast<std::uint32_t>(unit.size())), unit.size());
      TakeEvents(s, fourcc, pictures);
    }
    // A null unit of size zero is the flush. It brings out pictures still held back by reordering
    // or by the frame threads; without it the last ones of a pass would be missing.
    EXPECT_EQ(s->ops->feed(s, nullptr, 0), 0u);
    TakeEvents(s, fourcc, pictures);
  }
  s->ops->finish(s, 0);
  s->ops->release(s);
  return pictures;
}

class McDecLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static makes the ffmpeg lookup run once for all tests. A missing ffmpeg skips a test,
    // while a library that does not load fails it.
    static const bool haveFfmpeg = hlx::testmovies::HaveFfmpeg();
    if (!haveFfmpeg) GTEST_SKIP() << "ffmpeg missing";
    ASSERT_NE(Avc().createAvc, nullptr) << Avc().library.LastError();
    ASSERT_NE(Hevc().createHevc, nullptr) << Hevc().library.LastError();
  }
  std::string Clip(ClipKind kind, int width, int frames, int height = 64) {
    ClipShape shape;
    shape.kind = kind;
    shape.width = width;
    shape.height = height;
    shape.frames = frames;
    std::string error;
    std::string path = hlx::testmovies::MakeClip(shape, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
};

TEST_F(McDecLibrary, CreationRecordsAreChecked) {
  unsigned char zero72[72] = {};
  unsigned char wrong72[72] = {};
  // A single byte that is not zero is enough for the settings to be refused.
  wrong72[5] = 1;
  EXPECT_EQ(Avc().createAvc(g_callbacks, nullptr, wrong72), nullptr);
  EXPECT_EQ(Avc().createAvc(nullptr, nullptr, zero72), nullptr);
  unsigned char zero56[56] = {};
  EXPECT_EQ(Hevc().createHevc(g_callbacks, g_callbacks2, zero56), nullptr);
  mc_stream* s = NewStream(false);
  ASSERT_NE(s, nullptr);
  // Requests: reserved entries, an unknown code, thread bounds, the record
  // before any sequence and with a wrong size.
  EXPECT_EQ(s->ops->reserved1(s), MC_ERR_UNSUPPORTED);
  EXPECT_EQ(s->ops->control(s, 0, 0x12345, nullptr, 0), MC_ERR_UNSUPPORTED);
  EXPECT_EQ(s->ops->control(s, 17, MC_REQ_THREADS, nullptr, 0), MC_ERR_VALUE);
  EXPECT_EQ(s->ops->control(s, 16, MC_REQ_THREADS, nullptr, 0), 0);
  EXPECT_EQ(s->ops->control(s, -1, 0x10302, nullptr, 0), 0);
  std::vector<std::uint8_t> record(MC_STREAM_RECORD_SIZE_AVC);
  EXPECT_EQ(s->ops->control(s, 0, MC_REQ_STREAM_RECORD, record.data(), MC_STREAM_RECORD_SIZE_AVC), MC_ERR_NO_PICTURE);
  // No sequence has been decoded here either, yet the answer is the value error: a wrong size
  // takes precedence over the missing picture.
  EXPECT_EQ(s->ops->control(s, 0, MC_REQ_STREAM_RECORD, record.data(), 100), MC_ERR_VALUE);
  EXPECT_EQ(s->ops->control(s, 0, MC_REQ_NEXT_EVENT, nullptr, 0), 0);
  unsigned char area[48];
  EXPECT_EQ(s->ops->control(s, 0, MC_REQ_PICTURE_INFO, area, 48), MC_ERR_NO_PICTURE);
  EXPECT_EQ(s->ops->feed(s, nullptr, 0), 0u);
  s->ops->release(s);
}

TEST_F(McDecLibrary, H264WithBFramesEqualsFfmpegInNv12) {
  // Small pictures are copied in one piece, taller ones in bands; a second
  // pass over the stream after its flush decodes the same again.
  for (const int height : {64, 360}) {
    SCOPED_TRACE(height);
    const std::string clip = Clip(ClipKind::kH264WithBFrames, 128, 30, height);
    const auto units = AccessUnits(clip, false);
    ASSERT_EQ(units.size(), 30u);
    const auto expected = FrameHashes(clip, "", "-pix_fmt nv12");
    ASSERT_EQ(expected.size(), 30u);
    for (int threads : {1, 4}) {
      // Two passes of 30 frames give 60 pictures, so i % 30 compares picture 45 with hash 15. One
      // and four threads must give the same pictures in the same order.
      const auto pictures = DecodeAll(false, units, MC_FOURCC('N', 'V', '1', '2'), threads, 2);
      ASSERT_EQ(pictures.size(), 60u) << threads;
      for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_FALSE(pictures[i].error);
        EXPECT_EQ(PictureMd5(pictures[i].bytes), expected[i % 30]) << "picture " << i << " threads " << threads;
      }
    }
  }
}

TEST_F(McDecLibrary, Hevc422TenBitEqualsFfmpegInX210AndV210) {
  // 192 wide: whole groups of six pixels, so the v210 rows carry no padding
  // that encoders may fill differently.
  // 288 rows: copied in bands.
  const std::string clip = Clip(ClipKind::kHevc422x10, 192, 14, 288);
  const auto units = AccessUnits(clip, true);
  ASSERT_EQ(units.size(), 14u);
  const auto planar = FrameHashes(clip, "", "-pix_fmt yuv422p10le");
  const auto packed = FrameHashes(clip, "", "-c:v v210");
  // Each output format is decoded on a new stream from the same units, then compared with ffmpeg's
  // output in the matching layout.
  const auto x210 = DecodeAll(true, units, MC_FOURCC('X', '2', '1', '0'), 2);
  const auto v210 = DecodeAll(true, units, MC_FOURCC('v', '2', '1', '0'), 2);
  ASSERT_EQ(x210.size(), planar.size());
  ASSERT_EQ(v210.size(), packed.size());
  for (std::size_t i = 0; i < x210.size(); ++i) {
    EXPECT_EQ(PictureMd5(x210[i].bytes), planar[i]) << i;
    EXPECT_EQ(PictureMd5(v210[i].bytes), packed[i]) << i;
  }
}

TEST_F(McDecLibrary, AStreamAskedForManyThreadsHoldsFewPictures) {
  // Each frame thread holds the picture it decodes, so a stream's pictures
  // in flight show in how many access units go in before the first picture
  // comes out (every frame a key frame: no reordering delay). Sixteen
  // threads asked for would hold sixteen 4K pictures; at most four work.
  const std::string clip = Clip(ClipKind::kH264AllIntra, 128, 24);
  const auto units = AccessUnits(clip, false);
  ASSERT_EQ(units.size(), 24u);
  for (int threads : {1, 16}) {
    SCOPED_TRACE(threads);
    mc_stream* s = NewStream(false);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->ops->control(s, threads, MC_REQ_THREADS, nullptr, 0), 0);
    std::vector<Picture> pictures;
    std::size_t fedBeforeFirst = 0;
    for (const auto& unit : units) {
      ASSERT_EQ(s->ops->feed(s, unit.data(), static_cast<std::uint32_t>(unit.size())), unit.size());
      ++fedBeforeFirst;
      TakeEvents(s, MC_FOURCC('N', 'V', '1', '2'), pictures);
      if (!pictures.empty()) break;
    }
    // One thread must deliver the first picture right after the first unit, sixteen requested ones
    // after the fourth at the latest. If no picture came at all, the count would reach 24 and fail
    // as well.
    EXPECT_LE(fedBeforeFirst, threads == 1 ? 1u : 4u);
    s->ops->release(s);
  }
}

TEST_F(McDecLibrary, UndecodableUnitsGetAnErrorEventInTheirPlace) {
  const std::string clip = Clip(ClipKind::kH264AllIntra, 128, 6);
  auto units = AccessUnits(clip, false);
  ASSERT_EQ(units.size(), 6u);
  // Unit 2 becomes bytes without a start code; unit 4 a delimiter only.
  for (auto& b : units[2]) b = 0x5A;
  // Six bytes are the four-byte start code, the header byte and one payload byte: a complete
  // delimiter with no picture data behind it.
  units[4].resize(6);
  const auto pictures = DecodeAll(false, units, MC_FOURCC('N', 'V', '1', '2'), 1);
  ASSERT_EQ(pictures.size(), 6u);
  // Every frame is a key frame, so the two spoiled units cannot damage their neighbours: 0, 1, 3
  // and 5 must still decode.
  for (std::size_t i = 0; i < pictures.size(); ++i) EXPECT_EQ(pictures[i].error, i == 2 || i == 4) << i;

  // The stream record is known once a sequence is decoded.
  mc_stream* s = NewStream(false);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->ops->feed(s, units[0].data(), static_cast<std::uint32_t>(units[0].size())), units[0].size());
  // The flush makes sure the unit has been decoded before the record is asked for. Its picture is
  // deliberately not taken, so the reset below has something to drop.
  ASSERT_EQ(s->ops->feed(s, nullptr, 0), 0u);
  std::vector<std::uint8_t> record(MC_STREAM_RECORD_SIZE_AVC);
  ASSERT_EQ(s->ops->control(s, 0, MC_REQ_STREAM_RECORD, record.data(), MC_STREAM_RECORD_SIZE_AVC), 0);
  mc_stream_record_head head;
  std::memcpy(&head, record.data(), sizeof head);
  EXPECT_EQ(head.width, 128u);
  EXPECT_EQ(head.height, 64u);
  EXPECT_EQ(head.bitDepth, 8u);
  EXPECT_EQ(head.chromaFormat, 1u);
  EXPECT_EQ(record[MC_STREAM_INDICATOR_OFFSET_AVC], 1);
  // A reset forgets every held picture.
  EXPECT_EQ(s->ops->control(s, 0, MC_REQ_RESET, nullptr, 0), 0);
  EXPECT_EQ(s->ops->control(s, 0, MC_REQ_NEXT_EVENT, nullptr, 0), 0);
  s->ops->release(s);
}

}  // namespace
