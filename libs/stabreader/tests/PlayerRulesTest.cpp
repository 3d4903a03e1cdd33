// What the players make of a movie's record: the MP4 player's decoder output
// and RGB24 converter from the recording mode, the format flags and the
// stream's configuration; the raw player's development blocks in its two
// modes and with its gamma, as the raw SDK receives them (a recording SDK).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/stabreader/HLXLUTUtilLib.h"
#include "libs/stabreader/KrxSdkBinding.h"
#include "libs/stabreader/ThreadPlayer.h"
#include "libs/stabreader/tests/FakeKrxSdkState.h"
#include "libs/stabreader/tests/ReaderClipsLocal.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/krx/ReaderClips.h"

namespace {

namespace fs = std::filesystem;
namespace st = stabreader_test;
namespace kx = hlx::testkrx;

// Runs MP4OutputKind on records that differ in just four fields. Chroma 1 with depthMinus8 0 gives
// 5 and chroma 2 with depthMinus8 2 gives 6; other pairs give -1 unless the recording mode or the
// X210 flag claims them first.
TEST(MP4Output, X210ForTheX210RecordingsAndTen422Streams) {
  struct Case {
    std::int32_t mode;
    std::uint32_t flags;
    // The depth is held as bits minus 8, so 0 stands for 8-bit and 2 for 10-bit.
    std::uint8_t chroma, depthMinus8;
    std::int32_t kind;
  } cases[] = {
      {-1, 0, 1, 0, 5},                                  // 8-bit 4:2:0
      {-1, 0, 2, 2, 6},                                  // 10-bit 4:2:2
      {-1, 0, 1, 2, -1},                                 // 10-bit 4:2:0 the record does not mark
      {-1, 0, 2, 0, -1},                                 // 8-bit 4:2:2
      {2, 0, 1, 2, 6},                                   // recording mode 2
      {2, 0, 1, 0, 6},                                   // recording mode 2 wins over the configuration
      {1, BasicVideoInfo::kFormatFlagX210, 1, 2, 6},     // format-flag bit 30
      {1, 0x3FFFFFFF, 1, 2, -1},                         // every other bit
  };
  // The last case sets bits 0 to 29 and leaves bit 30 clear, so its 10-bit 4:2:0 configuration
  // falls through to -1. The case before it has the same configuration and gets 6 from bit 30
  // alone.
  for (const Case& c : cases) {
    BasicVideoInfo video;
    video.recordingMode = c.mode;
    video.formatFlags = c.flags;
    video.chromaFormat = c.chroma;
    video.bitDepthLumaMinus8 = c.depthMinus8;
    // The casts to int print the two byte fields as numbers; a stream would write a uint8_t as a
    // character.
    EXPECT_EQ(MP4OutputKind(video), c.kind) << c.mode << " " << c.flags << " " << int(c.chroma) << " "
                                            << int(c.depthMinus8);
  }
}

class Players : public ::testing::Test {
 protected:
  // The bindings are process-wide, so they are made once, before the first player of the suite is
  // built.
  static void SetUpTestSuite() {
    PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str());
    BindLUTUtilLibrary(fs::path(HLX_BIN_DIR "/libPNXLUTUtil.so").u16string());
    SetReaderModuleFolder(fs::path(HLX_BIN_DIR).u16string());
  }
  // TestFolder creates the folder when it is asked for, so this also works when no test has
  // written a clip.
  static void TearDownTestSuite() { fs::remove_all(st::TestFolder()); }

