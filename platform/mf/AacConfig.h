#pragma once
// The two-byte AudioSpecificConfig of AAC LC (ISO/IEC 14496-3): object type
// (5 bits), sampling frequency index (4 bits), channel configuration (4 bits),
// then frame length, core-coder and extension flags (all 0).
#include <cstddef>
#include <cstdint>

namespace hlx::mf {

inline constexpr std::uint32_t kAacObjectTypeLC = 2;
// Sample frames in one AAC LC access unit.
inline constexpr std::uint32_t kAacFrameLength = 1024;
// The 12 bytes that precede the AudioSpecificConfig in MF_MT_USER_DATA:
// payload type, profile level indication, structure type, reserved (LE).
inline constexpr std::size_t kAacUserDataHeaderBytes = 12;

inline int AacFrequencyIndex(std::uint32_t rate) {
  static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
  for (int i = 0; i < 13; ++i) {
    if (kRates[i] == rate) return i;
  }
  return -1;
}

inline std::uint32_t AacRateOfIndex(int index) {
  static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
  return index >= 0 && index < 13 ? kRates[index] : 0;
}

struct AacConfig {
  std::uint32_t objectType = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t channels = 0;  // the channel configuration: 1 to 6 here, 7 is eight channels
};

// Parses the leading two bytes; false for an explicit rate (index 15) or a
// rate or channel configuration outside the table.
inline bool ParseAacConfig(const std::uint8_t* asc, std::size_t size, AacConfig* out) {
  if (asc == nullptr || size < 2) return false;
  std::uint32_t bits = (std::uint32_t{asc[0]} << 8) | asc[1];
  out->objectType = bits >> 11;
  out->sampleRate = AacRateOfIndex(static_cast<int>((bits >> 7) & 0xF));
  std::uint32_t configuration = (bits >> 3) & 0xF;
  out->channels = configuration == 7 ? 8 : configuration;
  return out->sampleRate != 0 && configuration >= 1 && configuration <= 7;
}

// False when the rate has no index or the channel count no configuration.
inline bool MakeAacConfig(std::uint32_t rate, std::uint32_t channels, std::uint8_t out[2]) {
  int index = AacFrequencyIndex(rate);
  std::uint32_t configuration = channels == 8 ? 7 : channels;
  if (index < 0 || configuration < 1 || configuration > 7) return false;
  std::uint32_t bits = (kAacObjectTypeLC << 11) | (std::uint32_t(index) << 7) | (configuration << 3);
  out[0] = static_cast<std::uint8_t>(bits >> 8);
  out[1] = static_cast<std::uint8_t>(bits);
  return true;
}

}  // namespace hlx::mf
