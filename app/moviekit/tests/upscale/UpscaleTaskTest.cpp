// The DL-upscale task: on the upscaler library's host device with a real
// 3840 x 2160 frame, and on a scripted upscaler for its refusals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "app/moviekit/FBCMovieKitMovieImageDLUpscaleTask.h"
#include "app/moviekit/tests/pixels/PixelChain.h"

namespace {

using pixeltest::RecordingSink;
using pixeltest::StatedUpstream;

// GoogleTest runs SetUp once before the first test, so the switch is set before any test creates a
// task. The last argument makes setenv replace a value inherited from the shell.
class HostDevice : public ::testing::Environment {
 public:
  // Before the library's first CUDA call, which reads the switch.
  void SetUp() override { setenv("HALVISTA_CUDA_HOST_DEVICE", "1", 1); }
};
// Registration happens during static initialisation, ahead of the test run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
const auto* const g_hostDevice = ::testing::AddGlobalTestEnvironment(new HostDevice);

// A scripted upscaler: what Initialize and Upscale answer, and what it saw.
struct UpscalerScript {
  bool accept = true;
  bool upscale = true;
  // Makes the factory answer null, so neither Initialize nor Upscale is ever reached; the call
  // still counts in made.
  bool makeNone = false;
  // made counts factory calls, null answers included, and released counts release calls.
  int made = 0, released = 0;
  std::uint64_t destinationWidth = 0, destinationHeight = 0, destinationStride = 0, destinationSize = 0;
  // 99 is neither of the pixel kinds 0 and 1 used below, so a destination that was never recorded
  // fails the comparison.
  std::uint32_t destinationFormat = 99;
  std::uint64_t metadataSize = 0;
  const void* destinationBuffer = nullptr;
};
// Global because the factory is a pair of plain functions with no context argument through which a
// script could be passed.
UpscalerScript g_script;

// Records the destination it is offered on each call, even when it is scripted to answer false. It
// writes no pixels, so tests using it can check sizes and formats but not image content.
class ScriptedUpscaler final : public HLXDLUpscaleIF {
 public:
  bool Initialize(const BasicCommonInfo&, const BasicVideoInfo&) override { return g_script.accept; }
  bool Upscale(const HLXImageObject*, const HLXMemoryObject* metadata, HLXImageObject* destination) override {
    g_script.destinationWidth = destination->width;
    g_script.destinationHeight = destination->height;
    g_script.destinationStride = destination->stride;
    g_script.destinationSize = destination->GetSize();
    g_script.destinationFormat = destination->pixelFormat;
    g_script.destinationBuffer = destination->GetBuffer();
    g_script.metadataSize = metadata != nullptr ? metadata->GetSize() : 0;
    return g_script.upscale;
  }
  ~ScriptedUpscaler() = default;
};

HLXDLUpscaleIF* MakeScripted(int) {
  ++g_script.made;
  return g_script.makeNone ? nullptr : new ScriptedUpscaler();
}
// The cast returns to the type MakeScripted created, so the delete does not go through the
// interface.
void ReleaseScripted(HLXDLUpscaleIF* upscaler) {
  ++g_script.released;
  delete static_cast<ScriptedUpscaler*>(upscaler);
}
// Has static lifetime, so the pointer handed to SetUpscalerFactory stays valid after the test that
// installed it.
constexpr FBCMovieKitUpscalerFactory kScripted = {MakeScripted, ReleaseScripted};

// Installs the scripted factory for one test and withdraws it at the end. Declare it before any
// task: locals are destroyed in reverse order, so the task releases its upscaler while the script
// is still installed.
class ScriptedFactory {
 public:
  ScriptedFactory() {
    g_script = UpscalerScript{};
    FBCMovieKitMovieImageDLUpscaleTask::SetUpscalerFactory(&kScripted);
  }
  ~ScriptedFactory() { FBCMovieKitMovieImageDLUpscaleTask::SetUpscalerFactory(nullptr); }
};

// blockSize is in bytes and must hold a whole input frame, or ImageFrame returns an empty pointer.
// The creation tests get by with 1024 because no frame passes through them.
CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam> Parameters(std::int32_t blockSize) {
  CUSharedPtr<FBCMovieKitDLUpscaleTaskInitParam> p(new FBCMovieKitDLUpscaleTaskInitParam());
  p->blockSize = blockSize;
  p->blockCount = 2;
  VRProcessorSetting setting;
  setting.mode = 2;
  setting.useForUpscale = true;
  setting.deviceNumber = 0;
  p->SetProcessorSetting(setting);
  return p;
}

// An RGB frame in a sample of the task's pool with its image object.
CUSharedPtr<FBCMovieKitMediaSample> ImageFrame(FBCMovieKitMovieBaseUnit& task, std::uint32_t pixelKind,
                                               std::int32_t w, std::int32_t h, std::int64_t index,
                                               bool withImage = true) {
  CUSharedPtr<FBCMovieKitMediaSample> sample = task.GetInputSample();
  // Rows are packed without padding: 64 pixels take 384 bytes at 16 bits a channel and 192 at 8
  // bits.
  const std::uint64_t row = std::uint64_t(w) * (pixelKind == 1 ? 6 : 3);
  if (!sample || row * h > static_cast<std::uint64_t>(sample->GetCapacity())) return {};
  // Smooth gradients, which an enlargement keeps.
  auto* bytes = static_cast<std::uint8_t*>(sample->GetData());
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      // Red grows with x, green with y and blue with their sum. The products stay within 32 bits:
      // for 3840 x 2160 the largest is 5998 * 65535, about 393 million.
      const std::uint32_t c[3] = {std::uint32_t(x) * 65535 / w, std::uint32_t(y) * 65535 / h,
                                  std::uint32_t(x + y) * 65535 / (w + h)};
      for (int k = 0; k < 3; ++k) {
        std::uint8_t* at = bytes + y * row + x * (pixelKind == 1 ? 6 : 3) + (pixelKind == 1 ? 2 * k : k);
        if (pixelKind == 1) {
          // 16-bit channels are stored low byte first.
          at[0] = static_cast<std::uint8_t>(c[k]);
          at[1] = static_cast<std::uint8_t>(c[k] >> 8);
        } else {
          // The 8-bit kind keeps the high byte, so 65517 (0xFFED) becomes 255.
          at[0] = static_cast<std::uint8_t>(c[k] >> 8);
        }
      }
    }
  sample->SetSize(static_cast<std::int32_t>(row * h));
  sample->outputFormat = pixelKind == 1 ? kOutputRGB16 : kOutputRGB8;
  sample->width = w;
  sample->height = h;
  sample->frameIndex = index;
  if (withImage) {
    // The image object is built over the sample's own data pointer and repeats its row and size;
    // the sample fields and this description have to agree.
    sample->SetImageObject(std::make_unique<FBCImageObject>(nullptr, eMemoryType_Host, pixelKind, w, h, row,
                                                            row * h, eStereoscopicImage_Single, sample->GetData()));
  }
  return sample;
}

