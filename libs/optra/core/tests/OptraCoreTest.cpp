// The transform core: where the lens parameters come from, how the settings
// become effective, the maps and the point lookup.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "libs/optra/core/HLXOptraCore.h"
#include "libs/optra/core/HLXRemapCommon.h"
#include "libs/optra/core/HLXOptraQueueThread.h"
#include "libs/optra/core/LensCalibrationBounds.h"
#include "libs/optra/core/tests/CoreTestSupport.h"
#include "libs/optra/core/tests/RemapTestSupport.h"
#include "libs/optra/params/ParamFileWriter.h"
#include "platform/fs/WorkFolder.h"
#include "platform/text/Text.h"

namespace hlx::optra::test {
namespace {

// A parameter file in the work folder, removed with the object.
struct ParamFile {
  std::string path;
  explicit ParamFile(const std::string& text) {
    hlx::fs::MakeTemporaryFileName(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    EXPECT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
  }
  explicit ParamFile(const OPTRA_T& record) {
    hlx::fs::MakeTemporaryFileName(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    EXPECT_TRUE(WriteOptraSection(record, fd, ConsoleSink::Silent()));
    ::close(fd);
  }
  ~ParamFile() { ::unlink(path.c_str()); }
  std::u16string Wide() const { return text::Utf8ToUtf16(path); }
};

constexpr const char16_t* kStill = u"/nowhere/clip.JPG";

std::unique_ptr<HLXOptraCore> MakeCore(FakeClipSource& source, const char16_t* paramFile = nullptr,
                                       const char16_t* media = kStill) {
  return std::make_unique<HLXOptraCore>(media, paramFile, 2, 2, false, true, &source);
}

// ---------------------------------------------------------------------------
// Where the parameters come from: a parameter file first, then the clip's
// lens metadata, then the image-size defaults.

TEST(OptraCoreParams, ParameterFileComesFirst) {
  FakeClipSource source(kLens1);
  OPTRA_T fromFile = DefaultRecordFor(source);
  fromFile.left_eye_x0 = 5.0;
  OPTRA_T fromClip = fromFile;
  fromClip.left_eye_x0 = 7.0;
  source.metadata = fromClip;
  ParamFile file(fromFile);
  const std::u16string path = file.Wide();
  auto core = MakeCore(source, path.c_str());
  EXPECT_TRUE(core->IsValid());
  EXPECT_EQ(core->GetParamSource(), kParamSourceFile);
  EXPECT_EQ(core->GetDefaultsUsed(), 0u);
  EXPECT_EQ(core->GetLoadedParams().left_eye_x0, 5.0);
  // The lens-ID defaults follow a file.
  EXPECT_EQ(core->GetLoadedParams().projection_FOV, 180000);
  EXPECT_STREQ(core->GetLoadedParams().format_version, "2.31");
}

TEST(OptraCoreParams, ClipMetadataWithoutAFile) {
  FakeClipSource source(kLens2);
  OPTRA_T fromClip = DefaultRecordFor(source);
  fromClip.left_eye_x0 = 7.0;
  source.metadata = fromClip;
  auto core = MakeCore(source);
  EXPECT_TRUE(core->IsValid());
  EXPECT_EQ(core->GetParamSource(), kParamSourceLensMetadata);
  EXPECT_EQ(core->GetLoadedParams().left_eye_x0, 7.0);
  EXPECT_EQ(core->GetLoadedParams().projection_FOV, 140000);
}

TEST(OptraCoreParams, DefaultsWhenNeitherAnswers) {
  struct Case {
    const char* name;
    std::string fileText;  // empty: no file at all
    bool missingFile;
  } const cases[] = {
      {"no file, no metadata", "", false},
      {"unreadable file", "", true},
      {"file without the section", "[OTHER]\r\nleft_eye_x0 = 3 ;\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClipSource source(kLens1);
    source.metadata = DefaultRecordFor(source);  // ignored whenever a file is named
    std::unique_ptr<ParamFile> file;
    std::u16string path;
    if (!c.fileText.empty()) {
      file = std::make_unique<ParamFile>(c.fileText);
      path = file->Wide();
    } else if (c.missingFile) {
      path = u"/nowhere/missing.ini";
    } else {
      source.metadata.reset();
    }
    auto core = MakeCore(source, path.empty() ? nullptr : path.c_str());
    EXPECT_TRUE(core->IsValid());
    EXPECT_EQ(core->GetParamSource(), kParamSourceDefaults);
    EXPECT_EQ(core->GetDefaultsUsed(), 1u);
    EXPECT_EQ(core->GetLoadedParams().PIX_input_width, 128u);
  }
}

TEST(OptraCoreParams, ImplausibleParametersFailTheLoad) {
  FakeClipSource source(kLens1);
  OPTRA_T record = DefaultRecordFor(source);
  record.left_eye_roll = 5001;
  source.metadata = record;
  EXPECT_FALSE(MakeCore(source)->IsValid());

  struct Case {
    double OPTRA_T::*field;
    double value;
    bool ok;
  } const cases[] = {
      {&OPTRA_T::left_eye_x0, 1e6, true},        {&OPTRA_T::right_eye_y0, -1e6 - 1, false},
      {&OPTRA_T::right_eye_psi, -5000, true},    {&OPTRA_T::left_eye_lambda, 5000.5, false},
      {&OPTRA_T::right_eye_roll, 5001, false},
  };
  for (const Case& c : cases) {
    OPTRA_T r{};
    r.*c.field = c.value;
    EXPECT_EQ(HLXOptraCore::ValidateParams(r), c.ok) << c.value;
  }
}

// The one check every reader of a calibration uses: one value at a time
// set in an otherwise zero calibration of four positions and four terms.
struct BoundsCase {
  const char* name;
  int index;  // 0 to 3 a position, 4 to 7 a term
  double value;
  bool inBounds;
};
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.name; }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const BoundsCase kBoundsCases[] = {
    {"AllZero", 0, 0.0, true},
    {"PositionAtItsBound", 0, 1e6, true},
    {"PositionAtItsNegativeBound", 3, -1e6, true},
    {"PositionJustOver", 1, 1e6 + 0.5, false},
    {"PositionJustUnder", 2, -1e6 - 0.5, false},
    {"PositionBeyondTheTermBound", 0, 20000.0, true},
    {"TermAtItsBound", 4, 5000.0, true},
    {"TermAtItsNegativeBound", 7, -5000.0, true},
    {"TermJustOver", 5, 5000.5, false},
    {"TermJustUnder", 6, -5000.5, false},
    {"TermAtThePositionBound", 7, 20000.0, false},
    {"PositionNaN", 1, kNaN, false},
    {"TermNaN", 6, kNaN, false},
    {"PositionInfinite", 0, kInfinity, false},
    {"TermMinusInfinite", 4, -kInfinity, false},
};

class LensCalibrationBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(LensCalibrationBounds, EightValuesAndTheSplitFormAgree) {
  const BoundsCase& c = GetParam();
  double values[8] = {};
  values[c.index] = c.value;
  EXPECT_EQ(LensCalibrationInBounds(values), c.inBounds);
  const double* split = values;
  EXPECT_EQ(LensCalibrationInBounds(std::span<const double>(split, 4), std::span<const double>(split + 4, 4)),
            c.inBounds);
}

INSTANTIATE_TEST_SUITE_P(OneValue, LensCalibrationBounds, ::testing::ValuesIn(kBoundsCases),
                         [](const ::testing::TestParamInfo<BoundsCase>& info) { return std::string(info.param.name); });

TEST(OptraCoreParams, FileKindFromTheExtension) {
  struct Case {
    const char16_t* path;
    std::uint32_t kind;
  } const cases[] = {
      {u"/a/CLIP.KRX", 0x4B525820}, {u"/a/b.jpeg", 0x4A504547}, {u"/a/b.Mp4", 0x4D503420}, {u"/a/b.mov", 0},
  };
  for (const Case& c : cases) {
    FakeClipSource source(kLens1);
    auto core = MakeCore(source, nullptr, c.path);
    EXPECT_EQ(core->GetFileKind(), c.kind);
    // Without a known kind no manager is asked and the core is not usable.
    EXPECT_EQ(source.analyseCalls, c.kind != 0 ? 1 : 0);
    if (c.kind == 0) { EXPECT_FALSE(core->IsValid()); }
  }
}

// ---------------------------------------------------------------------------
// Effective parameters.

struct EffectiveCase {
  std::uint32_t lens, kind, mode;
  std::int32_t tfMode;
  double fov;
  std::int32_t circleOrSquare;
};

TEST(OptraCoreEffective, LensModelAndFieldOfViewByOutput) {
  const EffectiveCase cases[] = {
      {kLens3, kOutputTwoEyeEquirect, 1, kModeTwoEyeEquiScreen, 63000, 0},
      {kLens1, kOutputTwoEyeProjection, 5, kModeTwoEyeProjectionNoMargin, 107600, 1},
      {kLens101, kOutputSingleLensProjection, 102, kModeSingleLensProjection, 126600, 1},
      {kLens2, kOutputTwoEyeEquirect, 2, kModeTwoEyeEquirect, 180000, 0},
      {kLens1, kOutputTwoEyeEquirect, 1, kModeTwoEyeEquirect, 180000, 0},
      {kLens3, kOutputTwoEyeProjection, 4, kModeTwoEyeProjection, 63000, 0},
      {kLens101, kOutputSingleLensEquirect, 100, kModeSingleLensEquirect, -1, 0},
  };
  for (const EffectiveCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.lens) + " " + std::to_string(c.kind));
    FakeClipSource source(c.lens);
    source.metadata = DefaultRecordFor(source);
    auto core = MakeCore(source);
    ASSERT_TRUE(core->IsValid());
    const double loadedFov = core->GetLoadedParams().projection_FOV;
    core->SetOutputKind(c.kind, c.mode);
    core->SetOutputSize(64, 32);
    core->PrepareEffectiveParams(false, false);
    const OPTRA_T& e = core->GetEffectiveParams();
    EXPECT_EQ(e.tf_mode, c.tfMode);
    EXPECT_EQ(e.projection_FOV, c.fov < 0 ? loadedFov : c.fov);
    EXPECT_EQ(e.circle_or_square, c.circleOrSquare);
    EXPECT_EQ(e.output_width, 64);
    EXPECT_FALSE(core->IsDirty());
  }
}

TEST(OptraCoreEffective, HorizontalCorrections) {
  FakeClipSource source(kLens1);
  OPTRA_T record = DefaultRecordFor(source);
  record.camera_psi = 40;
  record.camera_roll = 1800;
  source.metadata = record;
  auto core = MakeCore(source);
  core->PrepareEffectiveParams(false, false);
  // Both off: the camera counts as level and upright.
  EXPECT_EQ(core->GetEffectiveParams().camera_roll, 0);
  EXPECT_EQ(core->GetEffectiveParams().camera_psi, 0);
  EXPECT_EQ(core->GetEffectiveParams().m_camera_roll, 0);

  core->SetAutoHorizontalCorrectionTiltFlag(true);
  EXPECT_TRUE(core->IsDirty());
  core->PrepareEffectiveParams(false, false);
  EXPECT_EQ(core->GetEffectiveParams().m_camera_psi, 40);
  EXPECT_EQ(core->GetEffectiveParams().m_camera_roll, 0);
  EXPECT_EQ(core->GetEffectiveParams().camera_roll, 1800);

  EXPECT_FALSE(core->SetParamMHCr({0, 201, 0}));
  HLXParamMHCr stored;
  core->GetParamMHCr(stored);
  EXPECT_EQ(stored.psi, 0);
  EXPECT_FALSE(core->IsDirty());
  EXPECT_TRUE(core->SetParamMHCr({10, -20, 200}));
  core->PrepareEffectiveParams(true, false);
  const OPTRA_T& e = core->GetEffectiveParams();
  EXPECT_EQ(e.m_left_eye_lambda, 1000);
  EXPECT_EQ(e.m_right_eye_psi, -2000);
  EXPECT_EQ(e.m_right_eye_roll, 20000);
  // The lens mask shades, and masks for lens 1 only.
  EXPECT_EQ(e.shade_mask, 1);
  EXPECT_EQ(e.lens_mask, 1);
}

TEST(OptraCoreEffective, AdjustValuesWhenSetAndEnabled) {
  FakeClipSource source(kLens1);
  source.metadata = DefaultRecordFor(source);
  auto core = MakeCore(source);
  HLXLensImageAdjust adjust;
  adjust.pairs[0][0] = 1.5;
  adjust.pairs[3][1] = -44;
  core->SetLensImageAdjust(adjust);
  core->PrepareEffectiveParams(false, false);
  EXPECT_EQ(core->GetEffectiveParams().left_eye_x0, 1.5);
  EXPECT_EQ(core->GetEffectiveParams().right_eye_psi, -44);
  core->SetLensImageAdjustEnabled(false);
  core->PrepareEffectiveParams(false, false);
  EXPECT_EQ(core->GetEffectiveParams().left_eye_x0, core->GetLoadedParams().left_eye_x0);
}

TEST(OptraCoreEffective, LensKindFlag) {
  const std::pair<std::uint32_t, int> cases[] = {{kLens1, 1}, {kLens2, 1}, {kLens3, 0}, {kLens101, -1}};
  for (auto [lens, want] : cases) {
    FakeClipSource source(lens);
    auto core = MakeCore(source);
    std::uint32_t value = 99;
    EXPECT_EQ(core->GetLensKindFlag(value), want >= 0);
    if (want >= 0) { EXPECT_EQ(value, std::uint32_t(want)); }
  }
}

// ---------------------------------------------------------------------------
// Maps and the point lookup.

std::unique_ptr<HLXOptraCore> TwoEyeCore(FakeClipSource& source) {
  source.metadata = DefaultRecordFor(source);
  auto core = MakeCore(source);
  core->SetOutputKind(kOutputTwoEyeEquirect, 1);
  core->SetOutputSize(64, 32);
  return core;
}

// The full map's elements, row after row, as a build for a format whose
// remap reads the full map holds them.
std::vector<CoordMapElement> FullMapOf(HLXOptraCore& core, std::uint32_t width, std::uint32_t height,
                                       bool lensMask = false) {
  std::vector<CoordMapElement> elements;
  if (!core.BuildMaps(ePackedPixelFormat_YUY2, lensMask, false) || core.GetMapA() == nullptr) return elements;
  for (std::uint32_t y = 0; y < height; ++y) {
    const CoordMapElement* row = core.RemapMapRow(y, width);
    if (row == nullptr) return {};
    elements.insert(elements.end(), row, row + width);
  }
  return elements;
}

// The compact form the 24-bit RGB remap reads gives, row by row, the
// positions of the full map's elements, and is derived in place of the
// full map (its rows evaluated a row at a time, with AVX2 too where the
// processor has it), keeping the full elements of the pixels it cannot
// hold; other formats get the full map and no compact form.
TEST(OptraCoreMaps, CompactFormRebuildsTheFullMapForRGB24Only) {
  FakeClipSource source(kLens1);
  auto core = TwoEyeCore(source);
  // The lens mask's fade gives weights below 1, which the compact form
  // cannot hold.
  const std::vector<CoordMapElement> full = FullMapOf(*core, 64, 32, true);
  ASSERT_EQ(full.size(), 64u * 32u);
  std::vector<bool> levels{false};
  if (__builtin_cpu_supports("avx2")) levels.push_back(true);
  for (const bool avx2 : levels) {
    SCOPED_TRACE(avx2 ? "AVX2" : "portable");
    SetOptraSIMDFlags(avx2, avx2);
    const bool built = core->BuildMaps(ePackedPixelFormat_RGB24, true, false);
    SetOptraSIMDFlags(false, false);
    ASSERT_TRUE(built);
    EXPECT_EQ(core->GetMapA(), nullptr);
    EXPECT_EQ(core->RemapMapRow(3, 64), nullptr);
    EXPECT_EQ(core->RemapCompactMap(3, 65), nullptr);
    std::vector<FixedTapPosition> row(64);
    std::size_t keptElements = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
      const HLXCompactMap* compact = core->RemapCompactMap(y, 64);
      ASSERT_NE(compact, nullptr) << y;
      compact->DecodeRun(y, 0, 64, row.data());
      // The frames read the positions kept rebuilt.
      const FixedTapPosition* kept = compact->KeptPositions(y);
      ASSERT_NE(kept, nullptr) << y;
      for (std::uint32_t x = 0; x < 64; ++x) {
        const CoordMapElement& element = full[y * 64 + x];
        const FixedTapPosition want = CompactElement(element);
        for (const FixedTapPosition& got : {row[x], kept[x]})
          ASSERT_TRUE(got.x0 == want.x0 && got.y0 == want.y0 && got.fx == want.fx && got.fy == want.fy)
              << x << "," << y;
        // A pixel left to the exact sampler keeps its element, to the bit.
        if (want.fx & kFixedExact) {
          ASSERT_EQ(std::memcmp(&compact->KeptElement(y, x), &element, sizeof element), 0) << x << "," << y;
          ++keptElements;
        }
      }
    }
    EXPECT_GT(keptElements, 0u);
  }
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_YUY2, false, false));
  ASSERT_NE(core->RemapMapRow(3, 64), nullptr);
  EXPECT_EQ(core->RemapCompactMap(3, 64), nullptr);
}

