// Cross-check against Debian's ffmpeg: a synthetic equidistant dual-fisheye
// image of a latitude/longitude grid, transformed to side-by-side
// half-equirectangular through a full coordinate map (no distortion,
// identity rotations), against what ffmpeg's v360 filter makes of the same
// image (input dual fisheye, output half equirectangular, cubic). v360
// takes a dual-fisheye frame as back and front lens, so each eye goes
// through it on its own, placed in the half v360 reads as the front lens
// (the right one); with that, v360's axes and ours agree without flips.
// Skipped when ffmpeg cannot be run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/optra/models/HLXOptraMapCreator.h"
#include "libs/optra/models/tests/LensModelTestSupport.h"
#include "tests/support/tools/OutsideTools.h"

namespace hlx::optra {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr int kSourceWidth = 1024;  // two 512 x 512 fisheye circles
constexpr int kSourceHeight = 512;
constexpr int kOutputWidth = 1024;  // two 512 x 512 half-equirectangular eyes
constexpr int kOutputHeight = 512;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  unsigned char* At(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Image Blank(int width, int height) { return Image{width, height, std::vector<unsigned char>(std::size_t(width) * height * 3)}; }

// Brightness of a grid line at angular distance d (degrees) from it.
double Line(double degrees, double spacing) {
  const double d = std::remainder(degrees, spacing);
  return std::exp(-(d * d) / (1.5 * 1.5));
}

// The pattern seen in direction (longitude, latitude) by one eye: red
// meridians and green parallels every 15 degrees, blue growing to the
// right and up (so that a mirrored axis cannot match), a different blue for
// each eye.
void Pattern(double longitude, double latitude, int eye, unsigned char* out) {
  const double meridian = Line(longitude, 15), parallel = Line(latitude, 15);
  out[0] = static_cast<unsigned char>(std::lround(40 + 200 * meridian));
  out[1] = static_cast<unsigned char>(std::lround(40 + 200 * parallel));
  const double ramp = eye == 0 ? 0.5 + 0.3 * std::sin(longitude * kPi / 180) + 0.15 * std::sin(latitude * kPi / 180)
                               : 0.5 - 0.3 * std::sin(latitude * kPi / 180) + 0.15 * std::sin(longitude * kPi / 180);
  out[2] = static_cast<unsigned char>(std::lround(255 * ramp));
}

// An equidistant fisheye per eye: the circle fills its half, its rim 90
// degrees off axis. Pixel (i, j) is sampled at its centre.
Image RenderSource() {
  Image img = Blank(kSourceWidth, kSourceHeight);
  const double radius = kSourceHeight / 2.0;
  for (int eye = 0; eye < 2; ++eye) {
    const double cx = radius + eye * 2 * radius, cy = radius;
    for (int j = 0; j < kSourceHeight; ++j)
      for (int i = eye * kSourceHeight; i < (eye + 1) * kSourceHeight; ++i) {
        const double u = (i + 0.5 - cx) / radius, v = (cy - (j + 0.5)) / radius;
        const double r = std::hypot(u, v);
        if (r > 1) continue;
        const double theta = r * kPi / 2;
        const double dx = r > 0 ? std::sin(theta) * u / r : 0, dy = r > 0 ? std::sin(theta) * v / r : 0;
        const double dz = -std::cos(theta);
        Pattern(std::atan2(dx, -dz) * 180 / kPi, std::asin(std::clamp(dy, -1.0, 1.0)) * 180 / kPi, eye,
                img.At(i, j));
      }
  }
  return img;
}

// The lens parameters of that image, with the circle's diameter in pixels.
OPTRA_T SourceParams(double diameter) {
  OPTRA_T r = testing::FilledCirclesRecord(kSourceWidth, kSourceHeight, kOutputWidth, kOutputHeight);
  r.img_c_diameter = diameter;
  return r;
}

// Catmull-Rom bicubic sampling at continuous position (x, y), pixel
// centres at integers, edges clamped.
double CubicWeight(double t, int k) {
  const double a = -0.5;
  const double d = std::fabs(t - k);
  if (d < 1) return ((a + 2) * d - (a + 3)) * d * d + 1;
  if (d < 2) return ((a * d - 5 * a) * d + 8 * a) * d - 4 * a;
  return 0;
}

void SampleBicubic(const Image& img, double x, double y, double out[3]) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  out[0] = out[1] = out[2] = 0;
  for (int m = -1; m <= 2; ++m) {
    const double wy = CubicWeight(fy, m);
    const int yy = std::clamp(y0 + m, 0, img.height - 1);
    for (int n = -1; n <= 2; ++n) {
      const double w = wy * CubicWeight(fx, n);
      const unsigned char* p = img.At(std::clamp(x0 + n, 0, img.width - 1), yy);
      for (int c = 0; c < 3; ++c) out[c] += w * p[c];
    }
  }
}

// Every output pixel from its map element; black where the weight is 0.
Image Remap(const Image& src, const HLXCoordinateMap& map) {
  Image out = Blank(static_cast<int>(map.GetWidth()), static_cast<int>(map.GetHeight()));
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      CoordMapElement e;
      if (!map.Lookup(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), e) || !(e.weight > 0)) continue;
      double c[3];
      SampleBicubic(src, e.x - 0.5, e.y - 0.5, c);  // map positions count pixel i as [i, i + 1)
      for (int k = 0; k < 3; ++k)
        out.At(x, y)[k] = static_cast<unsigned char>(std::clamp(std::lround(c[k] * e.weight), 0L, 255L));
    }
  return out;
}

