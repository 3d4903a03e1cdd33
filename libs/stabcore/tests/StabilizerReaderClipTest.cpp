// The stabiliser over the frame reader library: a rendered stereo fisheye
// sequence encoded by ffmpeg into the maker's MP4, read back through
// libHLXReaderForStab.so as linear luma, and its turns found again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "libs/kpmatch/tests/KpSystemText.h"
#include "libs/stabcore/IStabilizer.h"
#include "libs/stabcore/tests/SceneClip.h"
#include "libs/stabcore/tests/StabRunParams.h"
#include "libs/stabcore/tests/StereoScene.h"
#include "libs/stabreader/HLXReaderForStab.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace gorvin {
namespace {

namespace fs = std::filesystem;
namespace tm = hlx::testmovies;
constexpr double kDeg = std::numbers::pi / 180;

struct ReaderLibrary {
  hlx::dynlib::Library module;
  CreateHLXReaderA_fn createA = nullptr;

  ReaderLibrary() {
    if (!module.Open(HLX_BIN_DIR "/libHLXReaderForStab.so")) return;
    auto initialize = module.Function<InitializeHLXReaderDLL_fn>("InitializeHLXReaderDLL");
    createA = module.Function<CreateHLXReaderA_fn>("CreateHLXReaderA");
    if (initialize == nullptr) createA = nullptr;
    if (initialize != nullptr)
      initialize(u"" HLX_BIN_DIR "/libipTovinMXK.so", u"" HLX_BIN_DIR "/Halvista", nullptr,
                 u"" HLX_BIN_DIR "/libPNXLUTUtil.so", u"" HLX_BIN_DIR "/libKrxSdk.so");
  }
};

struct Released {
  void operator()(HLXReader* r) const { r->release(); }
  void operator()(IStabilizer* s) const { s->release(); }
};

TEST(StabilizerReaderClip, TurnsOfAnEncodedSequence) {
  if (!hlx::testtools::HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  static ReaderLibrary library;
  ASSERT_NE(library.createA, nullptr) << library.module.LastError();

  STEREO_FISHEYE_T lens;
  test::MakeSceneLens(lens);
  const Triple turns[] = {{}, {1.0 * kDeg, -0.5 * kDeg, 0.3 * kDeg}, {-0.6 * kDeg, 0.8 * kDeg, -0.4 * kDeg},
                          {0.2 * kDeg, 0.3 * kDeg, 0.9 * kDeg}};
  std::vector<zve::XMatM> frames;
  Mat3 camera = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const Triple& d : turns) {
    Mat3 r;
    ASSERT_TRUE(rotationFromAngles(d.pan, d.tilt, d.roll, 2, r));
    camera = matMul3(r, camera);
    frames.push_back(test::RenderScene(lens, camera));
  }
  const fs::path folder = fs::temp_directory_path() / ("stabcore2_clip_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::string error;
  const std::string clip = test::EncodeSceneClip(frames, folder, &error);
  ASSERT_FALSE(clip.empty()) << error;

  std::unique_ptr<HLXReader, Released> reader(library.createA(clip.c_str()));
  ASSERT_TRUE(reader && reader->isOpened());
  ASSERT_EQ(reader->getFrameCount(), 4u);
  std::unique_ptr<IStabilizer, Released> stab(create_stabilizer(IStabilizer::kGuid));
  const StabCtrlParams params = test::RunParams();
  ASSERT_EQ(stab->initialize(reader.get(), nullptr, nullptr, nullptr, lens, params, test::KeypointText().c_str()), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(stab->processNextFrame(), 0) << i;
  EXPECT_EQ(stab->processNextFrame(), 0x40000 | kReaderNoSuchFrame);  // the movie has ended
  test::Angles motions[4];
  ASSERT_EQ(stab->getMotions(motions, 4), 0);
  for (int i = 1; i < 4; ++i) {
    const test::Angles rel = motions[i] - motions[i - 1];
    EXPECT_NEAR(rel.pan, -turns[i].pan, 0.05 * kDeg) << i;
    EXPECT_NEAR(rel.tilt, -turns[i].tilt, 0.05 * kDeg) << i;
    EXPECT_NEAR(rel.roll, turns[i].roll, 0.05 * kDeg) << i;
  }
  EXPECT_EQ(stab->finish(true), 0);
  stab.reset();
  reader.reset();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace gorvin
