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
  // In 64 bits: a 32-bit product of a huge picture would wrap round to a
  // small one.
  const std::uint64_t frameSize = std::uint64_t{columns} * rows;
  const std::uint64_t rate = frameSize * num / den;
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

namespace HLX_H264HEVCStuffs {

namespace {

struct HEVCLevel {
  ELevel id;
  const char* name;
  float level;
  std::uint64_t maxLumaSampleRate;   // MaxLumaSr, samples per second
  std::uint32_t maxLumaPictureSize;  // MaxLumaPs, samples
  std::uint32_t maxBitRateMain;      // MaxBR of the Main tier, 1000 bit/s
  std::uint32_t maxBitRateHigh;      // of the High tier; 0 where the level has none
};

// ITU-T H.265 Tables A.8 and A.9, in ascending order.
constexpr HEVCLevel kLevels[] = {
    {eLevel1, "1", 1.0f, 552960, 36864, 128, 0},
    {eLevel2, "2", 2.0f, 3686400, 122880, 1500, 0},
    {eLevel2_1, "2.1", 2.1f, 7372800, 245760, 3000, 0},
    {eLevel3, "3", 3.0f, 16588800, 552960, 6000, 0},
    {eLevel3_1, "3.1", 3.1f, 33177600, 983040, 10000, 0},
    {eLevel4, "4", 4.0f, 66846720, 2228224, 12000, 30000},
    {eLevel4_1, "4.1", 4.1f, 133693440, 2228224, 20000, 50000},
    {eLevel5, "5", 5.0f, 267386880, 8912896, 25000, 100000},
    {eLevel5_1, "5.1", 5.1f, 534773760, 8912896, 40000, 160000},
    {eLevel5_2, "5.2", 5.2f, 1069547520, 8912896, 60000, 240000},
    {eLevel6, "6", 6.0f, 1069547520, 35651584, 60000, 240000},
    {eLevel6_1, "6.1", 6.1f, 2139095040, 35651584, 120000, 480000},
    {eLevel6_2, "6.2", 6.2f, 4278190080, 35651584, 240000, 800000},
};

// MaxBR is in units of 1100 bit/s for the bit-rate limit used here.
constexpr std::uint64_t kBitsPerMaxBRUnit = 1100;

}  // namespace

bool GetHEVCMaxBitRate(std::uint32_t width, std::uint32_t height, std::uint32_t frameRateNum,
                       std::uint32_t frameRateDen, std::uint64_t* mainTierBitRate, std::uint64_t* highTierBitRate,
                       float* level, ELevel* levelId) {
  if (frameRateDen == 0) return false;
  // In 64 bits, so that a huge picture cannot wrap round to a small one.
  const std::uint64_t pictureSize = std::uint64_t{width} * height;
  const std::uint64_t sampleRate = pictureSize * frameRateNum / frameRateDen;
  for (const HEVCLevel& l : kLevels) {
    if (l.maxLumaSampleRate < sampleRate || l.maxLumaPictureSize < pictureSize) continue;
    if (mainTierBitRate != nullptr) *mainTierBitRate = std::uint64_t{l.maxBitRateMain} * kBitsPerMaxBRUnit;
    if (highTierBitRate != nullptr) *highTierBitRate = std::uint64_t{l.maxBitRateHigh} * kBitsPerMaxBRUnit;
    if (level != nullptr) *level = l.level;
    if (levelId != nullptr) *levelId = l.id;
    return true;
  }
  return false;
}

}  // namespace HLX_H264HEVCStuffs
