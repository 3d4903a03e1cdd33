// The row form of the transformers and of the map creator's elements: every
// element, bit for bit (NaN included), what the per-pixel Transform gives,
// for the built-in lens models under rotations, masks, mirroring and widths
// that leave a partial vector at the end of each eye's run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "libs/optra/models/DefaultLensParams.h"
#include "libs/optra/models/HLXEquirectRows.h"
#include "libs/optra/models/HLXOptraCoordTransformer.h"
#include "libs/optra/models/HLXOptraMapCreator.h"

namespace hlx::optra {
namespace {
namespace rows_test {

bool HasAVX2() { return __builtin_cpu_supports("avx2") != 0; }

// A sensor area whose two image circles fill the source frame.
bool SensorArea(EModelID, ELensID, std::uint32_t width, std::uint32_t height, HLXCameraLensInfo::EImageType,
                std::uint32_t, std::uint32_t, double& aovWidth, double& aovHeight) {
  aovWidth = 36000000.0;
  aovHeight = aovWidth * height / width;
  return true;
}

struct RowCase {
  const char* name;
  ELensID lens;  // kLens101 takes the one-lens equirectangular model
  std::uint32_t sourceWidth, sourceHeight;
  std::int32_t outputWidth, outputHeight;
  std::int32_t lensMask, shadeMask;
  double stabilisation[3];  // lambda, psi, roll in 1/1000 degree
  double mask[3];           // pan, tilt, roll
  std::function<void(OPTRA_T&)> change;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

const auto kAsBuilt = [](OPTRA_T&) {};

OPTRA_T RecordOf(const RowCase& c) {
  DefaultLensClip clip;
  clip.lens = c.lens;
  clip.width = c.sourceWidth;
  clip.height = c.sourceHeight;
  OPTRA_T r{};
  const bool made = c.lens == kLens101 ? MakeDefaultSingleLensParams(clip, 20, SensorArea, r)
                                       : MakeDefaultLensParams(clip, SensorArea, r);
  EXPECT_TRUE(made);
  r.output_width = c.outputWidth;
  r.output_height = c.outputHeight;
  r.tf_mode = c.lens == kLens101 ? kModeSingleLensEquirect : kModeTwoEyeEquirect;
  r.lens_mask = c.lensMask;
  r.shade_mask = c.shadeMask;
  c.change(r);
  return r;
}

// Widths of 4n + 1, + 2 and + 3 per eye leave one, two or three lanes of a
// vector unused; 18 x 9 and 1022 x 511 put a pixel on each eye's axis (the
// direction without a planar angle).
const RowCase kRowCases[] = {
    {"Lens1Plain", kLens1, 3840, 2160, 1026, 513, 0, 0, {0, 0, 0}, {0, 0, 0}, kAsBuilt},
    {"Lens1BothMasks", kLens1, 3840, 2160, 1030, 515, 1, 1, {0, 0, 0}, {0, 0, 0}, kAsBuilt},
    {"Lens1Rotated", kLens1, 3840, 2160, 1023, 511, 1, 1, {12500, -7300, 4100}, {0, 0, 0}, kAsBuilt},
    {"Lens1MaskTurned", kLens1, 3840, 2160, 1022, 511, 1, 1, {0, 0, 0}, {-20000, 5000, 3000}, kAsBuilt},
    {"Lens1AxisPixels", kLens1, 2000, 1000, 18, 9, 1, 1, {0, 0, 0}, {0, 0, 0}, kAsBuilt},
    {"Lens1UpsideDown", kLens1, 3840, 2160, 1031, 257, 1, 1, {3000, 2000, -1000}, {1000, 0, 0},
     [](OPTRA_T& r) { r.camera_roll = 1800; }},
    {"Lens1CircleOffTheImage", kLens1, 3840, 2160, 770, 385, 1, 0, {0, 0, 0}, {0, 0, 0},
     [](OPTRA_T& r) {
       r.left_img_c_center_Y = -4000000;
       r.right_eye_x0 = 2500000;
     }},
    {"Lens1EyesCorrected", kLens1, 3840, 2160, 1021, 300, 1, 1, {0, 0, 0}, {0, 0, 0},
     [](OPTRA_T& r) {
       r.right_eye_psi = 5000;
       r.left_eye_lambda = -3000;
       r.left_eye_magnify_v = 17000;
       r.right_eye_magnify_h = 15800;
     }},
    {"Lens1NotANumber", kLens1, 3840, 2160, 514, 257, 1, 1, {0, 0, 0}, {0, 0, 0},
     [](OPTRA_T& r) { r.distortion_coeff3 = std::numeric_limits<double>::quiet_NaN(); }},
    {"Lens2ShadeMask", kLens2, 3840, 1920, 1026, 513, 1, 1, {0, 0, 0}, {0, 0, 0}, kAsBuilt},
    {"Lens2RotatedFieldOfView", kLens2, 3840, 1920, 1027, 400, 0, 0, {-9000, 15000, 0}, {2000, -2000, 0},
     kAsBuilt},
    {"Lens3Masks", kLens3, 3840, 2160, 1025, 513, 1, 1, {0, 4000, 0}, {0, 0, 0}, kAsBuilt},
    {"Lens3NoShade", kLens3, 3840, 2160, 1029, 257, 1, 0, {0, 0, 0}, {0, 0, 7000}, kAsBuilt},
    {"SingleLensPlain", kLens101, 4096, 2160, 1023, 512, 1, 1, {0, 0, 0}, {0, 0, 0}, kAsBuilt},
    {"SingleLensRotated", kLens101, 4096, 2160, 1030, 515, 0, 1, {5000, -12000, 2500}, {3000, 0, 0}, kAsBuilt},
    {"SingleLensUpsideDown", kLens101, 4096, 2160, 1025, 300, 0, 0, {0, 0, 0}, {0, 0, 0},
     [](OPTRA_T& r) { r.camera_roll = 1800; }},
    {"TinyOutputs", kLens1, 3840, 2160, 3, 2, 1, 1, {1000, 1000, 1000}, {0, 0, 0}, kAsBuilt},
    {"OneColumnEyes", kLens1, 3840, 2160, 2, 1, 1, 1, {0, 0, 0}, {0, 0, 0}, kAsBuilt},
};

// Element by element, as Transform writes into a map's outside marker.
std::vector<CoordMapElement> PerPixel(const HLXOptraCoordTransformer& t, std::uint32_t row, std::uint32_t first,
                                      std::uint32_t count) {
  std::vector<CoordMapElement> elements(count);
  for (std::uint32_t i = 0; i < count; ++i)
    t.Transform(elements[i].x, elements[i].y, elements[i].weight, first + i, row);
  return elements;
}

// The first column whose element differs in any bit; -1 for none.
int FirstDifference(const std::vector<CoordMapElement>& a, const std::vector<CoordMapElement>& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(CoordMapElement)) != 0) return static_cast<int>(i);
  return -1;
}

class RowTransformTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowTransformTest, EveryElementOfTheRowFormIsThePerPixelOne) {
  if (!HasAVX2()) GTEST_SKIP() << "no AVX2: the row form is the per-pixel loop";
  const RowCase& c = GetParam();
  const OPTRA_T record = RecordOf(c);
  auto transformer = CreateCoordTransformer(record.tf_mode);
  ASSERT_NE(transformer, nullptr);
  transformer->Prepare(record, c.stabilisation, c.mask);
  const auto width = static_cast<std::uint32_t>(c.outputWidth);
  for (std::uint32_t row = 0; row < static_cast<std::uint32_t>(c.outputHeight); ++row) {
    const std::vector<CoordMapElement> expected = PerPixel(*transformer, row, 0, width);
    std::vector<CoordMapElement> rowForm(width, CoordMapElement{7.0, 7.0, 7.0});
    transformer->TransformRow(row, 0, width, rowForm.data(), true);
    const int at = FirstDifference(rowForm, expected);
    ASSERT_EQ(at, -1) << "row " << row << " column " << at << ": (" << rowForm[at].x << ", " << rowForm[at].y
                      << ", " << rowForm[at].weight << ") instead of (" << expected[at].x << ", " << expected[at].y
                      << ", " << expected[at].weight << ")";
  }
  // A run that starts and ends inside a row, across the eyes' border.
  if (width > 4) {
    const std::uint32_t row = static_cast<std::uint32_t>(c.outputHeight) / 3;
    std::vector<CoordMapElement> rowForm(width - 4);
    transformer->TransformRow(row, 3, width - 4, rowForm.data(), true);
    EXPECT_EQ(FirstDifference(rowForm, PerPixel(*transformer, row, 3, width - 4)), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, RowTransformTest, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings reach every branch of the fisheye stage that the cases are
// to check: fading shade and lens masks, and the point outside the image
// with a weight that would otherwise be above 0.
TEST(RowTransformCoverageTest, CasesReachTheFadesAndTheImageEdge) {
  auto count = [](const char* name, auto test) {
    for (const RowCase& c : kRowCases) {
      if (std::string(c.name) != name) continue;
      const OPTRA_T record = RecordOf(c);
      auto t = CreateCoordTransformer(record.tf_mode);
      t->Prepare(record, c.stabilisation, c.mask);
      int hits = 0;
      for (std::int32_t row = 0; row < c.outputHeight; ++row) {
        for (std::int32_t column = 0; column < c.outputWidth; ++column) {
          double x, y, w;
          const bool inside = t->Transform(x, y, w, std::uint32_t(column), std::uint32_t(row));
          hits += test(x, y, w, inside);
        }
      }
      return hits;
    }
    return -1;
  };
  EXPECT_GT(count("Lens1BothMasks", [](double, double, double w, bool) { return w > 0.0 && w < 1.0; }), 0);
  EXPECT_GT(count("Lens1CircleOffTheImage", [](double, double, double, bool inside) { return !inside; }), 0);
  EXPECT_GT(count("Lens1NotANumber", [](double x, double, double, bool) { return std::isnan(x); }), 0);
}

// The vector stage itself on records no preparation gives, against the
// per-pixel stage: a fade over an infinite band (a weight that is not a
// number, taken as 0) and infinite scales (positions that are not numbers).
struct OddRecordCase {
  const char* name;
  std::function<void(OPTRA_T&)> change;
};

const OddRecordCase kOddRecords[] = {
    {"FadeOverAnInfiniteBand",
     [](OPTRA_T& r) {
       r.mask_inner_angle = -std::numeric_limits<double>::infinity();
       r.mask_outer_angle = std::numeric_limits<double>::infinity();
     }},
    {"InfiniteRadius", [](OPTRA_T& r) { r.radius_90 = std::numeric_limits<double>::infinity(); }},
    {"ClipAtTheAxis", [](OPTRA_T& r) { r.clip_angle = 0.0; }},
};

TEST(EquirectRunTest, VectorStageFollowsTheFisheyeStageOnOddRecords) {
  if (!HasAVX2()) GTEST_SKIP() << "no AVX2";
  const RowCase& base = kRowCases[1];  // both masks on
  auto transformer = CreateCoordTransformer(kModeTwoEyeEquirect);
  transformer->Prepare(RecordOf(base));
  constexpr std::uint32_t kColumns = 37;
  std::vector<double> sinLambda(kColumns), cosLambda(kColumns);
  for (std::uint32_t i = 0; i < kColumns; ++i) {
    const double lambda = (static_cast<double>(i) - 18.0) / 18.0 * lens::kHalfPi;
    sinLambda[i] = std::sin(lambda);
    cosLambda[i] = std::cos(lambda);
  }
  for (const OddRecordCase& c : kOddRecords) {
    OPTRA_T record = transformer->Params();
    c.change(record);
    const lens::FisheyeEye eye = lens::EyeOf(record, 0);
    int notANumber = 0;
    for (double phi = -1.5; phi < 1.5; phi += 0.25) {
      const lens::EquirectRun run{&record, &eye, true, std::sin(phi), std::cos(phi)};
      std::vector<CoordMapElement> vector(kColumns), expected(kColumns);
      lens::ProjectEquirectRunAVX2(run, sinLambda.data(), cosLambda.data(), kColumns, vector.data());
      for (std::uint32_t i = 0; i < kColumns; ++i) {
        double P[3];
        lens::SphereDirectionOf(sinLambda[i], cosLambda[i], run.sinPhi, run.cosPhi, P);
        lens::ProjectToFisheye(record, eye, P, 0.0, true, 1.0, expected[i].x, expected[i].y, expected[i].weight);
        notANumber += std::isnan(expected[i].x);
      }
      ASSERT_EQ(FirstDifference(vector, expected), -1) << c.name << " at latitude " << phi;
    }
    if (std::string(c.name) == "InfiniteRadius") {
      EXPECT_GT(notANumber, 0);
    }
  }
}

// The creator's row of elements against FullMapElement, grids narrower and
// wider than the output included, and the kinds without a vector form.
struct CreatorRowCase {
  const char* name;
  std::uint32_t outputKind, mode;
  ELensID lens;
  std::int32_t outputWidth, outputHeight;
  std::uint32_t gridWidth, gridHeight;
};

const CreatorRowCase kCreatorRowCases[] = {
    {"EquirectWholeGrid", kOutputTwoEyeEquirect, 1, kLens1, 130, 65, 130, 65},
    {"EquirectNarrowGrid", kOutputTwoEyeEquirect, 1, kLens2, 130, 65, 97, 40},
    {"EquirectWideGrid", kOutputTwoEyeEquirect, 1, kLens1, 130, 65, 141, 70},
    {"SingleLensEquirect", kOutputSingleLensEquirect, 100, kLens101, 131, 66, 131, 66},
    {"Screen", kOutputTwoEyeEquirect, 1, kLens3, 130, 65, 133, 65},
    {"Projection", kOutputTwoEyeProjection, 4, kLens1, 130, 65, 130, 65},
    {"NoTransformer", kOutputFlat, 1, kLens1, 130, 65, 130, 65},
};

void PrintTo(const CreatorRowCase& c, std::ostream* os) { *os << c.name; }

class CreatorRowTest : public ::testing::TestWithParam<CreatorRowCase> {};

TEST_P(CreatorRowTest, RowOfElementsIsThatOfFullMapElement) {
  const CreatorRowCase& c = GetParam();
  DefaultLensClip clip;
  clip.lens = c.lens;
  clip.width = 3840;
  clip.height = 2160;
  OPTRA_T record{};
  ASSERT_TRUE(c.lens == kLens101 ? MakeDefaultSingleLensParams(clip, 10, SensorArea, record)
                                 : MakeDefaultLensParams(clip, SensorArea, record));
  record.output_width = c.outputWidth;
  record.output_height = c.outputHeight;
  record.lens_mask = 1;
  record.shade_mask = 1;
  record.tf_mode = HLXOptraMapCreator::TransformerModeFor(c.outputKind, c.mode, c.lens);
  HLXOptraMapCreator creator(c.outputKind, c.mode, c.lens);
  creator.Initialize(record);
  for (const bool avx2 : {false, true}) {
    for (std::uint32_t row = 0; row < c.gridHeight + 2; ++row) {
      std::vector<CoordMapElement> expected(c.gridWidth);
      for (std::uint32_t column = 0; column < c.gridWidth; ++column)
        expected[column] = creator.FullMapElement(column, row, c.gridWidth, c.gridHeight);
      std::vector<CoordMapElement> rowForm(c.gridWidth, CoordMapElement{7.0, 7.0, 7.0});
      creator.FullMapRow(row, c.gridWidth, c.gridWidth, c.gridHeight, rowForm.data(), avx2);
      ASSERT_EQ(FirstDifference(rowForm, expected), -1) << "row " << row << (avx2 ? " with AVX2" : "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreatorRowTest, ::testing::ValuesIn(kCreatorRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace rows_test
}  // namespace
}  // namespace hlx::optra
