// The library's exports over the real stabiliser core and the real frame
// reader library: a still dual-fisheye clip that Debian's ffmpeg encodes,
// run with a matching lens file; the frame-metadata file of a clip with
// timed gyro records, loaded by the core's merger; corrected motion of a
// motion track.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "libs/stabcore/CorrMotion.h"
#include "libs/stabcore/IMotionMerger.h"
#include "libs/stabcore/tests/SceneClip.h"
#include "libs/stabcore/tests/StabRunParams.h"
#include "libs/stabcore/tests/StereoScene.h"
#include "libs/stabparam/HLXStabDLL2.h"
#include "libs/stabparam/ReaderBinding.h"
#include "libs/stabparam/StabFiles.h"
#include "libs/stabparam/tests/StabTestSupport.h"
#include "tests/support/krx/ReaderClips.h"
#include "tests/support/movies/MakerClips.h"

namespace hlx::stab {
namespace {

namespace fs = std::filesystem;
namespace tm = hlx::testmovies;

// The library's timing lines go to its own debug trace, which writes to
// standard error when switched on: switched on here, before any call reads it.
[[maybe_unused]] const bool kTraceOnStandardError = ::setenv("HALVISTA_DEBUG", "1", 1) == 0;

// The stabilisation sections the system's run uses for image-only
// stabilisation, after the keypoint sections.
std::string ParameterText() {
  std::string text = gorvin::test::KeypointText();
  const char* const lines[] = {
      "gorvin_stab:", "  period: 301", "  stab_mode: 11700", "  max_det_tilt: 4", "  max_det_pan: 4",
      "  max_det_roll: 3", "  det_angle: 180", "  min_z: 0", "  max_feat_num: 2800", "  opt_mode: 15",
      "  corr_sigma: 15", "  corr_flags: 1", "  max_thread: 1", "  hybrid_mode: 0", "  opt:", "    count: 4",
      "    0: {pan_range: 0, pan_step: 0, tilt_range: 4, tilt_step: 7, roll_range: 0, roll_step: 0,"
      " roll_opt_th: 0.0, ptr_opt_th: 0.2}",
      "    1: {pan_range: 4, pan_step: 7, tilt_range: 0, tilt_step: 0, roll_range: 0, roll_step: 0,"
      " roll_opt_th: 0.0, ptr_opt_th: 0.2}",
      "    2: {pan_range: 0, pan_step: 0, tilt_range: 0, tilt_step: 0, roll_range: 3, roll_step: 7,"
      " roll_opt_th: 0.4, ptr_opt_th: 0.4}",
      "    3: {pan_range: 1.0, pan_step: 1, tilt_range: 1.0, tilt_step: 1, roll_range: 0.7, roll_step: 1,"
      " roll_opt_th: 0.4, ptr_opt_th: 0.4, method: 7, param: 100}",
  };
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

// Binds the reader library beside the linked library, once.
bool BindReaders() {
  static const std::uint64_t bound =
      InitializeHLXReader(u"" HLX_BIN_DIR "/libipTovinMXK.so", u"" HLX_BIN_DIR "/Halvista", nullptr,
                          u"" HLX_BIN_DIR "/libPNXLUTUtil.so", u"" HLX_BIN_DIR "/libKrxSdk.so");
  return bound == 1;
}

// The scene's lens with the sensor scale a lens file needs: 200 pixels to a
// ray 90 degrees off the axis.
void MakeFileLens(gorvin::STEREO_FISHEYE_T& lens) {
  gorvin::test::MakeSceneLens(lens);
  lens.pixel_pitch_mm = 0.001;
  lens.radius90_mm = 0.2;
  lens.output_width = lens.input_width;
  lens.output_height = lens.input_height;
}

// The camera after each turn (pan, tilt, roll in degrees) of the list.
std::vector<zve::XMatM> RenderTurns(const gorvin::STEREO_FISHEYE_T& lens, const std::vector<tu::EulerAngles<double>>& turns) {
  constexpr double kDeg = std::numbers::pi / 180;
  std::vector<zve::XMatM> frames;
  gorvin::Mat3 camera = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (const auto& d : turns) {
    gorvin::Mat3 r;
    EXPECT_TRUE(gorvin::rotationFromAngles(d.pan * kDeg, d.tilt * kDeg, d.roll * kDeg, 2, r));
    camera = gorvin::matMul3(r, camera);
    frames.push_back(gorvin::test::RenderScene(lens, camera));
  }
  return frames;
}

std::vector<std::vector<double>> CsvRows(const std::string& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row(6);
    // The way the creation task reads the file back (no locale is set here).
    if (std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &row[0], &row[1], &row[2], &row[3], &row[4], &row[5]) ==
        6)
      rows.push_back(row);
    else
      rows.push_back({});
  }
  return rows;
}

TEST(StabLibrary, MotionOfStillAndTurningClips) {
  if (!tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  ASSERT_TRUE(BindReaders());
  gorvin::STEREO_FISHEYE_T lens;
  MakeFileLens(lens);
  struct Case {
    const char* name;
    std::vector<tu::EulerAngles<double>> turns;
  } cases[] = {{"still", std::vector<tu::EulerAngles<double>>(3)},
               {"turning", {{}, {1.0, -0.5, 0.3}, {-0.6, 0.8, -0.4}, {0.2, 0.3, 0.9}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestFolder folder;
    ASSERT_FALSE(folder.path().empty());
    std::string error;
    const std::string clip = gorvin::test::EncodeSceneClip(RenderTurns(lens, c.turns), folder.path(), &error);
    ASSERT_FALSE(clip.empty()) << error;
    const std::string pin = folder.file("lens.pin");
    ASSERT_TRUE(lens.saveIni(pin.c_str()));
    const std::string param = folder.write("stab.yml", ParameterText());

    std::vector<std::int32_t> percents;
    auto onProgress = [](const char16_t*, std::int32_t percent, void* context) {
      static_cast<std::vector<std::int32_t>*>(context)->push_back(percent);
      return true;
    };
    char result[260] = {};
    testing::internal::CaptureStderr();
    const std::int32_t code = HLXMakeStabParam(fs::path(clip).u16string().c_str(), pin.c_str(), param.c_str(), 0,
                                               onProgress, &percents, result, sizeof result);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, 0) << printed;
    EXPECT_NE(printed.find("CalcStab : totalDuration="), std::string::npos) << printed;
    EXPECT_NE(printed.find("Decode/Develop : totalDuration="), std::string::npos) << printed;
    EXPECT_EQ(percents.size(), c.turns.size());
    EXPECT_EQ(percents.back(), 100);

    // One line a frame, six finite numbers; the estimated motion (the last
    // three) follows the camera's turns.
    const std::vector<std::vector<double>> rows = CsvRows(result);
    ASSERT_EQ(rows.size(), c.turns.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].size(), 6u) << i;
      for (int v = 0; v < 6; ++v) EXPECT_TRUE(std::isfinite(rows[i][v])) << i << " " << v;
      if (i == 0) continue;
      EXPECT_NEAR(rows[i][3] - rows[i - 1][3], -c.turns[i].pan, 0.05) << i;
      EXPECT_NEAR(rows[i][4] - rows[i - 1][4], -c.turns[i].tilt, 0.05) << i;
      EXPECT_NEAR(rows[i][5] - rows[i - 1][5], c.turns[i].roll, 0.05) << i;
    }
    if (c.turns[1].pan == 0.0) {
      for (const auto& row : rows)
        for (int v = 3; v < 6; ++v) EXPECT_LT(std::fabs(row[v]), 0.05);
    }

    // The same clip against a lens made for another width at the same height.
    const std::string wide = folder.write("wide.txt", test::LensText(2 * lens.input_width, lens.input_height));
    EXPECT_EQ(HLXMakeStabParam(fs::path(clip).u16string().c_str(), wide.c_str(), param.c_str(), 0, nullptr, nullptr,
                               result, sizeof result),
              kStabSizeMismatch);
  }
}

TEST(StabLibrary, FrameMetadataFileLoadsInTheMerger) {
  if (!tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  test::TestFolder folder;
  hlx::testkrx::Mp4Clip shape;
  shape.frames = shape.metadataSamples = 6;
  std::string error;
  const std::string clip = folder.file("C0002.MP4");
  ASSERT_TRUE(hlx::testkrx::WriteMp4Clip(shape, clip, &error)) << error;
  ASSERT_TRUE(BindReaderLibrary(HLX_BIN_DIR "/libHLXReaderForStab.so", u"" HLX_BIN_DIR "/libipTovinMXK.so",
                                u"" HLX_BIN_DIR "/Halvista", nullptr, u"" HLX_BIN_DIR "/libPNXLUTUtil.so",
                                u"" HLX_BIN_DIR "/libKrxSdk.so"));
  HLXReader* reader = CreateBoundReader(fs::path(clip).u16string().c_str());
  ASSERT_NE(reader, nullptr);
  ASSERT_TRUE(reader->isOpened());
  ASSERT_TRUE(reader->hasFrameMetadata());
  std::string dat;
  ASSERT_TRUE(WriteFrameMetadataFile(*reader, dat));
  EXPECT_EQ(fs::file_size(dat), 6 * 272u);
  const double fps = reader->getFrameRate();
  delete reader;

  gorvin::IMotionMerger* merger = create_motion_merger();
  ASSERT_NE(merger, nullptr);
  EXPECT_EQ(merger->setup(gorvin::MotionMergerParams(), fps, 1), 0);
  EXPECT_GT(merger->loadGyroMotion(dat.c_str()), 0);
  merger->release();
}

TEST(StabLibrary, CorrectedMotionOfATrack) {
  constexpr double kPi = 3.141592653589793;
  const double degrees[] = {0.0, 0.0, 0.0, 1.0, -0.5, 0.25, 2.0, -1.0, 0.5, 2.5, -1.0, 0.0};
  constexpr std::uint64_t kCount = 4;
  double corrected[3 * kCount];
  std::fill(std::begin(corrected), std::end(corrected), 99.0);
  EXPECT_TRUE(HLXCalcCorrMotion(degrees, corrected, 0, 29.97, 301, 5.0, 1));
  EXPECT_EQ(corrected[0], 99.0);  // nothing written
  // Counts whose work array cannot be sized.
  for (const std::uint64_t count : {std::uint64_t{1} << 62, ~std::uint64_t{0}, std::uint64_t{1} << 31})
    EXPECT_FALSE(HLXCalcCorrMotion(degrees, corrected, count, 29.97, 301, 5.0, 1)) << count;
  EXPECT_EQ(corrected[0], 99.0);

  ASSERT_TRUE(HLXCalcCorrMotion(degrees, corrected, kCount, 29.97, 301, 5.0, 1));
  std::vector<tu::EulerAngles<double>> radians(kCount);
  for (std::uint64_t i = 0; i < kCount; ++i)
    radians[i] = {degrees[3 * i] * kPi / 180, degrees[3 * i + 1] * kPi / 180, degrees[3 * i + 2] * kPi / 180};
  bool anyNonZero = false;
  for (std::uint64_t i = 0; i < kCount; ++i) {
    tu::EulerAngles<double> out;
    ASSERT_EQ(calc_corr_motion(static_cast<std::int32_t>(i), out, radians.data(), kCount, 29.97, 301, 5.0, 1), 0);
    EXPECT_DOUBLE_EQ(corrected[3 * i], out.pan * 180 / kPi) << i;
    EXPECT_DOUBLE_EQ(corrected[3 * i + 1], out.tilt * 180 / kPi) << i;
    EXPECT_DOUBLE_EQ(corrected[3 * i + 2], out.roll * 180 / kPi) << i;
    anyNonZero = anyNonZero || out.pan != 0.0;
  }
  EXPECT_TRUE(anyNonZero);
}

}  // namespace
}  // namespace hlx::stab
