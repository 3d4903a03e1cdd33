// The automatic horizon correction on clips of the maker's fixtures: it
// turns the view by the attitude the clip records and by nothing else.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "libs/mxkfront/PNXMXKManagerDLL.h"
#include "libs/optra/dll/HLXOptraIF.h"
#include "libs/optra/dll/HLXOptraLibrary.h"
#include "tests/support/movies/MakerClips.h"

namespace hlx::optra {
namespace {

namespace tm = hlx::testmovies;
namespace fs = std::filesystem;

struct HorizonCase {
  const char* name;
  std::uint32_t cameraRoll, cameraPsi;  // tenths of a degree, as recorded
  bool turns;                           // the automatic correction moves the view
};

void PrintTo(const HorizonCase& c, std::ostream* out) { *out << c.name; }
std::string CaseName(const ::testing::TestParamInfo<HorizonCase>& info) { return info.param.name; }

class LevelHorizonClip : public ::testing::TestWithParam<HorizonCase> {
 protected:
  void SetUp() override {
    if (!tm::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ASSERT_TRUE(PNXMXKManagerDLL::InitializeMXK(fs::path(HLX_BIN_DIR "/libipTovinMXK.so").u16string().c_str()));
  }
  void TearDown() override {
    if (!clip_.empty()) fs::remove(clip_);
  }
  std::string clip_;
};

// Where output pixel (x, y) comes from with the automatic switches as given.
struct Source {
  double x = 0, y = 0;
};
void MapPoint(HLXOptraIF& t, bool automatic, std::int32_t x, std::int32_t y, Source& out) {
  t.SetAutoHorizontalCorrectionTiltFlag(automatic);
  t.SetAutoHorizontalCorrectionRollFlag(automatic);
  ASSERT_TRUE(t.ApplyParameters());
  ASSERT_TRUE(t.ConvertPointerCoordinatesUnstabilised(x, y, out.x, out.y)) << x << ", " << y;
}

TEST_P(LevelHorizonClip, AutomaticCorrectionFollowsTheRecordedAttitude) {
  const HorizonCase& c = GetParam();
  tm::ClipShape shape;
  shape.kind = tm::ClipKind::kH264AllIntra;
  shape.frames = 1;
  shape.width = 3840;  // a size the information manager knows
  shape.height = 2160;
  shape.imagingLens = true;
  shape.supportedByManager = true;
  shape.cameraRoll = c.cameraRoll;
  shape.cameraPsi = c.cameraPsi;
  std::string error;
  clip_ = tm::MakeClip(shape, &error);
  ASSERT_FALSE(clip_.empty()) << error;

  std::unique_ptr<HLXOptraIF> t(MakeOptraCPU(fs::path(clip_).u16string().c_str(), nullptr, 1, 1, true, nullptr));
  ASSERT_TRUE(t);
  std::vector<std::uint8_t> lens(t->GetLensMetadataSize());
  ASSERT_TRUE(t->GetLensMetadata(lens.data(), static_cast<std::uint32_t>(lens.size())));
  ASSERT_TRUE(t->SetInputPixelFormat(0, 0, 0));
  ASSERT_TRUE(t->SetOutputImageInfo(3, 256, 128, 0, eStereoscopicImage_Single));
  t->SetParamMHCr(0, 0, 0);
  t->SetLensMaskState(0);
  t->SetStabEnabled(0);

  // Points on the horizon and off it, in the left eye's half.
  double largest = 0;
  for (const auto& [x, y] : {std::pair{64, 64}, std::pair{20, 64}, std::pair{64, 20}, std::pair{100, 100}}) {
    Source plain, corrected;
    ASSERT_NO_FATAL_FAILURE(MapPoint(*t, false, x, y, plain));
    ASSERT_NO_FATAL_FAILURE(MapPoint(*t, true, x, y, corrected));
    largest = std::max(largest, std::hypot(corrected.x - plain.x, corrected.y - plain.y));
  }
  if (c.turns)
    EXPECT_GT(largest, 0.5) << "the recorded attitude is not corrected";
  else
    EXPECT_EQ(largest, 0.0) << "a level clip is turned";
}

INSTANTIATE_TEST_SUITE_P(Attitudes, LevelHorizonClip,
                         ::testing::Values(HorizonCase{"NoAttitudeRecorded", 0, 0, false},
                                           HorizonCase{"RollAndTiltRecorded", 15, 25, true}),
                         CaseName);

}  // namespace
}  // namespace hlx::optra
