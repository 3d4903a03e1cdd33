#pragma once
// Uncompressed frame layouts of the library. The codes are the optical
// transform's input pixel format codes (0 RGB24, 1 RGB48, 2 to 8 packed
// kinds); one table gives each code's byte count and the FourCC the decoder
// is given for it.
#include <cstdint>

namespace tvrflts {

enum FrameKind : std::uint32_t {
  kFrameBGR3 = 0,
  kFrameRGB48 = 1,
  kFrameYUY2 = 2,
  kFrameV210 = 3,
  kFrameFourBytes = 4,
  kFrameNV12 = 5,
  kFrameX210 = 6,
  kFrameSixBytes = 7,
  kFrameThreeBytes = 8,
};

// Bytes of one width x height image of the kind; 0 for an unknown kind or a
// size that does not fit 32 bits.
std::uint32_t GetImageBufferSize(std::uint32_t kind, std::uint32_t width, std::uint32_t height);

// The FourCC handed to the decoder for the kind ("BGR3", "YUY2", "v210",
// "NV12", "X210"), 0 for kinds the decoder does not produce.
std::uint32_t FrameKindFourCC(std::uint32_t kind);

}  // namespace tvrflts
