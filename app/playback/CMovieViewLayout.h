#pragma once
// The arithmetic of the movie view, free of widgets: the nominal size of the
// shown picture, the aspect ratio and rectangle of the fitted picture, the
// placement and dragging of the actual-size picture, the mini-map's height,
// the MP4 decode division by view width, and the mapping of a clicked point
// into transformed-picture pixels. All lengths are pixels.
#include <cstdint>

// The setting model's output-format values the layout follows.
struct VRViewOutputFormat {
  bool formatOutput = false;    // side-by-side output
  bool trimming = true;         // 16:9 trimming of the side-by-side output
  bool formatOutput2D = false;  // 2D-lens output format
  std::int32_t trimming2D = 0;  // 0 16:9, 1 4:3, 2 9:16, 3 3:4
};

struct VRViewSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const VRViewSize&) const = default;
};

struct VRViewRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const VRViewRect&) const = default;
};

// The width a still is exported at (the still image service renders to
// it): the next export size above the source width.
std::int32_t StillExportWidth(std::int32_t sourceWidth);

// The size of the picture at 1:1, for a clip of `source` size and clip
// category (3 is the 2D lens). Stills are measured at their export width.
// A 2D trimming kind outside 0 to 3 keeps `previous`'s height.
VRViewSize NominalPictureSize(VRViewSize source, std::int32_t category, bool imageMode,
                              const VRViewOutputFormat& format, VRViewSize previous);

// Width over height of the fitted picture.
double FitAspectRatio(std::int32_t category, const VRViewOutputFormat& format);
// The largest rectangle of that ratio inside the area, centred in it.
VRViewRect FitRectangle(VRViewSize area, double aspect);

// The mini-map's box height for a width of 200 while the whole picture is
// shown.
std::int32_t FitMiniMapHeight(std::int32_t category, const VRViewOutputFormat& format);

// The point of the picture (picture pixels) a new actual-size view opens
// on: the middle of the left eye when the picture holds both eyes side by
// side (every category but the 2D lens's), since the picture's own middle
// is the seam between the eyes, where both lens masks are black; the
// picture's middle otherwise.
struct VRViewPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const VRViewPoint&) const = default;
};
VRViewPoint OpeningCentre(VRViewSize picture, std::int32_t category);

// One axis of the actual-size picture: the offset that centres a picture
// not larger than the frame (0 otherwise) ...
std::int32_t CentringOffset(std::int32_t frame, std::int32_t picture);
// ... the picture's offset that shows `centre` (picture pixels) at the
// frame's middle without a gap at either edge, or centred when it fits ...
std::int32_t ActualSizeOffset(std::int32_t frame, std::int32_t picture, std::int32_t centre);
// ... and an offset after a drag step, kept between the frame minus the
// picture and the largest offset (a picture that fits stays centred).
std::int32_t DraggedOffset(std::int32_t wanted, std::int32_t frame, std::int32_t picture, std::int32_t largest);

// The MP4 decode division for a view width: 4 up to a quarter of the
// nominal width, 2 up to half, else the current one.
std::uint32_t Mp4DivisionForWidth(std::int32_t viewWidth, std::int32_t nominalWidth, std::uint32_t current);

// A 2D affine matrix (row vectors: x' = x m11 + y m21 + dx).
struct VRAffine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
};
// False (and `matrix` unchanged) when it cannot be inverted.
bool InvertAffine(VRAffine& matrix);
void ApplyAffine(const VRAffine& matrix, double& x, double& y);

// The clicked view point in pixels of the transformed picture of `image`
// size that `picture` (view coordinates) shows. Without a positive size or
// an invertible mapping the point stays as it is.
void MapViewPointToImage(const VRViewRect& picture, VRViewSize image, double& x, double& y);
