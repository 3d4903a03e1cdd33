// The pixel-converter task: the conversion kind it picks for a clip, and
// its step driven directly (the thread ended first) into a recording sink.
#include <gtest/gtest.h>

#include <random>

#include "app/moviekit/FBCMovieKitMovieImagePixelConverterTask.h"
#include "app/moviekit/tests/pixels/PixelChain.h"

namespace {

using pixeltest::Frame;
using pixeltest::RecordingSink;
using pixeltest::StatedUpstream;
using pixeltest::VideoRecord;

// Each row holds primaries, transfer and format class as VideoRecord takes them, then the expected
// kind, with -1 where no kind fits. The format class matters to the log curves: BT.709 with
// transfer 4 gives 9 for class 1 but 12 for class 2, while BT.709 with transfer 1 gives 0 for
// both.
TEST(PixelConversionKind, ChosenFromTheVideoRecord) {
  struct Case {
    int primaries, transfer, formatClass;
    std::int32_t kind;
  } cases[] = {
      {0, 1, 1, -1},  // unknown primaries
      {1, 1, 0, -1},  // unknown format class
      {1, 1, 1, 0},   {1, 3, 1, 1},   {1, 4, 1, 9},   {1, 5, 1, 3},   {1, 2, 1, -1},  {1, 6, 1, -1},
      {2, 1, 1, 6},   {2, 2, 1, 7},   {2, 3, 1, 2},   {2, 4, 1, 10},  {2, 5, 1, 4},   {2, 6, 1, 8},
      {3, 4, 1, 11},  {3, 5, 1, 5},   {3, 1, 1, -1},
      {1, 4, 2, 12},  {1, 5, 2, 15},  {2, 4, 2, 13},  {2, 5, 2, 16},  {3, 4, 2, 14},  {3, 5, 2, 17},
      {0, 4, 2, -1},  // X210 with unknown primaries
      {1, 1, 2, 0},   {2, 6, 2, 8},   // X210 without a log curve: the ordinary rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.primaries << "/" << c.transfer << "/" << c.formatClass);
    EXPECT_EQ(ChoosePixelConversionKind(VideoRecord(c.primaries, c.transfer, c.formatClass, 64, 32)), c.kind);
  }
}

TEST(PixelConverterBytes, ByOutputFormat) {
  // Only the first element names its type; the bare braces after it convert to that same pair.
  // Formats without a pixel size give 0 instead of failing.
  for (auto [format, bytes] : {std::pair{12u, 3}, {18u, 3}, {13u, 4}, {16u, 6}, {19u, 6}, {20u, 0}, {0u, 0}, {5u, 0}})
    EXPECT_EQ(PixelConverterBytesPerPixel(format), bytes) << format;
}

// A fixed seed makes mt19937 repeat the same bytes on every run, so a mismatch can be reproduced.
std::vector<std::uint8_t> RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) b = static_cast<std::uint8_t>(rng());
  return v;
}

// Two 16-bit words per pixel, low byte first, so a 64x32 frame takes 8192 bytes. The remainder is
// at most 876, which keeps every sample within 64 to 940: 940 is 0x3AC and is stored as AC 03.
std::vector<std::uint8_t> X210Frame(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> v(std::size_t(w) * h * 4);
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
    const std::uint32_t s = 64 + rng() % 877;
    v[i] = static_cast<std::uint8_t>(s);
    v[i + 1] = static_cast<std::uint8_t>(s >> 8);
  }
  return v;
}

// A task whose thread has ended, so the test runs each step itself,
// connected from a stated upstream to a recording sink.
struct StepRig {
  // Frames passed to Step must fit this size; in NV12 that is 64 * 32 * 3 / 2 = 3072 bytes.
  static constexpr std::int32_t kW = 64, kH = 32;
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> task;
  CUSharedPtr<StatedUpstream> upstream;
  CUSharedPtr<RecordingSink> sink;

  // The default sink block, 12288 bytes, holds a frame at six bytes per pixel. The task's input
  // blocks have four bytes per pixel, enough for X210 as well as NV12. If creation fails, the rig
  // is left without task and sink, so tests check the task before using it.
  explicit StepRig(const BasicVideoInfo& video, std::int32_t sinkBlock = kW * kH * 6) {
    CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> p(new FBCMovieKitMovieImagePixelConverterTaskInitParam());
    p->videoInfo = video;
    p->blockSize = kW * kH * 4;
    p->blockCount = 3;
    task = FBCMovieKitMovieImagePixelConverterTask::Create(p);
    if (!task) return;
    // Ended before anything is connected, so that Process runs on the test's thread alone and each
    // Step has one predictable result.
    task->Terminate();
    upstream = CUSharedPtr<StatedUpstream>(new StatedUpstream(kOutputNV12, kW, kH));
    sink = CUSharedPtr<RecordingSink>(new RecordingSink(sinkBlock, 3));
    task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream));
    task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  }
  // Disconnects while the rig still holds the sink: members are destroyed in reverse order, the
  // sink first and the task last.
  ~StepRig() {
    if (task) task->SetDownstream({});
  }
  // Borrows a sample from the task's own input pool, queues it and runs one step. 0xDEAD means the
  // frame was never lent, filled or accepted, which keeps a setup failure apart from what Process
  // returns.
  FBCMovieKitResult Step(const std::vector<std::uint8_t>& bytes, std::int32_t kind, std::int64_t index) {
    CUSharedPtr<FBCMovieKitMediaSample> frame = Frame(*task, bytes, kind, kW, kH, index);
    if (!frame) return 0xDEAD;
    if (task->ReceiveSample(CUSharedPtr<CUObject>(frame)) != ResultSuccess) return 0xDEAD;
    return task->Process();
  }
};

