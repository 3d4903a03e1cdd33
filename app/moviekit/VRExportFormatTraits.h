#pragma once
// What an export format code stands for. The stored settings, the side-cars
// and the export log keep the code; the exporter decodes it here once and
// hands the traits to the tasks and the multiplexers of its chain, which
// read only the traits.
#include <cstdint>

// Output formats. 0 and 1 write DPX with WAV (16 bits per channel), 2 and 3
// MP4 H.264 (8 bits), 4 MP4 HEVC 10-bit (16 bits), 10 and 11 MP4 HEVC 8-bit
// (8 bits); 3 and 11 apply the colour LUT to clips whose colour is not
// BT.709. Every other code makes the chain build fail.
enum VRExportFormatCode : std::int32_t {
  kExportDPX = 0,
  kExportDPXAlt = 1,
  kExportH264 = 2,
  kExportH264Lut = 3,
  kExportHEVC10 = 4,
  kExportHEVC8 = 10,
  kExportHEVC8Lut = 11,
};

enum class VRExportContainer : std::uint8_t { None, DPX, MP4 };
// None for DPX: its frames are written as they are.
enum class VRExportCodec : std::uint8_t { None, H264, HEVC };

struct VRExportFormatTraits {
  bool known = false;
  VRExportContainer container = VRExportContainer::None;
  VRExportCodec codec = VRExportCodec::None;
  bool sixteenBitConverter = false;  // RGB48 frames between converter and sink; RGB24 otherwise
  std::int32_t bitDepth = 0;         // bits per sample in the written file
  bool lutForNonBT709 = false;       // the LUT applies unless the clip is BT.709 primaries and transfer
  bool fourStreamSound = false;      // a clip with four sound streams gets one WAV file per stream

  constexpr bool IsDPX() const { return container == VRExportContainer::DPX; }
  constexpr bool IsMP4() const { return container == VRExportContainer::MP4; }
  constexpr bool IsHEVC() const { return codec == VRExportCodec::HEVC; }
  constexpr bool IsHEVC8() const { return IsHEVC() && bitDepth == 8; }
  constexpr bool IsHEVC10() const { return IsHEVC() && bitDepth == 10; }
  // The frames the transform reads and writes: RGB48, RGB24, or neither
  // (playback without an export format).
  constexpr bool CarriesRGB48() const { return known && sixteenBitConverter; }
  constexpr bool CarriesRGB24() const { return known && !sixteenBitConverter; }
};

// The row of a format code; `known` false for a code no exporter accepts.
constexpr VRExportFormatTraits GetExportFormatTraits(std::int32_t formatCode) {
  using C = VRExportContainer;
  using V = VRExportCodec;
  switch (formatCode) {
    case kExportDPX: return {true, C::DPX, V::None, true, 10, false, true};
    case kExportDPXAlt: return {true, C::DPX, V::None, true, 16, false, true};
    case kExportH264: return {true, C::MP4, V::H264, false, 8, false, false};
    case kExportH264Lut: return {true, C::MP4, V::H264, false, 8, true, false};
    case kExportHEVC10: return {true, C::MP4, V::HEVC, true, 10, false, false};
    case kExportHEVC8: return {true, C::MP4, V::HEVC, false, 8, false, false};
    case kExportHEVC8Lut: return {true, C::MP4, V::HEVC, false, 8, true, false};
    default: return {};
  }
}
