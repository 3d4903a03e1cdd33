#pragma once
// Clips of the maker for the information manager's tests: MP4 movies whose
// video sample entries come from streams that Debian's ffmpeg encoded, raw
// movies with a QRAW entry, and stills, each with the maker's metadata box
// (or Exif) that names a model and lens of the shared identity table.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "libs/mediainfo/tables/HLXCameraLensInfo.h"

namespace mi_clips {

enum class ClipKind { Mp4, Krx, Jpeg };

struct AudioTrack {
  const char* format;  // 'mp4a', 'twos', 'ipcm', 'in24'
  std::uint16_t channels;
  std::uint16_t bits;
  std::uint32_t rate;
  bool pcmConfig = false;  // a 'pcmC' box (format flags 1, sample size = bits) in the entry
};

struct ClipPlan {
  ClipKind kind = ClipKind::Mp4;
  // The ffmpeg stream behind an MP4's video entry: "avc1" 8-bit 4:2:0
  // BT.709, "hvc1" 8-bit 4:2:0 without colour description, "hvc1-hlg"
  // 10-bit 4:2:2 BT.2020 HLG.
  std::string stream = "avc1";
  EModelID model = kModelA;
  ELensID lens = kLens1;
  std::uint16_t width = 3840, height = 2160;  // the sample entry's (the still's pixels)
  std::uint32_t timeScale = 30000, frameDuration = 1001, frames = 12;
  std::vector<AudioTrack> audio = {{"mp4a", 2, 16, 48000}};
  bool timecode = true;
  // The time code as one sample lasting the whole clip, starting
  // 01:00:00;00, instead of two samples of one frame each.
  bool continuousTimecode = false;
  bool timedMetadata = true;
  bool stabilizationItems = true;
  std::string majorBrand = "mp42";
  std::string brandText = "TovinMP4_002_fixture";
  std::optional<std::uint32_t> gammaCode;  // maker tag 0x4032[1]
  std::uint32_t gammaVariant = 0;          // maker tag 0x4032[7]
  std::uint16_t setting53 = 0;
  std::uint16_t settings57 = 3;
  std::uint16_t colorSpace = 1;                          // stills: Exif ColorSpace
  std::uint32_t flagsWord = 0x09FFFFFF;                  // the flags word of maker tag 0x0034
  std::optional<std::uint32_t> recordedSizeOverride;     // otherwise the file's size
  std::vector<std::uint8_t> trailer;                     // appended after the recorded size
  bool stateRecord = false;                              // raw timed metadata with the 0x04000007 record
  bool lensBlock = true;
  std::string timeZoneText = "+09:00";          // Exif OffsetTimeOriginal (raw movies: in QMT2)
  std::string qzcmSerial = "AB0123456789";      // the 16-byte text at +32 of QZCM
  bool thumbnail = true;                        // MP4: the QZTH/QZDA Exif JPEG
  std::uint16_t extraVideoWidth = 0;            // a second video track of this width when not 0
  std::uint32_t qmtPadding = 0;                 // raw movies: bytes of an extra maker tag in QMT3
  std::vector<std::uint16_t> presetTag;         // maker tag 0x00A0 when not empty
  std::string userPresetName;                   // maker tag 0x4010 when not empty
};

// Writes the clip under `path` (the extension decides the kind the manager
// takes it for). False when ffmpeg could not make the stream.
bool WriteClip(const ClipPlan& plan, const std::string& path);

// The video entry of the named stream (cached per process), with the
// entry's width and height set as asked.
std::vector<std::uint8_t> EncodedVideoEntry(const std::string& stream, std::uint16_t width, std::uint16_t height);

bool HaveFfmpeg();

}  // namespace mi_clips