TEST(OptraCoreMaps, LookupsAgreeWithAndWithoutMaps) {
  FakeClipSource source(kLens1);
  auto core = TwoEyeCore(source);
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_YUY2, false, false));
  ASSERT_NE(core->GetMapA(), nullptr);
  ASSERT_NE(core->GetMapB(), nullptr);
  EXPECT_EQ(core->GetMapB()->GetKind(), HLXCoordinateMap::kMiniMap);
  ASSERT_NE(core->RemapMapRow(3, 64), nullptr);
  EXPECT_EQ(core->RemapMapRow(3, 65), nullptr);

  std::vector<CoordMapElement> mapped;
  int inside = 0;
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      CoordMapElement e;
      const bool hit = core->TransformPoint(nullptr, -1, e.x, e.y, e.weight, x, y);
      inside += hit;
      if (!hit) e = {-1, -1, 0};
      mapped.push_back(e);
    }
  EXPECT_GT(inside, 64 * 32 / 4);

  // Built for 24-bit RGB there is no full map: every lookup evaluates the
  // element the full map held, to the bit.
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_RGB24, false, false));
  EXPECT_EQ(core->GetMapA(), nullptr);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      CoordMapElement e{7, 7, 7};
      const bool hit = core->TransformPoint(nullptr, -1, e.x, e.y, e.weight, x, y);
      const CoordMapElement& m = mapped[y * 64 + x];
      ASSERT_EQ(hit, m.weight > 0) << x << "," << y;
      if (hit) {
        ASSERT_EQ(e.x, m.x);
        ASSERT_EQ(e.y, m.y);
        ASSERT_EQ(e.weight, m.weight);
      }
    }
  double ox, oy, ow;
  EXPECT_FALSE(core->TransformPoint(nullptr, -1, ox, oy, ow, 64, 0));  // outside the output

  // Without maps every point goes through the one transformer made for the
  // effective parameters, with the same results.
  core->SetMapsEnabled(false);
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_RGB24, false, false));
  EXPECT_EQ(core->GetMapA(), nullptr);
  EXPECT_EQ(core->RemapMapRow(3, 64), nullptr);
  EXPECT_EQ(core->RemapCompactMap(3, 64), nullptr);
  for (std::uint32_t y = 0; y < 32; ++y)
    for (std::uint32_t x = 0; x < 64; ++x) {
      CoordMapElement e;
      if (!core->TransformPoint(nullptr, -1, e.x, e.y, e.weight, x, y)) e = {-1, -1, 0};
      const CoordMapElement& m = mapped[y * 64 + x];
      ASSERT_EQ(e.weight, m.weight) << x << "," << y;
      if (m.weight > 0) {
        ASSERT_EQ(e.x, m.x);
        ASSERT_EQ(e.y, m.y);
      }
      double dx, dy, dw;
      const bool direct =
          TransformDirect(core->GetEffectiveParams(), nullptr, dx, dy, dw, std::int32_t(x), std::int32_t(y)) ==
          kOptraInside;
      ASSERT_EQ(direct, m.weight > 0);
      if (direct) { ASSERT_EQ(dx, m.x); }
    }

  // A stabilisation triple with a frame goes straight through the lens model.
  const double triple[3] = {1500, -800, 300};
  for (std::uint32_t x = 0; x < 64; x += 9) {
    double sx, sy, sw, dx, dy, dw;
    const bool hit = core->TransformPoint(triple, 12, sx, sy, sw, x, 16);
    ASSERT_EQ(hit, TransformDirect(core->GetEffectiveParams(), triple, dx, dy, dw, std::int32_t(x), 16) ==
                       kOptraInside);
    if (hit) { EXPECT_EQ(sx, dx); }
  }

  double x0, y0, x1, y1;
  ASSERT_TRUE(core->TransformPointUnstabilised(16, 16, x0, y0));
  double w;
  core->TransformPoint(nullptr, -1, x1, y1, w, 16, 16);
  EXPECT_EQ(x0, x1 - 0.5);
  EXPECT_EQ(y0, y1 - 0.5);
}

