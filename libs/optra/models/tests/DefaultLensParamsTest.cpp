// Image-size defaults of the lens parameters: image types, the built-in
// lens models and the single lens's zoom table.
#include "libs/optra/models/DefaultLensParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "libs/mediainfo/tables/AOVSize.h"

namespace hlx::optra {
namespace {

// Checks the path from a clip's records to a complete set of lens parameters. File kind and video
// flags give an image type, DescribeDefaultLensClip condenses the records into a DefaultLensClip,
// and two Make functions turn that clip and a sensor-area lookup into an OPTRA_T. The lookup is
// passed in as a function, so the stub RecordingAOV can stand in for the real tables; it shares
// gCall with the tests, which reset it before relying on its call count or on a changed answer.
// The last tests read the zoom table directly, first its groups, then the interpolation that links
// them.
constexpr std::uint32_t kMP4 = 0x4D503420;
constexpr std::uint32_t kKRX = 0x4B525820;
constexpr std::uint32_t kJPEG = 0x4A504547;

// Records the arguments and answers with a fixed sensor area.
struct AOVCall {
  EModelID model;
  ELensID lens;
  std::uint32_t width, height;
  HLXCameraLensInfo::EImageType type;
  std::uint32_t scale, rate;
  int calls = 0;
  // Assigning {} to gCall brings back zero calls and a successful answer; a test that wants the
  // lookup to fail sets this to false after that reset.
  bool answer = true;
};
// Global because the lookup is a plain function with no object to keep state in. It holds its
// contents from one test to the next until it is assigned anew.
AOVCall gCall;
bool RecordingAOV(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                  HLXCameraLensInfo::EImageType type, std::uint32_t scale, std::uint32_t rate, double& aovWidth,
                  double& aovHeight) {
  gCall.model = model;
  gCall.lens = lens;
  gCall.width = width;
  gCall.height = height;
  gCall.type = type;
  gCall.scale = scale;
  gCall.rate = rate;
  ++gCall.calls;
  // The same area is returned for whatever size is asked, so expected values do not depend on real
  // table entries. A refusal also sets both outputs to zero.
  aovWidth = gCall.answer ? 36000000 : 0;
  aovHeight = gCall.answer ? 18000000 : 0;
  return gCall.answer;
}

// The information manager's own table lookup.
bool TableAOV(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
              HLXCameraLensInfo::EImageType type, std::uint32_t scale, std::uint32_t rate, double& aovWidth,
              double& aovHeight) {
  // The pair takes scale before rate. Both are 32-bit integers, so swapping them would still
  // compile.
  return mediainfo::LookUpAOVSize(model, lens, width, height, type, mediainfo::FrameRatePair{scale, rate}, aovWidth,
                                  aovHeight);
}

BasicVideoInfo Video(std::uint32_t width, std::uint32_t height) {
  BasicVideoInfo v;
  v.streamIndex = 0;
  v.width = width;
  v.height = height;
  // 30000 units per second with a first sample of 1001 units is about 29.97 frames per second. The
  // description test expects the duration as the clip's scale and the time scale as its rate.
  v.timeScale = 30000;
  v.firstSampleDuration = 1001;
  return v;
}

// `change` edits an otherwise plain video record just before the type is asked for, so a row
// states just what sets its clip apart. The lambdas in the table capture nothing, which is what
// lets them convert to this function pointer.
struct TypeCase {
  const char* name;
  std::uint32_t fileKind;
  bool hasVideo;
  void (*change)(BasicVideoInfo&);
  HLXCameraLensInfo::EImageType type;
};

const TypeCase kTypeCases[] = {
    {"Movie", kMP4, true, [](BasicVideoInfo&) {}, HLXCameraLensInfo::kImageTypeMovie},
    {"MovieReadout2", kMP4, true,
     [](BasicVideoInfo& v) {
       v.hasFlagsA = 1;
       v.flagsA = 0x40;
     },
     HLXCameraLensInfo::kImageTypeMovieReadout2},
    {"MovieFlagNotSet", kMP4, true,
     [](BasicVideoInfo& v) {
       v.hasFlagsA = 1;
       v.flagsA = 0x09FFFFFF;  // has bit 6, but means "no flag"
     },
     HLXCameraLensInfo::kImageTypeMovie},
    {"MovieSpecial", kMP4, true,
     [](BasicVideoInfo& v) {
       v.hasSetting53 = 1;
       v.setting53 = 1;
     },
     HLXCameraLensInfo::kImageTypeMovieShared},
    {"MovieSpecialOtherMode", kMP4, true,
     [](BasicVideoInfo& v) {
       // The value decides, not its mere presence: 1 gives the shared movie type, while 2 falls
       // back to the plain one.
       v.hasSetting53 = 1;
       v.setting53 = 2;
     },
     HLXCameraLensInfo::kImageTypeMovie},
    {"RawMovie", kKRX, true, [](BasicVideoInfo&) {}, HLXCameraLensInfo::kImageTypeRawMovie},
    {"Still", kJPEG, false, [](BasicVideoInfo&) {}, HLXCameraLensInfo::kImageTypeStill},
    {"OtherKind", 0, true, [](BasicVideoInfo&) {}, HLXCameraLensInfo::kImageTypeNone},
};

class DefaultLensImageTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(DefaultLensImageTypeTest, ImageTypeOfTheClip) {
  const TypeCase& c = GetParam();
  BasicCommonInfo common(c.fileKind);
  // The still row gets a default record in place of the 3840 x 1920 one, so its type has to come
  // from the file kind.
  BasicVideoInfo video = c.hasVideo ? Video(3840, 1920) : BasicVideoInfo{};
  c.change(video);
  EXPECT_EQ(DefaultLensImageType(common, video), c.type);
}

// GoogleTest needs these names to be unique and made of letters and digits, so a new row needs its
// own plain name.
INSTANTIATE_TEST_SUITE_P(Clips, DefaultLensImageTypeTest, ::testing::ValuesIn(kTypeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultLensParamsTest, ClipDescriptionFromTheRecords) {
  BasicCommonInfo common(kMP4);
  common.modelId = kModelL;
  common.lensId = kLens2;
  BasicVideoInfo video = Video(3840, 1920);
  // All zeros is accepted here because a movie takes its size from the video record; a still with
  // a zero first word is refused.
  const std::uint32_t analysis[4] = {0, 0, 0, 0};
  DefaultLensClip clip;
  ASSERT_TRUE(DescribeDefaultLensClip(common, video, analysis, clip));
  EXPECT_EQ(clip.model, kModelL);
  EXPECT_EQ(clip.lens, kLens2);
  EXPECT_EQ(clip.width, 3840u);
  EXPECT_EQ(clip.height, 1920u);
  EXPECT_EQ(clip.scale, 1001u);
  EXPECT_EQ(clip.rate, 30000u);
  // The capture rate replaces the stored one.
  video.hasCaptureRate = 1;
  video.captureRate = 120000;
  // Equal to the sample duration, so the scale would be 1001 from either source; the rate is what
  // shows which one was used.
  video.captureScale = 1001;
  ASSERT_TRUE(DescribeDefaultLensClip(common, video, analysis, clip));
  EXPECT_EQ(clip.rate, 120000u);
}

TEST(DefaultLensParamsTest, StillSizeComesFromTheAnalysis) {
  BasicCommonInfo common(kJPEG);
  common.lensId = kLens1;
  const BasicVideoInfo noVideo;
  DefaultLensClip clip;
  // Holds the same size as `known` below and differs just in the first word, so that word alone
  // decides whether the size may be used.
  const std::uint32_t unknown[4] = {0, 0, 6000, 3000};
  EXPECT_FALSE(DescribeDefaultLensClip(common, noVideo, unknown, clip));
  const std::uint32_t known[4] = {1, 0, 6000, 3000};
  ASSERT_TRUE(DescribeDefaultLensClip(common, noVideo, known, clip));
  EXPECT_EQ(clip.width, 6000u);
  EXPECT_EQ(clip.height, 3000u);
  EXPECT_EQ(clip.imageType, HLXCameraLensInfo::kImageTypeStill);
  EXPECT_EQ(clip.scale, 0u);
  EXPECT_EQ(clip.rate, 0u);
}

// One built-in model per row, filled by position, so the order of these fields must match the rows
// below. The comparisons are exact, which works because the expected numbers are stored constants
// rather than computed results.
struct LensCase {
  ELensID lens;
  double centreX, diameter, fov, projectionFov;
  double coeff1, coeff6;
  std::int32_t circleOrSquare;
  double parallax, screenDistance, screenSize, value512;
};

const LensCase kLensCases[] = {
    {kLens1, 9250000, 17060578, 190000, 180000, 0.38027, -19.376539, 0, 0, 0, 0, 0.06},
    {kLens2, 5900000, 9431080, 140000, 140000, 0.00296814817580844, -0.586418333695244, 0, 0, 0, 0, 0.06},
    {kLens3, 5900000, 9437626, 63000, 63000, -0.0026408452544461, 1593.91463216868, 1, 5.868, 2000, 1732.4116,
     0.0118},
};

class DefaultDualLensTest : public ::testing::TestWithParam<LensCase> {};

TEST_P(DefaultDualLensTest, BuiltInModel) {
  const LensCase& c = GetParam();
  DefaultLensClip clip;
  clip.model = kModelB;
  clip.lens = c.lens;
  clip.width = 4096;
  clip.height = 2048;
  clip.imageType = HLXCameraLensInfo::kImageTypeRawMovie;
  clip.scale = 1001;
  clip.rate = 24000;
  OPTRA_T r;
  std::memset(&r, 0x55, sizeof r);  // every field not set must become 0
  gCall = {};
  ASSERT_TRUE(MakeDefaultLensParams(clip, RecordingAOV, r));
  EXPECT_EQ(gCall.calls, 1);
  EXPECT_EQ(gCall.type, HLXCameraLensInfo::kImageTypeRawMovie);
  EXPECT_EQ(gCall.scale, 1001u);
  EXPECT_EQ(gCall.rate, 24000u);
  EXPECT_EQ(r.PIX_input_width, 4096u);
  EXPECT_EQ(r.PIX_input_height, 2048u);
  EXPECT_EQ(r.AOV_input_width, 36000000);
  EXPECT_EQ(r.AOV_input_height, 18000000);
  // A positive offset puts the left eye's circle right of the sensor centre, and the right eye's
  // mirrors it. For kLens1, 18000000 + 9250000 = 27250000 of 36000000 units, or about pixel 3100
  // of 4096; the right circle lies near pixel 996.
  EXPECT_EQ(r.left_img_c_center_X, c.centreX);
  EXPECT_EQ(r.right_img_c_center_X, -c.centreX);
  EXPECT_EQ(r.left_img_c_center_Y, 0);
  EXPECT_EQ(r.img_c_diameter, c.diameter);
  EXPECT_EQ(r.FOV, c.fov);
  // In thousandths of a degree for the full angle: the lens arithmetic divides by 2000 to get half
  // of it in degrees, so 140000 means 70 degrees off axis.
  EXPECT_EQ(r.projection_FOV, c.projectionFov);
  EXPECT_EQ(r.distortion_coeff1, c.coeff1);
  EXPECT_EQ(r.distortion_coeff6, c.coeff6);
  // 16384 is the fixed-point unit for a magnification of 1.0, so the defaults leave the picture
  // unscaled.
  EXPECT_EQ(r.left_eye_magnify_v, 16384);
  EXPECT_EQ(r.right_eye_magnify_h, 16384);
  EXPECT_EQ(r.circle_or_square, c.circleOrSquare);
  EXPECT_EQ(r.offset_parallax, c.parallax);
  EXPECT_EQ(r.screen_dist, c.screenDistance);
  EXPECT_EQ(r.screen_size_X, c.screenSize);
  EXPECT_EQ(r.screen_size_Y, c.screenSize);
  EXPECT_EQ(r.reserved_512, c.value512);
  EXPECT_STREQ(r.format_version, "2.31");
  // From here on, the fields have no default of their own. They would still hold the 0x55 pattern
  // if the record were not cleared first.
  EXPECT_EQ(r.output_width, 0);
  EXPECT_EQ(r.left_eye_lambda, 0);
  EXPECT_EQ(r.camera_roll, 0);
  EXPECT_EQ(r.alpha, 0);
  EXPECT_EQ(r.hard_compatible, 0);
  EXPECT_EQ(r.left_eye_x0, 0);
}

INSTANTIATE_TEST_SUITE_P(Lenses, DefaultDualLensTest, ::testing::ValuesIn(kLensCases),
                         [](const auto& info) { return "Lens" + std::to_string(static_cast<int>(info.param.lens)); });

TEST(DefaultLensParamsTest, RefusalsOfTheDualLensModels) {
  DefaultLensClip clip;
  clip.width = 3840;
  clip.height = 1920;
  OPTRA_T r{};
  // This lens belongs to MakeDefaultSingleLensParams, which in turn refuses kLens1; neither
  // function falls back to the other.
  clip.lens = kLens101;
  EXPECT_FALSE(MakeDefaultLensParams(clip, RecordingAOV, r));
  clip.lens = kLensNone;
  EXPECT_FALSE(MakeDefaultLensParams(clip, RecordingAOV, r));
  clip.lens = kLens1;
  // The lens is now a supported one, so the refusal can come just from the lookup's answer.
  gCall = {};
  gCall.answer = false;
  EXPECT_FALSE(MakeDefaultLensParams(clip, RecordingAOV, r));
  // A missing lookup is reported as a failure too, not called.
  EXPECT_FALSE(MakeDefaultLensParams(clip, nullptr, r));
}

TEST(DefaultLensParamsTest, RawMovieOfLensTwoThroughTheTables) {
  // The image type of a raw movie is 3; with the tables of the information
  // manager a size they know gives the lens's model, an unknown one fails.
  BasicCommonInfo common(kKRX);
  common.lensId = kLens2;
  BasicVideoInfo video = Video(1234, 567);
  const std::uint32_t analysis[4] = {};
  DefaultLensClip clip;
  ASSERT_TRUE(DescribeDefaultLensClip(common, video, analysis, clip));
  EXPECT_EQ(clip.imageType, HLXCameraLensInfo::kImageTypeRawMovie);
  OPTRA_T r{};
  EXPECT_FALSE(MakeDefaultLensParams(clip, TableAOV, r));
  gCall = {};
  // The same clip succeeds once the lookup answers, which shows that the refusal above came from
  // the unknown size and not from the lens or the image type.
  ASSERT_TRUE(MakeDefaultLensParams(clip, RecordingAOV, r));
  EXPECT_EQ(gCall.type, HLXCameraLensInfo::kImageTypeRawMovie);
  EXPECT_EQ(r.FOV, 140000);
  EXPECT_EQ(r.projection_FOV, 140000);
}

TEST(DefaultLensParamsTest, SingleLensModelFromTheZoomTable) {
  DefaultLensClip clip;
  clip.lens = kLens101;
  clip.width = 3840;
  clip.height = 2160;
  OPTRA_T r{};
  ASSERT_TRUE(MakeDefaultSingleLensParams(clip, 0, RecordingAOV, r));
  EXPECT_EQ(r.img_c_diameter, 45125004);  // position 0: row 63
  // The table holds floats, so the expected value is a float literal widened to double; the double
  // literal -0.0261786 would not compare equal.
  EXPECT_EQ(r.distortion_coeff1, static_cast<double>(-0.0261786f));
  EXPECT_EQ(r.FOV, 190000);
  EXPECT_EQ(r.projection_FOV, 137700);
  EXPECT_EQ(r.left_img_c_center_X, 0);
  EXPECT_EQ(r.right_img_c_center_X, 0);
  EXPECT_EQ(r.offset_parallax, 5.868);
  EXPECT_EQ(r.screen_dist, 2000);
  EXPECT_EQ(r.screen_size_X, 1732.4116);
  EXPECT_EQ(r.circle_or_square, 0);
  EXPECT_EQ(r.reserved_512, 0);
  EXPECT_EQ(r.left_eye_magnify_h, 16384);
  EXPECT_STREQ(r.format_version, "2.31");
  // The table runs against the zoom position: row = 63 - position. Position 200 is first limited
  // to 63 and so also ends at row 0, the smallest circle.
  ASSERT_TRUE(MakeDefaultSingleLensParams(clip, 63, RecordingAOV, r));
  EXPECT_EQ(r.img_c_diameter, 22286782);  // position 63: row 0
  EXPECT_EQ(r.distortion_coeff6, static_cast<double>(-6.449440f));
  // A position beyond the table counts as its last one.
  ASSERT_TRUE(MakeDefaultSingleLensParams(clip, 200, RecordingAOV, r));
  EXPECT_EQ(r.img_c_diameter, 22286782);
  clip.lens = kLens1;
  EXPECT_FALSE(MakeDefaultSingleLensParams(clip, 0, RecordingAOV, r));
}

TEST(DefaultLensParamsTest, ZoomTableGroups) {
  // Group starts and diameters; rows repeat within a group.
  struct Group {
    int first;
    std::int32_t diameter;
    bool measured;
  };
  // `first` is the group's first row, and the group runs up to the next one's start. The rows
  // marked measured are the anchors between which the other groups' coefficients are interpolated.
  const Group groups[] = {{0, 22286782, true},   {2, 22854870, true},   {6, 24610222, false},
                          {12, 26365960, false}, {18, 28102172, false}, {23, 29832070, false},
                          {28, 31540784, true},  {33, 33257658, false}, {38, 34947218, false},
                          {42, 36643096, false}, {46, 38312482, false}, {50, 39988394, false},
                          {54, 41632840, false}, {58, 43282152, false}, {61, 45125004, true}};
  const auto& table = ZoomTable();
  const int count = sizeof groups / sizeof groups[0];
  for (int g = 0; g < count; ++g) {
    // The last group has no successor and ends at the table's 64 rows, so rows 61 to 63 share one
    // diameter.
    const int end = g + 1 < count ? groups[g + 1].first : 64;
    for (int row = groups[g].first; row < end; ++row) {
      EXPECT_EQ(table[row].diameter, groups[g].diameter) << row;
      EXPECT_EQ(table[row].measured, groups[g].measured) << row;
      for (int i = 0; i < 6; ++i) EXPECT_EQ(table[row].coefficients[i], table[groups[g].first].coefficients[i]);
    }
  }
  EXPECT_EQ(table[28].coefficients[2], 1.740503f);
  // Row 5 is the last of the group starting at row 2, so this also pins that group's first
  // coefficient.
  EXPECT_EQ(table[5].coefficients[0], -0.000245589f);
}

TEST(DefaultLensParamsTest, DerivedZoomCoefficientsInterpolateInTheDiameter) {
  // Row 6 (24,610,222) lies between the measured rows 2 (22,854,870) and 28
  // (31,540,784), at t = 0.2021; its coefficients are those of row 2 moved
  // that far toward those of row 28. Row 46 likewise between 28 and 61.
  const auto& table = ZoomTable();
  const auto check = [&](int row, int below, int above) {
    // The fraction is measured in circle diameter, not in row numbers. For row 46 it is (38312482
    // - 31540784) / (45125004 - 31540784), about 0.4985, whereas counting rows would give 18 / 33,
    // about 0.545.
    const double t = static_cast<double>(table[row].diameter - table[below].diameter) /
                     static_cast<double>(table[above].diameter - table[below].diameter);
    for (int i = 0; i < 6; ++i) {
      const double expected = table[below].coefficients[i] +
                              (table[above].coefficients[i] - table[below].coefficients[i]) * t;
      // The tolerance grows with the coefficient, since float rounding is relative, and the added
      // 1 keeps it from vanishing for values near zero.
      EXPECT_NEAR(table[row].coefficients[i], expected, 1e-6 * (1 + std::fabs(expected))) << row << " " << i;
    }
  };
  // The anchors must be the nearest measured groups on each side: 2 and 28 for rows 6 to 27, 28
  // and 61 for rows 33 to 60.
  check(6, 2, 28);
  check(23, 2, 28);
  check(33, 28, 61);
  check(46, 28, 61);
  check(58, 28, 61);
  // `check` takes its anchors from the table itself and would not notice a wrong one. This line
  // spells the anchor values out: -0.713549 + 0.901692 * 0.2020918 is about -0.53132.
  EXPECT_NEAR(table[6].coefficients[1], -0.713549 + (0.188143 + 0.713549) * 0.2020918, 1e-5);
  // The derived distortion curves lie between their neighbours': at the
  // rim (r = 1) the factor of row 46 is between those of rows 28 and 61.
  const auto factorAtRim = [&](int row) {
    // With r = 1 each power of r is 1, so the distortion polynomial shrinks to the plain sum of
    // its six coefficients.
    double sum = 0;
    for (float c : table[row].coefficients) sum += c;
    return 1 + sum / 100;
  };
  // One fraction moves all six coefficients, so their sum moves by it too and stays between the
  // two ends. Taking min and max avoids assuming which end is larger, and the strict comparisons
  // need the ends to differ.
  EXPECT_GT(factorAtRim(46), std::min(factorAtRim(28), factorAtRim(61)));
  EXPECT_LT(factorAtRim(46), std::max(factorAtRim(28), factorAtRim(61)));
}

}  // namespace
}  // namespace hlx::optra
