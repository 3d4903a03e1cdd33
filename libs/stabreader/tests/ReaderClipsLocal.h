#pragma once
// Clips for the reader's decoder tests: streams that Debian's ffmpeg
// encodes with the encoder arguments given, marked with the maker's brands
// and closed by the maker's box so the information manager analyses them;
// and the ffmpeg frame hashes they are judged by.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/movies/MakerClips.h"
#include "tests/support/tools/GeneratedClips.h"

namespace stabreader_test {

namespace tm = hlx::testmovies;

inline std::filesystem::path TestFolder() {
  const auto dir = std::filesystem::temp_directory_path() / ("stabreader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// source: an ffmpeg lavfi source such as "testsrc2=size=128x64:rate=30000/1001".
inline std::string EncodeClip(const std::string& name, const std::string& source, int frames,
                              const std::string& encoder, int width, int height, std::string* error) {
  const std::string path = (TestFolder() / name).string();
  std::ostringstream cmd;
  cmd << "-nostdin -v error -y -f lavfi -i " << source << " -frames:v " << frames << " " << encoder
      << " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -video_track_timescale 30000"
      << " -movflags +faststart -f mp4";
  std::string out;
  if (!hlx::testtools::MakeGeneratedClip(cmd.str(), path, &out)) {
    *error = "ffmpeg failed: " + out;
    return {};
  }
  if (!tm::MarkAsMakersFile(path) || !tm::EnableEveryTrack(path) || !tm::AppendMakerBox(path, width, height)) {
    *error = "cannot add the maker's boxes";
    return {};
  }
  return path;
}

inline std::vector<std::string> Md5Column(const std::string& command) {
  std::istringstream lines(tm::RunCommand(command));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t comma = line.find_last_of(',');
    std::string md5 = line.substr(comma + 1);
    while (!md5.empty() && md5.front() == ' ') md5.erase(md5.begin());
    out.push_back(md5);
  }
  return out;
}

// ffmpeg's hashes of the clip's frames in a pixel format.
inline std::vector<std::string> ReferenceHashes(const std::string& clip, const std::string& pixFmt) {
  return Md5Column("ffmpeg -nostdin -v error -i '" + clip + "' -map 0:v:0 -pix_fmt " + pixFmt +
                   " -f framemd5 - 2>/dev/null");
}

// ffmpeg's hashes of raw pictures written one after another.
inline std::vector<std::string> RawHashes(const std::string& raw, const std::string& pixFmt, int width, int height) {
  return Md5Column("ffmpeg -nostdin -v error -f rawvideo -pix_fmt " + pixFmt + " -s " + std::to_string(width) + "x" +
                   std::to_string(height) + " -i '" + raw + "' -f framemd5 - 2>/dev/null");
}

}  // namespace stabreader_test