TEST(OptraCoreMaps, MapKindsAndRefusedFormats) {
  FakeClipSource source(kLens1);
  auto core = TwoEyeCore(source);
  core->SetMiniMapStep(1);
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_v216, false, false));
  EXPECT_EQ(core->GetMapB()->GetKind(), HLXCoordinateMap::kFullMap);
  EXPECT_FALSE(core->BuildMaps(5, false, false));
  EXPECT_EQ(core->GetMapA(), nullptr);
  EXPECT_EQ(core->GetMapB(), nullptr);
  // The creator is kept while the output kind and mode stay.
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_RGB24, false, false));
  HLXOptraMapCreator* creator = core->GetMapCreator();
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_RGB24, false, false));
  EXPECT_EQ(core->GetMapCreator(), creator);
  core->SetOutputKind(kOutputTwoEyeEquirect, 2);
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_RGB24, false, false));
  EXPECT_EQ(core->GetMapCreator()->GetMode(), 2u);
}

TEST(OptraCoreMaps, MiniMapStepLeavesTheParametersCleanAndIgnoresZero) {
  FakeClipSource source(kLens1);
  auto core = TwoEyeCore(source);
  core->PrepareEffectiveParams(false, false);
  ASSERT_FALSE(core->IsDirty());
  core->SetMiniMapStep(1);
  EXPECT_FALSE(core->IsDirty());
  core->SetMiniMapStep(0);  // ignored: the full map stays chosen
  EXPECT_FALSE(core->IsDirty());
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_v216, false, false));
  EXPECT_EQ(core->GetMapB()->GetKind(), HLXCoordinateMap::kFullMap);
  core->SetMiniMapStep(8);
  EXPECT_FALSE(core->IsDirty());
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_v216, false, false));
  EXPECT_NE(core->GetMapB()->GetKind(), HLXCoordinateMap::kFullMap);
}

