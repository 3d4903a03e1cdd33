// The optical-transform task on a recording fake transform: how it makes and
// configures the object, where the transformed frame goes, the frames it
// refuses, and the calibration requests. Each step is run by the test
// itself (the task's thread ended first).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/tests/pixels/PixelChain.h"
#include "app/moviekit/tests/transform/FakeOptra.h"

namespace {

using optratest::FakeFactoryScope;
using optratest::Script;
using optratest::TheRecord;
using pixeltest::Frame;
using pixeltest::RecordingSink;
using pixeltest::StatedUpstream;
using pixeltest::VideoRecord;
using Calls = std::vector<std::string>;

// One RGB48 frame is 128 x 64 x 6 = 49152 bytes and one RGB24 frame 24576. The size equals the
// fake's default input size, so no resize call shows up in the expected lists.
constexpr std::int32_t kW = 128, kH = 64;

// The task and the test share the returned object: the task writes accepted calibration values
// back into it, and tests read them there. Each call builds a new one, so the edits of one case do
// not reach the next.
CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> Parameters() {
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> p(new FBCMovieKitMovieOptraIFTaskInitParam());
  p->sourcePath = CUStringWin::CreateWithText(u"/clips/A001.MP4");
  p->outputWidth = kW;
  p->outputHeight = kH;
  p->blockSize = kW * kH * 6;
  p->blockCount = 3;
  p->format = GetExportFormatTraits(kExportDPX);
  p->pan = 0;
  p->videoInfo = VideoRecord(1, 1, 1, kW, kH);
  return p;
}

// Connects a task between a stated upstream and a recording sink, with its thread ended so that
// Step decides when work happens. A fake factory scope has to be declared before the rig, so that
// it is still in place when the first step makes the transform and when the rig is destroyed.
struct StepRig {
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> parameters;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> task;
  CUSharedPtr<StatedUpstream> upstream;
  CUSharedPtr<RecordingSink> sink;

  explicit StepRig(CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> p, std::uint32_t format = kOutputRGB16,
                   std::int32_t sinkBlock = kW * kH * 6)
      : parameters(p) {
    task = FBCMovieKitMovieOptraIFTask::Create(p);
    // When creation fails, upstream and sink stay empty too, so a test has to check `task` before
    // it uses the rig.
    if (!task) return;
    task->Terminate();
    upstream = CUSharedPtr<StatedUpstream>(new StatedUpstream(format, kW, kH));
    sink = CUSharedPtr<RecordingSink>(new RecordingSink(sinkBlock, 3));
    task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream));
    task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
    task->SetOutputFormat(format);
  }
  ~StepRig() {
    // Members are destroyed in reverse order, the sink before the task, so the link between them
    // is cut first.
    if (task) task->SetDownstream({});
  }
  // Hands in one frame and runs one step. The value 0xDEAD stands for a frame that could not be
  // borrowed or queued, so such a failure is not mistaken for one of the results a test expects
  // from Process.
  FBCMovieKitResult Step(std::int64_t index, std::int32_t bytes = kW * kH * 6, bool end = false,
                         std::int32_t reduction = 0) {
    CUSharedPtr<FBCMovieKitMediaSample> frame =
        Frame(*task, std::vector<std::uint8_t>(static_cast<std::size_t>(bytes), 0x40), kOutputRGB16, kW, kH, index);
    if (!frame) return 0xDEAD;
    frame->end = end;
    frame->reduction = reduction;
    if (task->ReceiveSample(CUSharedPtr<CUObject>(frame)) != ResultSuccess) return 0xDEAD;
    return task->Process();
  }
};

TEST(OptraTaskHelpers, ThreadCounts) {
  struct Case {
    // Threads equal the workers but are at least 1. Frames in flight are half of that, rounded
    // down and also at least 1: 8 gives 4, 3 gives 1, and 0 workers give 1 and 1.
    std::uint32_t workers, threads, inFlight;
  } cases[] = {{8, 8, 4}, {1, 1, 1}, {3, 3, 1}, {16, 16, 8}, {0, 1, 1}};
  for (const Case& c : cases) {
    const OptraThreadCounts counts = OptraTaskThreadCounts(c.workers);
    EXPECT_EQ(counts.threads, c.threads) << c.workers;
    EXPECT_EQ(counts.inFlight, c.inFlight) << c.workers;
  }
}

TEST(OptraTaskHelpers, MapColorDescription) {
  struct Case {
    std::int32_t colorSpace, gamma;
    bool ok;
    // The pair decides, not the colour space alone: gamma 260 is refused with space 0 but accepted
    // with 2 and 65537, and 65 is accepted with 0 but refused with 2. In space 0 the last flag is
    // 0 except for gamma 5, where it is 1.
    std::uint8_t primaries, transfer, matrix, ycbcrFull;
  } cases[] = {
      {0, 66, true, 1, 1, 1, 0},     {0, 65, true, 1, 1, 1, 0},     {0, 5, true, 1, 2, 1, 1},
      {0, 258, true, 1, 1, 1, 0},    {0, 260, false, 0, 0, 0, 0},   {2, 260, true, 2, 17, 1, 1},
      {2, 259, true, 2, 1, 1, 1},    {2, 65, false, 0, 0, 0, 0},    {3, 131331, true, 9, 18, 9, 1},
      {3, 131330, true, 9, 16, 9, 1}, {3, 6, true, 9, 2, 9, 1},      {65537, 260, true, 11, 17, 1, 1},
      {65537, 258, false, 0, 0, 0, 0}, {1, 66, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.colorSpace << "/" << c.gamma);
    // The 9 is a value that no accepted row gives for this flag, so it shows whether the function
    // wrote to its outputs before refusing.
    std::uint8_t primaries = 0, transfer = 0, matrix = 0, rgbFull = 0, ycbcrFull = 9;
    ASSERT_EQ(MapColorDescription(c.colorSpace, c.gamma, &primaries, &transfer, &matrix, &rgbFull, &ycbcrFull), c.ok);
    if (!c.ok) {
      EXPECT_EQ(ycbcrFull, 9);  // nothing written
      continue;
    }
    EXPECT_EQ(primaries, c.primaries);
    EXPECT_EQ(transfer, c.transfer);
    EXPECT_EQ(matrix, c.matrix);
    EXPECT_EQ(rgbFull, 1);
    EXPECT_EQ(ycbcrFull, c.ycbcrFull);
  }
}

