/*
 * Checks a frame's way through the upscaler: cutting it into overlapping tiles, reading the ISO
 * from its metadata, running the network and sharing the tiles between two pipelines. The echo
 * network adds the ISO element to its input, so at ISO 0 it is an identity and the output can be
 * held against a bicubic enlargement computed here. CUDA calls go through one shared runtime
 * table; the fixtures point it at the host device before anything is allocated and clear it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "libs/dlupscale/core/HLXDLUpscaleImpl.h"
#include "libs/dlupscale/kernels/HLXDLKernelMath.h"
#include "libs/dlupscale/model/HLXDLModels.h"
#include "libs/dlupscale/tests/UpscaleTestSupport.h"

namespace {

using hlx::dltest::CameraUnitBlock;
using hlx::dltest::Frame;
using namespace hlx::testsupport;

class PipelineOnHostDevice : public ::testing::Test {
 protected:
  void SetUp() override { HLXSetCudaRuntimeTable(&HLXHostCudaRuntime()); }
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

// The plan is five columns by three rows, numbered row by row in steps of 820 x 720 source pixels.
// Tiles start 10 pixels early to read a margin of context, which is reflected at the frame's edge.
// Tile 7 is column 2, row 1 and starts at (1630, 710).
TEST(TilePlan, FifteenOverlappingTilesCoverTheDoubledFrameOnce) {
  for (int width : {3840, 4096}) {
    SCOPED_TRACE(width);
    const std::vector<HLXDLTile> tiles = HLXDLPlanTiles(width, 2160);
    ASSERT_EQ(tiles.size(), 15u);
    for (int i = 0; i < 15; ++i) {
      EXPECT_EQ(tiles[i].number, i);
      EXPECT_EQ(tiles[i].x, -10 + 820 * (i % 5));
      EXPECT_EQ(tiles[i].y, -10 + 720 * (i / 5));
    }
    const int dw = 2 * width, dh = 4320;
    std::vector<std::uint8_t> writes(std::size_t(dw) * dh, 0);
    for (const HLXDLTile& t : tiles) {
      // Output blocks leave the margins out, so they abut where the tiles overlap. Five blocks of
      // 1640 would span 8200, past both doubled widths (7680 and 8192), so blocks have to be cut
      // at the frame's edge.
      const HLXDLBlock b = HLXDLOutputBlock(t, dw, dh);
      EXPECT_LE(b.x1 - b.x0, 1640);
      EXPECT_LE(b.y1 - b.y0, 1440);
      for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) ++writes[std::size_t(y) * dw + x];
    }
    EXPECT_TRUE(std::all_of(writes.begin(), writes.end(), [](std::uint8_t n) { return n == 1; }));
  }
}

TEST(TilePlan, EdgesReflectWithoutRepeatingTheEdge) {
  struct Case {
    int index, size, expected;
  };
  // Below zero, index i maps to -i; past the end it maps to 2 * (size - 1) - i. For 4109 in a
  // width of 3840 that is 7678 - 4109 = 3569.
  const Case cases[] = {{-10, 3840, 10}, {-1, 3840, 1}, {0, 3840, 0},       {3839, 3840, 3839},
                        {3840, 3840, 3838}, {4109, 3840, 3569}, {2160, 2160, 2158}, {2169, 2160, 2149}};
  for (const Case& c : cases) EXPECT_EQ(HLXDLReflect(c.index, c.size), c.expected) << c.index;
}

TEST(IsoElement, HoldsTheLowSixteenBitsOfTheInteger) {
  struct Case {
    float iso;
    std::uint16_t bits;
  };
  // The fraction is dropped and the integer cut to 16 bits: 100000 is 0x186A0 and leaves 0x86A0.
  // The last value becomes 4294967296 as a float, one more than 32 bits hold, and must still give
  // 0.
  const Case cases[] = {{0, 0x0000},      {800, 0x0320},     {100000, 0x86A0}, {65535, 0xFFFF},
                        {65536, 0x0000},  {800.9f, 0x0320},  {4294967295.0f, 0x0000}};
  for (const Case& c : cases) EXPECT_EQ(HLXDLMLCore::IsoBits(c.iso), c.bits) << c.iso;
}

TEST(EchoModel, SeesTheIsoElementBits) {
  HLXDLMLCore core(0, HLXDLEchoModel());
  core.Initialize(1680, 1480);
  auto input = MakeDLImageArray<std::uint16_t>(1, 1680, 1480);
  // With a zero input the output is the ISO element alone. Read as a half float, 0x0320 is
  // subnormal and 0x86A0 a small negative number, so neither may be flushed or clamped on the way.
  input->Fill(0);
  for (auto [iso, bits] : {std::pair{800.0f, 0x0320}, {100000.0f, 0x86A0}, {0.0f, 0x0000}}) {
    core.Evaluate(input, iso);
    const std::uint16_t* out = core.GetOutput()->GetData();
    EXPECT_EQ(out[0], bits) << iso;
    EXPECT_EQ(out[1680 * 1480 - 1], bits) << iso;
  }
  // With ISO 0 the echo passes the luma through: the identity core.
  for (std::size_t i = 0; i < input->Count(); ++i) input->GetData()[i] = std::uint16_t(0x3000 + i % 0x0C00);
  // The input holds the halves 0x3000 to 0x3BFF, 0.125 to just under 1, and each must come back
  // bit for bit.
  core.Evaluate(input, 0);
  EXPECT_TRUE(std::equal(input->GetData(), input->GetData() + input->Count(), core.GetOutput()->GetData()));
}

TEST(ModelCore, RefusesBytesThatAreNoModel) {
  static const unsigned char junk[] = {0x08, 0x07, 0x12, 0x00, 0xFF};
  HLXDLMLCore core(0, junk);
  // The refusal belongs to Initialize; the constructor takes the bytes without an error.
  EXPECT_THROW(core.Initialize(1680, 1480), HLXDLError);
}

TEST(FrameIso, ComesFromTheCameraUnitSet) {
  HLXDLUpscale_impl up(0, HLXDLEchoModel());
  struct Case {
    const char* name;
    std::vector<Bytes> items;
    float iso;
  };
  // The 32-bit item is preferred even when it comes second, but a zero in it counts as no value,
  // so the fourth case falls back to the 16-bit 640.
  const Case cases[] = {
      {"32-bit", {KlvItem(0x811E, BE32(800))}, 800},
      {"16-bit", {KlvItem(0x810B, BE16(400))}, 400},
      {"32-bit wins", {KlvItem(0x810B, BE16(400)), KlvItem(0x811E, BE32(100000))}, 100000},
      {"32-bit zero", {KlvItem(0x811E, BE32(0)), KlvItem(0x810B, BE16(640))}, 640},
      {"neither", {KlvItem(0x8115, BE16(3))}, 0},
  };
  for (const Case& c : cases) {
    auto block = CameraUnitBlock(c.items);
    EXPECT_EQ(up.ReadIso(block.object.get()), c.iso) << c.name;
  }
  EXPECT_EQ(up.ReadIso(nullptr), 0.0f);
  // A block without a type-2 record does not parse: ISO 0, no error.
  hlx::dltest::Metadata other(KlvContainer1Record(7, {1, 2, 3, 4}));
  EXPECT_EQ(up.ReadIso(other.object.get()), 0.0f);
  // An item too short for its kind has no value: the wrong kind.
  for (std::uint16_t tag : {std::uint16_t(0x811E), std::uint16_t(0x810B)}) {
    auto bad = CameraUnitBlock({KlvItem(tag, tag == 0x811E ? Bytes{1, 2, 3} : Bytes{1})});
    try {
      up.ReadIso(bad.object.get());
      ADD_FAILURE() << tag;
    } catch (const HLXDLError& e) {
      EXPECT_NE(std::string(e.what()).find(tag == 0x811E ? "Not UInt32" : "Not UInt16"), std::string::npos)
          << e.what();
    }
  }
}

// The bicubic enlargement of the frame computed here, reflected at the
// frame's edges as the tiles read it.
double ReferenceBicubic(const Frame& f, int X, int Y, int c) {
  // Cubic weights for a point a quarter pixel from its source pixel; they sum to 1, so flat areas
  // keep their value. Even output positions lie a quarter pixel before source pixel X / 2 and odd
  // ones a quarter pixel after it, which reverses the weights.
  static const double even[4] = {-0.03515625, 0.26171875, 0.87890625, -0.10546875};
  const int w = int(f.image->width), h = int(f.image->height);
  // X = 0 reads columns -2, -1, 0, 1, reflected to 2, 1, 0, 1. X = 1 starts one column later and
  // reads -1, 0, 1, 2.
  const int bx = X / 2 - 2 + (X & 1), by = Y / 2 - 2 + (Y & 1);
  double sum = 0;
  for (int i = 0; i < 4; ++i) {
    const double wy = (Y & 1) ? even[3 - i] : even[i];
    const int sy = HLXDLReflect(by + i, h);
    for (int j = 0; j < 4; ++j) {
      const double wx = (X & 1) ? even[3 - j] : even[j];
      sum += wy * wx * f.Get(std::uint64_t(HLXDLReflect(bx + j, w)), std::uint64_t(sy), c);
    }
  }
  return sum;
}

// Rows to compare: every 29th, and those on either side of each seam.
std::vector<int> RowsToCompare(int height) {
  std::vector<int> rows;
  for (int y = 0; y < height; y += 29) rows.push_back(y);
  // For 4320 rows this adds 1439, 1440, 2879 and 2880. The last row is added separately because
  // steps of 29 end at 4292.
  for (int seam = 1440; seam < height; seam += 1440) rows.insert(rows.end(), {seam - 1, seam});
  rows.push_back(height - 1);
  return rows;
}

TEST_F(PipelineOnHostDevice, WithStagesOffTheTilesGiveTheBicubicEnlargement) {
  Frame source(eImagePixelFormat_RGB24, 3840, 2160);
  hlx::dltest::FillPattern(source);
  Frame destination(eImagePixelFormat_RGB24, 7680, 4320);
  std::fill(destination.bytes.begin(), destination.bytes.end(), 0x01);  // no pattern value is 1
  auto pipeline = HLXDLPatchProcess::Create(0, HLXDLEchoModel());
  // With the three stages off and ISO 0, only colour conversion and rounding separate the bicubic
  // luma from the output, hence the tolerance of one code below.
  pipeline->post->params.highlightOn = pipeline->post->params.contrastOn = pipeline->post->params.amplitudeOn = false;
  for (const HLXDLTile& t : HLXDLPlanTiles(3840, 2160)) pipeline->ProcessTile(t, *source.image, 0, *destination.image);

  // Every sample written.
  EXPECT_EQ(std::count(destination.bytes.begin(), destination.bytes.end(), 0x01), 0);
  double worst = 0;
  for (int Y : RowsToCompare(4320)) {
    for (int X = 0; X < 7680; ++X) {
      for (int c = 0; c < 3; ++c) {
        const double reference = ReferenceBicubic(source, X, Y, c);
        worst = std::max(worst, std::abs(double(destination.Get(X, Y, c)) - reference));
        ASSERT_LE(std::abs(int(destination.Get(X, Y, c)) - int(std::lround(reference))), 1)
            << X << "," << Y << " plane " << c << " reference " << reference;
      }
    }
  }
  RecordProperty("worst", std::to_string(worst));
}

class InitialisedUpscaler : public PipelineOnHostDevice {
 protected:
  void SetUp() override {
    // The table has to be in place first, because building the pipelines allocates through it.
    PipelineOnHostDevice::SetUp();
    up = std::make_unique<HLXDLUpscale_impl>(0, HLXDLEchoModel());
    up->BuildPipelines();
  }
  std::unique_ptr<HLXDLUpscale_impl> up;
};

TEST_F(InitialisedUpscaler, TilesAlternateBetweenTheTwoPipelines) {
  Frame source(eImagePixelFormat_RGB48, 4096, 2160);
  hlx::dltest::FillPattern(source);
  Frame destination(eImagePixelFormat_RGB48, 8192, 4320);
  auto block = CameraUnitBlock({KlvItem(0x811E, BE32(0))});  // ISO 0: the echo is the identity
  ASSERT_TRUE(up->Upscale(source.image.get(), block.object.get(), destination.image.get()));
  // Even tile numbers belong to the first pipeline and odd ones to the second. Sorting keeps the
  // check independent of the order in which the tiles were recorded.
  std::vector<int> even = up->pipelines[0]->tilesRun, odd = up->pipelines[1]->tilesRun;
  std::sort(even.begin(), even.end());
  std::sort(odd.begin(), odd.end());
  EXPECT_EQ(even, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(odd, (std::vector<int>{1, 3, 5, 7, 9, 11, 13}));
  // The amplitude stage keeps the bicubic luma where the identity did not
  // move it: samples near the reference (16-bit, so matrix rounding shows).
  for (int Y : {0, 1439, 1440, 4319})
    for (int X : {0, 1639, 1640, 8191})
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(double(destination.Get(X, Y, c)), ReferenceBicubic(source, X, Y, c), 24.0) << X << "," << Y;
}

TEST_F(InitialisedUpscaler, RefusesFramesItCannotTake) {
  struct Case {
    const char* name;
    std::uint32_t format, dstFormat;
    std::uint64_t w, h, dw, dh;
    std::int64_t sourceSizeChange;
  };
  const Case cases[] = {
      {"1920x1080", eImagePixelFormat_RGB24, eImagePixelFormat_RGB24, 1920, 1080, 3840, 2160, 0},
      {"4096x2176", eImagePixelFormat_RGB24, eImagePixelFormat_RGB24, 4096, 2176, 8192, 4352, 0},
      {"tiny", eImagePixelFormat_RGB24, eImagePixelFormat_RGB24, 8, 8, 16, 16, 0},
      {"destination not doubled", eImagePixelFormat_RGB24, eImagePixelFormat_RGB24, 3840, 2160, 7680, 4319, 0},
      {"formats differ", eImagePixelFormat_RGB48, eImagePixelFormat_RGB24, 3840, 2160, 7680, 4320, 0},
      {"not RGB", eImagePixelFormat_NV12, eImagePixelFormat_NV12, 3840, 2160, 7680, 4320, 0},
      {"source buffer short", eImagePixelFormat_RGB24, eImagePixelFormat_RGB24, 3840, 2160, 7680, 4320, -1},
  };
  for (const Case& c : cases) {
    // Null metadata means ISO 0 and is accepted, so the refusal comes from the frames. A size
    // change of -1 leaves 24883199 bytes where stride times height needs 24883200.
    Frame source(c.format, c.w, c.h, 0, c.sourceSizeChange);
    Frame destination(c.dstFormat, c.dw, c.dh);
    EXPECT_FALSE(up->Upscale(source.image.get(), nullptr, destination.image.get())) << c.name;
  }
  Frame source(eImagePixelFormat_RGB24, 3840, 2160);
  Frame destination(eImagePixelFormat_RGB24, 7680, 4320);
  EXPECT_FALSE(up->Upscale(nullptr, nullptr, destination.image.get()));
  EXPECT_FALSE(up->Upscale(source.image.get(), nullptr, nullptr));
  // A stride shorter than a row.
  source.image->stride = 3840 * 3 - 1;
  EXPECT_FALSE(up->Upscale(source.image.get(), nullptr, destination.image.get()));
  for (const HLXDLPatchProcess* p : {up->pipelines[0].get(), up->pipelines[1].get()}) EXPECT_TRUE(p->tilesRun.empty());
}

TEST_F(InitialisedUpscaler, AnIsoItemOfTheWrongKindFailsTheFrame) {
  Frame source(eImagePixelFormat_RGB24, 3840, 2160);
  std::fill(source.bytes.begin(), source.bytes.end(), 0);
  Frame destination(eImagePixelFormat_RGB24, 7680, 4320);
  auto bad = CameraUnitBlock({KlvItem(0x811E, {1, 2, 3})});
  // ReadIso throws for this item; Upscale has to turn that into false and not let the error out.
  EXPECT_FALSE(up->Upscale(source.image.get(), bad.object.get(), destination.image.get()));
}

TEST(Upscaler, UpscaleBeforeInitializeFails) {
  HLXDLUpscale_impl up(0, HLXDLEchoModel());
  Frame source(eImagePixelFormat_RGB24, 3840, 2160);
  Frame destination(eImagePixelFormat_RGB24, 7680, 4320);
  EXPECT_FALSE(up.Upscale(source.image.get(), nullptr, destination.image.get()));
}

}  // namespace

namespace {

// The host device whose launches all fail once the pipelines are built.
int FailingLaunch(const HLXCudaLaunch&) { return kHLXCudaErrorInvalidDeviceFunction; }
int FailedLastError() { return kHLXCudaErrorInvalidDeviceFunction; }

TEST_F(InitialisedUpscaler, AFailingTileFailsTheFrameAfterEveryQueuedTileRan) {
  HLXCudaRuntimeTable failing = HLXHostCudaRuntime();
  failing.launch = FailingLaunch;
  failing.getLastError = FailedLastError;
  // Swapped in only now: SetUp built the pipelines on the working table, so the failure comes from
  // the launches and not from an allocation.
  HLXSetCudaRuntimeTable(&failing);
  Frame source(eImagePixelFormat_RGB24, 3840, 2160);
  std::fill(source.bytes.begin(), source.bytes.end(), 0);
  Frame destination(eImagePixelFormat_RGB24, 7680, 4320);
  EXPECT_FALSE(up->Upscale(source.image.get(), nullptr, destination.image.get()));
  // A failed tile is still recorded and does not cancel those behind it. ProcessTile takes the
  // frames by reference, so Upscale must not return while tiles are pending: the caller could free
  // the frames under them.
  EXPECT_EQ(up->pipelines[0]->tilesRun.size() + up->pipelines[1]->tilesRun.size(), 15u);
}

}  // namespace