// Keeps a few pixels of each frame instead of the whole frame.
class SamplingSink : public RecordingSink {
 public:
  using RecordingSink::RecordingSink;
  FBCMovieKitResult ReceiveSample(CUSharedPtr<CUObject> object) override {
    CUSharedPtr<FBCMovieKitMediaSample> sample = object.DynamicCast<FBCMovieKitMediaSample>();
    if (sample) {
      // Reads 16-bit channels, so this sink suits RGB16 output only. The row below is counted in
      // channels, not bytes.
      const auto* px = static_cast<const std::uint16_t*>(sample->GetData());
      const std::uint64_t row = std::uint64_t(sample->width) * 3;
      // These rows and columns are twice the source's 0, 1000, 2159 and 0, 1919, 3839. Only the
      // first channel is kept, nine values a frame, row by row.
      for (std::uint64_t y : {0u, 2000u, 4318u})
        for (std::uint64_t x : {0u, 3838u, 7678u}) pixels.push_back(px[y * row + x * 3]);
      imageKept = sample->GetImageObject() != nullptr;
    }
    return RecordingSink::ReceiveSample(object);
  }
  std::vector<std::uint16_t> pixels;
  // Starts true so that a sink which never received a sample fails the check for a dropped image
  // object.
  bool imageKept = true;
};

