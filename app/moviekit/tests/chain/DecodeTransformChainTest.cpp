// A whole export chain short of the multiplexer on a clip of the maker:
// export source -> decoder -> pixel converter -> optical transform (the
// library's CPU object) -> a recording sink, each task on its own thread;
// and the same with the converter making only what the transform reads.
// The clip is encoded by ffmpeg and marked as the maker's.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "app/foundation/CUEventWaitHandle.h"
#include "app/moviekit/FBCMovieKitExportSourceTask.h"
#include "app/moviekit/FBCMovieKitMovieDecoderTask.h"
#include "app/moviekit/FBCMovieKitMovieImagePixelConverterTask.h"
#include "app/moviekit/FBCMovieKitMovieOptraIFTask.h"
#include "app/moviekit/FBCMovieKitSourceReadsLink.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/moviekit/tests/pixels/PixelChain.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "tests/support/movies/MakerClips.h"
#include "libs/mediainfo/manager/tests/ClipFixtures.h"

namespace {

using pixeltest::RecordingSink;
using pixeltest::WaitUntil;

constexpr int kW = 128, kH = 64, kFrames = 12;

// The clip and the still whose lens the transform takes (the support check
// refuses a frame size the camera does not record, such as the small
// encoded clip's; the transform takes the still's lens for the clip's
// smaller frames).
struct ChainClip {
  std::u16string path, lens;
  BasicVideoInfo video;
};

bool MakeChainClip(ChainClip& out) {
  if (!PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()))
    return false;
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  if (!MCDecoderLoadLibraries()) return false;
  hlx::testmovies::ClipShape shape;
  shape.width = kW;
  shape.height = kH;
  shape.frames = kFrames;
  std::string error;
  const std::string clip = hlx::testmovies::MakeClip(shape, &error);
  if (clip.empty()) return false;
  out.path.assign(clip.begin(), clip.end());
  std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(out.path.c_str()));
  if (!manager || !manager->Analyze()) return false;
  manager->GetBasicVideoInfo(out.video);
  mi_clips::ClipPlan lens;
  lens.kind = mi_clips::ClipKind::Jpeg;
  const std::string lensPath = clip + ".lens.JPG";
  if (!mi_clips::WriteClip(lens, lensPath)) return false;
  out.lens.assign(lensPath.begin(), lensPath.end());
  return true;
}

struct ChainRun {
  std::vector<pixeltest::Delivered> frames;
  int failures = 0;
  bool onCUDA = true, hasTransform = false;
  int conversionKind = -1;
  std::uint64_t madeInPart = 0;
};

// The chain run over the whole clip, the transform writing `kind` frames
// (RGB48 for DPX, RGB24 for a movie), the converter told what the transform
// reads through `reads` when one is given.
ChainRun RunChain(const ChainClip& clip, std::uint32_t kind, std::shared_ptr<FBCMovieKitSourceReadsLink> reads) {
  ChainRun run;
  const std::int32_t pixel = kind == kOutputRGB16 ? 6 : 3;
  CUSharedPtr<FBCMovieKitExportSourceTask> source = FBCMovieKitExportSourceTask::Create(clip.path);
  if (!source) return run;
  CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder = FBCMovieKitMovieDecoderTask::Create(source->IsIntraOnly(), false, 3);
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> pixels(new FBCMovieKitMovieImagePixelConverterTaskInitParam());
  pixels->videoInfo = clip.video;
  pixels->blockSize = kW * kH * 3 / 2;
  pixels->blockCount = 3;
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> converter = FBCMovieKitMovieImagePixelConverterTask::Create(pixels);
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> optra(new FBCMovieKitMovieOptraIFTaskInitParam());
  optra->sourcePath = CUStringWin::CreateWithText(clip.lens);
  optra->outputWidth = kW;
  optra->outputHeight = kH;
  optra->blockSize = kW * kH * pixel;
  optra->blockCount = 3;
  optra->format = GetExportFormatTraits(kind == kOutputRGB16 ? kExportDPX : kExportH264);  // DPX, or an H.264 movie
  optra->pan = 0;
  optra->videoInfo = clip.video;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> transform = FBCMovieKitMovieOptraIFTask::Create(optra);
  if (!decoder || !converter || !transform) return run;
  CUSharedPtr<RecordingSink> sink(new RecordingSink(kW * kH * pixel, 3));

  std::atomic<int> failures{0};
  auto onFailure = [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
  std::vector<FBCMovieKitMovieTask*> chain = {source.Get(), decoder.Get(), converter.Get(), transform.Get()};
  CUSharedPtr<CUAutoResetEvent> idle(new CUAutoResetEvent());
  for (FBCMovieKitMovieTask* task : chain) {
    task->SetCallback(onFailure, &failures);
    task->SetIdleEvent(idle);
  }
  converter->SetOutputFormat(kind);
  transform->SetOutputFormat(kind);
  if (reads) {
    converter->SetSourceReadsLink(reads);
    transform->SetSourceReadsLink(reads);
  }
  source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(decoder));
  decoder->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(converter));
  converter->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(transform));
  transform->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink));
  run.conversionKind = converter->GetConversionKind();
  source->SetPlaybackRate(1.0f);
  WaitUntil([&] { return failures.load() > 0 || sink->Count() >= std::size_t{kFrames}; });
  source->SetPlaybackRate(0.0f);
  DrainTaskChain(chain, idle);
  source->SetDownstream({});
  decoder->SetDownstream({});
  converter->SetDownstream({});
  transform->SetDownstream({});
  run.failures = failures.load();
  run.onCUDA = transform->IsOnCUDA();
  run.hasTransform = transform->HasTransform();
  run.madeInPart = converter->GetFramesMadeInPart();
  run.frames = sink->All();
  return run;
}

