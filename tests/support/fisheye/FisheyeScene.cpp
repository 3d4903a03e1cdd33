/*
 * Draws a synthetic dual-fisheye picture and wraps it in a camera-like JPEG, and measures decoded
 * pictures through ffmpeg. ImagingLensBlock is the single source of the geometry: CirclesOf turns
 * it into pixels for the drawing and SetImagingLens puts the same block into the Exif options, so
 * picture and metadata agree. FisheyeRgb8 and FisheyeRgb16 share one pixel walk and differ only in
 * how they scale the level. WriteFisheyeStill starts from the fixture Exif of CameraExif and then
 * overrides single tags, which works because a later field with the same tag replaces the earlier
 * one.
 */
#include "tests/support/fisheye/FisheyeScene.h"

#include <cmath>
#include <cstdio>

#include "libs/mediainfo/tables/CameraIdentities.h"

namespace hlx::testfisheye {

namespace {

// The scene's level at (x, y) in 0..1, or a negative value outside both
// circles.
template <class Put>
void ForEachPixel(std::uint32_t width, std::uint32_t height, Put put) {
  // Each pixel is tested only against the circle of its own half, which is enough because a radius
  // below a quarter of the width keeps both circles from crossing the middle.
  const CirclePair pair = CirclesOf(width, height);
  const double r2 = pair.radius * pair.radius;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Sampling at pixel centres keeps the pattern symmetric about circle centres that lie on
      // pixel borders.
      const double px = x + 0.5, py = y + 0.5;
      const double cx = px < width / 2.0 ? pair.rightX : pair.leftX;
      const double dx = px - cx, dy = py - pair.y;
      const double d2 = dx * dx + dy * dy;
      if (d2 > r2) {
        put(x, y, -1.0);
        continue;
      }
      // Eight rings and sixteen spokes in a checker, so a transformed eye
      // shows structure and not only a flat field.
      const int ring = static_cast<int>(std::sqrt(d2) / pair.radius * 8.0);
      // The angle maps to 0..16, and 16 comes up only at exactly pi; it has the same parity as 0,
      // so no seam shows there. Halfway out to the right of a centre, ring 4 and spoke 8 add up to
      // an even 12 and give 0.25.
      const int spoke = static_cast<int>((std::atan2(dy, dx) + M_PI) / (2.0 * M_PI) * 16.0);
      put(x, y, ((ring + spoke) & 1) != 0 ? 0.75 : 0.25);
    }
  }
}

}  // namespace

// The block counts thousandths of a pixel from the frame's centre, so each value is divided by
// 1000 and moved to the top-left origin; the diameter is divided by 2000 to give a radius. At 3840
// x 2160 the left eye lies at x 2880, the right eye at 960, both at y 1080.
CirclePair CirclesOf(std::uint32_t width, std::uint32_t height) {
  const testjpeg::StereoLensBlock block = ImagingLensBlock(width, height);
  CirclePair pair;
  pair.leftX = width / 2.0 + block.leftCenterX / 1000.0;
  pair.rightX = width / 2.0 + block.rightCenterX / 1000.0;
  pair.y = height / 2.0 + block.leftCenterY / 1000.0;
  pair.radius = block.diameter / 2000.0;
  return pair;
}

testjpeg::StereoLensBlock ImagingLensBlock(std::uint32_t width, std::uint32_t height) {
  (void)height;
  testjpeg::StereoLensBlock block;
  // The width goes into a signed 64-bit value first, since negating the unsigned width below would
  // wrap.
  const std::int64_t w = width;
  block.leftCenterX = static_cast<std::int32_t>(w * 250);
  block.rightCenterX = static_cast<std::int32_t>(-w * 250);
  block.leftCenterY = block.rightCenterY = 0;
  // The block's initial diameter is taken as that of a 7680 pixel wide frame and scaled down, so
  // 3840 gets half of it. The product is formed in 64 bits because thousandths of a pixel times a
  // width can exceed 32.
  block.diameter = static_cast<std::int32_t>(std::int64_t(block.diameter) * w / 7680);
  return block;
}

void SetImagingLens(testjpeg::CameraStillOptions& options) {
  options.lensBlock = true;
  options.lens = ImagingLensBlock(options.width, options.height);
  // The scene is drawn level, so the camera records a level attitude (roll
  // and tilt 0): the automatic horizon correction has nothing to undo.
  options.lensNumbers = {0, 0, options.width * 1000u, options.height * 1000u, 0, 0};
}

std::vector<std::uint8_t> FisheyeRgb8(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3, 0);
  ForEachPixel(width, height, [&](std::uint32_t x, std::uint32_t y, double level) {
    if (level < 0) return;
    // Rounds 0.25 to 64 and 0.75 to 191; pixels outside the circles keep the zero the buffer was
    // filled with.
    const auto v = static_cast<std::uint8_t>(std::lround(level * 255.0));
    std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
    p[0] = p[1] = p[2] = v;
  });
  return rgb;
}

