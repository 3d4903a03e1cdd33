#pragma once
// The raw movie format of the raw-movie SDK stand-in (libKrxSdk.so and its
// three companions), and the records the program hands to the SDK. The
// original SDK's coding is not known; this one is the stand-in's own, and the
// project's fixture writers produce it (KrxFrameWriter.h).
//
// Image geometry and levels come from the clip's "QRAW" sample entry (header
// entry kind 2): its visual-entry width and height (big-endian 16-bit at byte
// 32 and 34 of the entry, counted from its size field) and, among the child
// boxes after the entry's 90-byte head, an optional "KRXL" box of 14 bytes:
// black level, white level and bits per sample, each big-endian 16-bit.
// Without the box the levels are 0, 65535 and 16. An optional "KRXI" box of
// 12 bytes holds the speed the clip was recorded at, big-endian 32-bit, 1 to
// 409600; without it the clip counts as recorded at 800. Width and height
// must be even (the mosaic is RGGB in 2 x 2 cells) and at most 16384.
//
// A compressed frame (one video sample of the clip) is
//   +0  "KRXF"
//   +4  version, 1
//   +8  width, +12 height (must equal the sample entry's)
//   +16 coding: 0 plain rows, 1 each row a zlib stream
//   +20 header bytes, 32
//   +24 payload bytes (what follows the header; the frame may not be shorter)
//   +28 0
// all little-endian 32-bit. Plain rows are height rows of width 16-bit
// little-endian samples. Zlib rows are height 32-bit lengths, then the rows'
// streams in order, each inflating to exactly 2 x width bytes.
//
// Decompression writes a Bayer plane of 16-bit samples at a row pitch of
// 2 x width of the output size. The decode record's word 15 is the
// reduction, 1, 2 or 4 (0 counts as 1): the output is width / r by
// height / r, both rounded down to even, each sample the mean of the r x r
// samples of its colour in its 2r x 2r cell.
//
// Development takes such a plane (at the reduced size of its decode record)
// and writes RGB: 8 bits per channel in layout 1 (R, G, B bytes) or 2 (B, G,
// R bytes), 16 bits in layout 18 (R, G, B little-endian words), or, with 16
// bits and 4 channels, layout 20: A, Y, Cb, Cr little-endian words on a
// 14-bit scale (A 16383; BT.709 luma; Cb and Cr around 8192), at the given
// pitch. A process of kind 3 decompresses and develops in one call: its
// source is a compressed frame. Steps, in
// floating point: (sample - black) / (white - black) clamped to 0..1;
// bilinear demosaic (a missing colour is the mean of its two or four nearest
// sites of that colour; the plane is mirrored at its edges, index -1 reading
// 1); white balance; colour temperature; exposure; output colour space; noise
// reduction; sharpening; transfer (clipping each channel at 0..1); then
// rounding to the output depth. Every rule holds for every output form.
//   White balance (development word 3): 0 or 1 as shot (gains 1); 3 click
//   (gray-world gains of this frame around the click point, below); 16 the
//   clicked result in words 12-15 (a KrxWhiteBalance; without its mark,
//   gains 1).
//   Colour temperature (word 8, kelvin): 0 leaves the colour; otherwise
//   clamped to 2000..15000, red is multiplied by T / 5200 and blue by
//   5200 / T (a lower setting cools the picture).
//   White-balance shift (word 6, a 32-bit float, the tint): 0 leaves the
//   colour; otherwise clamped to -10..10 (not a number counts as 0), green is
//   multiplied by 2^(-S / 10): a positive shift pulls the picture toward
//   magenta, a negative one toward green. Applied after the temperature.
//   Exposure (word 7, a 32-bit float, the brightness in EV; clamped to -6..6,
//   not a number counts as 0) and ISO (word 18 the setting: 2 a chosen
//   speed, any other value as shot; word 19 the chosen speed): the linear
//   values are multiplied by 2^EV and, with a chosen speed above 0, by the
//   chosen speed over the clip's recorded one, so twice the recorded speed
//   is +1 EV. The transfer clips the result at the channel's range.
//   Noise reduction (word 10, the level plus 1; 0 and 1 mean none, levels
//   above 3 count as 3): each channel is smoothed by the binomial filter of
//   radius = level across and along (weights 1 2 1, 1 4 6 4 1, 1 6 15 20 15
//   6 1), rows and columns past the frame's edges repeating the edge.
//   Sharpening (word 9 the strength 0..10, 0 none, higher values count as
//   10; word 22 the fineness 0..10; word 23 the threshold 0..10): an unsharp
//   mask of the luma Y = 0.2126 R + 0.7152 G + 0.0722 B of the noise-reduced
//   linear colour. Its blur is the binomial of radius 1 for a fineness of 7
//   and above, 2 for 4 to 6, 3 below; the detail Y - blur(Y), less the
//   threshold / 512 toward 0 (nothing within it), times 0.15 x strength, is
//   added to each channel. Applied after the noise reduction.
//   Colour space (word 17): the sensor's primaries are BT.709; 0 and 2
//   leave them, 3 converts to BT.2020, 65537 to SMPTE RP 431-2.
//   Transfer (word 11): 0, 5 and 6 linear; 65, 66, 258 and 259 BT.709;
//   260 SMPTE ST 428-1 (E' = (48 E / 52.37)^(1 / 2.6)); 131330 SMPTE ST 2084
//   with 1.0 as 100 cd/m2; 131331 ARIB STD-B67. Other codes are refused.
// Words 26 and 27 (the lens corrections) and the decode record's word 3
// (quick development) are taken and not used.
// The click point (words 4 and 5, x and y) is in pixels of the clip's full
// size; -1 (either) means the whole frame. Gray world: over the mosaic sites
// of the 33 x 33 window (or less at the edges) around the point in the
// reduced plane, less the black level, the gains are mean green / mean red
// and mean green / mean blue, green 1.
// KrxGetWBGain gives the gains of the last development of a process.
//
// The header pack (KrxCreateHeaderPack) is "KRXP", version 1, the entry
// count 3, the pack's length, then per entry its kind, its length and its
// bytes padded to 4; little-endian 32-bit. The three entries are kinds 1
// (metadata box, at least 8 bytes, a box whose size fits), 2 (QRAW sample
// entry, at least 90 bytes) and 0x10001 (timed metadata, any length), in
// this order.
#include <cstdint>