bool WritePpm(const std::filesystem::path& path, const Image& img) {
  std::ofstream f(path, std::ios::binary);
  f << "P6\n" << img.width << " " << img.height << "\n255\n";
  f.write(reinterpret_cast<const char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  return static_cast<bool>(f);
}

bool ReadPpm(const std::filesystem::path& path, Image& img) {
  std::ifstream f(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  f >> magic >> img.width >> img.height >> maxValue;
  if (!f || magic != "P6" || maxValue != 255 || img.width <= 0 || img.height <= 0 || img.width > 8192 ||
      img.height > 8192)
    return false;
  f.get();
  img.rgb.resize(static_cast<std::size_t>(img.width) * img.height * 3);
  f.read(reinterpret_cast<char*>(img.rgb.data()), static_cast<std::streamsize>(img.rgb.size()));
  return static_cast<bool>(f);
}

bool HaveFfmpeg() { return hlx::testtools::HaveTool("ffmpeg"); }

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lensmodels-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// One eye through v360: the eye's circle in the front (right) half of a
// dual fisheye frame, out as a 512 x 512 half-equirectangular image.
bool RunV360(const ScratchFolder& dir, const Image& source, int eye, Image& out) {
  Image front = Blank(kSourceWidth, kSourceHeight);
  for (int y = 0; y < kSourceHeight; ++y)
    for (int x = 0; x < kSourceHeight; ++x)
      std::copy_n(source.At(x + eye * kSourceHeight, y), 3, front.At(x + kSourceHeight, y));
  const auto in = dir.path / ("eye" + std::to_string(eye) + ".ppm");
  const auto result = dir.path / ("v360-" + std::to_string(eye) + ".ppm");
  if (!WritePpm(in, front)) return false;
  const std::string command = "ffmpeg -nostdin -v error -y -i '" + in.string() +
                              "' -vf v360=input=dfisheye:output=hequirect:interp=cubic:ih_fov=180:iv_fov=180:w=" +
                              std::to_string(kOutputWidth / 2) + ":h=" + std::to_string(kOutputHeight) +
                              " -frames:v 1 '" + result.string() + "'";
  return std::system(command.c_str()) == 0 && ReadPpm(result, out);
}

// PSNR over the pixels of one eye that lie well inside the image circle
// (up to 85 degrees off axis, clear of the rim's anti-aliasing).
double PsnrInsideCircle(const Image& ours, int eye, const Image& theirs) {
  double sum = 0;
  std::size_t count = 0;
  const int eyeWidth = kOutputWidth / 2;
  for (int y = 0; y < kOutputHeight; ++y)
    for (int x = 0; x < eyeWidth; ++x) {
      const double lambda = ((x + 0.5) / eyeWidth - 0.5) * kPi;
      const double phi = (0.5 - (y + 0.5) / kOutputHeight) * kPi;
      if (std::acos(std::cos(lambda) * std::cos(phi)) > 85 * kPi / 180) continue;
      const unsigned char* a = ours.At(x + eye * eyeWidth, y);
      const unsigned char* b = theirs.At(x, y);
      for (int c = 0; c < 3; ++c) sum += (a[c] - b[c]) * (a[c] - b[c]);
      count += 3;
    }
  const double mse = sum / static_cast<double>(count);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

Image OurTransform(const Image& source, double diameter = kSourceHeight) {
  HLXQueueThread pool(2, 2);
  HLXOptraMapCreator creator(kOutputTwoEyeEquirect, 1, 1);
  creator.Initialize(SourceParams(diameter));
  auto map = HLXCoordinateFullMap::Create(kOutputWidth, kOutputHeight, &pool);
  creator.BuildFullMap(pool, *map);
  return Remap(source, *map);
}

TEST(V360CrossCheckTest, DualFisheyeToHalfEquirectangularMatchesFfmpeg) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg cannot be run";
  ScratchFolder dir;
  ASSERT_FALSE(dir.path.empty());
  const Image source = RenderSource();
  // v360 reads a fisheye circle as reaching from the first to the last pixel
  // centre of its half (a radius of 255.5 pixels), while the source image
  // and our parameters have it reach the half's outer edges (256): with a
  // diameter of 511 pixels the two agree on where each angle lies.
  const Image ours = OurTransform(source, kSourceHeight - 1);
  for (int eye = 0; eye < 2; ++eye) {
    Image theirs;
    ASSERT_TRUE(RunV360(dir, source, eye, theirs)) << "eye " << eye;
    ASSERT_EQ(theirs.width, kOutputWidth / 2);
    ASSERT_EQ(theirs.height, kOutputHeight);
    EXPECT_GE(PsnrInsideCircle(ours, eye, theirs), 35.0) << "eye " << eye;
  }
}

TEST(V360CrossCheckTest, OutputShowsThePatternItDescribes) {
  // Independent of ffmpeg: each output pixel of the half-equirectangular
  // image is the pattern at its own longitude and latitude.
  const Image ours = OurTransform(RenderSource());
  const int eyeWidth = kOutputWidth / 2;
  double sum = 0;
  std::size_t count = 0;
  for (int eye = 0; eye < 2; ++eye)
    for (int y = 0; y < kOutputHeight; ++y)
      for (int x = 0; x < eyeWidth; ++x) {
        const double lambda = ((x + 0.5) / eyeWidth - 0.5) * 180, phi = (0.5 - (y + 0.5) / kOutputHeight) * 180;
        if (std::acos(std::cos(lambda * kPi / 180) * std::cos(phi * kPi / 180)) > 85 * kPi / 180) continue;
        unsigned char expected[3];
        Pattern(lambda, phi, eye, expected);
        const unsigned char* a = ours.At(x + eye * eyeWidth, y);
        for (int c = 0; c < 3; ++c) sum += (a[c] - expected[c]) * (a[c] - expected[c]);
        count += 3;
      }
  EXPECT_GE(10 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count))), 35.0);
}

}  // namespace
}  // namespace hlx::optra