// The object's configuration calls for a set of parameters.
struct ConfigCase {
  const char* name;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*edit)(FBCMovieKitMovieOptraIFTaskInitParam&);
  std::uint32_t outputFormat;
  Calls calls;
};

void NoEdit(FBCMovieKitMovieOptraIFTaskInitParam&) {}

// The stabilisation calls are made even when it is off: mode 0, correction 1, then disabled. Only
// mode 100 and mode 103 leave them out in the cases below.
const Calls kStab = {"LoadStabParamMode(0)", "SetStabParamMode(0)", "SetStabCorrectionParam(1)", "SetStabEnabled(0)"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(OptraTaskConfiguration, CallsRecordedOnTheObject) {
  // The last number of SetOutputImageInfo follows the projection mode, and the first depends on
  // it: mode 1 gives 3, 100 gives 2, 103 gives 4, 4 gives 5 and 5 gives 1. The lists are compared
  // whole, so both the order and an extra call matter.
  const Calls head = {"SetInputPixelFormat(1,0,0)", "SetOutputImageInfo(3,128,64,0,1)", "Tilt(0)", "Roll(0)"};
  const ConfigCase cases[] = {
      {"plain RGB48", NoEdit, kOutputRGB16,
       Join({head, {"SetParamMHCr(0,0,0)", "SetLensImageAdjustState(0)", "SetLensMaskState(0)"}, kStab,
             {"ApplyParameters"}})},
      {"RGB24, mask, stabilisation, automatic tilt",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) {
         // The 8-bit format changes the first number of SetInputPixelFormat from 1 to 0. The other
         // edits each appear as one argument: mask 1, tilt 1, data mode 2, correction 3, enabled
         // 1.
         p.format = GetExportFormatTraits(kExportH264);
         p.lensMask = true;
         p.stabilisation = true;
         p.stabilisationDataMode = 2;
         p.stabilisationCorrection = 3;
         p.autoTilt = true;
       },
       kOutputRGB8,
       {"SetInputPixelFormat(0,0,0)", "SetOutputImageInfo(3,128,64,0,1)", "Tilt(1)", "Roll(0)", "SetParamMHCr(0,0,0)",
        "SetLensImageAdjustState(0)", "SetLensMaskState(1)", "LoadStabParamMode(2)", "SetStabParamMode(2)",
        "SetStabCorrectionParam(3)", "SetStabEnabled(1)", "ApplyParameters"}},
      {"mode 100 skips mask, calibration and stabilisation",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) {
         p.projectionMode = 100;
         // Valid calibration values are set on purpose: the list must still show adjust state 0
         // and no SetLensImageAdjustParam.
         p.calibrationValid = true;
         p.calibrationValues = {1, 2, 3, 4, 5, 6, 7, 8};
         p.stabilisation = true;
       },
       kOutputRGB16,
       {"SetInputPixelFormat(1,0,0)", "SetOutputImageInfo(2,128,64,0,100)", "Tilt(0)", "Roll(0)",
        "SetParamMHCr(0,0,0)", "SetLensImageAdjustState(0)", "ApplyParameters"}},
      {"mode 103", [](FBCMovieKitMovieOptraIFTaskInitParam& p) { p.projectionMode = 103; }, kOutputRGB16,
       {"SetInputPixelFormat(1,0,0)", "SetOutputImageInfo(4,128,64,0,103)", "Tilt(0)", "Roll(0)",
        "SetParamMHCr(0,0,0)", "SetLensImageAdjustState(0)", "ApplyParameters"}},
      {"pan 250 is not sent", [](FBCMovieKitMovieOptraIFTaskInitParam& p) { p.pan = 250; }, kOutputRGB16,
       Join({head, {"SetLensImageAdjustState(0)", "SetLensMaskState(0)"}, kStab, {"ApplyParameters"}})},
      {"pan -200 is sent",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) {
         p.pan = -200;
         p.tilt = 200;
         p.roll = 5;
       },
       kOutputRGB16,
       Join({head, {"SetParamMHCr(-200,200,5)", "SetLensImageAdjustState(0)", "SetLensMaskState(0)"}, kStab,
             {"ApplyParameters"}})},
      {"calibration values applied",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) {
         p.calibrationValid = true;
         // These are large values that must still be accepted; 2000000 as the first value is
         // refused in the calibration outcomes below. The values are sent after the mask state and
         // before the stabilisation calls.
         p.calibrationValues = {1000000, -5, 3, 4, 5000, -5000, 7, 8};
       },
       kOutputRGB16,
       Join({head,
             {"SetParamMHCr(0,0,0)", "SetLensImageAdjustState(1)", "SetLensMaskState(0)",
              "SetLensImageAdjustParam(1e+06,-5,3,4,5000,-5000,7,8)"},
             kStab, {"ApplyParameters"}})},
      {"the unset marker keeps the object's values",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) { p.calibrationValid = true; }, kOutputRGB16,
       Join({head, {"SetParamMHCr(0,0,0)", "SetLensImageAdjustState(1)", "SetLensMaskState(0)"}, kStab,
             {"ApplyParameters"}})},
      {"fisheye mode 4 takes the side-by-side mask",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) {
         p.projectionMode = 4;
         // In this mode the side-by-side flag alone switches the mask on, although `lensMask` is
         // not set. The third number of SetInputPixelFormat is 1 in modes 4 and 5 and 0 in the
         // other modes listed.
         p.lensMask3DSBS = true;
       },
       kOutputRGB16,
       Join({{"SetInputPixelFormat(1,0,1)", "SetOutputImageInfo(5,128,64,0,4)", "Tilt(0)", "Roll(0)",
              "SetParamMHCr(0,0,0)", "SetLensImageAdjustState(0)", "SetLensMaskState(1)"},
             kStab, {"ApplyParameters"}})},
      {"fisheye mode 5 without a mask",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) {
         p.projectionMode = 5;
         // Both mask flags are set and the mask state must still be 0. The input variant shows up
         // as the second number of SetInputPixelFormat.
         p.lensMask = true;
         p.lensMask3DSBS = true;
         p.inputVariant = true;
       },
       kOutputRGB16,
       Join({{"SetInputPixelFormat(1,1,1)", "SetOutputImageInfo(1,128,64,0,5)", "Tilt(0)", "Roll(0)",
              "SetParamMHCr(0,0,0)", "SetLensImageAdjustState(0)", "SetLensMaskState(0)"},
             kStab, {"ApplyParameters"}})},
      {"no output size: the input's width by half of it",
       [](FBCMovieKitMovieOptraIFTaskInitParam& p) {
         // With both sizes zero, the task takes the width that the object reports, 128, and half
         // of it, 64, as the height.
         p.outputWidth = 0;
         p.outputHeight = 0;
       },
       kOutputRGB16,
       Join({{"SetInputPixelFormat(1,0,0)", "SetOutputImageInfo(3,128,64,0,1)", "Tilt(0)", "Roll(0)",
              "SetParamMHCr(0,0,0)", "SetLensImageAdjustState(0)", "SetLensMaskState(0)"},
             kStab, {"ApplyParameters"}})},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scope in each round empties the call list, so the comparison covers one task's
    // configuration only.
    FakeFactoryScope fake;
    auto p = Parameters();
    c.edit(*p);
    StepRig rig(p, c.outputFormat);
    ASSERT_TRUE(rig.task);
    // The object is made and configured at the first frame, so one step is enough to record the
    // whole list. The byte count has to fit the format: 24576 for RGB24 and 49152 for RGB48.
    EXPECT_EQ(rig.Step(0, kW * kH * (c.outputFormat == kOutputRGB8 ? 3 : 6)), ResultNoMoreData);
    EXPECT_EQ(TheRecord().Calls(), c.calls);
    EXPECT_EQ(TheRecord().path, "/clips/A001.MP4");
  }
}

