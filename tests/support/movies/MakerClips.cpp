#include "tests/support/movies/MakerClips.h"

#include <sys/wait.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/fs/WorkFolder.h"

namespace hlx::testmovies {

namespace {

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string EncoderArguments(const ClipSpec& shape) {
  const std::string x265Quiet = " -x265-params log-level=error";
  switch (shape.kind) {
    case ClipKind::kH264WithBFrames:
      return "-c:v libx264 -pix_fmt yuv420p -g 12 -bf 2 -x264-params keyint=12:min-keyint=12:scenecut=0";
    case ClipKind::kHevcWithBFrames:
      return "-c:v libx265 -pix_fmt yuv420p -tag:v hvc1 -x265-params log-level=error:keyint=12:min-keyint=12:"
             "scenecut=0:bframes=2";
    case ClipKind::kHevc422x10:
      return "-c:v libx265 -pix_fmt yuv422p10le -tag:v hvc1 -x265-params log-level=error:keyint=12:min-keyint=12:"
             "scenecut=0";
    case ClipKind::kH264AllIntra:
      return "-c:v libx264 -pix_fmt yuv420p -g 1 -bf 0";
  }
  return "";
}

}  // namespace

std::string RunCommand(const std::string& command, bool* ok) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (ok != nullptr) *ok = false;
    return out;
  }
  std::array<char, 4096> chunk;
  std::size_t n = 0;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
  const int status = ::pclose(pipe);
  if (ok != nullptr) *ok = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

bool HaveFfmpeg() {
  bool ok = false;
  RunCommand("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1", &ok);
  return ok;
}

bool MarkAsMakersFile(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  char head[20] = {};
  if (!file.read(head, sizeof head) || std::string(head + 4, 4) != "ftyp") return false;
  const bool quickTime = std::string(head + 8, 4) == "qt  ";
  file.seekp(8);
  file.write(quickTime ? "qt  " : "mp42", 4);
  file.seekp(16);
  file.write("QAEP", 4);
  return static_cast<bool>(file);
}

std::string MakeClip(const ClipSpec& shape, std::string* error) {
  static std::atomic<int> counter{0};
  std::string folder;
  if (!hlx::fs::GetWorkFolder(folder)) {
    if (error != nullptr) *error = "no work folder";
    return {};
  }
  const std::string path = folder + "/clip" + std::to_string(++counter) + ".MP4";
  std::ostringstream cmd;
  using Audio = ClipSpec::Audio;
  cmd << "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" << shape.width << "x" << shape.height
      << ":rate=30000/1001";
  const int audioTracks = shape.audio == Audio::kNone ? 0 : shape.audioTracks;
  for (int t = 0; t < audioTracks; ++t) {
    cmd << " -f lavfi -i sine=frequency=" << (440 + 110 * t) << ":sample_rate=48000";
  }
  cmd << " -map 0:v";
  for (int t = 0; t < audioTracks; ++t) cmd << " -map " << (t + 1) << ":a";
  // A frame limit would end the whole file when the video is done, cutting
  // the sound short; with sound the length is given as a time instead.
  if (audioTracks == 0) cmd << " -frames:v " << shape.frames;
  cmd << " " << EncoderArguments(shape);
  if (audioTracks > 0) {
    // As long as the video, in whole milliseconds (integers only: no locale).
    cmd << " -t " << (shape.frames * 1001 + 29) / 30 << "ms -ac " << (shape.audioTracks == 4 ? 1 : 2) << " -ar 48000";
    switch (shape.audio) {
      case Audio::kAAC: cmd << " -c:a aac -b:a 128k"; break;
      case Audio::kTwos: cmd << " -c:a pcm_s16be"; break;
      case Audio::kSowt: cmd << " -c:a pcm_s16le"; break;
      case Audio::kIn24: cmd << " -c:a pcm_s24le"; break;
      case Audio::kNone: break;
    }
  }
  if (shape.bt2020Hlg) {
    cmd << " -color_primaries bt2020 -color_trc arib-std-b67 -colorspace bt2020nc";
  } else {
    cmd << " -color_primaries bt709 -color_trc bt709 -colorspace bt709";
  }
  if (shape.timecode) cmd << " -timecode 01:00:00\\;00";
  const bool pcm = shape.audio == Audio::kTwos || shape.audio == Audio::kSowt || shape.audio == Audio::kIn24;
  cmd << " -video_track_timescale 30000 -movflags +faststart" << (pcm ? " -f mov " : " -f mp4 ") << Quote(path)
      << " 2>&1";
  bool ok = false;
  const std::string output = RunCommand(cmd.str(), &ok);
  if (!ok) {
    if (error != nullptr) *error = "ffmpeg failed: " + output;
    return {};
  }
  if (!MarkAsMakersFile(path)) {
    if (error != nullptr) *error = "not an MP4: " + path;
    return {};
  }
  return path;
}

std::vector<std::string> FrameHashes(const std::string& path, const std::string& rawFormat) {
  std::string cmd = "ffmpeg -nostdin -v error ";
  if (!rawFormat.empty()) cmd += "-f " + rawFormat + " ";
  cmd += "-i " + Quote(path) + " -map 0:v:0 -f framemd5 - 2>/dev/null";
  std::istringstream lines(RunCommand(cmd));
  std::vector<std::string> hashes;
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t comma = line.rfind(',');
    if (comma == std::string::npos) continue;
    std::string hash = line.substr(comma + 1);
    while (!hash.empty() && hash.front() == ' ') hash.erase(hash.begin());
    hashes.push_back(hash);
  }
  return hashes;
}

}  // namespace hlx::testmovies