TEST(OptraCoreMaps, FlatDualOutputFitsBothCircles) {
  FakeClipSource source(kLens1);
  source.metadata = DefaultRecordFor(source);
  auto core = MakeCore(source);
  core->SetOutputKind(kOutputFlat, 1);
  core->SetOutputSize(64, 32);
  // With the full map, and with the compact form in its place.
  for (std::uint32_t format : {ePackedPixelFormat_YUY2, ePackedPixelFormat_RGB24}) {
    ASSERT_TRUE(core->BuildMaps(format, false, false));
    EXPECT_EQ(core->GetMapA() != nullptr, format == ePackedPixelFormat_YUY2);
    for (std::uint32_t y = 0; y < 32; y += 5)
      for (std::uint32_t x = 0; x < 64; x += 7) {
        double mx, my, mw, fx, fy, fw;
        const bool mapped = core->TransformPoint(nullptr, -1, mx, my, mw, x, y);
        const bool fitted =
            FitDual2D(core->GetEffectiveParams(), fx, fy, fw, std::int32_t(x), std::int32_t(y)) == kOptraInside;
        ASSERT_EQ(mapped, fitted);
        if (fitted) { EXPECT_EQ(mx, fx); }
      }
  }
}

// A frame through the core's maps on the conversion pool: the same picture
// with one worker and with several, and with the maps switched off.
class CoreTarget final : public HLXOptraRemapTarget {
 public:
  explicit CoreTarget(HLXOptraCore& c, std::uint32_t w = 64, std::uint32_t h = 32) : core(c), width(w), height(h) {}
  void GetRemapOutputInfo(std::uint32_t& w, std::uint32_t& h, std::uint32_t& l) const override {
    w = width;
    h = height;
    l = 1;
  }
  std::uint32_t GetRemapInputFormat() const override { return 0; }
  std::uint32_t GetRemapInputSubFormat() const override { return 0; }
  CPackedImage* GetRemapSourceImage() override { return source.image.get(); }
  CPackedImage* GetRemapDestinationImage() override { return destination.image.get(); }
  const HLXRemapPointSource* GetRemapPointSource() const override { return &core; }
  HLXOptraCore& core;
  std::uint32_t width, height;
  OwnedImage source, destination;
};

