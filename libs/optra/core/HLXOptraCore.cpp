// The transform core: loading and validating the lens parameters, making
// the settings effective, building the maps, the point lookup and the
// automatic calibration run on a thread of its own.
#include "libs/optra/core/HLXOptraCore.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/optra/core/LensCalibrationBounds.h"
#include "libs/optra/params/OptraParams.h"
#include "platform/text/Text.h"

namespace hlx::optra {

namespace {

// Turns a clip's lens parameters and the user's settings into coordinate maps, and answers which
// source position an output pixel comes from. Parameters are loaded once; setters raise a dirty
// flag, and BuildMaps then makes an effective copy from which it builds the base map, held either
// in full or in compact form. Lookups choose between that base map, a per-frame map and direct
// computation, and must agree on the order of preference. Calibration runs apart from this on its
// own thread, shares a context with the waiting caller, and returns its corrections without
// applying them.
constexpr auto kCalibPoll = std::chrono::milliseconds(50);

}  // namespace

// One calibration: the frame and everything the run needs, owned jointly by
// the waiting caller and the calibration thread, so that whichever ends
// last frees it.
struct HLXOptraCore::CalibContext {
  // Guards finished, cancelled and the answer while both threads are alive. Where the core's own
  // lock is needed too, that one is taken first, as CancelCalibParam does.
  std::mutex lock;
  std::condition_variable ended;
  bool finished = false;
  bool cancelled = false;
  // A copy of the caller's pixels: after a cancel the caller returns at once while the thread may
  // still be reading them.
  std::vector<std::uint8_t> image;
  std::uint32_t width = 0, height = 0, stride = 0;
  std::uint8_t flag = 0;
  std::uint32_t model = 0;
  std::uint32_t lensId = 0;
  OPTRA_T params{};
  // Four pairs in the order of HLXLensImageAdjust::pairs: left x0 and y0, right x0 and y0, left
  // lambda and psi, right lambda and psi. They stay 0 unless a run succeeds and its values pass
  // ValidateParams.
  double results[8] = {};
  CalibResult result;
};

HLXOptraCore::HLXOptraCore(const char16_t* media, const char16_t* paramFile, std::uint32_t workers,
                           std::uint32_t activeWorkers, bool cudaFlag, bool metadataFlag,
                           HLXOptraClipSource* clipSource)
    : mediaPath(media != nullptr ? media : u""),
      paramFilePath(paramFile != nullptr ? paramFile : u""),
      cuda(cudaFlag),
      workerCount(workers),
      activeWorkerCount(activeWorkers),
      source(clipSource != nullptr ? clipSource : &DefaultOptraClipSource()) {
  fileKind = GetMediaFileKind(mediaPath.c_str());
  pool = std::make_unique<HLXQueueThread>(workers, activeWorkers);
  HLXOptraClipFacts facts;
  if (fileKind != 0) source->Analyse(mediaPath, facts);
  // The facts must be in the members before LoadParams runs, because it reads the lens id, the
  // video facts, the analysis and the lens position from there.
  if (facts.analysed) {
    common = facts.common;
    video = facts.video;
    std::memcpy(analysis, facts.analysis, sizeof analysis);
    canStabilise[0] = facts.canStabilise[0];
    canStabilise[1] = facts.canStabilise[1];
    hasLensPosition = facts.hasLensPosition;
    lensPosition[0] = facts.lensPosition[0];
    lensPosition[1] = facts.lensPosition[1];
  }
  const bool loadedOk = LoadParams(media, paramFile, metadataFlag);
  // Parameters alone are not enough: with a readable parameter file but a clip that could not be
  // analysed, the core still counts as not valid.
  valid = facts.analysed && loadedOk;
}

HLXOptraCore::~HLXOptraCore() = default;

const char16_t* HLXOptraCore::GetMediaPath() const { return mediaPath.c_str(); }

// Overwrites the projection fields that follow from the lens id, whatever the file or the metadata
// said. Other lens ids keep what was loaded. Parameters made by the default makers do not pass
// through here.
void HLXOptraCore::ApplyLensIdDefaults(OPTRA_T& p) const {
  switch (common.lensId) {
    case kLens3:
      p.circle_or_square = 1;
      p.projection_FOV = 63000;
      p.projection_lambda = p.projection_psi = p.projection_roll = 0;
      p.offset_parallax = 5.868;
      p.screen_dist = 2000;
      p.screen_size_X = p.screen_size_Y = 1732.4116;
      break;
    case kLens1:
    case kLens2:
      p.projection_FOV = common.lensId == kLens1 ? 180000 : 140000;
      p.projection_lambda = p.projection_psi = p.projection_roll = 0;
      p.circle_or_square = 0;
      p.offset_parallax = p.screen_dist = p.screen_size_X = p.screen_size_Y = 0;
      break;
    default:
      break;
  }
}

// Tries one source and then the defaults: a parameter file if one is named, else the lens metadata
// of the clip. A named file that cannot be used leads straight to the defaults, without a look at
// the metadata. False means that no defaults could be made or that the values chosen are out of
// bounds.
bool HLXOptraCore::LoadParams(const char16_t* media, const char16_t* paramFile, bool metadataFlag) {
  std::memset(&loaded, 0, sizeof loaded);
  paramSource = kParamSourceNone;
  defaultsUsed = 0;
  bool found = false;
  if (paramFile != nullptr && paramFile[0] != 0) {
    ParamStore store;
    const auto tokens = LoadParamFile(std::u16string_view(paramFile), store.console);
    if (!tokens) {
      store.console.OutF("ERROR: Cannot read the \"%s\".\n", text::Utf16ToUtf8(paramFile).c_str());
    } else if (RunParamScript(store, *tokens) != 0 && ReadOptraSection(loaded, store)) {
      // A script that was stopped or has no section "OPTRA" counts as unreadable.
      loaded.format_version = nullptr;  // it pointed into the store
      ApplyLensIdDefaults(loaded);
      paramSource = kParamSourceFile;
      found = true;
    } else {
      std::memset(&loaded, 0, sizeof loaded);
    }
  } else if (media != nullptr && source->LoadLensMetadata(std::u16string(media), metadataFlag, loaded)) {
    ApplyLensIdDefaults(loaded);
    paramSource = kParamSourceLensMetadata;
    found = true;
  }
  if (!found) {
    // Cleared again because a failed metadata load may have left some fields written.
    std::memset(&loaded, 0, sizeof loaded);
    DefaultLensClip clip;
    if (!DescribeDefaultLensClip(common, video, analysis, clip)) return false;
    // Only this lens needs the lens position read from the clip; the constructor copied just its
    // first value's bits as unsigned, and that value is the one passed on.
    const bool made = common.lensId == kLens101
                          ? MakeDefaultSingleLensParams(clip, lensPosition[0], source->AOVSize(), loaded)
                          : MakeDefaultLensParams(clip, source->AOVSize(), loaded);
    if (!made) return false;
    defaultsUsed = 1;
    paramSource = kParamSourceDefaults;
  }
  if (!ValidateParams(loaded)) return false;
  // Also covers the file case, where the pointer was set to null above because the store that
  // owned the text is gone by now.
  if (loaded.format_version == nullptr || loaded.format_version[0] == 0) loaded.format_version = kDefaultFormatVersion;
  // The loaded size replaces any input size set earlier; SetInputSize can override it afterwards.
  inputWidth = loaded.PIX_input_width;
  inputHeight = loaded.PIX_input_height;
  dirty = true;
  return true;
}

// The bounds check takes bare arrays, so their order carries the meaning: positions go eye by eye,
// terms go left and right for lambda, then psi, then roll. Both loaded parameters and a
// calibration's answer must pass here.
bool HLXOptraCore::ValidateParams(const OPTRA_T& p) {
  const double positions[] = {p.left_eye_x0, p.left_eye_y0, p.right_eye_x0, p.right_eye_y0};
  const double terms[] = {p.left_eye_lambda, p.right_eye_lambda, p.left_eye_psi,
                          p.right_eye_psi,   p.left_eye_roll,    p.right_eye_roll};
  return LensCalibrationInBounds(positions, terms);
}

// Rebuilds the effective parameters from the loaded ones, starting afresh each time so that
// overrides of an earlier setting do not pile up. It does nothing while no setter or load has
// raised dirty.
void HLXOptraCore::PrepareEffectiveParams(bool lensMask, bool stabilisation) {
  if (!dirty) return;
  effective = loaded;
  effective.PIX_input_width = inputWidth;
  effective.PIX_input_height = inputHeight;
  effective.output_width = static_cast<std::int32_t>(outputWidth);
  effective.output_height = static_cast<std::int32_t>(outputHeight);
  // The output mode decides this field, replacing the value ApplyLensIdDefaults gave it: modes 5,
  // 6 and 102 to 105 give 1, the others 0.
  effective.circle_or_square = (outputMode == 5 || outputMode == 6 || (outputMode >= 102 && outputMode <= 105)) ? 1 : 0;
  // The adjustment needs both a set of values and the enabling flag. It replaces positions, lambda
  // and psi of both eyes; the roll terms stay as loaded.
  if (adjustSet && adjustEnabled) {
    effective.left_eye_x0 = adjust.pairs[0][0];
    effective.left_eye_y0 = adjust.pairs[0][1];
    effective.right_eye_x0 = adjust.pairs[1][0];
    effective.right_eye_y0 = adjust.pairs[1][1];
    effective.left_eye_lambda = adjust.pairs[2][0];
    effective.left_eye_psi = adjust.pairs[2][1];
    effective.right_eye_lambda = adjust.pairs[3][0];
    effective.right_eye_psi = adjust.pairs[3][1];
  }
  effective.m_camera_psi = autoTilt ? effective.camera_psi : 0;
  effective.m_camera_roll = autoRoll ? effective.camera_roll : 0;
  // With just one of the two corrections on, both camera angles are kept and only the m_camera_
  // field of the other is 0.
  if (!autoTilt && !autoRoll) {
    // The camera then counts as level and upright.
    effective.camera_psi = 0;
    effective.camera_roll = 0;
  }
  // Stabilisation turns the mask on even where no lens mask was asked for.
  const std::int32_t shade = stabilisation ? 1 : (lensMask ? 1 : 0);
  effective.shade_mask = shade;
  effective.lens_mask = common.lensId == kLens1 ? shade : 0;
  // Tenths to thousandths of a degree.
  effective.m_left_eye_lambda = effective.m_right_eye_lambda = manual.lambda * 100.0;
  // SetParamMHCr admits -200 to 200, so these fields run from -20000 to 20000; a setting of 15,
  // for instance, becomes 1500.
  effective.m_left_eye_psi = effective.m_right_eye_psi = manual.psi * 100.0;
  effective.m_left_eye_roll = effective.m_right_eye_roll = manual.roll * 100.0;

  const std::uint32_t lens = common.lensId;
  const bool twoLens = lens == kLens1 || lens == kLens2;
  // Cleared for the two-eye kinds on a lens other than kLens1 and kLens2, so that kLens3 keeps its
  // own field of view, such as the 63000 of ApplyLensIdDefaults.
  bool fovByKind = true;
  switch (outputKind) {
    case kOutputTwoEyeEquirect:
      if (twoLens) effective.tf_mode = kModeTwoEyeEquirect;
      else if (lens == kLens3) effective.tf_mode = kModeTwoEyeEquiScreen;
      fovByKind = twoLens;
      break;
    case kOutputTwoEyeProjection:
      if (twoLens) effective.tf_mode = kModeTwoEyeProjectionNoMargin;
      else if (lens == kLens3) effective.tf_mode = kModeTwoEyeProjection;
      fovByKind = twoLens;
      break;
    case kOutputSingleLensEquirect:
      effective.tf_mode = kModeSingleLensEquirect;
      break;
    case kOutputSingleLensProjection:
      effective.tf_mode = kModeSingleLensProjection;
      break;
    default:
      break;
  }
  if (fovByKind) {
    // The order matters: for kLens2 in mode 2 with the two-eye projection, this line gives 180000
    // and the next one replaces it with 107600. With the two-eye equirect kind the 180000 stands.
    if (lens == kLens2 && outputMode >= 1 && outputMode <= 3) effective.projection_FOV = 180000;
    if (twoLens && outputKind == kOutputTwoEyeProjection) effective.projection_FOV = 107600;
    if (lens == kLens101 && outputKind == kOutputSingleLensProjection) effective.projection_FOV = 126600;
  }
  // May be null for a mode without a transformer; TransformPoint then reports a miss with weight 0
  // when no map answers.
  directTransformer = CreateCoordTransformer(effective.tf_mode);
  if (directTransformer) directTransformer->Prepare(effective);
  dirty = false;
}

// Drops the old maps and builds new ones for the current settings. The per-frame map is only
// allocated here and is not ready yet, so lookups use the base map until it is filled. Returning
// true with maps disabled is no error: points are then computed directly.
bool HLXOptraCore::BuildMaps(std::uint32_t inputPixelFormat, bool lensMask, bool stabilisation) {
  PrepareEffectiveParams(lensMask, stabilisation);
  if (outputKind != kOutputFlat &&
      (!creator || creator->GetOutputKind() != outputKind || creator->GetMode() != outputMode)) {
    creator.reset();
    creator = std::make_unique<HLXOptraMapCreator>(outputKind, outputMode, common.lensId);
  }
  if (creator) creator->Initialize(effective);
  // The source reads belong to the compact map about to be dropped, so both the result and the
  // note that it was sought must go with it.
  readsSought = false;
  sourceReads.reset();
  compactA.reset();
  baseCreator.reset();
  // The old maps are freed before new ones are requested, so that the two sets are not in memory
  // together.
  mapA.reset();
  mapB.reset();
  perFrameMapReady = false;
  if (!mapsEnabled) return true;
  if (inputPixelFormat > ePackedPixelFormat_v216) return false;
  if (miniMapStep == 1)
    mapB = HLXCoordinateFullMap::Create(outputWidth, outputHeight, pool.get());
  else
    mapB = HLXCoordinateMiniMap::Create(miniMapStep, outputWidth, outputHeight, pool.get());
  if (!mapB) return false;
  // Only the 24-bit RGB remap on the processor reads the compact form. It
  // is derived straight from the elements, row by row, with those its
  // remap of the input size takes from the full map, and keeps its
  // positions rebuilt: the full map (24 bytes a pixel, 192 MiB at
  // 4096 x 2048) is then never made.
  // Elsewhere (on the CUDA path, or memory short) the full map is built and
  // that remap derives each row's compact form as it goes, with the same
  // result.
  if (inputPixelFormat == ePackedPixelFormat_RGB24 && !cuda) {
    // A creator apart from the member used for full maps: it is what BaseElement and LookupBase
    // later use to compute single elements, since the compact form alone does not hold the full
    // ones.
    if (outputKind != kOutputFlat) {
      baseCreator = std::make_unique<HLXOptraMapCreator>(outputKind, outputMode, common.lensId);
      baseCreator->Initialize(effective);
    }
    // The lens models give whole rows (four pixels at a time with AVX2
    // where the processor flags allow it), the same elements BaseElement
    // gives one by one.
    const bool avx2 = GetOptraSIMDFlagAVX2();
    // Runs on several pool workers at once, so it may write to nothing but the scratch row it is
    // given. Capturing this is sound because the derivation has ended before BuildMaps returns.
    const HLXCompactMap::RowSource rows = [this, avx2](std::uint32_t y, CoordMapElement* scratch) {
      if (baseCreator)
        baseCreator->FullMapRow(y, outputWidth, outputWidth, outputHeight, scratch, avx2);
      else
        for (std::uint32_t x = 0; x < outputWidth; ++x) scratch[x] = BaseElement(x, y);
      return static_cast<const CoordMapElement*>(scratch);
    };
    // The one-off build takes every worker of the pool, not only the
    // active ones the frames get.
    const std::uint32_t active = pool->GetActiveThreadCount();
    pool->SetActiveThreadCount(pool->GetThreadCount());
    // Kept as they are derived, the positions spare every frame the
    // rebuilding; memory short, the frames rebuild them.
    compactA = HLXCompactMap::DeriveForSource(outputWidth, outputHeight, rows,
                                              static_cast<std::int32_t>(effective.PIX_input_width),
                                              static_cast<std::int32_t>(effective.PIX_input_height), pool.get(),
                                              true);
    // Restored before the result is looked at, so that a failed derivation does not leave the pool
    // at full width.
    pool->SetActiveThreadCount(active);
    if (compactA) return true;
    // From here on the full map answers lookups, and the creator for single elements is no longer
    // needed.
    baseCreator.reset();
  }
  mapA = HLXCoordinateFullMap::Create(outputWidth, outputHeight, pool.get());
  if (!mapA) {
    // Without a base map the build has failed as a whole, so the per-frame map is not left behind
    // on its own.
    mapB.reset();
    return false;
  }
  const std::uint32_t lens = common.lensId;
  if (outputKind == kOutputFlat && lens == kLens101)
    setupCoordMap(*mapA, effective, *pool, FitSingle2D);
  else if (outputKind == kOutputFlat && (lens == kLens1 || lens == kLens2))
    setupCoordMap(*mapA, effective, *pool, FitDual2D);
  else if (creator)
    creator->BuildFullMap(*pool, *mapA);
  return true;
}

// Computes one element exactly as the full map would hold it. The choice of model must stay in
// step with the row source and the fill at the end of BuildMaps, or point lookups and the remap
// would disagree. With neither a flat model nor a creator, the pixel counts as outside.
CoordMapElement HLXOptraCore::BaseElement(std::uint32_t column, std::uint32_t row) const {
  // As BuildMaps fills the full map.
  const std::uint32_t lens = common.lensId;
  const auto c = static_cast<std::int32_t>(column);
  const auto r = static_cast<std::int32_t>(row);
  if (outputKind == kOutputFlat && lens == kLens101) return TransformedElement(effective, FitSingle2D, c, r);
  if (outputKind == kOutputFlat && (lens == kLens1 || lens == kLens2))
    return TransformedElement(effective, FitDual2D, c, r);
  if (baseCreator) return baseCreator->FullMapElement(column, row, outputWidth, outputHeight);
  return kOutsideElement;
}

// Reads the full map where there is one, else computes the element. A pixel within the output
// whose weight is 0 is a miss, though e is filled; one outside the output leaves e untouched.
bool HLXOptraCore::LookupBase(std::uint32_t column, std::uint32_t row, CoordMapElement& e) const {
  if (mapA) return mapA->Lookup(column, row, e);
  if (column >= outputWidth || row >= outputHeight) return false;
  e = BaseElement(column, row);
  return e.weight > 0.0;
}

// Repeats the preference of TransformPoint and RemapMapRow: flat output of the two-lens kinds
// always uses the base map, other output only while no per-frame map is ready.
bool HLXOptraCore::BaseMapAnswers() const {
  if (!mapsEnabled) return false;
  const std::uint32_t lens = common.lensId;
  if (outputKind == kOutputFlat && (lens == kLens1 || lens == kLens2)) return true;
  return !(perFrameMapReady && mapB);
}

// Tries the sources in a fixed order. Flat two-lens output uses the base map or the model itself
// and ignores stabilisation. Otherwise a stabilised request is computed directly, then come the
// per-frame map, the base map, and last the direct transformer.
bool HLXOptraCore::TransformPoint(const double* stabilisation, std::int64_t frameIndex, double& x, double& y,
                                  double& weight, std::uint32_t column, std::uint32_t row) const {
  weight = 1.0;
  const std::uint32_t lens = common.lensId;
  const auto c = static_cast<std::int32_t>(column);
  const auto r = static_cast<std::int32_t>(row);
  const bool base = mapsEnabled && (mapA || compactA);
  if (outputKind == kOutputFlat && (lens == kLens1 || lens == kLens2)) {
    if (base) {
      CoordMapElement e;
      const bool hit = LookupBase(column, row, e);
      x = e.x;
      y = e.y;
      weight = e.weight;
      return hit;
    }
    return FitDual2D(effective, x, y, weight, c, r) == kOptraInside;
  }
  // A null pointer or a frame index of -1 asks for the unstabilised answer, which is what
  // RemapLookup passes.
  if (stabilisation != nullptr && frameIndex != -1)
    return TransformDirect(effective, stabilisation, x, y, weight, c, r) == kOptraInside;
  if ((perFrameMapReady && mapB) || base) {
    // Starts as the outside marker because LookupBase does not write e for a pixel beyond the
    // output, and x, y and weight are copied even on a miss.
    CoordMapElement e = kOutsideElement;
    const bool hit = perFrameMapReady && mapB ? mapB->Lookup(column, row, e) : LookupBase(column, row, e);
    x = e.x;
    y = e.y;
    weight = e.weight;
    return hit;
  }
  if (!directTransformer) {
    weight = 0.0;
    return false;
  }
  return directTransformer->Transform(x, y, weight, column, row) && weight > 0.0;
}

bool HLXOptraCore::RemapLookup(double& x, double& y, double& weight, std::uint32_t column, std::uint32_t row) const {
  return TransformPoint(nullptr, -1, x, y, weight, column, row);
}

// Gives a whole row of the map that answers it, or null if there is no such row to point at. This
// is so for a mini map, for a width other than the map's, and when only the compact form was
// built. The pointer holds until the map is replaced.
const CoordMapElement* HLXOptraCore::RemapMapRow(std::uint32_t row, std::uint32_t width) const {
  const std::uint32_t lens = common.lensId;
  const HLXCoordinateMap* map = nullptr;
  if (outputKind == kOutputFlat && (lens == kLens1 || lens == kLens2))
    map = mapsEnabled ? mapA.get() : nullptr;
  else if (perFrameMapReady && mapB)
    map = mapB.get();
  else if (mapsEnabled)
    map = mapA.get();
  if (map == nullptr || map->GetKind() != HLXCoordinateMap::kFullMap) return nullptr;
  if (map->GetWidth() != width || row >= map->GetHeight()) return nullptr;
  return map->Elements() + std::uint64_t(row) * width;
}

std::shared_ptr<const HLXSourceReads> HLXOptraCore::BaseSourceReads() {
  if (cuda || !mapsEnabled || !compactA || !BaseMapAnswers()) return nullptr;
  // The attempt is recorded even if it yields null, so a failure is not repeated for each frame;
  // BuildMaps allows a new one. Callers share ownership, so a result they hold outlives the next
  // build.
  if (!readsSought) {
    sourceReads = compactA->SourceReads(pool.get());
    readsSought = true;
  }
  return sourceReads;
}

const HLXCompactMap* HLXOptraCore::RemapCompactMap(std::uint32_t row, std::uint32_t width) const {
  // The compact form stands for the full map: offered only where the full
  // map's content answers the row.
  if (compactA == nullptr || !BaseMapAnswers()) return nullptr;
  if (compactA->GetWidth() != width || row >= compactA->GetHeight()) return nullptr;
  return compactA.get();
}

bool HLXOptraCore::TransformPointMinusHalf(const double* stabilisation, std::int64_t frameIndex, std::uint32_t column,
                                           std::uint32_t row, double& x, double& y) const {
  double weight = 0.0;
  // The shift moves from positions with pixel centres at .5 to whole-number centres, so 10.5
  // becomes 10.0. On a miss, x and y are not shifted and must not be used.
  if (!TransformPoint(stabilisation, frameIndex, x, y, weight, column, row)) return false;
  x -= 0.5;
  y -= 0.5;
  return true;
}

bool HLXOptraCore::TransformPointUnstabilised(std::uint32_t column, std::uint32_t row, double& x, double& y) const {
  return TransformPointMinusHalf(nullptr, -1, column, row, x, y);
}

// Gives 1 for kLens1 and kLens2 and 0 for kLens3. For other lenses it returns false and leaves
// value as it was.
bool HLXOptraCore::GetLensKindFlag(std::uint32_t& value) const {
  if (common.lensId == kLens1 || common.lensId == kLens2) {
    value = 1;
    return true;
  }
  if (common.lensId == kLens3) {
    value = 0;
    return true;
  }
  return false;
}

void HLXOptraCore::SetAutoHorizontalCorrectionTiltFlag(bool on) {
  if (autoTilt != on) dirty = true;
  autoTilt = on;
}
bool HLXOptraCore::GetAutoHorizontalCorrectionTiltFlag() const { return autoTilt; }
void HLXOptraCore::SetAutoHorizontalCorrectionRollFlag(bool on) {
  if (autoRoll != on) dirty = true;
  autoRoll = on;
}
bool HLXOptraCore::GetAutoHorizontalCorrectionRollFlag() const { return autoRoll; }

bool HLXOptraCore::SetParamMHCr(const HLXParamMHCr& values) {
  for (std::int32_t v : {values.lambda, values.psi, values.roll})
    if (v < -200 || v > 200) return false;
  if (values.lambda != manual.lambda || values.psi != manual.psi || values.roll != manual.roll) {
    manual = values;
    dirty = true;
  }
  return true;
}
void HLXOptraCore::GetParamMHCr(HLXParamMHCr& values) const { values = manual; }

void HLXOptraCore::SetOutputKind(std::uint32_t kind, std::uint32_t mode) {
  if (kind != outputKind || mode != outputMode) dirty = true;
  outputKind = kind;
  outputMode = mode;
}
void HLXOptraCore::SetInputSize(std::uint32_t width, std::uint32_t height) {
  if (width != inputWidth || height != inputHeight) dirty = true;
  inputWidth = width;
  inputHeight = height;
}
void HLXOptraCore::SetOutputSize(std::uint32_t width, std::uint32_t height) {
  if (width != outputWidth || height != outputHeight) dirty = true;
  outputWidth = width;
  outputHeight = height;
}
void HLXOptraCore::SetLensImageAdjust(const HLXLensImageAdjust& values) {
  adjust = values;
  // Values given here have no effect until SetLensImageAdjustEnabled is on as well.
  adjustSet = true;
  dirty = true;
}
void HLXOptraCore::SetLensImageAdjustEnabled(bool enabled) {
  if (enabled != adjustEnabled) dirty = true;
  adjustEnabled = enabled;
}
void HLXOptraCore::SetMiniMapStep(std::uint32_t step) {
  // A step of 0 would sample nothing: it is ignored. The step is read only
  // when the maps are next built, so the parameters stay as clean as they
  // were.
  if (step == 0) return;
  miniMapStep = step;
}

// ---- Automatic calibration ----

bool HLXOptraCore::CreateCalibParam(const std::uint8_t* image, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t stride, std::uint8_t flag, HLXLensImageAdjust& adjustOut,
                                    CalibResult& result) {
  // If 3 * width overflows 32 bits, the wrapped stride is smaller than the 64-bit product tested
  // below, and the call is refused.
  if (stride == 0) stride = 3 * width;
  const std::uint64_t bytes = std::uint64_t(height) * stride;
  if (image == nullptr || width == 0 || height == 0 || stride < 3 * std::uint64_t(width)) return false;
  auto context = std::make_shared<CalibContext>();
  try {
    // Reads height * stride bytes, so the last row must be readable over its full stride, padding
    // included.
    context->image.assign(image, image + bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  context->width = width;
  context->height = height;
  context->stride = stride;
  context->flag = flag;
  {
    std::lock_guard<std::mutex> hold(lock);
    // Checked and claimed under one hold of the lock, so two callers cannot both start a run. The
    // parameters are copied here too, which lets the thread work without touching the core.
    if (runningCalib) return false;  // one calibration at a time
    // A cancel of an earlier run must not stop this one.
    calibCancel = false;
    context->model = common.modelId;
    context->lensId = common.lensId;
    context->params = loaded;
    runningCalib = context;
  }
  std::thread thread;
  try {
    thread = std::thread(CalibThread, context);
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> hold(lock);
    runningCalib.reset();
    return false;
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> wait(context->lock);
      // Wakes when the thread ends, or after kCalibPoll to look for a cancel, so a cancel is
      // noticed within about 50 ms. The context's lock is released before the core's is taken;
      // holding it would reverse the order used by CancelCalibParam and could deadlock.
      if (context->ended.wait_for(wait, kCalibPoll, [&] { return context->finished; })) break;
    }
    std::lock_guard<std::mutex> hold(lock);
    if (calibCancel) {
      // The thread keeps the context and frees it when it ends.
      runningCalib.reset();
      thread.detach();
      result.code = kCalibCancelled;
      return false;
    }
  }
  thread.join();
  {
    std::lock_guard<std::mutex> hold(lock);
    // Once this is cleared, CancelCalibParam can no longer reach the context, and the thread has
    // been joined, so the reads below need no lock.
    runningCalib.reset();
  }
  if (context->cancelled) {
    // Told to stop while it was ending: its answer is not used.
    result.code = kCalibCancelled;
    return false;
  }
  for (int i = 0; i < 4; ++i) {
    adjustOut.pairs[i][0] = context->results[2 * i];
    adjustOut.pairs[i][1] = context->results[2 * i + 1];
  }
  result = context->result;
  // True means that the run ended, not that it found a correction: after a failed or implausible
  // run the pairs are all 0, and the caller has to go by result.
  return true;
}

// Takes the shared pointer by value, which keeps the context alive if the caller leaves first. The
// calibration itself runs without a lock, and a cancel is only noticed once it has ended.
void HLXOptraCore::CalibThread(std::shared_ptr<CalibContext> context) {
  OPTRA_T corrected{};
  CalibResult result;
  const bool ok = RunAutoCalibration(context->params, context->model, context->lensId, context->width,
                                     context->height, context->stride, context->image.data(), context->flag,
                                     corrected, result);
  std::lock_guard<std::mutex> hold(context->lock);
  if (context->cancelled) {
    DebugPrint("HLXOptraCore::myCreateCalibParamThread Exit (Canceled) \n");
    context->finished = true;
    context->ended.notify_all();
    return;
  }
  if (ok) {
    if (ValidateParams(corrected)) {
      const double values[8] = {corrected.left_eye_x0,     corrected.left_eye_y0,  corrected.right_eye_x0,
                                corrected.right_eye_y0,    corrected.left_eye_lambda, corrected.left_eye_psi,
                                corrected.right_eye_lambda, corrected.right_eye_psi};
      std::memcpy(context->results, values, sizeof values);
    } else {
      result.code = kCalibImplausible;
    }
  }
  context->result = result;
  context->finished = true;
  context->ended.notify_all();
  DebugPrint("HLXOptraCore::myCreateCalibParamThread Exit \n");
}

// Returns 2 if nothing is running, else 0 without waiting for the thread. Two flags are set
// because there are two readers: calibCancel releases the polling caller, and the context's
// cancelled makes the thread drop its answer.
std::int32_t HLXOptraCore::CancelCalibParam() {
  std::lock_guard<std::mutex> hold(lock);
  if (!runningCalib) return 2;
  calibCancel = true;
  std::lock_guard<std::mutex> context(runningCalib->lock);
  runningCalib->cancelled = true;
  return 0;
}

}  // namespace hlx::optra