  // Returns an empty path without a failure when ffmpeg is missing, and with a non-fatal failure
  // when encoding goes wrong. The caller has to check the path before it opens a player.
  std::string Encode(const std::string& name, const std::string& encoder) {
    if (!st::tm::HaveFfmpeg()) return {};
    std::string error;
    const std::string path =
        st::EncodeClip(name, "testsrc2=size=128x64:rate=30000/1001", 3, encoder, 128, 64, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }
};

TEST_F(Players, TheX210RecordingOpensAndConvertsToRGB24) {
  if (!st::tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  // The camera's 10-bit 4:2:0 recording, delivered as X210, beside the
  // ordinary 8-bit one.
  const struct {
    const char* name;
    const char* encoder;
    std::int32_t mode;
  } clips[] = {{"X210MODE.MP4", "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -tag:v hvc1 -x265-params log-level=error", 2},
               {"ORDINARY.MP4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p", 1}};
  for (const auto& clip : clips) {
    SCOPED_TRACE(clip.name);
    const std::string path = Encode(clip.name, clip.encoder);
    ASSERT_FALSE(path.empty());
    ThreadMP4Player player(fs::path(path).u16string());
    BasicVideoInfo video;
    ASSERT_TRUE(player.getVideoInfo(video));
    // The mode is read back from the encoded file, not set by the test: the 10-bit HEVC clip must
    // give 2 and the 8-bit H.264 clip 1, with the X210 flag present for the first only.
    EXPECT_EQ(video.recordingMode, clip.mode);
    EXPECT_EQ((video.formatFlags & BasicVideoInfo::kFormatFlagX210) != 0, clip.mode == 2);
    ASSERT_TRUE(player.isOpened());
    std::vector<std::uint8_t> picture;
    ASSERT_TRUE(player.decodeSample(0, picture));
    // Zero-filled, so a conversion that wrote nothing would leave a sum of 0 and fail the check
    // below. The size is 128 * 64 * 3 = 24576 bytes, and the sum must exceed 24576 * 16, a mean
    // above 16.
    std::vector<std::uint8_t> rgb(128 * 64 * 3, 0);
    ASSERT_TRUE(player.toRGB24(picture, 128, 64, 128 * 3, rgb.data()));
    // testsrc2's picture is not black.
    std::uint64_t sum = 0;
    for (std::uint8_t v : rgb) sum += v;
    EXPECT_GT(sum, rgb.size() * 16);
  }
}

// A raw player whose development gamma the test chooses.
class GammaPlayer : public ThreadKRXPlayer {
 public:
  // The base constructor has finished by the time the gamma is assigned, so the value counts for
  // the develop calls that follow, not for the opening.
  GammaPlayer(const std::u16string& path, std::uint32_t gamma) : ThreadKRXPlayer(path) { developGamma = gamma; }
};

TEST_F(Players, RawDevelopmentBlocksAsTheSdkReceivesThem) {
  hlx::dynlib::Library stateModule;
  const std::string fake = HLX_BIN_DIR "/libhlx_fake_krxsdk.so";
  ASSERT_TRUE(stateModule.Open(fake));
  // The loader below opens the same path. One library loaded twice in a process shares its
  // globals, so this pointer sees what the SDK calls record. stateModule is declared first and
  // destroyed last, which keeps the pointer valid throughout.
  FakeKrxState* state = stateModule.Function<FakeKrxState* (*)()>("FakeKrxSdkState")();
  *state = FakeKrxState{};
  KrxSdkLoader loader(fs::path(fake).u16string());
  ASSERT_TRUE(loader.IsLoaded());
  KrxSdkHandle handle(&loader);
  SetKrxSdkProcessHandle(&handle);
  // The process handle points at a local, so it must be cleared on the early return of a failed
  // ASSERT too. Being declared after handle, this guard is destroyed before it.
  struct ResetHandle {
    ~ResetHandle() { SetKrxSdkProcessHandle(nullptr); }
  } reset;

  kx::KrxClip clip;
  const std::string path = (st::TestFolder() / "A001.KRX").string();
  ASSERT_TRUE(kx::WriteKrxClip(clip, path));
  const struct {
    std::uint32_t gamma;
    unsigned imageGamma, companion;
  } gammas[] = {{1, 1, 1}, {2, 2, 2}, {4, 4, 2}, {3, 1, 1}};
  // Gammas 1, 2 and 4 reach the image block unchanged, 4 with a companion of 2, while 3 is
  // replaced by 1 with companion 1.
  for (const auto& g : gammas) {
    SCOPED_TRACE(g.gamma);
    GammaPlayer player(fs::path(path).u16string(), g.gamma);
    ASSERT_TRUE(player.isOpened());
    std::vector<float> luma(std::size_t(clip.width) * clip.height, 0.0f);
    ASSERT_TRUE(player.developLuma(0, clip.width, clip.height, std::uint64_t(clip.width) * 4, luma.data()));
    // The blocks are indexed in 32-bit words, so word 11 lies at byte 44 and word 15 at byte 60.
    EXPECT_EQ(state->developBlock[11], 0u);  // +44: linear luma
    EXPECT_EQ(state->developBlock[17], 0u);  // +68
    EXPECT_EQ(state->imageBlock[15], g.imageGamma);  // +60
    EXPECT_EQ(state->imageBlock[3], g.companion);    // +12
    std::vector<std::uint8_t> rgb(std::size_t(clip.width) * clip.height * 3, 0);
    // The same player now develops to RGB: word 11 must change from 0 to 259 while the gamma pair
    // stays, so the output kind is set per call and the gamma is not tied to it.
    ASSERT_TRUE(player.developRGB24(1, clip.width, clip.height, std::uint64_t(clip.width) * 3, rgb.data()));
    EXPECT_EQ(state->developBlock[11], 259u);
    EXPECT_EQ(state->developBlock[17], 0u);
    EXPECT_EQ(state->imageBlock[15], g.imageGamma);
    EXPECT_EQ(state->imageBlock[3], g.companion);
  }
}

}  // namespace
