/*
 * Adapts the transform wrapper to the public H.264 encoder interface. Initialize translates the
 * caller's record into the wrapper's parameters and has to succeed before pictures can be encoded
 * or input buffers and samples made. Each encoded picture returns through the static OnOutput,
 * which turns the wrapper's pending frame into the public frame record and calls the client.
 */
#include "libs/codec/HLXH264VideoEncoderImpl.h"

using namespace hlx::mf;

HLXH264VideoEncoder::HLXH264VideoEncoder() = default;
HLXH264VideoEncoder::HLXH264VideoEncoder(const HLXH264VideoEncoder&) = default;
HLXH264VideoEncoder& HLXH264VideoEncoder::operator=(const HLXH264VideoEncoder&) = default;
HLXH264VideoEncoder::~HLXH264VideoEncoder() = default;

HLXH264VideoEncoderImpl::HLXH264VideoEncoderImpl(std::unique_ptr<HLXMediaFoundationH264VideoEncoder> wrapper)
    : wrapper_(std::move(wrapper)) {}

HLXH264VideoEncoderImpl::~HLXH264VideoEncoderImpl() = default;

std::uint32_t HLXH264VideoEncoderImpl::ProfileIndication(std::uint32_t profile) {
  switch (profile) {
    case 0: return 66;   // Baseline
    case 1: return 77;   // Main
    case 2: return 100;  // High
    default: return 0;
  }
}

bool HLXH264VideoEncoderImpl::Initialize(const HLXH264EncodeParam& param, OutputCallback callback, void* user) {
  callback_ = callback;
  user_ = user;
  if (!wrapper_) return false;
  HLXVideoParams params;
  params.width = param.width;
  params.height = param.height;
  params.frameRateNum = param.frameRateNum;
  params.frameRateDen = param.frameRateDen;
  // The input format is fixed: the caller's record has no field for it, and CreateInputBuffer
  // hands out buffers for NV12 pictures.
  params.inputSubtype = MFVideoFormat_NV12;
  params.layout = param.layout;
  // The record's code is not a profile_idc: the default 2 becomes 100, while an unknown code such
  // as 7 becomes 0.
  params.profile = ProfileIndication(param.profile);
  params.gopSize = param.gopSize;
  params.bFrames = param.bFrames;
  params.cabac = param.cabac;
  params.colorPrimaries = param.colorPrimaries;
  params.transferCharacteristics = param.transferCharacteristics;
  params.matrixCoefficients = param.matrixCoefficients;
  params.fullRange = param.fullRange;
  params.averageRatio = param.averageRatio;
  // Frame times divide by the rate; a zero rate has no times.
  if (params.frameRateNum == 0 || params.frameRateDen == 0) return false;
  try {
    // Stores failure as well as success, so a failed set-up on an object that worked before blocks
    // further encoding.
    initialized_ = Succeeded(wrapper_->InitializeEncoder(params));
  } catch (...) {
    initialized_ = false;
  }
  return initialized_;
}

bool HLXH264VideoEncoderImpl::Encode(std::int64_t frameNumber, Sample* sample) {
  if (!wrapper_ || !initialized_) return false;
  try {
    // Passing this as the user value lets OnOutput find the object; the frame number goes along so
    // that the output can be matched to its picture.
    return Succeeded(wrapper_->EncodeFrame(frameNumber, sample, &OnOutput, this));
  } catch (...) {
    return false;
  }
}

HRESULT HLXH264VideoEncoderImpl::CreateInputBuffer(std::shared_ptr<MediaBuffer>& buffer) {
  if (!wrapper_ || !initialized_) return E_UNEXPECTED;
  try {
    return wrapper_->CreateEmptyInputBuffer(buffer);
  } catch (...) {
    // Exceptions stop here and become one code, so the client sees only HRESULT values.
    return E_OUTOFMEMORY;
  }
}

HRESULT HLXH264VideoEncoderImpl::CreateInputSample(const std::shared_ptr<MediaBuffer>& buffer, std::int64_t frameNumber,
                                                   std::shared_ptr<Sample>& sample) {
  if (!wrapper_ || !initialized_) return E_UNEXPECTED;
  try {
    return wrapper_->CreateVideoSample(buffer, frameNumber, sample);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void HLXH264VideoEncoderImpl::OnOutput(Sample* sample, const HLXPendingFrame* frame, void* user) {
  auto* self = static_cast<HLXH264VideoEncoderImpl*>(user);
  if (self->callback_ == nullptr) return;
  // These values stand when no pending frame matches the output: number and time are -1 and the
  // rate is 0/0, so a client must check before dividing. The picture type stays -1 in either case;
  // the sample's own attribute tells it.
  HLXEncodedFrameInfo info{-1, -1, 0, 0, -1};
  if (frame != nullptr) {
    info.frameNumber = frame->frameNumber;
    info.time = frame->frameTime;
    info.frameRateDen = frame->frameRateDen;
    info.frameRateNum = frame->frameRateNum;
  }
  // The record lives on this stack frame, so the client has to copy what it wants to keep.
  self->callback_(sample, &info, self->user_);
}
