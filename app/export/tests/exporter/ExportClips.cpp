/*
 * Makes the exporter tests' clips by turning an ExportClipPlan into an ffmpeg command line,
 * running it and then editing the result into a clip of the maker's. WriteExportFixtures calls
 * this for two clips and adds the raw ones, stopping at the first failure and leaving the files
 * already written in place.
 */
#include "app/export/tests/exporter/ExportClips.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/export/tests/raw/RawExportClips.h"
#include "tests/support/fisheye/FisheyeScene.h"
#include "tests/support/movies/MakerClips.h"
#include "tests/support/tools/GeneratedClips.h"
#include "tests/support/tools/OutsideTools.h"

namespace exporttest {

std::string ShellQuote(const std::string& text) { return hlx::testtools::ShellQuoted(text); }

namespace {

hlx::testmovies::ClipShape MakerShape(const ExportClipPlan& plan) {
  hlx::testmovies::ClipShape shape;
  shape.width = plan.width;
  shape.height = plan.height;
  shape.supportedByManager = shape.imagingLens = plan.camera;
  return shape;
}

}  // namespace

bool WriteExportClip(const ExportClipPlan& plan, const std::string& path, std::string* error) {
  // Four tracks win over the other sound flags, aac or pcm gives one track, and with none of them
  // the clip is silent.
  const int tracks = plan.fourTwos ? 4 : (plan.aac || plan.pcm ? 1 : 0);
  std::ostringstream cmd;
  // The camera's picture: one frame of the scene, repeated.
  const std::string scene = path + ".rgb";
  if (plan.camera) {
    const std::vector<std::uint8_t> rgb =
        hlx::testfisheye::FisheyeRgb8(static_cast<std::uint32_t>(plan.width), static_cast<std::uint32_t>(plan.height));
    // The stream closes at the end of this block, so the scene is complete on disk before ffmpeg
    // reads it.
    std::ofstream out(scene, std::ios::binary);
    if (!out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
      if (error != nullptr) *error = "the scene cannot be written: " + scene;
      return false;
    }
    cmd << "-nostdin -v error -y -f rawvideo -pix_fmt rgb24 -video_size " << plan.width << "x" << plan.height
        << " -framerate 30000/1001 -stream_loop -1 -i {input}";
  } else {
    // The first option of a lavfi source follows "=", later ones ":". So "testsrc" becomes
    // "testsrc=size=..." and "color=gray" becomes "color=gray:size=...".
    cmd << "-nostdin -v error -y -f lavfi -i " << plan.source
        << (plan.source.find('=') == std::string::npos ? "=" : ":") << "size=" << plan.width << "x" << plan.height
        << ":rate=30000/1001";
  }
  // The tones run at 440, 550, 660 and 770 Hz, so tracks can be told apart. They never end by
  // themselves and need the -t below.
  for (int t = 0; t < tracks; ++t) cmd << " -f lavfi -i sine=frequency=" << (440 + 110 * t) << ":sample_rate=48000";
  cmd << " -map 0:v";
  for (int t = 0; t < tracks; ++t) cmd << " -map " << (t + 1) << ":a";
  cmd << " -frames:v " << plan.frames;
  // Equal keyint and min-keyint with scene cuts off put a key frame at fixed steps of plan.gop
  // frames.
  if (plan.hevc422) {
    cmd << " -c:v libx265 -preset ultrafast -pix_fmt yuv422p10le -tag:v hvc1 -x265-params log-level=error:keyint=" << plan.gop
        << ":min-keyint=" << plan.gop << ":bframes=2:scenecut=0";
  } else {
    cmd << " -c:v libx264 -pix_fmt yuv420p -g " << plan.gop << " -bf 2 -x264-params keyint=" << plan.gop
        << ":min-keyint=" << plan.gop << ":scenecut=0";
  }
  // A frame lasts 1001/30 ms, and adding 29 rounds up: 12 frames give 12041 / 30 = 401 ms for
  // 400.4 ms of video, so no frame is cut off.
  if (tracks > 0) {
    // As long as the video, in whole milliseconds.
    cmd << " -t " << (plan.frames * 1001 + 29) / 30 << "ms -ac " << (plan.fourTwos ? 1 : 2) << " -ar 48000";
    cmd << (plan.fourTwos || plan.pcm ? " -c:a pcm_s16be" : " -c:a aac -b:a 128k");
  }
  cmd << (plan.bt2020Hlg ? " -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc"
                         : " -color_primaries bt709 -color_trc bt709 -colorspace bt709");
  if (plan.timecode) cmd << " -timecode 01:00:00\\;00";
  cmd << " -metadata creation_time=2026-12-01T10:20:30Z";
  const bool quickTime = plan.fourTwos || plan.pcm;
  // A supported clip's maker box goes at the end of the movie box, which
  // must then end the file.
  cmd << " -video_track_timescale 30000" << (plan.camera ? "" : " -movflags +faststart")
      << (quickTime ? " -f mov" : " -f mp4");
  std::string output;
  const bool ok = plan.camera ? hlx::testtools::MakeClipFromFile(cmd.str(), scene, path, &output)
                              : hlx::testtools::MakeGeneratedClip(cmd.str(), path, &output);
  // Removed before the result is looked at, so a failed run leaves no scene behind either.
  if (plan.camera) std::remove(scene.c_str());
  if (!ok) {
    if (error != nullptr) *error = "ffmpeg failed: " + output;
    return false;
  }
  // The edits run in this order and stop at the first failure; the unfinished clip then stays on
  // disk.
  if (!hlx::testmovies::MarkAsMakersFile(path) || !hlx::testmovies::EnableEveryTrack(path) ||
      !hlx::testmovies::AppendMakerBox(path, MakerShape(plan))) {
    if (error != nullptr) *error = "cannot mark the clip as the maker's: " + path;
    return false;
  }
  return true;
}

bool WriteExportFixtures(const std::string& folder, std::string* error) {
  ExportClipPlan first;
  if (!WriteExportClip(first, folder + "/CLIP0001.MP4", error)) return false;
  ExportClipPlan second;
  second.aac = false;
  // Gives four mono PCM tracks in a QuickTime container, in spite of the .MP4 name.
  second.fourTwos = true;
  if (!WriteExportClip(second, folder + "/CLIP0002.MP4", error)) return false;
  if (!WriteRawExportFixtures(folder, error)) return false;
  if (hlx::testkrx::WriteKrxClip(hlx::testkrx::CameraKrxClip(), folder + "/CAM0004.KRX")) return true;
  if (error != nullptr) *error = "the camera's raw clip cannot be written in " + folder;
  return false;
}

}  // namespace exporttest
