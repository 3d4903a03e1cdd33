// A whole export chain short of the multiplexer on a clip of the maker:
// export source -> decoder -> pixel converter -> optical transform (the
// library's CPU object) -> a recording sink, each task on its own thread.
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

TEST(DecodeTransformChain, DeliversTransformedFramesOfTheOutputSize) {
  if (!hlx::testmovies::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(std::filesystem::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  ASSERT_TRUE(MCDecoderLoadLibraries());
  hlx::testmovies::ClipShape shape;
  shape.width = kW;
  shape.height = kH;
  shape.frames = kFrames;
  std::string error;
  const std::string clip = hlx::testmovies::MakeClip(shape, &error);
  ASSERT_FALSE(clip.empty()) << error;
  const std::u16string path(clip.begin(), clip.end());

  std::unique_ptr<HLXInformationManager4> manager(HLXInformationManagerDLL::CreateManager4(path.c_str()));
  ASSERT_TRUE(manager);
  ASSERT_TRUE(manager->Analyze());
  BasicVideoInfo video;
  manager->GetBasicVideoInfo(video);
  ASSERT_EQ(video.width, std::uint32_t{kW});

  // The lens parameters come from a still of the same camera and lens (the
  // information manager's own fixture): the support check refuses a frame
  // size the camera does not record, such as the small encoded clip's. The
  // transform takes the still's lens for the clip's smaller frames.
  mi_clips::ClipPlan lens;
  lens.kind = mi_clips::ClipKind::Jpeg;
  const std::string lensPath = clip + ".lens.JPG";
  ASSERT_TRUE(mi_clips::WriteClip(lens, lensPath));
  const std::u16string lensSource(lensPath.begin(), lensPath.end());

  CUSharedPtr<FBCMovieKitExportSourceTask> source = FBCMovieKitExportSourceTask::Create(path);
  ASSERT_TRUE(source);
  CUSharedPtr<FBCMovieKitMovieDecoderTask> decoder = FBCMovieKitMovieDecoderTask::Create(source->IsIntraOnly(), false, 3);
  ASSERT_TRUE(decoder);
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTaskInitParam> pixels(new FBCMovieKitMovieImagePixelConverterTaskInitParam());
  pixels->videoInfo = video;
  pixels->blockSize = kW * kH * 3 / 2;
  pixels->blockCount = 3;
  CUSharedPtr<FBCMovieKitMovieImagePixelConverterTask> converter = FBCMovieKitMovieImagePixelConverterTask::Create(pixels);
  ASSERT_TRUE(converter);
  CUSharedPtr<FBCMovieKitMovieOptraIFTaskInitParam> optra(new FBCMovieKitMovieOptraIFTaskInitParam());
  optra->sourcePath = CUStringWin::CreateWithText(lensSource);
  optra->outputWidth = kW;
  optra->outputHeight = kH;
  optra->blockSize = kW * kH * 6;
  optra->blockCount = 3;
  optra->formatCode = 0;  // DPX: RGB48 frames
  optra->pan = 0;
  optra->videoInfo = video;
  CUSharedPtr<FBCMovieKitMovieOptraIFTask> transform = FBCMovieKitMovieOptraIFTask::Create(optra);
  ASSERT_TRUE(transform);
  CUSharedPtr<RecordingSink> sink(new RecordingSink(kW * kH * 6, 3));

  std::atomic<int> failures{0};
  auto onFailure = [](void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); };
  std::vector<FBCMovieKitMovieTask*> chain = {source.Get(), decoder.Get(), converter.Get(), transform.Get()};
  CUSharedPtr<CUAutoResetEvent> idle(new CUAutoResetEvent());
  for (FBCMovieKitMovieTask* task : chain) {
    task->SetCallback(onFailure, &failures);
    task->SetIdleEvent(idle);
  }
  converter->SetOutputFormat(kOutputRGB16);
  transform->SetOutputFormat(kOutputRGB16);
  ASSERT_EQ(source->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(decoder)), ResultSuccess);
  ASSERT_EQ(decoder->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(converter)), ResultSuccess);
  ASSERT_EQ(converter->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(transform)), ResultSuccess);
  ASSERT_EQ(transform->SetDownstream(CUSharedPtr<FBCMovieKitMovieBaseUnit>(sink)), ResultSuccess);
  EXPECT_EQ(converter->GetConversionKind(), 0);  // BT.709 in video range
  source->SetPlaybackRate(1.0f);
  EXPECT_TRUE(WaitUntil([&] { return failures.load() > 0 || sink->Count() >= std::size_t{kFrames}; }));
  source->SetPlaybackRate(0.0f);
  DrainTaskChain(chain, idle);
  source->SetDownstream({});
  decoder->SetDownstream({});
  converter->SetDownstream({});
  transform->SetDownstream({});

  EXPECT_EQ(failures.load(), 0);
  EXPECT_FALSE(transform->IsOnCUDA());
  EXPECT_TRUE(transform->HasTransform());
  const auto frames = sink->All();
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

}  // namespace
