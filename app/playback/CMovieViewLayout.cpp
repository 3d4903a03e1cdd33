/*
 * Works out sizes, offsets and point mappings for the shown picture as pure functions of their
 * arguments; no state is shared, so the calls can come in any order. Sizing branches first on the
 * clip category and then on the output format. The same branches recur in the nominal size, the
 * aspect ratio and the mini-map height, so a new format has to be added to all three. Offsets are
 * worked out one axis at a time and turn negative once the picture starts before the frame's edge.
 */
#include "app/playback/CMovieViewLayout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::int32_t kClipCategory2D = 3;

}  // namespace

std::int32_t StillExportWidth(std::int32_t sourceWidth) {
  // The still export sizes, each taken by the sources up to its bound.
  struct Step {
    std::int32_t upTo;
    std::int32_t width;
  };
  // The first bound that holds wins, so the rows must stay in ascending order. The result can be
  // below the source width: 4800 gives 4096, while 5000 gives 5760.
  static constexpr Step kSteps[] = {{4800, 4096}, {5808, 5760}, {6960, 6144}, {8192, 8192}, {12000, 12288}};
  for (const Step& step : kSteps)
    if (sourceWidth <= step.upTo) return step.width;
  return 16384;
}

VRViewSize NominalPictureSize(VRViewSize source, std::int32_t category, bool imageMode,
                              const VRViewOutputFormat& format, VRViewSize previous) {
  VRViewSize size;
  size.width = imageMode ? StillExportWidth(source.width) : source.width;
  size.height = previous.height;
  // Trimming counts only while formatOutput is on. A width of 5760 gives a height of 3240 with
  // trimming, 1620 without it, and 2880 when formatOutput is off.
  if (category != kClipCategory2D) {
    if (format.formatOutput && format.trimming)
      size.height = size.width * 9 / 16;
    else if (format.formatOutput)
      size.height = size.width * 9 / 32;
    else
      size.height = size.width / 2;
    return size;
  }
  if (!format.formatOutput2D) {
    // The right-hand side is evaluated first, so both sides become half the old width: 8192 gives
    // 4096 x 4096.
    size.width = size.height = size.width / 2;
    return size;
  }
  switch (format.trimming2D) {
    case 0:
      size.height = size.width * 9 / 16;
      break;
    case 1:
      size.height = size.width * 3 / 4;
      break;
    case 2:
    case 3: {
      // Portrait crops of the source height, cut to whole 256-pixel steps.
      const double ratio = format.trimming2D == 2 ? 0.5625 : 0.75;
      // The width set above is dropped here. For kind 2 a source height of 3000 gives 1687, cut to
      // 1536, and the height follows from the cut width as 2730, which keeps the ratio.
      const auto width = static_cast<std::int32_t>(source.height * ratio);
      size.width = width / 256 * 256;
      size.height = static_cast<std::int32_t>(size.width / ratio);
      break;
    }
    default:
      break;
  }
  return size;
}

double FitAspectRatio(std::int32_t category, const VRViewOutputFormat& format) {
  if (category == kClipCategory2D) {
    if (!format.formatOutput2D) return 1.0;
    static constexpr double kRatios[] = {16.0 / 9.0, 4.0 / 3.0, 9.0 / 16.0, 3.0 / 4.0};
    // The table is indexed by trimming2D, so its order must match the kinds; the range test guards
    // the index.
    return format.trimming2D >= 0 && format.trimming2D < 4 ? kRatios[format.trimming2D] : 1.0;
  }
  if (format.formatOutput && format.trimming) return 16.0 / 9.0;
  if (format.formatOutput) return 32.0 / 9.0;
  return 2.0;
}

VRViewRect FitRectangle(VRViewSize area, double aspect) {
  // Written as a negation so that a NaN ratio is refused too.
  if (area.width <= 0 || area.height <= 0 || !(aspect > 0)) return {};
  std::int32_t width = area.width;
  auto height = static_cast<std::int32_t>(std::lround(area.width / aspect));
  // Full width is tried first. An area of 1000 x 400 at ratio 2 would need a height of 500, so the
  // height becomes 400, the width 800 and the left edge 100.
  if (height > area.height) {
    height = area.height;
    width = std::min(area.width, static_cast<std::int32_t>(std::lround(area.height * aspect)));
  }
  return {(area.width - width) / 2, (area.height - height) / 2, width, height};
}

