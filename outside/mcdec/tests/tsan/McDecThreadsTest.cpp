// The decoder's pictures under ThreadSanitizer: decoded by libavcodec's
// frame threads, handed to the thread that feeds the stream, copied there
// (tall pictures in bands by the copy helpers) and freed by it, as the
// movie kit's decoder task does.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "outside/mcdec/McDecApi.h"
#include "McDecTsanSuppressions.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/movies/PictureMd5.h"

// libavcodec and libavutil are not instrumented: their own hand-overs are
// left out of the reports (the list is the library folder's libav-tsan.supp).
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() { return kMcDecTsanSuppressions; }

namespace {
namespace mcdecthreads {

using hlx::testmovies::FrameHashes;
using hlx::testmovies::PictureMd5;

// The clip's H.264 access units, split at the delimiters ffmpeg inserts.
std::vector<std::vector<std::uint8_t>> AccessUnits(const std::string& clip) {
  const std::string raw = clip + ".h264";
  bool ok = false;
  hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -y -i '" + clip +
                                  "' -c:v copy -bsf:v h264_mp4toannexb,h264_metadata=aud=insert -f h264 '" + raw + "'",
                              &ok);
  std::vector<std::vector<std::uint8_t>> units;
  if (!ok) return units;
  std::ifstream in(raw, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 1 && (bytes[i + 4] & 0x1F) == 9)
      starts.push_back(i);
  }
  starts.push_back(bytes.size());
  for (std::size_t k = 0; k + 1 < starts.size(); ++k)
    units.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                       bytes.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]));
  return units;
}

struct Decoded {
  std::vector<std::vector<std::uint8_t>> pictures;
  int errors = 0;
};

// Takes every event the stream has as NV12 pictures.
void TakeEvents(mc_stream* s, Decoded& out) {
  for (;;) {
    const std::int32_t status = s->ops->control(s, 0, MC_REQ_NEXT_EVENT, nullptr, 0);
    if (status == 0) return;
    if ((status & MC_STATUS_PICTURE) == 0 || (status & MC_STATUS_ERROR) != 0) {
      ++out.errors;
      continue;
    }
    unsigned char area[48] = {};
    if (s->ops->control(s, 0, MC_REQ_PICTURE_INFO, area, 48) != 0) {
      ++out.errors;
      continue;
    }
    const mc_picture_info* info = nullptr;
    std::memcpy(&info, area, sizeof info);
    const std::uint32_t w = info->width;
    const std::uint32_t h = info->height;
    std::vector<std::uint8_t> bytes(w * h * 3 / 2);
    mc_frame_desc desc{};
    desc.width = w;
    desc.height = h;
    desc.fourcc = MC_FOURCC('N', 'V', '1', '2');
    desc.plane[0] = bytes.data();
    desc.plane[1] = bytes.data() + w * h;
    desc.stride[0] = desc.stride[1] = w;
    if (s->ops->control(s, 0, MC_REQ_FILL_FRAME, &desc, sizeof desc) != 0) ++out.errors;
    out.pictures.push_back(std::move(bytes));
  }
}

TEST(McDecThreads, FrameThreadPicturesAreCopiedAndFreedByTheFeedingThread) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  hlx::dynlib::Library library;
  std::string path(HLX_BIN_DIR);
  path += "/libmc_dec_avc.so";
  ASSERT_TRUE(library.Open(path)) << library.LastError();
  const auto create = library.Function<mc_create_avc_fn>("createDecoderAVC");
  ASSERT_NE(create, nullptr);
  hlx::testmovies::ClipShape shape;
  shape.kind = hlx::testmovies::ClipKind::kH264WithBFrames;
  shape.width = 128;
  shape.height = 360;  // tall enough to be copied in bands
  shape.frames = 30;
  std::string error;
  const std::string clip = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(clip.empty()) << error;
  const auto units = AccessUnits(clip);
  ASSERT_EQ(units.size(), 30u);
  const auto expected = FrameHashes(clip, "", "-pix_fmt nv12");
  ASSERT_EQ(expected.size(), 30u);

  // The stream is made, fed, read and released on a thread of its own;
  // two passes, the second after the first one's flush.
  Decoded decoded;
  bool made = false;
  std::thread feeder([&] {
    unsigned char callbacks[224] = {};
    unsigned char settings[72] = {};
    mc_stream* s = create(callbacks, nullptr, settings);
    if (!s) return;
    made = true;
    if (s->ops->control(s, 4, MC_REQ_THREADS, nullptr, 0) != 0) ++decoded.errors;
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& unit : units) {
        s->ops->feed(s, unit.data(), static_cast<std::uint32_t>(unit.size()));
        TakeEvents(s, decoded);
      }
      s->ops->feed(s, nullptr, 0);
      TakeEvents(s, decoded);
    }
    s->ops->finish(s, 0);
    s->ops->release(s);
  });
  feeder.join();
  ASSERT_TRUE(made);
  EXPECT_EQ(decoded.errors, 0);
  ASSERT_EQ(decoded.pictures.size(), 60u);
  for (std::size_t i = 0; i < decoded.pictures.size(); ++i)
    EXPECT_EQ(PictureMd5(decoded.pictures[i]), expected[i % 30]) << "picture " << i;
}

}  // namespace mcdecthreads
}  // namespace
