#pragma once
// The H.264 encoder transform: NV12 in, at an average bit rate that is a
// share of what the picture's H.264 level allows.
#include "libs/codec/HLXMediaFoundationTransform.h"

class HLXMediaFoundationH264VideoEncoder : public HLXMediaFoundationEncoder {
 public:
  using HLXMediaFoundationEncoder::HLXMediaFoundationEncoder;

  HRESULT ConfigureCodec() override;
  HRESULT SetOutputType() override;
  HRESULT SetInputType() override;
  HRESULT ProcessInput(hlx::mf::Sample* sample) override;
  const HLXVideoParams* GetVideoParams() const override { return &params_; }

  HRESULT InitializeEncoder(const HLXVideoParams& params);

 private:
  HRESULT SetColourAttributes(hlx::mf::MediaType& type) const;
  HRESULT SetUInt32Property(hlx::mf::CodecProperty property, std::uint32_t value);

  HLXVideoParams params_;
};
