#pragma once
// The largest bit rate the lowest fitting H.264 level (ITU-T H.264 Annex A,
// Table A-1) or HEVC level (ITU-T H.265 Annex A, Tables A.8 and A.9) allows
// for a picture size and frame rate.
#include <cstdint>

#include "platform/hlx_export.h"

namespace HLX_H264Stuffs {

// Sets the outputs to 0 first; false when no level fits. The rate is
// MaxBR x 1200 bit/s, never more than 288,000,000. The denominator must
// not be 0.
HLX_EXPORT bool GetMaxBitRate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRateNum,
                              std::uint32_t frameRateDen, std::uint64_t* maxBitRate, float* level);
HLX_EXPORT bool GetMaxBitRate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRateNum,
                              std::uint32_t frameRateDen, std::uint64_t* maxBitRate);

}  // namespace HLX_H264Stuffs

namespace HLX_H264HEVCStuffs {

// HEVC levels by their general_level_idc (30 times the level).
enum ELevel : std::int32_t {
  eLevel1 = 30,
  eLevel2 = 60,
  eLevel2_1 = 63,
  eLevel3 = 90,
  eLevel3_1 = 93,
  eLevel4 = 120,
  eLevel4_1 = 123,
  eLevel5 = 150,
  eLevel5_1 = 153,
  eLevel5_2 = 156,
  eLevel6 = 180,
  eLevel6_1 = 183,
  eLevel6_2 = 186,
};

// The lowest level whose luma sample rate and picture size hold the
// picture: its Main-tier and High-tier MaxBR x 1100 bit/s (High 0 below
// level 4), its level and identifier. False when no level fits or the
// denominator is 0; the outputs are then left as they were.
HLX_EXPORT bool GetHEVCMaxBitRate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRateNum,
                                  std::uint32_t frameRateDen, std::uint64_t* mainTierBitRate,
                                  std::uint64_t* highTierBitRate, float* level, ELevel* levelId);

}  // namespace HLX_H264HEVCStuffs
