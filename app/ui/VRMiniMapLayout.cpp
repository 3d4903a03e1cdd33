/*
 * Turns a picture's proportions and its visible part into pixel rectangles, keeping no state
 * between calls. VRFitMiniMap tries the full width first, falls back to the full height when the
 * box would be too tall, then runs FitAxis once for each axis. VRMiniMapPosition takes the width
 * and height so found and centres the box within the space of the largest one.
 */
#include "app/ui/VRMiniMapLayout.h"

#include "platform/ui/Dpi.h"

#include <algorithm>

using hlx::ui::ScaleTruncated;

namespace {

constexpr int kBaseWidth = 106;
constexpr int kBaseHeight = 68;
constexpr int kBaseRightInset = 10;
constexpr int kBaseBottomInset = 20;

// One axis of the region: the visible length a of the whole length b,
// whose start lies at `start` (0 or below), shown in a box of `box` pixels.
void FitAxis(int a, int b, int start, int box, int& from, int& to) {
  // Also keeps b - a above zero for the division below.
  if (a >= b) {
    from = 0;
    to = box;
    return;
  }
  const double share = std::min(static_cast<double>(a) / b, 1.0);
  // With a 500, b 1000, start -250 and box 106, length is 53 and offset is 250 / 500 * 53 = 26.5,
  // cut to 26, so the region runs from 26 to 79.
  const int length = static_cast<int>(box * share);
  const int offset = static_cast<int>(static_cast<double>(-start) / (b - a) * (box - length));
  from = offset;
  to = offset + length;
}

}  // namespace

int VRMiniMapMaxWidth(double horizontalFactor) { return ScaleTruncated(kBaseWidth, horizontalFactor); }
int VRMiniMapMaxHeight(double verticalFactor) { return ScaleTruncated(kBaseHeight, verticalFactor); }

VRMiniMapFit VRFitMiniMap(const VRMiniMapRect& visible, const VRMiniMapRect& whole, double horizontalFactor,
                          double verticalFactor, int currentWidth, int currentHeight) {
  VRMiniMapFit fit;
  const int bw = whole.Width();
  const int bh = whole.Height();
  if (bw <= 0 || bh <= 0) {
    // Nothing to measure the visible part against: the box stays whole.
    fit.width = currentWidth;
    fit.height = currentHeight;
    fit.region = VRMiniMapRect{0, 0, currentWidth, currentHeight};
    return fit;
  }
  int w = VRMiniMapMaxWidth(horizontalFactor);
  int h = static_cast<int>(static_cast<double>(bh) / bw * w);
  const int maxHeight = VRMiniMapMaxHeight(verticalFactor);
  if (h > maxHeight) {
    h = maxHeight;
    // A 1000 x 1000 picture at factor 1 gives h 106, cut to 68, and so w 68. The product is 64-bit
    // so that large pictures do not overflow it.
    w = static_cast<int>(static_cast<long long>(bw) * h / bh);
    fit.limited = true;
  }
  fit.width = w;
  fit.height = h;
  FitAxis(visible.Width(), bw, whole.left, w, fit.region.left, fit.region.right);
  FitAxis(visible.Height(), bh, whole.top, h, fit.region.top, fit.region.bottom);
  return fit;
}

VRMiniMapPlace VRMiniMapPosition(int parentWidth, int parentHeight, int width, int height, double horizontalFactor,
                                 double verticalFactor) {
  VRMiniMapPlace place;
  // At factor 1 a 106 x 59 box in an 800 x 600 parent lands at x 800 - 10 - 106 = 684 and y 600 -
  // 20 - 63.5 = 516.5, cut to 516.
  place.x = static_cast<int>(parentWidth - ScaleTruncated(kBaseRightInset, horizontalFactor) -
                             (VRMiniMapMaxWidth(horizontalFactor) + width) * 0.5);
  place.y = static_cast<int>(parentHeight - ScaleTruncated(kBaseBottomInset, verticalFactor) -
                             (VRMiniMapMaxHeight(verticalFactor) + height) * 0.5);
  return place;
}
