#pragma once
// Reduction and development of Bayer planes as KrxFormat.h describes them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "outside/krxsdk/KrxFormat.h"
#include "outside/krxsdk/KrxPack.h"

namespace krx {

struct DevelopSettings {
  std::uint32_t whiteBalance = 1;
  std::int32_t clickX = -1, clickY = -1;  // in pixels of the clip's full size
  std::uint32_t kelvin = 0;
  float shift = 0.0f;  // word 6, the tint
  std::uint32_t gamma = 5;
  std::uint32_t colourSpace = 0;
  std::uint32_t reduction = 1;
  WhiteBalance result;  // words 12-15
  float exposure = 0.0f;         // word 7, the brightness in EV
  std::uint32_t isoSetting = 1;  // word 18: 2 a chosen speed, else as shot
  std::uint32_t isoSpeed = 0;    // word 19, the chosen speed
  std::uint32_t sharpness = 0;   // word 9, the strength (0: none)
  std::uint32_t fineness = 5;    // word 22
  std::uint32_t threshold = 2;   // word 23
  std::uint32_t noise = 0;       // word 10, the noise-reduction level + 1
};

// The gain on the linear values that the exposure and the ISO speed give,
// for a clip recorded at `recordedIso`.
float ExposureGain(const DevelopSettings& settings, std::uint32_t recordedIso);

// The settings of a 28-word development record and a 16-word decode record.
DevelopSettings ReadSettings(const std::uint32_t* develop, const std::uint32_t* decode);

// Bins a full plane of `width` x `height` (pitch 2 x width) into the reduced
// plane of ReducedSize, written at `pitch` bytes a row.
void ReducePlane(const std::uint16_t* full, std::uint32_t width, std::uint32_t height, std::uint32_t reduction,
                 std::uint8_t* out, std::size_t pitch);

// Gray-world gains of a plane around a point of it (-1: the whole plane).
WhiteBalance GrayWorld(const std::uint16_t* plane, std::uint32_t width, std::uint32_t height,
                       const ClipGeometry& levels, std::int32_t x, std::int32_t y);

// The output forms of a development.
enum class OutputForm { kRgb24, kBgr24, kRgb48, kAYCbCr16 };

// Develops a plane of width x height (pitch 2 x width) into `form` at
// `pitch`. kNotSupported for an unknown gamma or
// colour-space code. `measured` receives the gray-world gains around the
// click point.
Error DevelopPlane(const std::uint16_t* plane, std::uint32_t width, std::uint32_t height, const ClipGeometry& levels,
                   const DevelopSettings& settings, OutputForm form, std::uint8_t* out, std::size_t pitch,
                   WhiteBalance& measured);

// The 48-bit form's word of a linear value under a curve's gamma code, from
// the table of each word's first linear value that a development looks the
// words up in (`fromTable`) or from the curve itself; and that table's first
// values (empty for the linear codes, which need no table). For the tests
// that hold the table to the curve.
std::uint16_t Word48Of(std::uint32_t gamma, float linear, bool fromTable);
std::vector<float> Word48Starts(std::uint32_t gamma);

}  // namespace krx
