/*
 * Declares the object behind CreateEncoder: it owns the transform wrapper, converts parameters on
 * the way in and frame records on the way out.
 */
#pragma once
#include <memory>

#include "libs/codec/HLXH264VideoEncoder.h"
#include "libs/codec/HLXMediaFoundationH264VideoEncoder.h"

class HLXH264VideoEncoderImpl final : public HLXH264VideoEncoder {
 public:
  // The wrapper may be null when no transform could be had; every
  // operation then fails.
  explicit HLXH264VideoEncoderImpl(std::unique_ptr<HLXMediaFoundationH264VideoEncoder> wrapper);
  ~HLXH264VideoEncoderImpl() override;

  bool Initialize(const HLXH264EncodeParam& param, OutputCallback callback, void* user) override;
  bool Encode(std::int64_t frameNumber, hlx::mf::Sample* sample) override;
  hlx::mf::HRESULT CreateInputBuffer(std::shared_ptr<hlx::mf::MediaBuffer>& buffer) override;
  hlx::mf::HRESULT CreateInputSample(const std::shared_ptr<hlx::mf::MediaBuffer>& buffer, std::int64_t frameNumber,
                                     std::shared_ptr<hlx::mf::Sample>& sample) override;

  // profile_idc for the record's profile code: 66, 77, 100, or 0.
  static std::uint32_t ProfileIndication(std::uint32_t profile);

 private:
  // Static to fit the wrapper's plain function pointer; user is the encoder, and frame may be
  // null.
  static void OnOutput(hlx::mf::Sample* sample, const HLXPendingFrame* frame, void* user);

  // Null for the object's whole life if none was given at construction.
  std::unique_ptr<HLXMediaFoundationH264VideoEncoder> wrapper_;
  OutputCallback callback_ = nullptr;
  void* user_ = nullptr;
  // Guards encoding and the creation of input buffers and samples; set from the wrapper's set-up
  // result.
  bool initialized_ = false;
};
