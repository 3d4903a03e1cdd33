#pragma once
// Clips for the frame reader's and the raw exporters' tests: raw movies
// whose video samples are real frames of the raw-SDK stand-in's coding
// (KrxFrameWriter.h), with dates, time code and sound when asked, and MP4
// movies of the maker's own brand over an H.264 stream that Debian's ffmpeg
// encoded. Both carry the maker's metadata box and a timed-metadata track
// whose samples hold the per-frame acquisition items.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hlx::testkrx {

using Bytes = std::vector<std::uint8_t>;

// The acquisition items of one frame.
struct FrameItems {
  std::uint32_t exposureNumerator = 1, exposureDenominator = 60;
  std::uint8_t motion[3] = {21, 3, 0};
  std::uint16_t gyroHalf = 0x3C00;   // every gyro sample (1.0)
  std::uint16_t extraHalf = 0xBC00;  // every extra sample (-1.0)
  std::uint8_t itemE222 = 1;
  std::uint8_t itemE20B = 7;
};

// The KLV stream of a frame: the camera-unit set (shutter time) and the
// user-defined set 4 (motion info, two arrays of 63 half floats, two bytes).
Bytes FrameKlv(const FrameItems& items);

// The date of one frame as the camera records it in a type-1 record at the
// head of the frame's timed-metadata sample.
struct FrameDate {
  std::uint16_t year = 2026;
  std::uint8_t month = 12, day = 1, hour = 10, minute = 20, second = 30;
  std::int16_t zoneMinutes = 9 * 60;  // east of UTC positive
};

// The 24-byte record: little-endian size and type 1, then at 12 the zone
// byte (bit 6 west, bits 5-0 minutes), 13 the zone hours, 14 the year
// (little-endian), 16 month, 17 day, 18 hour, 19 minute, 20 second.
Bytes FrameDateRecord(const FrameDate& date);

struct KrxClip {
  std::uint16_t width = 64, height = 32;  // even
  std::uint32_t frames = 3;
  std::uint32_t metadataSamples = 3;     // may differ from frames
  std::uint32_t timeScale = 30000, frameDuration = 1001;
  std::uint16_t black = 0, white = 16383, bits = 14;  // the levels box
  // Grey level of frame k in 0..65535 (linear, before the levels): frame k
  // is uniform grey greyLevels[k % size].
  std::vector<std::uint16_t> greyLevels = {32768};
  std::uint32_t coding = 1;  // 0 plain rows, 1 zlib rows
  FrameItems items;
  // Metadata sample k starts with the date record of frameDates[k] when
  // there is one.
  std::vector<FrameDate> frameDates;
  // A time-code track of one sample covering the clip, holding this frame
  // number (drop frame at 30000/1001), when set.
  std::optional<std::uint32_t> firstTimecode;
  // One sound track (48 kHz, as long as the video) per entry, with that many
  // channels, in soundFormat ('sowt', 'twos' or 'in24') at soundBits.
  std::vector<std::uint16_t> soundChannels;
  std::string soundFormat = "sowt";
  std::uint16_t soundBits = 16;
  // Without it the clip has no timed-metadata track at all.
  bool metadataTrack = true;
  // When not empty, the linear RGB scene of every frame (three words a
  // pixel, 0..65535, rows packed) in place of the greys.
  std::vector<std::uint16_t> scene;
  // A clip as the maker's camera records it, which the information manager
  // supports: a camera of the identity table that records raw movies at
  // the clip's size (4096 x 2160), its brand text, and a lens block of two
  // eyes that its lens model images (tests/support/fisheye). Its sound
  // must then be one stereo 'twos' track, or none.
  bool cameraClip = false;
  // A camera clip's thumbnail, 160 x 90 RGB rows packed; empty: the
  // circles of FisheyeRgb8.
  std::vector<std::uint8_t> thumbnailRgb;
};

// A camera clip of two seconds' worth of frames at 4096 x 2160 whose frames
// are the two fisheye circles of its lens block (FisheyeRgb16), with one
// stereo 'twos' track, a drop-frame time code from 01:00:00;00 and dated
// frames.
KrxClip CameraKrxClip(std::uint32_t frames = 3);

// The compressed frame k of a clip.
Bytes KrxFrame(const KrxClip& clip, std::uint32_t k);
// The clip's QRAW sample entry (with its levels box).
Bytes KrxSampleEntry(const KrxClip& clip);
bool WriteKrxClip(const KrxClip& clip, const std::string& path);

struct Mp4Clip {
  std::uint16_t width = 64, height = 32;
  std::uint32_t frames = 5;
  std::uint32_t metadataSamples = 5;
  std::string majorBrand = "ZRVC";  // the maker's own brand
  FrameItems items;
};

// False with the reason when ffmpeg cannot make the stream.
bool WriteMp4Clip(const Mp4Clip& clip, const std::string& path, std::string* error);

}  // namespace hlx::testkrx
