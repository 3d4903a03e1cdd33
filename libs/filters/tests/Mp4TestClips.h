#pragma once
// The MP4 clips the stream manager and parser filter tests share: made
// once per test program by Debian's ffmpeg (tests/support/movies) and
// judged with ffprobe and ffmpeg.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/movies/MakerClips.h"

namespace tvrflts::testclips {

namespace tv = hlx::testmovies;
using Bytes = std::vector<std::uint8_t>;

enum class Clip { kH264Gop12, kH264AllIntra, kHevc, kHevc422x10, kAac, kTwos, kFourTracks, kTimecode };

inline tv::ClipShape SpecOf(Clip clip) {
  tv::ClipShape s;
  s.width = 256;
  s.height = 128;
  s.frames = 36;
  switch (clip) {
    case Clip::kH264Gop12: break;
    case Clip::kH264AllIntra: s.kind = tv::ClipKind::kH264AllIntra; s.frames = 8; break;
    case Clip::kHevc: s.kind = tv::ClipKind::kHevcWithBFrames; s.frames = 24; break;
    case Clip::kHevc422x10: s.kind = tv::ClipKind::kHevc422x10; s.frames = 24; break;
    case Clip::kAac: s.audio = tv::ClipShape::Audio::kAAC; s.frames = 30; break;
    case Clip::kTwos: s.audio = tv::ClipShape::Audio::kTwos; s.frames = 30; break;
    case Clip::kFourTracks: s.audio = tv::ClipShape::Audio::kTwos; s.audioTracks = 4; s.frames = 30; break;
    case Clip::kTimecode: s.timecode = true; s.frames = 12; break;
  }
  return s;
}

// The clip's path, made on first use; empty with the reason in `error`.
inline std::string ClipPath(Clip clip, std::string* error) {
  static std::map<Clip, std::string> made;
  auto it = made.find(clip);
  if (it != made.end()) return it->second;
  const std::string path = tv::MakeClip(SpecOf(clip), error);
  if (!path.empty()) made[clip] = path;
  return path;
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

// The key flag of every packet of the stream, in decode order.
inline std::vector<bool> ProbeKeyFlags(const std::string& path, const std::string& stream) {
  std::istringstream lines(tv::RunCommand("ffprobe -v error -select_streams " + stream +
                                          " -show_entries packet=flags -of csv=p=0 " + Quote(path)));
  std::vector<bool> keys;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) keys.push_back(line.find('K') != std::string::npos);
  return keys;
}

// Sizes of the packets the edit list keeps, in decode order.
inline std::vector<std::uint64_t> ProbePacketSizes(const std::string& path, const std::string& stream) {
  std::istringstream lines(tv::RunCommand("ffprobe -v error -select_streams " + stream +
                                          " -show_entries packet=size,flags -of csv=p=0 " + Quote(path)));
  std::vector<std::uint64_t> sizes;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line.find('D') == std::string::npos) sizes.push_back(std::stoull(line));
  return sizes;
}

inline Bytes CommandBytes(const std::string& command) {
  const std::string out = tv::RunCommand(command);
  return Bytes(out.begin(), out.end());
}

// The NAL units of an Annex B stream (start codes of three or four bytes).
inline std::vector<Bytes> SplitAtStartCodes(const Bytes& s) {
  std::vector<Bytes> units;
  std::size_t i = 0;
  const auto startAt = [&s](std::size_t k) { return k + 3 <= s.size() && s[k] == 0 && s[k + 1] == 0 && s[k + 2] == 1; };
  while (i < s.size() && !startAt(i)) ++i;
  while (i < s.size()) {
    std::size_t begin = i + 3;
    std::size_t k = begin;
    while (k < s.size() && !startAt(k)) ++k;
    std::size_t end = k;
    if (k < s.size() && end > begin && s[end - 1] == 0) --end;  // a four-byte start code's leading zero
    units.emplace_back(s.begin() + begin, s.begin() + end);
    i = k;
  }
  return units;
}

}  // namespace tvrflts::testclips
