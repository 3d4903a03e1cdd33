// The MP4 multiplexer's HEVC export on the encoder host stand-in's software
// device. The encoder host is bound once per process, so this runs alone.
#include <stdlib.h>

#include "app/export/tests/mux/MP4ExportFixture.h"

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
  p->formatCode = 10;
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

}  // namespace
