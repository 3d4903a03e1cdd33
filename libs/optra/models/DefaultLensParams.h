#pragma once
// Image-size defaults of the lens parameters: when neither a parameter file
// nor the clip's lens metadata gives them, a built-in lens model per lens id,
// sized to the clip's image through the angle of view of the sensor area
// behind that image.
#include <array>
#include <cstdint>

#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/mediainfo/tables/HLXCameraLensInfo.h"
#include "libs/optra/params/OptraDerived.h"

namespace hlx::optra {

// What the defaults take from an analysed clip.
struct DefaultLensClip {
  EModelID model = kModelNone;
  ELensID lens = kLensNone;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  HLXCameraLensInfo::EImageType imageType = HLXCameraLensInfo::kImageTypeNone;
  // The frame rate as rate / scale frames per second (both 0 for a still).
  std::uint32_t scale = 0;
  std::uint32_t rate = 0;
};

// The angle-of-view computation of the information manager library: the
// sensor area behind an image of the model and lens; false when the
// combination is unknown.
using AOVSizeFunction = bool (*)(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                                 HLXCameraLensInfo::EImageType type, std::uint32_t scale, std::uint32_t rate,
                                 double& aovWidth, double& aovHeight);

// The image type of a clip for the angle-of-view computation: 4 for a file
// without a video stream, 3 for a raw movie, 1 for an MP4 movie (2 in the
// sensor's second read-out mode, 5 in the special recording mode), else 0.
HLXCameraLensInfo::EImageType DefaultLensImageType(const BasicCommonInfo& common, const BasicVideoInfo& video);

// Collects the inputs from the information manager's records; `analysis` is
// the first 16 bytes of its extra record (four 32-bit values: a still's
// size is known when the first is non-zero, and is then the third and
// fourth). False for a still without a known size.
bool DescribeDefaultLensClip(const BasicCommonInfo& common, const BasicVideoInfo& video,
                             const std::uint32_t (&analysis)[4], DefaultLensClip& out);

// Fills `record` with the built-in model of lens id 1, 2 or 3. False, with
// the record partly written, when the angle of view cannot be computed or
// for another lens id.
bool MakeDefaultLensParams(const DefaultLensClip& clip, AOVSizeFunction aovSize, OPTRA_T& record);

// The same with the single-lens model (lens id 101 only), its circle and
// distortion taken from the zoom table at the lens position (0 to 63; a
// larger value counts as 63).
bool MakeDefaultSingleLensParams(const DefaultLensClip& clip, std::uint16_t lensPosition, AOVSizeFunction aovSize,
                                 OPTRA_T& record);

// One row of the single lens's zoom table.
struct ZoomTableRow {
  std::int32_t diameter;       // img_c_diameter, sensor units
  float coefficients[6];       // distortion_coeff1 to distortion_coeff6
  bool measured;               // false where the coefficients are derived
};
inline constexpr std::size_t kZoomTableRows = 64;
// The row for a lens position: index 63 - position.
const ZoomTableRow& ZoomTableRowFor(std::uint16_t lensPosition);
const std::array<ZoomTableRow, kZoomTableRows>& ZoomTable();

// The record's format version text the defaults set.
inline constexpr const char* kDefaultFormatVersion = "2.31";

}  // namespace hlx::optra