TEST(DecodeTransformChain, DeliversTransformedFramesOfTheOutputSize) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  ChainClip clip;
  ASSERT_TRUE(MakeChainClip(clip));
  ASSERT_EQ(clip.video.width, std::uint32_t{kW});
  const ChainRun run = RunChain(clip, kOutputRGB16, nullptr);
  EXPECT_EQ(run.conversionKind, 0);  // BT.709 in video range
  EXPECT_EQ(run.failures, 0);
  EXPECT_FALSE(run.onCUDA);
  EXPECT_TRUE(run.hasTransform);
  const auto& frames = run.frames;
  ASSERT_EQ(frames.size(), std::size_t{kFrames});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].frameIndex, static_cast<std::int64_t>(i));
    EXPECT_EQ(frames[i].width, kW);
    EXPECT_EQ(frames[i].height, kH);
    EXPECT_EQ(frames[i].size, kW * kH * 6);
    EXPECT_EQ(frames[i].outputFormat, kOutputRGB16);
    EXPECT_TRUE(frames[i].hasImage && frames[i].imageOverBlock);
    // The transform wrote a picture, not an empty frame.
    std::size_t lit = 0;
    for (std::uint8_t b : frames[i].bytes) lit += b != 0;
    EXPECT_GT(lit, frames[i].bytes.size() / 4);
  }
}

// With the converter making only the source pixels the transform reads
// (as a movie export wires them), the frames are those of the chain that
// makes every pixel: once the transform has said what it reads, the frames
// are made in part.
TEST(DecodeTransformChain, FramesMadeOnlyWhereTheTransformReadsComeOutTheSame) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  ChainClip clip;
  ASSERT_TRUE(MakeChainClip(clip));
  const ChainRun whole = RunChain(clip, kOutputRGB8, nullptr);
  auto reads = std::make_shared<FBCMovieKitSourceReadsLink>();
  const ChainRun part = RunChain(clip, kOutputRGB8, reads);
  EXPECT_EQ(whole.failures, 0);
  EXPECT_EQ(part.failures, 0);
  EXPECT_EQ(whole.madeInPart, 0u);
  EXPECT_GT(part.madeInPart, 0u);
  ASSERT_NE(reads->Get(), nullptr);
  EXPECT_EQ(reads->Get()->Width(), std::uint32_t{kW});
  ASSERT_EQ(whole.frames.size(), std::size_t{kFrames});
  ASSERT_EQ(part.frames.size(), std::size_t{kFrames});
  for (std::size_t i = 0; i < whole.frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(part.frames[i].frameIndex, whole.frames[i].frameIndex);
    EXPECT_EQ(part.frames[i].bytes, whole.frames[i].bytes);
  }
}

}  // namespace