TEST(OptraCoreMaps, FrameThroughThePoolAndWithoutMaps) {
  FakeClipSource source(kLens1);
  auto core = TwoEyeCore(source);
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_RGB24, false, false));
  CoreTarget target(*core);
  target.source.Make(0, 128, 64, true, true);
  for (std::size_t i = 0; i < target.source.bytes.size(); ++i) target.source.bytes[i] = std::uint8_t(i * 31 / 7);
  target.destination.Make(0, 64, 32, true, false);
  // The frame is of the input size: the compact form alone serves it.
  ASSERT_EQ(core->GetMapA(), nullptr);
  ASSERT_NE(core->RemapCompactMap(0, 64), nullptr);
  ASSERT_TRUE(core->RemapCompactMap(0, 64)->KeepsElementsFor(remap::FixedSourceOf(*target.source.image)));

  HLXOptraQueueThread pool(4, 1, &target);
  pool.Run();
  const std::vector<std::uint8_t> single = target.destination.bytes;
  ASSERT_TRUE(pool.SetActiveThreadCount(4));
  std::fill(target.destination.bytes.begin(), target.destination.bytes.end(), 0);
  pool.Run();
  EXPECT_EQ(target.destination.bytes, single);

  core->SetMapsEnabled(false);
  std::fill(target.destination.bytes.begin(), target.destination.bytes.end(), 0);
  pool.Run();
  EXPECT_EQ(target.destination.bytes, single);
}

