#pragma once
// What a dual-fisheye camera records, for fixtures: two image circles, each
// a textured disc on black, at the places the camera's stereo lens block
// gives, and that block. The block gives the circle centres from the
// sensor's centre, a quarter of the frame either side of it at its height
// (the left eye's circle on the right half), and a diameter of 0.47 of the
// frame's width; the lens number list makes 1000 of its units a pixel. A
// lens model of the shared identity table images such a pair into both
// eyes of its output.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/jpeg/JpegBuilder.h"

namespace hlx::testfisheye {

struct CirclePair {
  double leftX = 0, rightX = 0, y = 0;  // centres in pixels from the top-left corner
  double radius = 0;
};

// The circles of a width x height frame.
CirclePair CirclesOf(std::uint32_t width, std::uint32_t height);

// The lens block and lens numbers of that camera, set into the options
// (whose width and height must be set).
void SetImagingLens(testjpeg::CameraStillOptions& options);
testjpeg::StereoLensBlock ImagingLensBlock(std::uint32_t width, std::uint32_t height);

// The picture, 8-bit RGB rows packed: each circle a neutral grey texture
// (rings and spokes between 25 % and 75 %), black outside them.
std::vector<std::uint8_t> FisheyeRgb8(std::uint32_t width, std::uint32_t height);
// The same scene in linear 16-bit RGB (three words a pixel).
std::vector<std::uint16_t> FisheyeRgb16(std::uint32_t width, std::uint32_t height);

// A still of the identity table's first camera and lens (a still size of
// theirs, 3840 x 2160 unless asked otherwise) whose picture is the scene,
// with the maker's Exif and a thumbnail; false when it cannot be written.
bool WriteFisheyeStill(const std::string& path, std::uint32_t width = 3840, std::uint32_t height = 2160);
// The same still with another picture of the circles: `picture` 8-bit RGB
// rows of width x height and `thumbnail` of thumbnailWidth x thumbnailHeight.
bool WriteFisheyeStill(const std::string& path, std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& thumbnail,
                       std::uint32_t thumbnailWidth = 160, std::uint32_t thumbnailHeight = 90);

// The first frame of a movie, a DPX or a JPEG as Debian's ffmpeg decodes
// it, scaled to 64 x 32: the mean grey of its left and right halves and
// the mean of each colour (0..255); every value -1 when ffmpeg fails.
struct PictureMeans {
  double left = -1, right = -1;
  double red = -1, green = -1, blue = -1;
};
PictureMeans MeasurePicture(const std::string& path);

}  // namespace hlx::testfisheye