TEST(PixelConverterTask, ConvertsIntoTheDownstreamSampleWithItsDescription) {
  StepRig rig(VideoRecord(2, 1, 1, StepRig::kW, StepRig::kH));  // BT.2020, video range: kind 6
  ASSERT_TRUE(rig.task);
  EXPECT_EQ(rig.task->GetOutputWidth(), StepRig::kW);
  EXPECT_EQ(rig.task->GetOutputHeight(), StepRig::kH);
  ASSERT_TRUE(rig.task->GetTimeStamp());
  // The duration comes from the connected upstream; no frame has been handed over yet.
  EXPECT_EQ(rig.task->GetTimeStamp()->GetValue(), 1001);
  const auto nv12 = RandomBytes(StepRig::kW * StepRig::kH * 3 / 2, 9);
  // No output format yet: the frame is let go and nothing is delivered.
  EXPECT_EQ(rig.Step(nv12, kOutputNV12, 0), ResultNoMoreData);
  // ResultNoMoreData is also what a converted frame returns, so only the sink's count tells the
  // two cases apart.
  EXPECT_EQ(rig.sink->Count(), 0u);

  // Format 16 set after connecting: the first frame is converted at 16 bits.
  rig.task->SetOutputFormat(kOutputRGB16);
  EXPECT_EQ(rig.task->GetOutputFrameBytes(), StepRig::kW * StepRig::kH * 6);
  EXPECT_EQ(rig.Step(nv12, kOutputNV12, 7), ResultNoMoreData);
  EXPECT_EQ(rig.task->GetConversionKind(), 6);
  ASSERT_EQ(rig.sink->Count(), 1u);
  const auto d = rig.sink->All()[0];
  EXPECT_EQ(d.frameIndex, 7);
  // Frame stamps index n at n * 1001, so the start must arrive as 7007; the sink would record -1
  // if the stamp were lost.
  EXPECT_EQ(d.start, 7 * 1001);
  EXPECT_EQ(d.outputFormat, kOutputRGB16);
  EXPECT_EQ(d.size, StepRig::kW * StepRig::kH * 6);
  ASSERT_TRUE(d.hasImage);
  // The image object describes the sample's own block, not a second copy of the pixels.
  EXPECT_TRUE(d.imageOverBlock);
  EXPECT_EQ(d.pixelFormat, 1u);
  EXPECT_EQ(d.imageWidth, 64u);
  EXPECT_EQ(d.imageHeight, 32u);
  EXPECT_EQ(d.stride, 64u * 6);
  EXPECT_EQ(d.imageSize, 64u * 6 * 32);
  EXPECT_EQ(d.layout, 1u);
  EXPECT_EQ(d.gamut, 2);
  EXPECT_EQ(d.gamma, 1);
  EXPECT_EQ(d.matrix, 2);
  // The clip is video range, but the RGB delivered is described as full range.
  EXPECT_EQ(d.fullRange, 1);
  // The pixels are the converter's.
  HLXYCbCrToRGBConverterImpl reference;
  // Same kind and size as the task chose. The 1 after the size goes with six bytes per pixel, as
  // the expected buffer has, so the outputs can be compared byte for byte.
  ASSERT_TRUE(reference.Setup(6, false, false, StepRig::kW, StepRig::kH, 1, true, 0));
  std::vector<std::uint8_t> expected(StepRig::kW * StepRig::kH * 6);
  ASSERT_TRUE(reference.ConvertNV12(nv12.data(), expected.data()));
  EXPECT_EQ(d.bytes, expected);
}