// A set of reads gives back, row by row, the runs of whole blocks that hold
// what was marked (cut at the frame), across the words the blocks are held
// in; sets are merged and compared block by block.
TEST(OptraCoreMaps, SourceReadsRunsAreTheMarkedBlocks) {
  constexpr std::uint32_t kWidth = 3000, kHeight = 6;  // 188 blocks: three words a row
  HLXSourceReads reads(kWidth, kHeight);
  std::vector<std::vector<bool>> want(kHeight, std::vector<bool>(kWidth, false));
  auto mark = [&](std::int64_t first, std::int64_t last, std::int64_t top, std::int64_t bottom) {
    reads.Mark(first, last, top, bottom);
    for (std::int64_t y = std::max<std::int64_t>(top, 0); y <= std::min<std::int64_t>(bottom, kHeight - 1); ++y)
      for (std::int64_t x = std::max<std::int64_t>(first, 0); x <= std::min<std::int64_t>(last, kWidth - 1); ++x)
        for (std::uint32_t b = std::uint32_t(x) / 16 * 16; b < std::min<std::uint32_t>(std::uint32_t(x) / 16 * 16 + 16, kWidth); ++b)
          want[std::size_t(y)][b] = true;
  };
  mark(-5, 3, 0, 0);                 // cut at the left
  mark(1000, 1100, 0, 1);            // across the first word's end
  mark(2040, 2047, 1, 1);            // the second word's last block alone
  mark(0, 2999, 2, 2);               // a whole row
  mark(2990, 4000, 3, 9);            // cut at the right and below
  mark(700, 700, -3, -1);            // wholly above: nothing
  mark(17, 16, 4, 4);                // empty range: nothing
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    SCOPED_TRACE(y);
    std::vector<bool> got(kWidth, false);
    std::uint32_t previousEnd = 0;
    reads.ForEachRun(y, [&](std::uint32_t begin, std::uint32_t end) {
      EXPECT_EQ(begin % 16, 0u);
      EXPECT_LT(begin, end);
      EXPECT_LE(end, kWidth);
      EXPECT_TRUE(begin == 0 || begin > previousEnd);  // runs apart and in order
      previousEnd = end;
      for (std::uint32_t x = begin; x < end; ++x) got[x] = true;
    });
    EXPECT_EQ(got, want[y]);
  }
  HLXSourceReads more(kWidth, kHeight);
  more.Mark(2500, 2600, 5, 5);
  EXPECT_FALSE(reads.Covers(more));
  EXPECT_TRUE(more.Covers(HLXSourceReads(kWidth, kHeight)));
  EXPECT_FALSE(reads.Covers(HLXSourceReads(kWidth, kHeight + 1)));
  const std::uint64_t before = reads.PixelCount();
  reads.Merge(more);
  EXPECT_TRUE(reads.Covers(more));
  EXPECT_EQ(reads.PixelCount(), before + 112);  // blocks 156 to 162 of row 5
}

