#pragma once
// The mini-map's arithmetic in plain C++: the size of the box for a picture
// of given proportions (at most 106 x 68 px), the part of it that is visible
// and where the box stands in its parent.
struct VRMiniMapRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const VRMiniMapRect&) const = default;
};

struct VRMiniMapFit {
  int width = 0;
  int height = 0;
  // The height had to be cut to the limit (the width follows the picture).
  bool limited = false;
  VRMiniMapRect region;
};

// The largest box at the factors: 106 and 68 px, each truncated.
int VRMiniMapMaxWidth(double horizontalFactor);
int VRMiniMapMaxHeight(double verticalFactor);

// The box and the region for `visible` (A) of the whole picture `whole` (B),
// both in the movie view's coordinates; B's left and top are at or below 0
// when the picture is panned. A picture of zero width or height gives the
// current box (`currentWidth` x `currentHeight`) whole.
VRMiniMapFit VRFitMiniMap(const VRMiniMapRect& visible, const VRMiniMapRect& whole, double horizontalFactor,
                          double verticalFactor, int currentWidth, int currentHeight);

// The box's top-left corner in a parent of that client size: centred on the
// point 63 px left of the right edge and 54 px above the bottom.
struct VRMiniMapPlace {
  int x = 0;
  int y = 0;
};
VRMiniMapPlace VRMiniMapPosition(int parentWidth, int parentHeight, int width, int height, double horizontalFactor,
                                 double verticalFactor);