TEST(PixelConverterTask, FramesItCannotConvertFail) {
  const auto nv12 = RandomBytes(StepRig::kW * StepRig::kH * 3 / 2, 2);
  {
    SCOPED_TRACE("no conversion kind fits the clip");
    StepRig rig(VideoRecord(0, 1, 1, StepRig::kW, StepRig::kH));
    ASSERT_TRUE(rig.task);
    // An output format is needed here: without one the frame would be let go with ResultNoMoreData
    // and the missing kind would not show as a failure.
    rig.task->SetOutputFormat(kOutputRGB8);
    EXPECT_EQ(rig.task->GetConversionKind(), -1);
    EXPECT_FALSE(rig.task->HasConverter());
    EXPECT_EQ(rig.Step(nv12, kOutputNV12, 0), ResultProcessFailed);
    // A second frame fails in the same way, so the error is reported for each frame and not just
    // once.
    EXPECT_EQ(rig.Step(nv12, kOutputNV12, 1), ResultProcessFailed);
    EXPECT_EQ(rig.sink->Count(), 0u);
  }
  {
    SCOPED_TRACE("inputs the converter does not take");
    StepRig rig(VideoRecord(1, 1, 1, StepRig::kW, StepRig::kH));
    rig.task->SetOutputFormat(kOutputRGB8);
    EXPECT_EQ(rig.Step(nv12, 3, 0), ResultProcessFailed);
    EXPECT_EQ(rig.Step({}, kOutputNV12, 1), ResultProcessFailed);  // empty input
    // A frame shorter than the clip's size is refused before it is read.
    EXPECT_EQ(rig.Step(std::vector<std::uint8_t>(nv12.begin(), nv12.end() - 64), kOutputNV12, 2), ResultProcessFailed);
    // A good frame after three refused ones is still converted: a refusal leaves nothing behind
    // that blocks the next frame.
    EXPECT_EQ(rig.Step(nv12, kOutputNV12, 3), ResultNoMoreData);
    ASSERT_EQ(rig.sink->Count(), 1u);
    EXPECT_EQ(rig.sink->All()[0].frameIndex, 3);
  }
  {
    SCOPED_TRACE("an output sample too small for the frame");
    // An RGB8 frame needs 64 * 32 * 3 = 6144 bytes and the block has 6143, so this sits exactly
    // one byte under the limit.
    StepRig rig(VideoRecord(1, 1, 1, StepRig::kW, StepRig::kH), StepRig::kW * StepRig::kH * 3 - 1);
    // Lent samples already state a data size of 5, so the refusal is tried on a sample whose size
    // is not fresh.
    rig.sink->presetSize = 5;
    rig.task->SetOutputFormat(kOutputRGB8);
    EXPECT_EQ(rig.Step(nv12, kOutputNV12, 0), ResultProcessFailed);
    EXPECT_EQ(rig.sink->Count(), 0u);
  }
}

// The same input frame is stepped three times, so any difference in the output comes from the LUT
// setting alone.
TEST(PixelConverterTask, ANewLutChoiceRebuildsTheConverterBeforeTheNextFrame) {
  StepRig rig(VideoRecord(2, 1, 2, StepRig::kW, StepRig::kH));  // X210, BT.2020 video range
  ASSERT_TRUE(rig.task);
  rig.task->SetOutputFormat(kOutputRGB16);
  const auto x210 = X210Frame(StepRig::kW, StepRig::kH, 4);
  EXPECT_EQ(rig.Step(x210, kOutputX210, 0), ResultNoMoreData);
  rig.task->SetApplyLUT(false);  // the current value: nothing changes
  EXPECT_EQ(rig.Step(x210, kOutputX210, 1), ResultNoMoreData);
  rig.task->SetApplyLUT(true);
  EXPECT_EQ(rig.Step(x210, kOutputX210, 2), ResultNoMoreData);
  const auto all = rig.sink->All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].bytes, all[1].bytes);
  EXPECT_EQ(all[1].gamut, 2);
  EXPECT_NE(all[2].bytes, all[1].bytes);  // through the LUT
  // The description has to change together with the pixels: gamut and matrix go from the clip's 2
  // to 1 once the LUT is applied.
  EXPECT_EQ(all[2].gamut, 1);
  EXPECT_EQ(all[2].gamma, 1);
  EXPECT_EQ(all[2].matrix, 1);
}

TEST(PixelConverterTask, CreationAndConnection) {
  EXPECT_FALSE(FBCMovieKitMovieImagePixelConverterTask::Create({}));
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> noPool(new FBCMovieKitMovieImagePixelConverterTaskInitParam());
  // Parameters left at their defaults, with no block size or count set, are refused just like
  // missing ones.
  EXPECT_FALSE(FBCMovieKitMovieImagePixelConverterTask::Create(noPool));

  StepRig rig(VideoRecord(1, 1, 1, StepRig::kW, StepRig::kH));
  ASSERT_TRUE(rig.task);
  EXPECT_TRUE(rig.task->HasConverter());  // built when the upstream was connected
  // Output is written into samples the downstream lends, so the task has no allocator of its own
  // to offer.
  EXPECT_FALSE(rig.task->GetAllocator());
  rig.task->SetOutputFormat(kOutputRGB8);
  EXPECT_EQ(rig.task->GetOutputFrameBytes(), StepRig::kW * StepRig::kH * 3);
  rig.task->SetUpstream({});
  EXPECT_EQ(rig.task->GetOutputWidth(), 0);
  // The output format is still RGB8, but with the upstream gone the size is 0 by 0, and so the
  // byte count is 0 too.
  EXPECT_EQ(rig.task->GetOutputFrameBytes(), 0);
  EXPECT_FALSE(rig.task->GetTimeStamp());
}

}  // namespace
