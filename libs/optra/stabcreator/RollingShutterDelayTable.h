#pragma once
// The rolling-shutter delay of a clip's recording format, as the decimal
// text the hybrid parameter texts carry: per camera model a list of rows
// matched against the clip's frame height, file kind, frame rate and four
// recording attributes; the first row that matches gives the delay.
#include <cstdint>
#include <string>

#include "libs/mediainfo/records/BasicMediaInfo.h"

namespace hlx::optra {

inline constexpr const char* kDefaultRollingShutterDelay = "0.0128";

// The key a clip is matched with. The three recording attributes come from
// these fields of the video record: attribute 1 is maker tag 0x4018's value
// (hasTag4018, tag4018Value), attribute 2 camera setting 53 (hasSetting53,
// setting53), attribute 3 camera setting 66 (hasSetting66, setting66); the
// transfer curve is maker tag 0x4032's code (hasGammaTag, gammaTagCode).
struct ShutterKey {
  std::uint32_t height = 0;
  std::uint32_t fileKind = 1;  // 1 not a raw movie, 2 a raw movie
  std::uint32_t rateNumerator = 0;
  std::uint32_t rateDenominator = 0;
  std::uint32_t attributes[4] = {2, 2, 2, 2};  // 1 or 2 each
};

ShutterKey MakeShutterKey(const BasicCommonInfo& common, const BasicVideoInfo& video);

// The delay text; "0.0128" for a model without a table or when no row matches.
std::string RollingShutterDelayTable(const BasicCommonInfo& common, const BasicVideoInfo& video);

}  // namespace hlx::optra