std::vector<std::uint16_t> FisheyeRgb16(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint16_t> rgb(std::size_t(width) * height * 3, 0);
  ForEachPixel(width, height, [&](std::uint32_t x, std::uint32_t y, double level) {
    if (level < 0) return;
    // The same levels over the full 16-bit range: 16384 and 49151.
    const auto v = static_cast<std::uint16_t>(std::lround(level * 65535.0));
    std::uint16_t* p = &rgb[(std::size_t(y) * width + x) * 3];
    p[0] = p[1] = p[2] = v;
  });
  return rgb;
}

bool WriteFisheyeStill(const std::string& path, std::uint32_t width, std::uint32_t height) {
  // The 160 x 90 thumbnail must match the default thumbnail size of the overload called here.
  return WriteFisheyeStill(path, width, height, FisheyeRgb8(width, height), FisheyeRgb8(160, 90));
}

// Both buffers must hold at least width * height * 3 bytes of their own size, as EncodeRgbJpeg
// yields nothing for a shorter one.
bool WriteFisheyeStill(const std::string& path, std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& thumbnail,
                       std::uint32_t thumbnailWidth, std::uint32_t thumbnailHeight) {
  testjpeg::CameraStillOptions options;
  options.width = width;
  options.height = height;
  // Must follow the width and height, from which the lens block and lens numbers are computed.
  SetImagingLens(options);
  options.thumbnailWidth = thumbnailWidth;
  options.thumbnailHeight = thumbnailHeight;
  testjpeg::ExifBuilder exif = testjpeg::CameraExif(options);
  // The thumbnail shows the same circles.
  exif.Thumbnail(testjpeg::EncodeRgbJpeg(thumbnail, thumbnailWidth, thumbnailHeight, 70));
  const auto& model = mediainfo::kCameraModelNames[0];
  const auto& lens = mediainfo::kCameraLensNames[0];
  // Replaces the fixture camera's names and model number, so that the still carries an identity
  // from the shared table.
  exif.Ascii(testjpeg::Ifd::Ifd0, 0x0110, model.name)
      .Longs(testjpeg::Ifd::MakerNote, 0x0010, {static_cast<std::uint32_t>(model.id)})
      .Ascii(testjpeg::Ifd::MakerNote, 0x0095, lens.name)
      .Ascii(testjpeg::Ifd::Exif, 0xA434, lens.name)
      .Ascii(testjpeg::Ifd::Exif, 0x9011, "+09:00");
  // The camera's settings list and its values 0x0093 as its stills carry
  // them.
  std::vector<std::uint16_t> settings(80, 0);
  settings[57] = 3;
  settings[75] = 0x12;
  exif.Shorts(testjpeg::Ifd::MakerNote, 0x0001, settings);
  // The whole array replaces the one from CameraExif, so entry 38, which is 1 there, is 0 here.
  std::vector<std::uint16_t> values93(40, 0);
  values93[28] = 5;
  values93[29] = 6;
  exif.Shorts(testjpeg::Ifd::MakerNote, 0x0093, values93);
  const std::vector<std::uint8_t> tiff = exif.Tiff();
  const std::vector<std::uint8_t> jpeg =
      testjpeg::AssembleJpeg(testjpeg::EncodeRgbJpeg(picture, width, height, 90), &tiff);
  return testjpeg::WriteFile(path, jpeg);
}

PictureMeans MeasurePicture(const std::string& path) {
  std::string quoted = "'";
  // Inside single quotes the shell takes everything literally except the quote itself, which is
  // closed, escaped and reopened: it's becomes 'it'\''s'.
  for (char ch : path) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  quoted += "'";
  const std::string command = "ffmpeg -nostdin -v error -i " + quoted +
                              " -frames:v 1 -vf scale=64:32 -f rawvideo -pix_fmt rgb24 - 2>/dev/null";
  PictureMeans means;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return means;
  std::vector<std::uint8_t> rgb(64 * 32 * 3);
  // One 64 x 32 frame of rgb24 is exactly 6144 bytes, so a shorter read means that no full frame
  // was decoded.
  const std::size_t read = std::fread(rgb.data(), 1, rgb.size(), pipe);
  // The exit status is known only once the pipe is closed, so closing comes before either result
  // is judged.
  const int status = ::pclose(pipe);
  if (status != 0 || read != rgb.size()) return means;
  double left = 0, right = 0, sums[3] = {0, 0, 0};
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) {
      const std::uint8_t* p = &rgb[(y * 64 + x) * 3];
      const double grey = (p[0] + p[1] + p[2]) / 3.0;
      (x < 32 ? left : right) += grey;
      for (int c = 0; c < 3; ++c) sums[c] += p[c];
    }
  // Each half is 32 x 32 pixels, while the colour sums run over all 64 x 32.
  means.left = left / (32 * 32);
  means.right = right / (32 * 32);
  means.red = sums[0] / (64 * 32);
  means.green = sums[1] / (64 * 32);
  means.blue = sums[2] / (64 * 32);
  return means;
}

}  // namespace hlx::testfisheye
