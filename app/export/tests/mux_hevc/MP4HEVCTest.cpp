// The MP4 multiplexer's HEVC export on the encoder host stand-in's software
// device. The encoder host is bound once per process, so this runs alone.
#include <stdlib.h>

#include "app/export/tests/mux/MP4ExportFixture.h"

#include <algorithm>
#include <vector>

namespace {

using namespace mp4test;
namespace fs = std::filesystem;

const auto* const g_core = ::testing::AddGlobalTestEnvironment(new MetadataCore);

// HEVC 8-bit on the encoder host stand-in's software device (it takes
// frames from 145 x 49 on).
TEST_F(MP4Export, HEVCOnTheEncoderHostsSoftwareDevice) {
  if (!fs::exists(HLX_BIN_DIR "/libGpuEncBridge.so")) GTEST_SKIP() << "no encoder host";
  setenv("HALVISTA_GPUENC_SOFTWARE", "1", 1);
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  width = 160;
  auto p = Parameters(0, 9);
  p->format = GetExportFormatTraits(kExportHEVC8);
  p->hevc = 1;
  p->outputWidth = width;
  auto mux = RUDA4ExportMultiplexer::Create(p);
  VRSetOutsideLibraryFolder("");
  ASSERT_TRUE(mux);
  EXPECT_TRUE(mux->IsHardwareMode());
  Sink sink;
  mux->SetSinkCallback(Sink::Callback, &sink);
  Feed(*mux, 0, 9);
  ASSERT_TRUE(WaitFor([&] { return sink.Has(SinkFinished) || sink.Has(SinkError, 3.0); }));
  ASSERT_TRUE(sink.Has(SinkFinished));
  const std::string file = root + "/CLIP0001.vr.MP4";
  const std::string video = Probe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames,codec_name,width");
  EXPECT_NE(video.find("codec_name=\"hevc\""), std::string::npos) << video;
  EXPECT_NE(video.find("nb_read_frames=\"10\""), std::string::npos) << video;
  EXPECT_EQ(hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
}

// With the transform on the GPU the multiplexer lends every sample a
// picture of the encoder's own (a 10-bit 4:4:4 device buffer here), which
// the transform renders into; the writer encodes it from there. Frames in
// flight together hold pictures of their own.
TEST_F(MP4Export, GPUTransformGetsEncoderPicturesThatAreEncoded) {
  if (!fs::exists(HLX_BIN_DIR "/libGpuEncBridge.so")) GTEST_SKIP() << "no encoder host";
  setenv("HALVISTA_GPUENC_SOFTWARE", "1", 1);
  VRSetOutsideLibraryFolder(HLX_BIN_DIR);
  width = 160;
  auto p = Parameters(0, 5);
  p->format = GetExportFormatTraits(kExportHEVC10);
  p->hevc = 1;
  p->outputWidth = width;
  p->processorSetting.mode = 2;
  p->processorSetting.useForTransform = true;
  p->processorSetting.deviceNumber = 0;
  auto mux = RUDA4ExportMultiplexer::Create(p);
  VRSetOutsideLibraryFolder("");
  ASSERT_TRUE(mux);
  ASSERT_TRUE(mux->IsHardwareMode());
  Sink sink;
  mux->SetSinkCallback(Sink::Callback, &sink);
  // Pictures only: the sound side says at once that it brings nothing, or
  // the file would wait for it.
  mux->EndOfAudio(0);
  std::vector<CUSharedPtr<FBCMovieKitMediaSample>> frames;
  for (int i = 0; i <= 5; ++i) {
    CUSharedPtr<FBCMovieKitMediaSample> frame = mux->GetInputSample();
    ASSERT_TRUE(frame);
    ASSERT_NE(frame->GetImageObject(), nullptr) << i;
    auto* picture = dynamic_cast<HLXImageObjectYCbCrDevice*>(LentImageOf(frame->GetImageObject()));
    ASSERT_NE(picture, nullptr) << "the encoder's own picture";
    EXPECT_EQ(picture->pixelFormat, eImagePixelFormat_YCbCr444_10);
    EXPECT_EQ(picture->GetMemoryType(), eMemoryType_GPU);
    EXPECT_EQ(picture->width, 160u);
    EXPECT_EQ(picture->height, std::uint64_t{kH});
    for (const auto& other : frames) EXPECT_NE(LentImageOf(other->GetImageObject())->GetBuffer(), picture->GetBuffer());
    // Three planes of 10-bit words in the upper bits: a mid grey with a
    // ramp, as the transform would render it.
    // Rows lie the picture's stride apart.
    const std::uint64_t row = picture->stride / 2;
    ASSERT_GE(row, 160u);
    std::vector<std::uint16_t> planes(row * kH * 3, 512 << 6);
    for (std::uint64_t y = 0; y < std::uint64_t{kH}; ++y)
      for (std::uint64_t x = 0; x < 160; ++x) planes[y * row + x] = static_cast<std::uint16_t>((64 + x * 5 + i) << 6);
    ASSERT_TRUE(picture->CopyFromHostMemory(planes.data(), std::min<std::uint64_t>(planes.size() * 2, picture->GetSize())));
    frame->frameIndex = i;
    frame->width = 160;
    frame->height = kH;
    frames.push_back(frame);
    if (frames.size() == 2) {
      for (auto& f : frames) ASSERT_EQ(mux->ReceiveSample(CUSharedPtr<CUObject>(f)), ResultSuccess);
      frames.clear();
      // The encoder host serves one thread at a time: the next pictures are
      // filled once the multiplexer has encoded these and given theirs back.
      ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(sink.lock);
        int written = 0;
        for (const auto& r : sink.reports) written += r.first == SinkProgress;
        return written == i + 1;
      }));
    }
  }
  ASSERT_TRUE(WaitFor([&] { return sink.Has(SinkFinished) || sink.Has(SinkError, 3.0); }));
  ASSERT_TRUE(sink.Has(SinkFinished));
  const std::string file = root + "/CLIP0001.vr.MP4";
  const std::string video = Probe(file, "-select_streams v:0 -count_frames -show_entries stream=nb_read_frames,codec_name,pix_fmt");
  EXPECT_NE(video.find("codec_name=\"hevc\""), std::string::npos) << video;
  EXPECT_NE(video.find("pix_fmt=\"yuv444p10le\""), std::string::npos) << video;
  EXPECT_NE(video.find("nb_read_frames=\"6\""), std::string::npos) << video;
  EXPECT_EQ(hlx::testmovies::RunCommand("ffmpeg -nostdin -v error -i '" + file + "' -f null - 2>&1"), "");
}

}  // namespace
