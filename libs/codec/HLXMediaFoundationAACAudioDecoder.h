#pragma once
// The AAC decoder transform, set up from the decoder audio parameters.
#include "libs/codec/HLXMediaFoundationTransform.h"

struct HLXDecoderAudioParams : HLXAudioParams {
  std::uint32_t payloadType = 0;  // 0 raw access units
};

// True for what the decoder takes: 16 bits, 44100 or 48000 Hz, 1, 2 or 6
// channels, payload type 0 or 1.
bool HLXIsDecodableAudio(const HLXDecoderAudioParams& params);

class HLXMediaFoundationAACAudioDecoder : public HLXMediaFoundationDecoder {
 public:
  using HLXMediaFoundationDecoder::HLXMediaFoundationDecoder;

  HRESULT SetOutputType() override;
  HRESULT SetInputType() override;
  const HLXAudioParams* GetAudioParams() const override { return &params_; }

  HRESULT InitializeDecoder(const HLXDecoderAudioParams& params);
  HRESULT DecodeBytes(std::int64_t frameNumber, const std::uint8_t* bytes, std::uint32_t byteCount,
                      HLXTransformOutputCallback callback, void* user);
  HRESULT CreateInputBuffer(std::uint32_t frameCount, std::uint32_t byteCount,
                            std::shared_ptr<hlx::mf::MediaBuffer>& buffer);
  HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer, std::uint32_t frameCount,
                            std::int64_t frameNumber, std::shared_ptr<hlx::mf::Sample>& sample);

  const HLXDecoderAudioParams& Params() const { return params_; }

 private:
  using HLXMediaFoundationDecoder::CreateInputBuffer;
  HLXDecoderAudioParams params_;
};