TEST(UpscaleTask, DoublesAFrameOnTheHostDevice) {
  constexpr std::int32_t w = 3840, h = 2160;
  auto task = FBCMovieKitMovieImageDLUpscaleTask::Create(Parameters(w * h * 6));
  ASSERT_TRUE(task);
  EXPECT_TRUE(task->HasUpscaler());
  task->Terminate();
  CUSharedPtr<StatedUpstream> upstream(new StatedUpstream(kOutputRGB16, w, h));
  // The sink's block holds exactly one enlarged frame: 7680 * 4320 * 6 = 199,065,600 bytes, four
  // times the input block.
  CUSharedPtr<SamplingSink> sink(new SamplingSink(2 * w * 2 * h * 6, 1, false));
  task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream));
  ASSERT_EQ(task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
  task->SetOutputFormat(kOutputRGB16);
  CUSharedPtr<FBCMovieKitMediaSample> frame = ImageFrame(*task, 1, w, h, 4);
  ASSERT_TRUE(frame);
  ASSERT_EQ(task->ReceiveSample(CUSharedPtr<CUObject>(frame)), ResultSuccess);
  // ResultNoMoreData is the good outcome here: the queued frame has been delivered and the queue
  // is empty.
  EXPECT_EQ(task->Process(), ResultNoMoreData);
  EXPECT_EQ(frame->GetImageObject(), nullptr);  // the input's description is let go
  ASSERT_EQ(sink->Count(), 1u);
  const pixeltest::Delivered d = sink->All()[0];
  EXPECT_EQ(d.width, 7680);
  EXPECT_EQ(d.height, 4320);
  EXPECT_EQ(d.size, 4320 * 46080);  // row bytes 46080
  EXPECT_EQ(d.frameIndex, 4);
  EXPECT_EQ(d.outputFormat, kOutputRGB16);
  EXPECT_FALSE(sink->imageKept);
  // Reported size: the input's.
  EXPECT_EQ(task->GetOutputWidth(), w);
  EXPECT_EQ(task->GetOutputHeight(), h);
  // The enlarged frame follows the source: a doubled pixel stays near its
  // source pixel.
  const auto* src = static_cast<const std::uint16_t*>(frame->GetData());
  // k follows the order in which the sink stored its values, so both loops must keep rows outside
  // and columns inside.
  std::size_t k = 0;
  for (std::uint64_t y : {0u, 1000u, 2159u})
    for (std::uint64_t x : {0u, 1919u, 3839u}) {
      ASSERT_LT(k, sink->pixels.size());
      // The tolerance is about 3277 of 65535. For k = 4 the source pixel (1919, 1000) holds 32750
      // and is compared with enlarged pixel (3838, 2000).
      EXPECT_NEAR(double(sink->pixels[k]), double(src[y * w * 3 + x * 3]), 0.05 * 65535) << x << "," << y;
      ++k;
    }
  task->SetDownstream({});
}

TEST(UpscaleTask, RefusalsAtCreation) {
  ScriptedFactory scripted;
  FBCMovieKitResult result = 0;
  EXPECT_FALSE(FBCMovieKitMovieImageDLUpscaleTask::Create({}, &result));
  EXPECT_EQ(result, ResultInitFailed);

  g_script.accept = false;  // the upscaler refuses the clip
  EXPECT_FALSE(FBCMovieKitMovieImageDLUpscaleTask::Create(Parameters(1024), &result));
  EXPECT_EQ(result, ResultFailed);
  // One and not two: the creation with empty parameters failed before it asked the factory for an
  // upscaler.
  EXPECT_EQ(g_script.made, 1);
  EXPECT_EQ(g_script.released, 1);  // none is kept

  g_script = UpscalerScript{};
  g_script.makeNone = true;  // no upscaler at all
  EXPECT_FALSE(FBCMovieKitMovieImageDLUpscaleTask::Create(Parameters(1024), &result));
  EXPECT_EQ(result, ResultInitFailed);

  g_script = UpscalerScript{};
  auto task = FBCMovieKitMovieImageDLUpscaleTask::Create(Parameters(1024), &result);
  ASSERT_TRUE(task);
  EXPECT_EQ(result, ResultSuccess);
  // Drops the only reference. The script was reset just before this creation, so the count of 1
  // belongs to this task alone.
  task.Reset();
  EXPECT_EQ(g_script.released, 1);  // released with the task
}

