#pragma once
// The AAC encoder transform: 16-bit PCM in, AAC LC at 192 kbit/s out, and
// the MP4 audio sample entry built from its AudioSpecificConfig.
#include <vector>

#include "libs/codec/HLXCodecTypes.h"
#include "libs/codec/HLXMediaFoundationTransform.h"

// Size of the "mp4a" sample entry with its "esds" box.
inline constexpr std::uint32_t kHLXAacSampleEntrySize = 87;

class HLXMediaFoundationAACAudioEncoder : public HLXMediaFoundationEncoder {
 public:
  using HLXMediaFoundationEncoder::HLXMediaFoundationEncoder;

  HRESULT SetOutputType() override;
  HRESULT SetInputType() override;
  const HLXAudioParams* GetAudioParams() const override { return &params_; }

  HRESULT InitializeEncoder(const HLXAudioParams& params);
  bool BuildSampleEntry(HLXSampleEntryBlob* blob) const;
  HRESULT CreatePcmInputBuffer(std::uint32_t byteCount, std::shared_ptr<hlx::mf::MediaBuffer>& buffer);
  std::uint32_t Reserved() const { return 0; }

  const std::vector<std::uint8_t>& AudioSpecificConfig() const { return audioSpecificConfig_; }

 private:
  HLXAudioParams params_;
  std::vector<std::uint8_t> audioSpecificConfig_;
};
