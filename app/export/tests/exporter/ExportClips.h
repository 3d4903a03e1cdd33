#pragma once
// Clips of the maker for the exporters' tests and their driver: encoded by
// Debian's ffmpeg at a frame size the maker's cameras record (the optical
// transform refuses any other), marked as the maker's and closed by the
// maker's metadata box.
#include <string>

namespace exporttest {

struct ExportClipPlan {
  int width = 256;
  int height = 128;
  int frames = 12;
  std::string source = "color=c=gray";  // an ffmpeg lavfi video source, without size or rate
  bool aac = true;          // AAC 48 kHz stereo
  bool fourTwos = false;    // four mono 'twos' tracks instead (a QuickTime file)
  bool timecode = true;     // 01:00:00;00, drop frame
  int gop = 12;             // key frame every `gop` frames, two B-frames
  bool bt2020Hlg = false;   // colour tags bt2020 / HLG instead of bt709
  bool hevc422 = false;     // HEVC 10-bit 4:2:2 (libx265) instead of H.264 8-bit 4:2:0
  bool pcm = false;         // one stereo 'twos' track instead of AAC (a QuickTime file)
  // A clip of the maker's camera, which the information manager supports
  // (its size must then be a movie size of the camera, 3840 x 2160 the
  // smallest): its picture the two fisheye circles of the camera's lens
  // block (tests/support/fisheye) in place of `source`, and that block in
  // its maker box, so that its own lens images both eyes.
  bool camera = false;
};

// Writes the clip at `path`; false with the reason in `error`.
bool WriteExportClip(const ExportClipPlan& plan, const std::string& path, std::string* error);

// CLIP0001.MP4 (H.264 with B-frames, AAC, time code, 12 flat grey frames)
// CLIP0002.MP4 (the same picture with four mono 'twos' tracks) and
// CLIP0003.KRX (a raw clip, see RawExportClips.h) and CAM0004.KRX (a raw
// clip of the maker's camera through its fisheye pair, CameraKrxClip) in
// `folder`; false with the reason in `error`.
bool WriteExportFixtures(const std::string& folder, std::string* error);

// The string in single quotes for a shell command line.
std::string ShellQuote(const std::string& text);

}  // namespace exporttest
