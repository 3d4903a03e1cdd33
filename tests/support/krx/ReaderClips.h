#pragma once
// Clips for the frame reader's tests: raw movies whose video samples are
// real frames of the raw-SDK stand-in's coding (KrxFrameWriter.h), and MP4
// movies of the maker's own brand over an H.264 stream that Debian's ffmpeg
// encoded. Both carry the maker's metadata box and a timed-metadata track
// whose samples hold the per-frame acquisition items.
#include <cstdint>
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
};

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