// What the 24-bit RGB remap reads of a source frame: a frame whose other
// pixels hold noise comes out as the frame made whole, at every instruction
// set level, for the lens models and outputs, with the lens mask's faded
// pixels (left to the exact sampler) and circles reaching past the frame.
TEST(OptraCoreMaps, SourceReadsHoldEveryPixelTheRemapReads) {
  struct Case {
    const char* name;
    std::uint32_t lens, kind, mode;
    bool lensMask;
    std::uint32_t sourceWidth, sourceHeight, width, height;
  };
  const Case cases[] = {
      {"two-eye 180", kLens1, kOutputTwoEyeEquirect, 1, false, 640, 320, 256, 128},
      {"two-eye 180, lens mask", kLens1, kOutputTwoEyeEquirect, 1, true, 640, 320, 256, 128},
      {"second lens, upscaled", kLens2, kOutputTwoEyeEquirect, 2, false, 320, 160, 512, 256},
      {"projection", kLens1, kOutputTwoEyeProjection, 5, true, 640, 320, 200, 100},
      {"odd sizes", kLens1, kOutputTwoEyeEquirect, 1, false, 333, 181, 250, 124},
      {"flat", kLens1, kOutputFlat, 1, false, 640, 320, 256, 128},
      {"single lens", kLens101, kOutputSingleLensEquirect, 100, false, 400, 400, 160, 160},
  };
  std::vector<bool> levels{false};
  if (__builtin_cpu_supports("avx2")) levels.push_back(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClipSource source(c.lens, c.sourceWidth, c.sourceHeight);
    source.metadata = DefaultRecordFor(source);
    auto core = MakeCore(source);
    core->SetOutputKind(c.kind, c.mode);
    core->SetOutputSize(c.width, c.height);
    ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_RGB24, c.lensMask, false));
    const std::shared_ptr<const HLXSourceReads> reads = core->BaseSourceReads();
    ASSERT_NE(reads, nullptr);
    ASSERT_EQ(reads->Width(), c.sourceWidth);
    ASSERT_EQ(reads->Height(), c.sourceHeight);
    // Found once for the build.
    EXPECT_EQ(core->BaseSourceReads(), reads);
    const std::uint64_t pixels = std::uint64_t(c.sourceWidth) * c.sourceHeight;
    EXPECT_GT(reads->PixelCount(), 0u);
    if (c.kind == kOutputTwoEyeEquirect && c.sourceWidth == 640) {
      EXPECT_LT(reads->PixelCount(), pixels * 9 / 10);
    }

    CoreTarget target(*core, c.width, c.height);
    target.source.Make(0, c.sourceWidth, c.sourceHeight, true, true);
    std::uint32_t noise = 12345;
    for (std::uint8_t& b : target.source.bytes) b = std::uint8_t((noise = noise * 1664525u + 1013904223u) >> 24);
    target.destination.Make(0, c.width, c.height, true, false);
    std::vector<std::uint8_t> spoilt = target.source.bytes;
    const std::uint32_t stride = target.source.Stride();
    std::vector<bool> read(pixels, false);
    for (std::uint32_t y = 0; y < c.sourceHeight; ++y)
      reads->ForEachRun(y, [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t x = begin; x < end; ++x) read[std::uint64_t(y) * c.sourceWidth + x] = true;
      });
    for (std::uint32_t y = 0; y < c.sourceHeight; ++y)
      for (std::uint32_t x = 0; x < c.sourceWidth; ++x)
        if (!read[std::uint64_t(y) * c.sourceWidth + x])
          for (int k = 0; k < 3; ++k) spoilt[std::size_t(y) * stride + 3 * x + k] ^= 0x5A;
    for (const bool avx2 : levels) {
      SCOPED_TRACE(avx2 ? "AVX2" : "portable");
      SetOptraSIMDFlags(avx2, avx2);
      HLXOptraQueueThread pool(2, 2, &target);
      const std::vector<std::uint8_t> whole = target.source.bytes;
      pool.Run();
      const std::vector<std::uint8_t> fromWhole = target.destination.bytes;
      target.source.bytes = spoilt;
      std::fill(target.destination.bytes.begin(), target.destination.bytes.end(), 0);
      pool.Run();
      target.source.bytes = whole;
      SetOptraSIMDFlags(false, false);
      EXPECT_EQ(target.destination.bytes, fromWhole);
    }
  }
  // No compact form, no reads: the full map of another format.
  FakeClipSource other(kLens1);
  auto core = TwoEyeCore(other);
  ASSERT_TRUE(core->BuildMaps(ePackedPixelFormat_YUY2, false, false));
  EXPECT_EQ(core->BaseSourceReads(), nullptr);
}

// This program never prepares the calibration library: a run must not call
// anything and says so.
TEST(OptraCoreCalibration, RunWithoutPreparation) {
  std::vector<std::uint8_t> frame(8 * 4 * 3, 0);
  OPTRA_T input{}, output;
  std::memset(&output, 0x77, sizeof output);
  CalibResult result;
  EXPECT_FALSE(RunAutoCalibration(input, kModelA, kLens1, 8, 4, 0, frame.data(), 0, output, result));
  EXPECT_EQ(result.code, kCalibNotPrepared);
  const OPTRA_T zero{};
  EXPECT_EQ(std::memcmp(&output, &zero, sizeof output), 0);

  FakeClipSource source(kLens1);
  auto core = MakeCore(source);
  HLXLensImageAdjust adjust;
  EXPECT_TRUE(core->CreateCalibParam(frame.data(), 8, 4, 0, 0, adjust, result));
  EXPECT_EQ(result.code, kCalibNotPrepared);
  // A frame whose stride is shorter than its rows is refused.
  EXPECT_FALSE(core->CreateCalibParam(frame.data(), 8, 4, 20, 0, adjust, result));
}

}  // namespace
}  // namespace hlx::optra::test
