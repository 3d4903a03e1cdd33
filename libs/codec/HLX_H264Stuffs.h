#pragma once
// The largest bit rate the lowest fitting H.264 level (ITU-T H.264 Annex A,
// Table A-1) allows for a picture size and frame rate.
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
