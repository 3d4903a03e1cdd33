#include "tests/support/stabclip/TurningClip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "libs/stabcore/Projection.h"
#include "libs/stabcore/tests/StereoScene.h"

namespace hlx::teststab {
namespace {

namespace fs = std::filesystem;
namespace tm = hlx::testmovies;

// One grey frame of the textured sphere around the camera seen through
// `lens` (the right eye's picture in the left half), the camera turned by
// `toCamera`. One ray is traced for each block of kBlock x kBlock pixels:
// the texture's cells are far larger, and a frame of this size costs a
// sixteenth of the time. Rows of blocks are shared out among threads.
std::vector<std::uint8_t> RenderFrame(const gorvin::STEREO_FISHEYE_T& lens, const gorvin::Mat3& toCamera, int width,
                                      int height) {
  constexpr int kBlock = 4;
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height, 0);
  auto rows = [&](int first, int step) {
    for (int by = first * kBlock; by < height; by += step * kBlock) {
      for (int bx = 0; bx < width; bx += kBlock) {
        const double x = bx + kBlock / 2.0, y = by + kBlock / 2.0;
        const bool rightEye = bx < width / 2;
        const gorvin::FISHEYE_T& eye = rightEye ? lens.right : lens.left;
        const double o[3] = {rightEye ? lens.baseline / 2 : -lens.baseline / 2, 0, 0};
        double d[3];
        if (!gorvin::pixelToRay(eye, x, y, true, d[0], d[1], d[2])) continue;
        // The sphere of radius 1 around the camera: |o + t d| = 1.
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const double od = o[0] * d[0] + o[1] * d[1] + o[2] * d[2];
        const double oo = o[0] * o[0] + o[1] * o[1] + o[2] * o[2];
        const double t = (-od + std::sqrt(od * od - dd * (oo - 1.0))) / dd;
        const double p[3] = {o[0] + t * d[0], o[1] + t * d[1], o[2] + t * d[2]};
        double w[3];  // back to the world: the transpose
        for (int i = 0; i < 3; ++i) w[i] = toCamera[i] * p[0] + toCamera[3 + i] * p[1] + toCamera[6 + i] * p[2];
        const auto value = static_cast<std::uint8_t>(std::lround(gorvin::test::SceneTexture(w) * 255));
        for (int yy = by; yy < std::min(by + kBlock, height); ++yy)
          for (int xx = bx; xx < std::min(bx + kBlock, width); ++xx)
            frame[static_cast<std::size_t>(yy) * width + xx] = value;
      }
    }
  };
  const int threads = 4;
  std::vector<std::thread> pool;
  for (int k = 0; k < threads; ++k) pool.emplace_back(rows, k, threads);
  for (std::thread& thread : pool) thread.join();
  return frame;
}

}  // namespace

testmovies::ClipShape ExportableStabilisableShape() {
  tm::ClipShape shape = StabilisableShape();
  shape.frames = 241;
  shape.timeScale = 24000;
  shape.frameDuration = 1000;
  return shape;
}

testmovies::ClipShape StabilisableShape() {
  tm::ClipShape shape;
  shape.width = 3840;
  shape.height = 2160;
  shape.frames = 31;
  shape.timeScale = 3;
  shape.frameDuration = 1;
  shape.supportedByManager = true;
  shape.imagingLens = true;
  return shape;
}

std::string MakeTurningClip(const tm::ClipShape& shape, const gorvin::STEREO_FISHEYE_T& lens, const fs::path& path,
                            std::string* error) {
  constexpr double kDeg = std::numbers::pi / 180;
  // A shake about all three axes: the camera turns by one step a frame,
  // forth twice and back twice, so it only ever takes three poses (none,
  // one and two steps turned), and each is traced once.
  constexpr int kPoseOfFrame[4] = {0, 1, 2, 1};
  constexpr int kCycle = 4;
  gorvin::Mat3 step;
  if (!gorvin::rotationFromAngles(0.4 * kDeg, -0.3 * kDeg, 0.5 * kDeg, 2, step)) {
    *error = "no turn";
    return {};
  }
  const gorvin::Mat3 still = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const gorvin::Mat3 poses[3] = {still, step, gorvin::matMul3(step, step)};
  // Every frame is coded on its own (intra only), so one cycle of the shake
  // is encoded and its coded frames repeated to the clip's length: the
  // frames the clip holds are the same, at a fraction of the encoding.
  // The frames go to ffmpeg through a pipe: the clip's raw frames would
  // take a quarter of a gigabyte on disk.
  const int encoded = std::min(shape.frames, kCycle);
  const bool repeated = shape.frames > encoded;
  const fs::path cycle = path.parent_path() / (path.filename().string() + ".cycle.mp4");
  const fs::path log = path.parent_path() / (path.filename().string() + ".ffmpeg.log");
  const std::string rate = std::to_string(shape.timeScale) + "/" + std::to_string(shape.frameDuration);
  const std::string timescale = " -video_track_timescale " + std::to_string(shape.timeScale);
  const std::string command =
      "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt gray -s " + std::to_string(shape.width) + "x" +
      std::to_string(shape.height) + " -r " + rate +
      " -i - -c:v libx264 -preset ultrafast -crf 8 -g 1 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709"
      " -colorspace bt709" + timescale + " -f mp4 '" + (repeated ? cycle : path).string() + "' 2>'" + log.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "w");
  if (pipe == nullptr) {
    *error = "ffmpeg cannot be started";
    return {};
  }
  std::vector<std::uint8_t> frames[3];
  bool written = true;
  for (int k = 0; k < encoded && written; ++k) {
    const int pose = kPoseOfFrame[k % kCycle];
    if (frames[pose].empty()) frames[pose] = RenderFrame(lens, poses[pose], shape.width, shape.height);
    written = std::fwrite(frames[pose].data(), 1, frames[pose].size(), pipe) == frames[pose].size();
  }
  int status = ::pclose(pipe);
  if (written && status == 0 && repeated) {
    const std::string loop = "ffmpeg -nostdin -v error -y -stream_loop -1 -i '" + cycle.string() +
                             "' -c copy -frames:v " + std::to_string(shape.frames) + timescale + " -f mp4 '" +
                             path.string() + "' 2>'" + log.string() + "'";
    status = std::system(loop.c_str());
  }
  std::error_code ignored;
  fs::remove(cycle, ignored);
  if (!written || status != 0) {
    std::ifstream in(log);
    *error = "ffmpeg failed: " + std::string(std::istreambuf_iterator<char>(in), {});
    return {};
  }
  fs::remove(log, ignored);
  if (!tm::MarkAsMakersFile(path.string()) || !tm::EnableEveryTrack(path.string()) ||
      !tm::AppendMakerBox(path.string(), shape)) {
    *error = "cannot add the maker's boxes";
    return {};
  }
  return path.string();
}

}  // namespace hlx::teststab
