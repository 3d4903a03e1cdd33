#include "libs/codec/HLX_H264Stuffs.h"

namespace HLX_H264Stuffs {

namespace {

struct H264Level {
  const char* name;
  float level;
  std::uint64_t maxMacroblocksPerSecond;  // MaxMBPS
  std::uint32_t maxFrameMacroblocks;      // MaxFS
  std::uint32_t maxBitRate;               // MaxBR, 1000 bit/s
};

// ITU-T H.264 Table A-1, in ascending order; level 1b is kept as 1.05.
constexpr H264Level kLevels[] = {
    {"1", 1.0f, 1485, 99, 64},           {"1b", 1.05f, 1485, 99, 128},
    {"1.1", 1.1f, 3000, 396, 192},       {"1.2", 1.2f, 6000, 396, 384},
    {"1.3", 1.3f, 11880, 396, 768},      {"2", 2.0f, 11880, 396, 2000},
    {"2.1", 2.1f, 19800, 792, 4000},     {"2.2", 2.2f, 20250, 1620, 4000},
    {"3", 3.0f, 40500, 1620, 10000},     {"3.1", 3.1f, 108000, 3600, 14000},
    {"3.2", 3.2f, 216000, 5120, 20000},  {"4", 4.0f, 245760, 8192, 20000},
    {"4.1", 4.1f, 245760, 8192, 50000},  {"4.2", 4.2f, 522240, 8704, 50000},
    {"5", 5.0f, 589824, 22080, 135000},  {"5.1", 5.1f, 983040, 36864, 240000},
    {"5.2", 5.2f, 2073600, 36864, 240000}, {"6", 6.0f, 4177920, 139264, 240000},
    {"6.1", 6.1f, 8355840, 139264, 480000}, {"6.2", 6.2f, 16711680, 139264, 800000},
};

// MaxBR is in units of 1200 bit/s for the bit-rate limit used here.
constexpr std::uint64_t kBitsPerMaxBRUnit = 1200;
constexpr std::uint64_t kBitRateCap = 288'000'000;

const H264Level* FindLevel(std::uint32_t width, std::uint32_t height, std::uint32_t num, std::uint32_t den) {
  if (den == 0) return nullptr;
  std::uint32_t columns = width / 16 + (width % 16 != 0 ? 1 : 0);
  std::uint32_t rows = height / 16 + (height % 16 != 0 ? 1 : 0);
  std::uint32_t frameSize = columns * rows;
  std::uint64_t rate = std::uint64_t{frameSize} * num / den;
  for (const H264Level& l : kLevels) {
    if (l.maxMacroblocksPerSecond >= rate && l.maxFrameMacroblocks >= frameSize) return &l;
  }
  return nullptr;
}

}  // namespace

bool GetMaxBitRate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRateNum, std::uint32_t frameRateDen,
                   std::uint64_t* maxBitRate, float* level) {
  if (maxBitRate != nullptr) *maxBitRate = 0;
  if (level != nullptr) *level = 0.0f;
  const H264Level* found = FindLevel(width, height, frameRateNum, frameRateDen);
  if (found == nullptr) return false;
  std::uint64_t rate = found->maxBitRate * kBitsPerMaxBRUnit;
  if (maxBitRate != nullptr) *maxBitRate = rate > kBitRateCap ? kBitRateCap : rate;
  if (level != nullptr) *level = found->level;
  return true;
}

bool GetMaxBitRate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRateNum, std::uint32_t frameRateDen,
                   std::uint64_t* maxBitRate) {
  return GetMaxBitRate(width, height, frameRateNum, frameRateDen, maxBitRate, nullptr);
}

}  // namespace HLX_H264Stuffs