TEST(OptraTaskConfiguration, YCbCrInputOnCUDA) {
  struct Case {
    const char* name;
    std::int32_t formatCode;
    std::uint32_t outputFormat;
    bool raw, lut;
    BasicVideoInfo video;
    // Only the first recorded call is compared. Its last two numbers are the matrix and the
    // full-range flag: 1 and 0 for the BT.709 row, 9 and 1 for BT.2020 full. The row with a LUT
    // has the same video record as the BT.2020 one, yet gives 1 and 0.
    std::string call;
  } cases[] = {
      {"HEVC 10-bit, BT.709", 4, kOutputRGB16, false, false, VideoRecord(1, 1, 1, kW, kH, true),
       "SetInputPixelFormatYCbCr(1,7,1,0)"},
      {"HEVC 10-bit, BT.2020 full", 4, kOutputRGB16, false, false, VideoRecord(2, 6, 1, kW, kH, true),
       "SetInputPixelFormatYCbCr(1,7,9,1)"},
      {"HEVC 8-bit, LUT applied", 10, kOutputRGB8, false, true, VideoRecord(2, 6, 1, kW, kH, true),
       "SetInputPixelFormatYCbCr(0,5,1,0)"},
      {"HEVC 8-bit, unknown primaries", 11, kOutputRGB8, false, false, VideoRecord(0, 0, 1, kW, kH, true),
       "SetInputPixelFormatYCbCr(0,5,2,1)"},
      {"raw clip (3, 131331)", 4, kOutputRGB16, true, false, VideoRecord(1, 1, 1, kW, kH), "SetInputPixelFormatYCbCr(1,7,9,1)"},
      {"DPX stays RGB48 on CUDA", 0, kOutputRGB16, false, false, VideoRecord(1, 1, 1, kW, kH),
       "SetInputPixelFormat(1,0,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFactoryScope fake;
    auto p = Parameters();
    p->format = GetExportFormatTraits(c.formatCode);
    p->rawSource = c.raw;
    // The two colour codes are set in each row, but the rows that are not raw take their matrix
    // from the video record, so the codes must have no effect there.
    p->colorSpaceCode = 3;
    p->gammaCode = 131331;
    p->lutApplied = c.lut;
    p->videoInfo = c.video;
    VRProcessorSetting gpu;
    // Mode 2 and the transform switch are both needed for the object to be made on CUDA, which is
    // where the YCbCr call is used.
    gpu.mode = 2;
    gpu.useForTransform = true;
    gpu.deviceNumber = 0;
    p->SetProcessorSetting(gpu);
    // A raw clip's frames come in SDK memory: without the SDK there is no pool.
    if (c.raw) {
      EXPECT_FALSE(FBCMovieKitMovieOptraIFTask::Create(p));
      continue;
    }
    StepRig rig(p, c.outputFormat);
    ASSERT_TRUE(rig.task);
    rig.Step(0, kW * kH * (c.outputFormat == kOutputRGB8 ? 3 : 6));
    ASSERT_FALSE(TheRecord().Calls().empty());
    EXPECT_EQ(TheRecord().Calls()[0], c.call);
  }
}

TEST(OptraTaskConfiguration, AFailedMarkedCallEndsTheConfigurationButTheFrameIsStillTried) {
  Script script;
  // The refusal of the second call ends the list there: no tilt, no roll and no ApplyParameters.
  // The conversion still runs once and the step succeeds.
  script.outputInfoResult = false;
  FakeFactoryScope fake(script);
  StepRig rig(Parameters());
  ASSERT_TRUE(rig.task);
  EXPECT_EQ(rig.Step(0), ResultNoMoreData);
  EXPECT_EQ(TheRecord().Calls(), (Calls{"SetInputPixelFormat(1,0,0)", "SetOutputImageInfo(3,128,64,0,1)"}));
  EXPECT_EQ(TheRecord().converted, 1);
}

TEST(OptraTaskProcessor, CPUOrCUDAAsTheSettingSays) {
  struct Case {
    // CUDA needs mode 2 and the transform switch together; the second and third rows each lack one
    // of them. Device 0 is a valid device and does not mean that none was chosen.
    std::int32_t mode;
    bool useForTransform;
    std::int32_t device;
    bool cuda;
  } cases[] = {{2, true, 1, true}, {1, true, 1, false}, {2, false, 1, false}, {2, true, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.useForTransform << " " << c.device);
    FakeFactoryScope fake;
    auto p = Parameters();
    VRProcessorSetting setting;
    setting.mode = c.mode;
    setting.useForTransform = c.useForTransform;
    setting.deviceNumber = c.device;
    p->SetProcessorSetting(setting);
    StepRig rig(p);
    ASSERT_TRUE(rig.task);
    rig.Step(0);
    EXPECT_EQ(TheRecord().made, 1);
    EXPECT_EQ(TheRecord().cuda, c.cuda);
    EXPECT_EQ(rig.task->IsOnCUDA(), c.cuda);
    // The processor path records -2 as its device, so the number is compared only for CUDA.
    if (c.cuda) {
      EXPECT_EQ(TheRecord().device, c.device);
    }
    // The expected counts come from the same helper and the machine's own worker count, so the
    // check holds on any number of cores.
    const OptraThreadCounts counts = OptraTaskThreadCounts(GetWorkerThreadCount());
    EXPECT_EQ(TheRecord().threads, counts.threads);
    EXPECT_EQ(TheRecord().inFlight, counts.inFlight);
  }
}

TEST(OptraTaskFrames, TheFrameIsWrittenIntoTheDownstreamBlock) {
  FakeFactoryScope fake;
  StepRig rig(Parameters());
  ASSERT_TRUE(rig.task);
  EXPECT_EQ(rig.task->GetOutputWidth(), kW);
  EXPECT_EQ(rig.task->GetOutputHeight(), kH);
  ASSERT_TRUE(rig.task->GetTimeStamp());
  // Each step finds a single frame in the queue and empties it, so each one reports no more data
  // although its frame was transformed.
  for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(rig.Step(i), ResultNoMoreData);
  const auto all = rig.sink->All();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(TheRecord().made, 1);  // one object for the chain
  for (std::size_t k = 0; k < all.size(); ++k) {
    const pixeltest::Delivered& d = all[k];
    EXPECT_EQ(d.frameIndex, static_cast<std::int64_t>(k));
    EXPECT_EQ(d.outputFormat, kOutputRGB16);
    EXPECT_EQ(d.width, kW);
    EXPECT_EQ(d.height, kH);
    EXPECT_EQ(d.size, kW * kH * 6);
    ASSERT_TRUE(d.hasImage);
    // The image must lie over the sink's own block, which shows that the transform wrote straight
    // into it without a copy in between. Its 64 rows of 768 bytes fill the block's 49152 bytes
    // exactly.
    EXPECT_TRUE(d.imageOverBlock);
    EXPECT_EQ(d.pixelFormat, 1u);
    EXPECT_EQ(d.stride, std::uint64_t{kW} * 6);
    EXPECT_EQ(d.imageHeight, std::uint64_t{kH});
    ASSERT_EQ(d.bytes.size(), std::size_t{kW} * kH * 6);
    EXPECT_EQ(d.bytes[5], static_cast<std::uint8_t>(5 + k));  // the fake's pattern for frame k
  }
  EXPECT_EQ(TheRecord().lastSourceFormat, 1u);
  EXPECT_EQ(TheRecord().lastSourceStride, std::uint64_t{kW} * 6);
  EXPECT_EQ(TheRecord().lastFrameIndex, 2);
}

// A sink that lends each sample a host NV12 picture, as the MP4
// multiplexer does for its software writer.
class PictureLendingSink : public RecordingSink {
 public:
  using RecordingSink::RecordingSink;
  CUSharedPtr<FBCMovieKitMediaSample> GetInputSample() override {
    CUSharedPtr<FBCMovieKitMediaSample> sample = RecordingSink::GetInputSample();
    if (!sample) return sample;
    // NV12 has a full luma plane and half as many chroma bytes, 8192 + 4096 = 12288, with one byte
    // a pixel in the stride. The bytes belong to the sink, so it has to outlive the samples that
    // point to them.
    auto* picture = new HLXImageObject(nullptr, eMemoryType_Host, eImagePixelFormat_NV12, kW, kH, kW,
                                       std::uint64_t{kW} * kH * 3 / 2, eStereoscopicImage_Single, pictureBytes.data());
    sample->SetImageObject(std::make_unique<FBCLentImageObject>(picture));
    return sample;
  }
  std::vector<std::uint8_t> pictureBytes = std::vector<std::uint8_t>(std::size_t{kW} * kH * 3 / 2);
};

// On the processor an 8-bit frame is rendered into the lent picture, which
// the sample keeps, and the block is left alone; a 16-bit frame, or one on
// CUDA of an H.264 format, takes the block as before.
TEST(OptraTaskFrames, AnEightBitFrameGoesIntoTheLentPicture) {
  struct Case {
    const char* name;
    std::int32_t formatCode;
    std::uint32_t outputFormat;
    bool cuda;
    bool intoPicture;
  } const cases[] = {
      {"H.264 on the processor", kExportH264, kOutputRGB8, false, true},
      {"HEVC 8-bit on the processor", kExportHEVC8, kOutputRGB8, false, true},
      {"H.264 on CUDA", kExportH264, kOutputRGB8, true, false},
      {"DPX", kExportDPX, kOutputRGB16, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFactoryScope fake;
    CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> p = Parameters();
    p->format = GetExportFormatTraits(c.formatCode);
    if (c.cuda) {
      VRProcessorSetting gpu;
      gpu.mode = 2;
      gpu.useForTransform = true;
      p->SetProcessorSetting(gpu);
    }
    const std::int32_t pixel = c.outputFormat == kOutputRGB8 ? 3 : 6;
    // Made before the rig, which disconnects its task from it at its end.
    CUSharedPtr<PictureLendingSink> sink(new PictureLendingSink(kW * kH * pixel, 3));
    // The 7 is a marker that no real frame size equals. It stays when the frame goes into the
    // picture and is replaced by the byte count when the block is used.
    sink->presetSize = 7;
    StepRig rig(p, c.outputFormat, kW * kH * pixel);
    ASSERT_TRUE(rig.task);
    // The rig's own sink is replaced before the first frame, so the task borrows its output sample
    // from the lending one.
    rig.task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
    CUSharedPtr<FBCMovieKitMediaSample> frame =
        Frame(*rig.task, std::vector<std::uint8_t>(std::size_t(kW) * kH * pixel, 0x40), c.outputFormat, kW, kH, 0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(rig.task->ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
    EXPECT_EQ(rig.task->Process(), ResultNoMoreData);
    const auto all = sink->All();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_TRUE(all[0].hasImage);
    if (c.intoPicture) {
      // Comparing addresses proves that the picture itself was the destination, not a temporary
      // buffer copied into it later.
      EXPECT_EQ(TheRecord().lastDestination, static_cast<const void*>(sink->pictureBytes.data()));
      EXPECT_EQ(TheRecord().lastDestinationFormat, std::uint32_t{eImagePixelFormat_NV12});
      EXPECT_EQ(all[0].pixelFormat, std::uint32_t{eImagePixelFormat_NV12});
      EXPECT_FALSE(all[0].imageOverBlock);
      EXPECT_EQ(all[0].size, 7);  // the block's size is not the picture's
    } else {
      EXPECT_NE(TheRecord().lastDestination, static_cast<const void*>(sink->pictureBytes.data()));
      EXPECT_TRUE(all[0].imageOverBlock);
      EXPECT_EQ(all[0].size, kW * kH * pixel);
    }
  }
}

TEST(OptraTaskFrames, APreparedTaskMakesItsTransformBeforeTheFirstFrameAndConfiguresItTheSame) {
  // The object made ahead (its maps are built while the first frames are
  // decoded) gets the calls a task makes at its first frame, in the same
  // order, and the first frame's size after them: the frames come out the
  // same. The second case's object reads another input width than the
  // frames have (a lens still's transform).
  for (const std::uint32_t objectWidth : {std::uint32_t{kW}, std::uint32_t{kW / 2}}) {
    SCOPED_TRACE(objectWidth);
    std::vector<Calls> calls;
    // The run without preparation comes first, so calls[0] is the reference that the prepared run
    // in calls[1] has to match.
    for (const bool prepared : {false, true}) {
      Script script;
      script.inputWidth = objectWidth;
      script.inputHeight = kH;
      FakeFactoryScope fake(script);
      StepRig rig(Parameters());
      ASSERT_TRUE(rig.task);
      if (prepared) {
        rig.task->PrepareTransform();
        // With an empty queue this step only makes and configures the object. The list ends with
        // ApplyParameters here, because the size call needs a frame.
        EXPECT_EQ(rig.task->Process(), ResultNoMoreData);  // no frame yet
        EXPECT_TRUE(rig.task->HasTransform());
        ASSERT_FALSE(TheRecord().Calls().empty());
        EXPECT_EQ(TheRecord().Calls().back(), "ApplyParameters");
      }
      for (std::int64_t i = 0; i < 2; ++i) EXPECT_EQ(rig.Step(i), ResultNoMoreData);
      EXPECT_EQ(TheRecord().made, 1);
      EXPECT_EQ(TheRecord().converted, 2);
      ASSERT_EQ(rig.sink->All().size(), 2u);
      calls.push_back(TheRecord().Calls());
    }
    EXPECT_EQ(calls[1], calls[0]);
    // The frame is 128 x 64 with 128 x 6 = 768 bytes a row. The call is expected only when the
    // object first reports a width of 64; at 128 the sizes already agree.
    const bool resized = std::find(calls[1].begin(), calls[1].end(), "SetInputImageSize(128,64,768)") != calls[1].end();
    EXPECT_EQ(resized, objectWidth != kW);
  }
}

// A door the task's step waits at until the test opens it.
struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool reached = false, open = false;
  // Announces the arrival and then waits. Both directions share one condition variable, so each
  // wait tests its own flag, and a gate opened before the wait begins lets the caller through at
  // once. Once open it stays open for later passes.
  void Pass() {
    std::unique_lock<std::mutex> hold(lock);
    reached = true;
    changed.notify_all();
    changed.wait(hold, [&] { return open; });
  }
  bool WaitReached() {
    std::unique_lock<std::mutex> hold(lock);
    // The limit turns a step that does not arrive into false instead of a test that hangs.
    return changed.wait_for(hold, std::chrono::seconds(60), [&] { return reached; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

// While one frame is transformed, the upstream borrows the next block and
// hands the next frame in: the step holds no lock those wait on, so the
// stages before the transform run beside it.
TEST(OptraTaskFrames, TheNextFrameIsHandedInWhileOneIsTransformed) {
  // Declared before the script and the scope because the hook refers to it; locals are destroyed
  // in reverse order, so the gate goes last.
  Gate gate;
  Script script;
  script.duringConversion = [&] { gate.Pass(); };
  FakeFactoryScope fake(script);
  StepRig rig(Parameters());
  ASSERT_TRUE(rig.task);
  const std::vector<std::uint8_t> bytes(std::size_t{kW} * kH * 6, 0x40);
  ASSERT_EQ(rig.task->ReceiveSample(CUSharedPtr<CUObject>(Frame(*rig.task, bytes, kOutputRGB16, kW, kH, 0))),
            ResultSuccess);
  // Process will block at the gate inside ConvertImage, so it needs a thread of its own while the
  // test goes on.
  std::thread step([&] { rig.task->Process(); });
  const bool reached = gate.WaitReached();
  auto next = std::async(std::launch::async, [&] {
    CUSharedPtr<FBCMovieKitMediaSample> frame = Frame(*rig.task, bytes, kOutputRGB16, kW, kH, 1);
    return frame && rig.task->ReceiveSample(CUSharedPtr<CUObject>(frame)) == ResultSuccess;
  });
  // Bounded only so that a fault ends the test: the hand-over takes no time.
  const bool handedIn = next.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  // The gate is opened and the thread joined before anything is asserted. The earlier outcomes are
  // kept in variables, because leaving the test with an unjoined thread would end the whole
  // program.
  gate.Open();
  step.join();
  EXPECT_TRUE(reached);
  EXPECT_TRUE(handedIn) << "the next frame waited for the transform of the one before";
  EXPECT_TRUE(next.get());
  // Only one step was run, so frame 1 is still waiting in the queue and frame 0 alone has reached
  // the sink.
  EXPECT_EQ(rig.task->QueuedCount(), 1u);
  EXPECT_EQ(rig.sink->All().size(), 1u);
}

// On the task's own thread: the object is made ahead while the upstream
// already hands frames in from another thread; every frame comes out, by
// one object.
TEST(OptraTaskFrames, FramesHandedInWhileThePreparedObjectIsMadeAllComeOut) {
  Gate gate;
  Script script;
  FakeFactoryScope fake(script);
  // This has to follow the scope, whose constructor clears the hook. It holds the task's thread
  // inside the creation until the gate opens.
  optratest::DuringCreation() = [&] { gate.Pass(); };
  // No rig is used here because it would end the thread, and this test needs the task to run its
  // own steps.
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> task = FBCMovieKitMovieOptraIFTask::Create(Parameters());
  ASSERT_TRUE(task);
  CUSharedPtr<StatedUpstream> upstream(new StatedUpstream(kOutputRGB16, kW, kH));
  CUSharedPtr<RecordingSink> sink(new RecordingSink(kW * kH * 6, 3));
  task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream));
  task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  task->SetOutputFormat(kOutputRGB16);
  task->PrepareTransform();
  const bool reached = gate.WaitReached();
  const std::vector<std::uint8_t> bytes(std::size_t{kW} * kH * 6, 0x40);
  auto handIn = std::async(std::launch::async, [&] {
    for (std::int64_t i = 0; i < 3; ++i) {
      CUSharedPtr<FBCMovieKitMediaSample> frame = Frame(*task, bytes, kOutputRGB16, kW, kH, i);
      if (!frame || task->ReceiveSample(CUSharedPtr<CUObject>(frame)) != ResultSuccess) return false;
    }
    return true;
  });
  gate.Open();
  EXPECT_TRUE(reached);
  EXPECT_TRUE(handIn.get());
  // Bounded only so that a fault ends the test.
  for (int i = 0; i < 6000 && sink->All().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(sink->All().size(), 3u);
  EXPECT_EQ(TheRecord().made, 1);
  task->RequestDrain();
  // The task's own thread may still be busy, so the drain is waited for before the sink is taken
  // away from it.
  task->WaitDrained();
  task->SetDownstream({});
}

TEST(OptraTaskFrames, FramesThatCannotBeTransformedFail) {
  {
    SCOPED_TRACE("no object: creation refused");
    FakeFactoryScope fake;
    // Set after the scope is made, since its constructor turns the refusal off again.
    optratest::RefuseCreation() = true;
    auto p = Parameters();
    VRProcessorSetting gpu;
    gpu.mode = 2;
    gpu.useForTransform = true;
    p->SetProcessorSetting(gpu);
    StepRig rig(p);
    EXPECT_EQ(rig.Step(0), ResultProcessFailed);
    // The failed creation is remembered: the second frame fails as well, without another request
    // to the factory.
    EXPECT_EQ(rig.Step(1), ResultProcessFailed);
    EXPECT_EQ(TheRecord().made, 1);  // CUDA asked once, never the processor
    EXPECT_TRUE(TheRecord().cuda);
    EXPECT_FALSE(rig.task->HasTransform());
    EXPECT_EQ(rig.sink->Count(), 0u);
  }
  {
    SCOPED_TRACE("conversion failure, empty input, small block, no destination");
    Script script;
    script.convertResult = false;
    FakeFactoryScope fake(script);
    StepRig rig(Parameters());
    EXPECT_EQ(rig.Step(0), ResultProcessFailed);
    // The scope moved the script into the record, so changing the local `script` would have no
    // effect.
    TheRecord().script.convertResult = true;
    EXPECT_EQ(rig.Step(1, 0), ResultProcessFailed);
    // The same task works again after a failed conversion and an empty frame, so one bad frame
    // does not spoil those that follow.
    EXPECT_EQ(rig.Step(2), ResultNoMoreData);
    auto p = Parameters();
    // The block is one byte short, 49151 for a frame of 49152, and the frame has to fail instead
    // of being cut.
    StepRig small(p, kOutputRGB16, kW * kH * 6 - 1);
    EXPECT_EQ(small.Step(0), ResultProcessFailed);
    auto playback = Parameters();
    // Default format traits name no export format, so the task finds no destination for the frame.
    playback->format = VRExportFormatTraits{};
    StepRig none(playback);
    EXPECT_EQ(none.Step(0), ResultProcessFailed);
    // The other two rigs have sinks of their own, so this count is the one good frame of step 2.
    EXPECT_EQ(rig.sink->Count(), 1u);
  }
  {
    // A frame made only in part, for an object that cannot say what it
    // reads: it could lack pixels the maps read, so it is not converted.
    SCOPED_TRACE("frame made in part");
    FakeFactoryScope fake;
    StepRig rig(Parameters());
    CUSharedPtr<FBCMovieKitMediaSample> frame =
        Frame(*rig.task, std::vector<std::uint8_t>(kW * kH * 6, 0x40), kOutputRGB16, kW, kH, 0);
    ASSERT_TRUE(frame);
    frame->sourceReads = std::make_shared<hlx::optra::HLXSourceReads>(kW, kH);
    ASSERT_EQ(rig.task->ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
    EXPECT_EQ(rig.task->Process(), ResultProcessFailed);
    // The next frame carries no such note and is transformed, so the refusal concerns that one
    // frame only.
    EXPECT_EQ(rig.Step(1), ResultNoMoreData);
    EXPECT_EQ(rig.sink->Count(), 1u);
  }
}

TEST(OptraTaskFrames, DisconnectedTaskRefusesSizesAndFrames) {
  FakeFactoryScope fake;
  StepRig rig(Parameters());
  ASSERT_TRUE(rig.task);
  auto allocator = rig.task->GetAllocator();
  ASSERT_TRUE(allocator);
  EXPECT_EQ(allocator->GetBlockSize(), kW * kH * 6);
  // The first pool is still held here, so its address cannot be reused and two different pointers
  // mean two pools.
  EXPECT_NE(rig.task->GetAllocator().Get(), allocator.Get());  // a new pool each time
  rig.task->SetUpstream({});
  // Size and time stamp are asked from the upstream at the moment of the call: without one the
  // width is 0 and the stamp is empty, although the parameters still hold 128 x 64.
  EXPECT_EQ(rig.task->GetOutputWidth(), 0);
  EXPECT_FALSE(rig.task->GetTimeStamp());
  EXPECT_EQ(rig.Step(0), ResultProcessFailed);
}

struct CalibrationSeen {
  int calls = 0;
  bool success = false;
  std::uint32_t frame = 0;
};

// The user pointer leads back to the test's local record, which therefore has to live as long as a
// request is open. The callback runs inside a step, here on the test's own thread.
void OnCalibration(bool success, std::uint32_t frame, void* user) {
  auto* seen = static_cast<CalibrationSeen*>(user);
  ++seen->calls;
  seen->success = success;
  seen->frame = frame;
}

TEST(OptraTaskCalibration, TheRequestedFrameIsCalibratedNotDelivered) {
  Script script;
  script.calibrations = {{true, 0, 1.0, 42.0}};
  FakeFactoryScope fake(script);
  auto p = Parameters();
  StepRig rig(p);
  CalibrationSeen seen;
  // While the request for frame 2 is open, frames 0 and 1 are taken and dropped, and each of their
  // steps still reports success in the usual way.
  rig.task->RequestCalibration(2, false, OnCalibration, &seen);
  EXPECT_EQ(rig.Step(0), ResultNoMoreData);
  EXPECT_EQ(rig.Step(1), ResultNoMoreData);
  EXPECT_EQ(seen.calls, 0);
  EXPECT_EQ(rig.Step(2), ResultNoMoreData);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.success);
  EXPECT_EQ(seen.frame, 2u);
  EXPECT_EQ(rig.sink->Count(), 0u);  // neither the dropped frames nor the calibration frame
  // The accepted values are written back into the shared parameters, so the second configuration
  // reads them like values given from the start.
  EXPECT_TRUE(p->calibrationValid);
  EXPECT_EQ(p->calibrationValues[0], 42.0);
  const Calls calls = TheRecord().Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "CreateCalibParam(128,64,0,0)"), calls.end());
  // Configured again with the new values.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ApplyParameters"), 2);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetLensImageAdjustParam(42,1,2,3,4,5,6,7)"), calls.end());
  // With the request answered, delivery resumes with the next frame.
  EXPECT_EQ(rig.Step(3), ResultNoMoreData);
  EXPECT_EQ(rig.sink->Count(), 1u);
}

TEST(OptraTaskCalibration, OutcomesByStatusAndFallback) {
  struct Case {
    const char* name;
    bool fallback;
    std::vector<Script::Calibration> answers;  // one request each
    bool lastSuccess;
    // The stored value and the validity flag can differ: a result of 2000000 stays in the task's
    // result but is not passed on to the parameters, while a refused call leaves the unset marker
    // in both.
    double keptFirst;  // the task's stored first value afterwards
    bool parametersValid;
  } cases[] = {
      {"status 0", false, {{true, 0, 1, 10}}, true, 10, true},
      {"-997 without fallback", false, {{true, -997, 1, 10}}, false, 10, false},
      {"-997 with fallback", true, {{true, -997, 1, 10}}, true, 10, true},
      {"lowest quality among -997 results", true, {{true, -997, 5, 10}, {true, -997, 7, 20}, {true, -997, 3, 30}}, true,
       30, true},
      {"a worse -997 keeps the better one", true, {{true, -997, 5, 10}, {true, -997, 7, 20}}, true, 10, true},
      {"status 0 outside the bounds", false, {{true, 0, 1, 2000000}}, false, 2000000, false},
      {"refused", true, {{false, -3, 1, 10}}, false, FBCMovieKitMovieOptraIFTaskInitParam::kUnsetCalibrationValue,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.calibrations = c.answers;
    FakeFactoryScope fake(script);
    auto p = Parameters();
    StepRig rig(p);
    CalibrationSeen seen;
    for (std::size_t i = 0; i < c.answers.size(); ++i) {
      // Request i names frame i and the next step delivers that frame, so each request uses up
      // exactly one scripted answer.
      rig.task->RequestCalibration(static_cast<std::uint32_t>(i), c.fallback, OnCalibration, &seen);
      EXPECT_EQ(rig.Step(static_cast<std::int64_t>(i)), ResultNoMoreData);
    }
    EXPECT_EQ(seen.calls, static_cast<int>(c.answers.size()));
    EXPECT_EQ(seen.success, c.lastSuccess);
    EXPECT_EQ(rig.task->GetCalibrationResult().values[0], c.keptFirst);
    EXPECT_EQ(p->calibrationValid, c.parametersValid);
    if (!c.parametersValid) {
      // A result that was not accepted must leave the caller's values at the marker, or a later
      // configuration would send them.
      EXPECT_EQ(p->calibrationValues[0], FBCMovieKitMovieOptraIFTaskInitParam::kUnsetCalibrationValue);
    }
  }
}

TEST(OptraTaskCalibration, ARequestWhoseFrameNeverComesEndsAtTheLastFrame) {
  FakeFactoryScope fake;
  StepRig rig(Parameters());
  CalibrationSeen seen;
  rig.task->RequestCalibration(9, true, OnCalibration, &seen);
  EXPECT_EQ(rig.Step(0), ResultNoMoreData);
  EXPECT_EQ(seen.calls, 0);
  // The last argument marks frame 1 as the end of the clip, which closes the open request. The
  // callback gets failure and the requested number 9, not the number of the last frame, and the
  // transform is not asked for a calibration.
  EXPECT_EQ(rig.Step(1, kW * kH * 6, true), ResultNoMoreData);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_FALSE(seen.success);
  EXPECT_EQ(seen.frame, 9u);
  EXPECT_EQ(TheRecord().calibrationCalls, 0u);
}

}  // namespace
