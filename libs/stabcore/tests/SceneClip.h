#pragma once
// A rendered scene as a clip of the maker for the frame reader library:
// the frames (luma from 0 to 1) written as 8-bit grey and encoded nearly
// losslessly by Debian's ffmpeg into the maker's MP4.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libs/kpmatch/XMat.h"
#include "tests/support/movies/MakerClips.h"

namespace gorvin::test {

// The clip "C0001.MP4" in `folder` at 29.97 frames a second; empty with the
// reason in `error` when ffmpeg or the maker's boxes fail.
inline std::string EncodeSceneClip(const std::vector<zve::XMatM>& frames, const std::filesystem::path& folder,
                                   std::string* error) {
  namespace tm = hlx::testmovies;
  const int w = frames[0].cols(), h = frames[0].rows();
  const std::filesystem::path raw = folder / "scene.gray", clip = folder / "C0001.MP4";
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<unsigned char> row(static_cast<size_t>(w));
    for (const zve::XMatM& frame : frames) {
      for (int y = 0; y < h; ++y) {
        const float* src = zve::rowPtr<float>(frame.header(), y);
        for (int x = 0; x < w; ++x) row[static_cast<size_t>(x)] = static_cast<unsigned char>(std::lround(src[x] * 255));
        out.write(reinterpret_cast<const char*>(row.data()), w);
      }
    }
  }
  bool ok = false;
  const std::string out = tm::RunCommand(
      "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt gray -s " + std::to_string(w) + "x" + std::to_string(h) +
          " -r 30000/1001 -i '" + raw.string() +
          "' -c:v libx264 -preset ultrafast -crf 4 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709"
          " -colorspace bt709 -video_track_timescale 30000 -movflags +faststart -f mp4 '" + clip.string() + "' 2>&1",
      &ok);
  if (!ok) {
    *error = "ffmpeg failed: " + out;
    return {};
  }
  if (!tm::MarkAsMakersFile(clip.string()) || !tm::EnableEveryTrack(clip.string()) ||
      !tm::AppendMakerBox(clip.string(), w, h)) {
    *error = "cannot add the maker's boxes";
    return {};
  }
  return clip.string();
}

}  // namespace gorvin::test
