#pragma once
// Clips of the maker for the movie kit's tests, encoded at test time by
// Debian's ffmpeg and marked with the maker's brands so the container
// parser opens them. The time scale reads 30000 with 1001 per frame.
#include <string>
#include <vector>

namespace hlx::testmovies {

enum class ClipKind {
  kH264WithBFrames,    // 8-bit 4:2:0, GOP 12, two B-frames
  kHevcWithBFrames,    // 8-bit 4:2:0, GOP 12, B-frames
  kHevc422x10,         // 10-bit 4:2:2, GOP 12
  kH264AllIntra,       // every frame a key frame (no sync-sample table)
};

struct ClipSpec {
  ClipKind kind = ClipKind::kH264WithBFrames;
  int width = 128;
  int height = 64;
  int frames = 30;
  bool bt2020Hlg = false;  // colour tags bt2020 / HLG instead of bt709
  bool timecode = false;   // a time-code track starting 01:00:00;00 (drop frame)
  // Sound: none, AAC at 48 kHz stereo, or PCM stored as 'twos' (16-bit
  // big-endian), 'sowt' (16-bit little-endian) or 'in24' (24-bit); PCM
  // clips are QuickTime files.
  enum class Audio { kNone, kAAC, kTwos, kSowt, kIn24 } audio = Audio::kNone;
  int audioTracks = 1;     // 4: four mono tracks instead of one stereo track
};

// Makes the clip in the private work folder; its path, or an empty string
// with the reason in `error` when ffmpeg is missing or fails.
std::string MakeClip(const ClipSpec& shape, std::string* error);

// Rewrites the file type box of an ffmpeg file to the maker's brands
// (major 'mp42', the maker's compatible brand). False when the file does
// not start with a file type box.
bool MarkAsMakersFile(const std::string& path);

// True when ffmpeg and ffprobe can be run.
bool HaveFfmpeg();

// Runs a command line (fixed arguments, quoted paths) and returns what it
// wrote to its standard output; `ok` tells whether it exited with 0.
std::string RunCommand(const std::string& command, bool* ok = nullptr);

// The MD5 column of `ffmpeg -f framemd5` of the file's first video stream,
// or of a raw stream given its format ("h264", "hevc").
std::vector<std::string> FrameHashes(const std::string& path, const std::string& rawFormat = "");

}  // namespace hlx::testmovies
