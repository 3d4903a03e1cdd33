/*
 * Supplies lens parameter records when a clip brings none of its own. DescribeDefaultLensClip
 * first reduces the analysed clip to a DefaultLensClip, which then goes to one of two builders:
 * the dual-lens one copies a row of constants, the single-lens one reads a zoom table by lens
 * position. Both builders start with StartRecord, which clears the record and calls the caller's
 * angle-of-view function, so that call decides whether a record can be made at all. The tables are
 * constants built at compile time, and the functions keep no state between calls.
 */
#include "libs/optra/models/DefaultLensParams.h"

#include <cstring>

namespace hlx::optra {
namespace {

constexpr std::uint32_t kFileKindMP4 = 0x4D503420;  // 'MP4 '
constexpr std::uint32_t kFileKindKRX = 0x4B525820;  // 'KRX '
constexpr std::uint32_t kNoFormatFlag = 0x09FFFFFF;
constexpr std::uint32_t kFormatFlagReadout2 = 1u << 6;
constexpr double kUnitMagnify = 16384;  // 1.0

// ---- The dual-fisheye lenses ----

struct DualLensModel {
  ELensID lens;
  double circleCentreX;  // left eye; the right eye's is its negative
  double diameter;
  double fov;            // 1/1000 degree
  double coefficients[6];
  double projectionFov;  // 1/1000 degree
  std::int32_t circleOrSquare;
  double offsetParallax;
  double screenDistance;
  double screenSize;     // both sides
  double value512;
};

constexpr DualLensModel kDualLensModels[] = {
    {kLens1, 9250000, 17060578, 190000, {0.38027, -6.8598, 22.823669, -46.43227, 49.545078, -19.376539}, 180000, 0, 0,
     0, 0, 0.06},
    {kLens2, 5900000, 9431080, 140000,
     {0.00296814817580844, -6.54859723316869, 0.381182768361256, 2.28188015883128, 1.58522510416248,
      -0.586418333695244},
     140000, 0, 0, 0, 0, 0.06},
    {kLens3, 5900000, 9437626, 63000,
     {-0.0026408452544461, 66.826126697907, -11.8639375242484, 280.267871832345, -682.996796840343,
      1593.91463216868},
     63000, 1, 5.868, 2000, 1732.4116, 0.0118},
};

// ---- The single lens's zoom table ----
//
// Consecutive rows repeat in groups. Four groups carry coefficients measured
// at their zoom position; the others have only their image-circle diameter.
// Their coefficients are interpolated linearly in the diameter between the
// nearest measured groups below and above. The distortion factor
// 1 + sum(c_i r^i) / 100 is linear in the coefficients, so this is the
// distortion curve interpolated linearly between the two neighbouring
// measured zoom positions, weighted by how far the circle size lies between
// them.

struct ZoomGroup {
  // Rows run from here up to the next group's firstRow. The groups must start at row 0 and ascend
  // in both row and diameter, or rows stay zero and the interpolation weight leaves the range 0 to
  // 1.
  int firstRow;
  std::int32_t diameter;
  bool measured;
  double coefficients[6];
};

constexpr ZoomGroup kZoomGroups[] = {
    {0, 22286782, true, {0.000481065, -0.858989, 1.139375, -5.567116, 10.567535, -6.449440}},
    {2, 22854870, true, {-0.000245589, -0.713549, 1.259673, -5.636085, 10.146799, -5.928241}},
    {6, 24610222, false, {}},
    {12, 26365960, false, {}},
    {18, 28102172, false, {}},
    {23, 29832070, false, {}},
    {28, 31540784, true, {0.0213482, 0.188143, 1.740503, -4.226383, 5.036115, -2.160565}},
    {33, 33257658, false, {}},
    {38, 34947218, false, {}},
    {42, 36643096, false, {}},
    {46, 38312482, false, {}},
    {50, 39988394, false, {}},
    {54, 41632840, false, {}},
    {58, 43282152, false, {}},
    {61, 45125004, true, {-0.0261786, 0.688363, -0.473719, 0.380151, -0.125342, -0.00603047}},
};
constexpr int kZoomGroupCount = static_cast<int>(sizeof kZoomGroups / sizeof kZoomGroups[0]);

// Expands the groups into one row per lens position. Each group makes a single row, with measured
// or interpolated coefficients, and copies it over its whole range, so positions within a group
// give identical parameters.
constexpr std::array<ZoomTableRow, kZoomTableRows> BuildZoomTable() {
  std::array<ZoomTableRow, kZoomTableRows> table{};
  for (int g = 0; g < kZoomGroupCount; ++g) {
    const ZoomGroup& group = kZoomGroups[g];
    ZoomTableRow row{group.diameter, {}, group.measured};
    if (group.measured) {
      for (int i = 0; i < 6; ++i) row.coefficients[i] = static_cast<float>(group.coefficients[i]);
    } else {
      int below = g, above = g;
      while (!kZoomGroups[below].measured) --below;  // group 0 is measured
      while (!kZoomGroups[above].measured) ++above;  // the last group is measured
      const ZoomGroup& lo = kZoomGroups[below];
      const ZoomGroup& hi = kZoomGroups[above];
      // For the group at row 6 the measured neighbours are those at rows 2 and 28: t = (24610222 -
      // 22854870) / (31540784 - 22854870), about 0.202. Its second coefficient becomes -0.713549 +
      // 0.901692 * 0.202, about -0.531.
      const double t = static_cast<double>(group.diameter - lo.diameter) / static_cast<double>(hi.diameter - lo.diameter);
      for (int i = 0; i < 6; ++i)
        row.coefficients[i] = static_cast<float>(lo.coefficients[i] + (hi.coefficients[i] - lo.coefficients[i]) * t);
    }
    // The last group has no successor and runs to the end of the table, here rows 61 to 63.
    const int end = g + 1 < kZoomGroupCount ? kZoomGroups[g + 1].firstRow : static_cast<int>(kZoomTableRows);
    for (int r = group.firstRow; r < end; ++r) table[static_cast<std::size_t>(r)] = row;
  }
  return table;
}

// Because this is evaluated at compile time, a search that ran past either end of kZoomGroups
// would stop the build instead of reading stray memory.
constexpr std::array<ZoomTableRow, kZoomTableRows> kZoomTable = BuildZoomTable();

// What every built-in model sets alike: the sizes, the version text and
// unit magnifications.
bool StartRecord(const DefaultLensClip& clip, AOVSizeFunction aovSize, OPTRA_T& record) {
  // Fields that a builder does not set rely on this clearing: the single-lens model leaves the
  // circle centres and circle_or_square at 0. It comes before the angle-of-view call, so a failure
  // there discards what the record held.
  std::memset(&record, 0, sizeof record);
  double aovWidth = 0, aovHeight = 0;
  if (aovSize == nullptr ||
      !aovSize(clip.model, clip.lens, clip.width, clip.height, clip.imageType, clip.scale, clip.rate, aovWidth,
               aovHeight))
    return false;
  record.PIX_input_width = clip.width;
  record.PIX_input_height = clip.height;
  record.AOV_input_width = aovWidth;
  record.AOV_input_height = aovHeight;
  record.left_eye_magnify_v = kUnitMagnify;
  record.right_eye_magnify_v = kUnitMagnify;
  record.left_eye_magnify_h = kUnitMagnify;
  record.right_eye_magnify_h = kUnitMagnify;
  record.format_version = kDefaultFormatVersion;
  return true;
}

// The array reference accepts exactly six doubles, which is why the single-lens builder copies its
// float coefficients into a local array first.
void SetCoefficients(OPTRA_T& record, const double (&c)[6]) {
  record.distortion_coeff1 = c[0];
  record.distortion_coeff2 = c[1];
  record.distortion_coeff3 = c[2];
  record.distortion_coeff4 = c[3];
  record.distortion_coeff5 = c[4];
  record.distortion_coeff6 = c[5];
}

}  // namespace

// The order of the tests sets the priority. A missing stream outranks the file kind, the two
// special movie types are reachable only for MP4, and setting53 wins over the read-out flag when
// both are present.
HLXCameraLensInfo::EImageType DefaultLensImageType(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  if (!video.HasStream()) return HLXCameraLensInfo::kImageTypeStill;
  if (common.fileKind == kFileKindKRX) return HLXCameraLensInfo::kImageTypeRawMovie;
  if (common.fileKind != kFileKindMP4) return HLXCameraLensInfo::kImageTypeNone;
  if (video.hasSetting53 != 0 && video.setting53 == 1) return HLXCameraLensInfo::kImageTypeMovieShared;
  // kNoFormatFlag itself has bit 6 set, so it must be excluded before the bit is tested; otherwise
  // a clip carrying that value would be taken for the second read-out mode.
  if (video.hasFlagsA != 0 && video.flagsA != kNoFormatFlag && (video.flagsA & kFormatFlagReadout2) != 0)
    return HLXCameraLensInfo::kImageTypeMovieReadout2;
  return HLXCameraLensInfo::kImageTypeMovie;
}

bool DescribeDefaultLensClip(const BasicCommonInfo& common, const BasicVideoInfo& video,
                             const std::uint32_t (&analysis)[4], DefaultLensClip& out) {
  // Resetting first leaves scale and rate at 0 for a still. When a still is refused, model, lens
  // and image type are already filled in, but the size is 0.
  out = DefaultLensClip{};
  out.model = static_cast<EModelID>(common.modelId);
  out.lens = static_cast<ELensID>(common.lensId);
  out.imageType = DefaultLensImageType(common, video);
  if (!video.HasStream()) {
    if (analysis[0] == 0) return false;
    out.width = analysis[2];
    out.height = analysis[3];
    return true;
  }
  out.width = video.width;
  out.height = video.height;
  // The frame rate the clip was shot at, where it differs from the stored one.
  if (video.hasCaptureRate != 0) {
    out.scale = video.captureScale;
    out.rate = video.captureRate;
  } else {
    // A sample duration of 1001 on a time scale of 30000 gives 30000 / 1001, about 29.97 frames
    // per second.
    out.scale = video.firstSampleDuration;
    out.rate = video.timeScale;
  }
  return true;
}

bool MakeDefaultLensParams(const DefaultLensClip& clip, AOVSizeFunction aovSize, OPTRA_T& record) {
  const DualLensModel* model = nullptr;
  for (const DualLensModel& m : kDualLensModels)
    if (m.lens == clip.lens) model = &m;
  // An unknown lens is refused before the record is touched, unlike a failed angle-of-view call,
  // which leaves it cleared.
  if (model == nullptr) return false;
  if (!StartRecord(clip, aovSize, record)) return false;
  record.left_img_c_center_X = model->circleCentreX;
  // The eyes mirror each other about the centre: kLens1 gets 9250000 on the left and -9250000 on
  // the right.
  record.right_img_c_center_X = -model->circleCentreX;
  record.img_c_diameter = model->diameter;
  record.FOV = model->fov;
  SetCoefficients(record, model->coefficients);
  record.projection_FOV = model->projectionFov;
  record.circle_or_square = model->circleOrSquare;
  record.offset_parallax = model->offsetParallax;
  record.screen_dist = model->screenDistance;
  record.screen_size_X = model->screenSize;
  record.screen_size_Y = model->screenSize;
  record.reserved_512 = model->value512;
  return true;
}

bool MakeDefaultSingleLensParams(const DefaultLensClip& clip, std::uint16_t lensPosition, AOVSizeFunction aovSize,
                                 OPTRA_T& record) {
  if (clip.lens != kLens101) return false;
  if (!StartRecord(clip, aovSize, record)) return false;
  // Only the circle diameter and the distortion follow the zoom; the remaining values below are
  // the same at every lens position.
  const ZoomTableRow& zoom = ZoomTableRowFor(lensPosition);
  record.FOV = 190000;
  record.img_c_diameter = zoom.diameter;
  const double c[6] = {zoom.coefficients[0], zoom.coefficients[1], zoom.coefficients[2],
                       zoom.coefficients[3], zoom.coefficients[4], zoom.coefficients[5]};
  SetCoefficients(record, c);
  record.projection_FOV = 137700;
  record.offset_parallax = 5.868;
  record.screen_dist = 2000;
  record.screen_size_X = 1732.4116;
  record.screen_size_Y = 1732.4116;
  return true;
}

const std::array<ZoomTableRow, kZoomTableRows>& ZoomTable() { return kZoomTable; }

const ZoomTableRow& ZoomTableRowFor(std::uint16_t lensPosition) {
  // Without the limit the unsigned subtraction below would wrap for 64 and above and index far
  // outside the table. Position 63 gives row 0, the smallest circle (22286782), and position 0
  // gives row 63, the largest (45125004).
  const std::uint16_t position = lensPosition > 63 ? 63 : lensPosition;
  return kZoomTable[63u - position];
}

}  // namespace hlx::optra
