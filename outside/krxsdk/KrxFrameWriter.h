#pragma once
// Writing the SDK stand-in's raw format (KrxFormat.h) for fixtures: a
// linear RGB scene mosaicked into an RGGB plane, the plane coded as a
// compressed frame, and the levels and speed boxes of the sample entry.
#include <cstdint>
#include <vector>

namespace krx {

// An RGGB plane of width x height from linear 16-bit RGB (3 words a pixel),
// each site's value scaled from 0..65535 into black..white.
std::vector<std::uint16_t> MosaicRggb(const std::uint16_t* rgb, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t black, std::uint32_t white);
// A compressed frame of the plane (coding kCodingPlain or kCodingZlibRows).
std::vector<std::uint8_t> EncodeFrame(const std::uint16_t* plane, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t coding);
// The 14-byte "KRXL" box a QRAW sample entry carries among its children.
std::vector<std::uint8_t> LevelsBox(std::uint16_t black, std::uint16_t white, std::uint16_t bits);
// The 12-byte "KRXI" box with the speed the clip was recorded at.
std::vector<std::uint8_t> IsoBox(std::uint32_t speed);

}  // namespace krx
