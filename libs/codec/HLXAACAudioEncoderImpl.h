/*
 * Declares the object behind CreateEncoder: it owns the transform wrapper, forwards calls to it
 * and relays encoded samples to the client's callback.
 */
#pragma once
#include <memory>

#include "libs/codec/HLXAACAudioEncoder.h"
#include "libs/codec/HLXMediaFoundationAACAudioEncoder.h"

class HLXAACAudioEncoderImpl final : public HLXAACAudioEncoder {
 public:
  // The wrapper may be null when no transform could be had; every
  // operation then fails.
  explicit HLXAACAudioEncoderImpl(std::unique_ptr<HLXMediaFoundationAACAudioEncoder> wrapper);
  ~HLXAACAudioEncoderImpl() override;

  bool Initialize(const HLXAACEncodeParam& param, OutputCallback callback, void* user) override;
  bool GetSampleEntry(HLXSampleEntryBlob* blob) override;
  bool Encode(hlx::mf::Sample* sample) override;
  hlx::mf::HRESULT CreateInputBuffer(std::uint32_t byteCount, std::shared_ptr<hlx::mf::MediaBuffer>& buffer) override;
  hlx::mf::HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer, std::uint64_t firstFrame,
                                     std::uint64_t frameCount, std::shared_ptr<hlx::mf::Sample>& sample) override;
  std::uint32_t Reserved() override { return 0; }

 private:
  // Static to fit the wrapper's plain function pointer; user is the encoder itself, and the
  // pending frame is ignored.
  static void OnOutput(hlx::mf::Sample* sample, const HLXPendingFrame* frame, void* user);

  std::unique_ptr<HLXMediaFoundationAACAudioEncoder> wrapper_;
  OutputCallback callback_ = nullptr;
  // Handed back to the client untouched with each output; never dereferenced or freed here.
  void* user_ = nullptr;
  // Holds the outcome of the wrapper's last set-up; false makes Encode return false and
  // CreateInputBuffer return E_UNEXPECTED.
  bool initialized_ = false;
};