namespace krx {

using Error = std::int32_t;
inline constexpr Error kOk = 0;
inline constexpr Error kBadArgument = 1;
inline constexpr Error kBadPack = 2;
inline constexpr Error kBadFrame = 3;
inline constexpr Error kTooSmall = 4;
inline constexpr Error kNoMemory = 5;
inline constexpr Error kNotInitialised = 6;
inline constexpr Error kUnknownFormat = 7;
inline constexpr Error kBadProcess = 8;
inline constexpr Error kNotSupported = 9;

// The one format this SDK knows: 16-bit RGGB mosaic frames.
inline constexpr std::uint32_t kFormatBayer16 = 0x00010002;

inline constexpr std::uint32_t kItemWidth = 1;
inline constexpr std::uint32_t kItemHeight = 2;
inline constexpr std::uint32_t kItemBlackLevel = 0x60005;
inline constexpr std::uint32_t kItemBitsPerSample = 0x60007;
inline constexpr std::uint32_t kItemWhiteLevel = 0x60013;

inline constexpr std::uint32_t kProcessDevelop = 1;
inline constexpr std::uint32_t kProcessDecompress = 2;
inline constexpr std::uint32_t kProcessWhole = 3;  // decompress and develop in one call
inline constexpr std::uint32_t kProcessorCpu = 1;

inline constexpr std::uint32_t kLayoutRgb24 = 1;
inline constexpr std::uint32_t kLayoutBgr24 = 2;
inline constexpr std::uint32_t kLayoutRgb48 = 18;
inline constexpr std::uint32_t kLayoutAYCbCr16 = 20;

inline constexpr std::uint32_t kFrameMagic = 0x46585242;  // "KRXF"
inline constexpr std::uint32_t kPackMagic = 0x5058524B;   // "KRXP" as bytes
inline constexpr std::uint32_t kFrameHeaderBytes = 32;
inline constexpr std::uint32_t kCodingPlain = 0;
inline constexpr std::uint32_t kCodingZlibRows = 1;
inline constexpr std::uint32_t kLevelsBox = 0x4B52584C;  // "KRXL" read big-endian
inline constexpr std::uint32_t kIsoBox = 0x4B525849;     // "KRXI" read big-endian
inline constexpr std::uint32_t kDefaultRecordedIso = 800;

inline constexpr std::int32_t kEntryMetadataBox = 1;
inline constexpr std::int32_t kEntrySampleEntry = 2;
inline constexpr std::int32_t kEntryTimedMetadata = 0x10001;

// Development record words (32-bit each, 28 of them).
inline constexpr int kDevWhiteBalance = 3;
inline constexpr int kDevClickX = 4;
inline constexpr int kDevClickY = 5;
inline constexpr int kDevShift = 6;  // float
inline constexpr int kDevExposure = 7;  // float
inline constexpr int kDevKelvin = 8;
inline constexpr int kDevSharpness = 9;
inline constexpr int kDevNoise = 10;
inline constexpr int kDevGamma = 11;
inline constexpr int kDevResult = 12;  // 12..15: a KrxWhiteBalance
inline constexpr int kDevColourSpace = 17;
inline constexpr int kDevIsoSetting = 18;
inline constexpr int kDevIsoSpeed = 19;
inline constexpr int kDevFineness = 22;
inline constexpr int kDevThreshold = 23;
inline constexpr int kDecodeReduction = 15;

inline constexpr std::uint32_t kWhiteBalanceMark = 0x3142574B;  // "KWB1"

// The 16 bytes of a white-balance result.
struct WhiteBalance {
  float red = 1.0f, green = 1.0f, blue = 1.0f;
  std::uint32_t mark = kWhiteBalanceMark;
};
static_assert(sizeof(WhiteBalance) == 16);

}  // namespace krx