TEST(UpscaleTask, TheDestinationIsTheDownstreamBlockAtTwiceTheSize) {
  ScriptedFactory scripted;
  constexpr std::int32_t w = 64, h = 32;
  auto task = FBCMovieKitMovieImageDLUpscaleTask::Create(Parameters(w * h * 6));
  ASSERT_TRUE(task);
  task->Terminate();
  CUSharedPtr<StatedUpstream> upstream(new StatedUpstream(kOutputRGB16, w, h));
  CUSharedPtr<RecordingSink> sink(new RecordingSink(4 * w * h * 6, 2, false));
  task->SetUpstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(upstream));
  task->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  task->SetOutputFormat(kOutputRGB8);
  // Strides are for the doubled width of 128 pixels: 128 * 6 = 768 and 128 * 3 = 384 bytes. The
  // RGB8 output format set above does not change the first case, as the destination takes the
  // pixel kind of the input image.
  struct Case {
    std::uint32_t pixelKind;
    std::uint64_t stride;
  } cases[] = {{1, 64 * 12}, {0, 64 * 6}};
  for (const Case& c : cases) {
    CUSharedPtr<FBCMovieKitMediaSample> frame = ImageFrame(*task, c.pixelKind, w, h, 1);
    CUSharedPtr<FBCMovieKitSampleBuffer> meta = FBCMovieKitMediaSample::Create(FBCMovieKitMemAllocator::Create(40, 1));
    meta->SetSize(40);
    frame->SetMetadata(meta);
    task->ReceiveSample(CUSharedPtr<CUObject>(frame));
    EXPECT_EQ(task->Process(), ResultNoMoreData);
    EXPECT_EQ(g_script.destinationWidth, 128u);
    EXPECT_EQ(g_script.destinationHeight, 64u);
    EXPECT_EQ(g_script.destinationStride, c.stride);
    // The 16-bit case needs 64 * 768 = 49,152 bytes, which fills the sink's block exactly.
    EXPECT_EQ(g_script.destinationSize, 64u * c.stride);
    EXPECT_EQ(g_script.destinationFormat, c.pixelKind);
    EXPECT_EQ(g_script.metadataSize, 40u);
  }
  ASSERT_EQ(sink->Count(), 2u);
  EXPECT_EQ(sink->All()[1].size, 64 * 64 * 6);
  EXPECT_EQ(sink->All()[1].outputFormat, kOutputRGB8);

  // Frames it cannot upscale.
  g_script.upscale = false;
  task->ReceiveSample(CUSharedPtr<CUObject>(ImageFrame(*task, 1, w, h, 2)));
  EXPECT_EQ(task->Process(), ResultProcessFailed);
  g_script.upscale = true;
  task->ReceiveSample(CUSharedPtr<CUObject>(ImageFrame(*task, 1, w, h, 3, false)));
  EXPECT_EQ(task->Process(), ResultProcessFailed);  // no image object to read
  // An image of twice the height: its double would not fit the block.
  CUSharedPtr<FBCMovieKitMediaSample> tall = ImageFrame(*task, 1, w, h, 4);
  // The image claims 64 rows, so its double would be 128 rows of 768 bytes, 98,304 in all, against
  // a block of 49,152.
  tall->SetImageObject(std::make_unique<FBCImageObject>(nullptr, eMemoryType_Host, 1, w, 2 * h, w * 6, w * 6 * h,
                                                        eStereoscopicImage_Single, tall->GetData()));
  task->ReceiveSample(CUSharedPtr<CUObject>(tall));
  EXPECT_EQ(task->Process(), ResultProcessFailed);
  // The count has not moved since the two good frames: a frame that fails is not delivered
  // downstream.
  EXPECT_EQ(sink->Count(), 2u);

  // Queueing while draining is refused.
  task->RequestDrain();
  EXPECT_EQ(task->ReceiveSample(CUSharedPtr<CUObject>(ImageFrame(*task, 1, w, h, 5))), ResultFailed);
  task->SetDownstream({});
}

}  // namespace