std::int32_t FitMiniMapHeight(std::int32_t category, const VRViewOutputFormat& format) {
  if (category == kClipCategory2D) {
    if (!format.formatOutput2D) return 100;
    // These are 200 divided by the matching ratio, rounded down: 200 / (16/9) is 112.5 and gives
    // 112.
    static constexpr std::int32_t kHeights[] = {112, 150, 355, 266};
    return format.trimming2D >= 0 && format.trimming2D < 4 ? kHeights[format.trimming2D] : 100;
  }
  if (format.formatOutput && format.trimming) return 112;
  if (format.formatOutput) return 56;
  return 100;
}

std::int32_t CentringOffset(std::int32_t frame, std::int32_t picture) {
  return picture < frame ? (frame - picture) / 2 : 0;
}

VRViewPoint OpeningCentre(VRViewSize picture, std::int32_t category) {
  const bool twoEyes = category != kClipCategory2D;
  return {twoEyes ? picture.width / 4 : picture.width / 2, picture.height / 2};
}

std::int32_t ActualSizeOffset(std::int32_t frame, std::int32_t picture, std::int32_t centre) {
  if (picture <= frame) return (frame - picture) / 2;
  // The picture is larger here, so the lower bound is negative and the clamp range is valid. With
  // frame 1000 and picture 4000, centre 1000 gives -500, and centre 200 would give 300 but stops
  // at 0.
  return std::clamp(frame / 2 - centre, frame - picture, 0);
}

std::int32_t DraggedOffset(std::int32_t wanted, std::int32_t frame, std::int32_t picture, std::int32_t largest) {
  // For a picture that fits, frame - picture lies above the centring offset;
  // the lower bound is then the centring offset itself, so it stays put.
  const std::int32_t lowest = std::min(frame - picture, largest);
  return std::clamp(wanted, lowest, largest);
}

std::uint32_t Mp4DivisionForWidth(std::int32_t viewWidth, std::int32_t nominalWidth, std::uint32_t current) {
  if (nominalWidth <= 0) return current;
  // Compared in whole pixels times four, so odd widths are not rounded.
  const std::int64_t fourTimes = std::int64_t{viewWidth} * 4;
  if (fourTimes <= nominalWidth) return 4;
  if (fourTimes <= std::int64_t{nominalWidth} * 2) return 2;
  return current;
}

bool InvertAffine(VRAffine& m) {
  const double det = m.m11 * m.m22 - m.m12 * m.m21;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
  VRAffine inverse;
  inverse.m11 = m.m22 / det;
  inverse.m12 = -m.m12 / det;
  inverse.m21 = -m.m21 / det;
  inverse.m22 = m.m11 / det;
  inverse.dx = (m.m21 * m.dy - m.m22 * m.dx) / det;
  inverse.dy = (m.m12 * m.dx - m.m11 * m.dy) / det;
  m = inverse;
  return true;
}

void ApplyAffine(const VRAffine& m, double& x, double& y) {
  // Both results are computed before either is stored, because the second still needs the old x.
  const double nx = x * m.m11 + y * m.m21 + m.dx;
  const double ny = x * m.m12 + y * m.m22 + m.dy;
  x = nx;
  y = ny;
}

void MapViewPointToImage(const VRViewRect& picture, VRViewSize image, double& x, double& y) {
  if (image.width <= 0 || image.height <= 0) return;
  // Image pixels into the picture rectangle, then back again.
  VRAffine toView;
  toView.m11 = static_cast<double>(picture.width) / image.width;
  toView.m22 = static_cast<double>(picture.height) / image.height;
  toView.dx = picture.left;
  toView.dy = picture.top;
  // A picture rectangle of zero width or height gives a zero determinant, so the point is left
  // untouched.
  if (!InvertAffine(toView)) return;
  ApplyAffine(toView, x, y);
}
