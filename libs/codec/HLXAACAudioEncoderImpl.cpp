/*
 * Adapts the transform wrapper to the public encoder interface. Initialize copies the PCM format
 * into the wrapper's record, and its result decides whether Encode and CreateInputBuffer may run.
 * Encoded samples come back through the static OnOutput, which finds the object in the user value
 * and calls the client.
 */
#include "libs/codec/HLXAACAudioEncoderImpl.h"

using namespace hlx::mf;

HLXAACAudioEncoder::HLXAACAudioEncoder() = default;
HLXAACAudioEncoder::HLXAACAudioEncoder(const HLXAACAudioEncoder&) = default;
HLXAACAudioEncoder& HLXAACAudioEncoder::operator=(const HLXAACAudioEncoder&) = default;
HLXAACAudioEncoder::~HLXAACAudioEncoder() = default;

HLXAACAudioEncoderImpl::HLXAACAudioEncoderImpl(std::unique_ptr<HLXMediaFoundationAACAudioEncoder> wrapper)
    : wrapper_(std::move(wrapper)) {}

HLXAACAudioEncoderImpl::~HLXAACAudioEncoderImpl() = default;

bool HLXAACAudioEncoderImpl::Initialize(const HLXAACEncodeParam& param, OutputCallback callback, void* user) {
  // Stored before any check, so the callback is in place whatever the wrapper does during set-up.
  callback_ = callback;
  user_ = user;
  if (!wrapper_) return false;
  HLXAudioParams params;
  params.bitsPerSample = param.bitsPerSample;
  params.sampleRate = param.sampleRate;
  params.channels = param.channels;
  try {
    initialized_ = Succeeded(wrapper_->InitializeEncoder(params));
  } catch (...) {
    initialized_ = false;
  }
  return initialized_;
}

bool HLXAACAudioEncoderImpl::GetSampleEntry(HLXSampleEntryBlob* blob) {
  // Needs only a wrapper at this level; any further refusal comes from BuildSampleEntry.
  return wrapper_ && wrapper_->BuildSampleEntry(blob);
}

bool HLXAACAudioEncoderImpl::Encode(Sample* sample) {
  if (!wrapper_ || !initialized_) return false;
  try {
    return Succeeded(wrapper_->Process(sample, &OnOutput, this));
  } catch (...) {
    return false;
  }
}

HRESULT HLXAACAudioEncoderImpl::CreateInputBuffer(std::uint32_t byteCount, std::shared_ptr<MediaBuffer>& buffer) {
  // E_UNEXPECTED marks a call without a wrapper or before a successful Initialize; the wrapper's
  // own codes pass through unchanged.
  if (!wrapper_ || !initialized_) return E_UNEXPECTED;
  try {
    return wrapper_->CreatePcmInputBuffer(byteCount, buffer);
  } catch (...) {
    // Any exception is reported as this one code, whatever its type.
    return E_OUTOFMEMORY;
  }
}

HRESULT HLXAACAudioEncoderImpl::CreateInputSample(const std::shared_ptr<MediaBuffer>& buffer, std::uint64_t firstFrame,
                                                  std::uint64_t frameCount, std::shared_ptr<Sample>& sample) {
  if (!wrapper_) return E_UNEXPECTED;
  try {
    return wrapper_->CreateAudioSample(buffer, firstFrame, frameCount, sample);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void HLXAACAudioEncoderImpl::OnOutput(Sample* sample, const HLXPendingFrame*, void* user) {
  auto* self = static_cast<HLXAACAudioEncoderImpl*>(user);
  // Without a client callback the encoded sample is dropped and Encode still reports the wrapper's
  // result.
  if (self->callback_ != nullptr) self->callback_(sample, self->user_);
}
