#pragma once
// The software device's HEVC encoder: one session over libx265, Main for
// 8-bit 4:2:0 and Main 4:4:4 10 for 10-bit 4:4:4 input.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "outside/gpuencbridge/GpuEncBridge.h"

namespace gpuenc {

struct SessionSettings {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::int32_t inputFormat = kFormatNV12;
  std::uint32_t frameRateNum = 0;
  std::uint32_t frameRateDen = 0;
  std::uint32_t gopLength = 1;      // 1: every picture is a key picture
  std::uint32_t bFrames = 0;
  std::uint32_t quality = 0;        // constant-quality value (0 to 51)
  std::uint32_t maxBitRate = 0;     // bit/s, 0 for no peak
  bool colourSignalPresent = false;
  std::uint32_t videoFormat = 5;
  bool fullRange = false;
  bool colourDescriptionPresent = false;
  std::uint32_t colourPrimaries = 2;
  std::uint32_t transfer = 2;
  std::uint32_t matrix = 2;
};

class SoftwareEncoder {
 public:
  // Null (with the reason in error) when the settings cannot be encoded.
  static std::unique_ptr<SoftwareEncoder> Open(const SessionSettings& settings, OutputCallback callback,
                                               void* context, std::string& error);
  ~SoftwareEncoder();
  SoftwareEncoder(const SoftwareEncoder&) = delete;
  SoftwareEncoder& operator=(const SoftwareEncoder&) = delete;

  // Encodes one picture whose rows lie pitch bytes apart (planes one after
  // the other, each height rows); 0 on success.
  int Encode(const std::uint8_t* pixels, std::uint64_t pitch);
  // Delivers every picture still held; later pictures are refused.
  int Finish();

 private:
  struct Api;
  SoftwareEncoder() = default;
  int Deliver(int nalCount, void* nals, void* pictureOut);

  SessionSettings settings_;
  OutputCallback callback_ = nullptr;
  void* context_ = nullptr;
  const void* api_ = nullptr;
  void* param_ = nullptr;
  void* encoder_ = nullptr;
  void* picture_ = nullptr;
  std::vector<std::uint8_t> planes_;   // the picture as x265 takes it
  std::vector<std::uint8_t> output_;
  std::int64_t submitted_ = 0;
  bool finished_ = false;
};

}  // namespace gpuenc
