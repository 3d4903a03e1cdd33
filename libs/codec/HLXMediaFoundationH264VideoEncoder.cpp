/*
 * Configures an H.264 encoder transform from HLXVideoParams and adds key-frame forcing to the base
 * class's input path. InitializeEncoder stores the parameters, then sets codec properties, the
 * output type and the input type, and starts streaming. Pictures then arrive through the inherited
 * EncodeFrame or Process, both of which reach the ProcessInput override here.
 */
#include "libs/codec/HLXMediaFoundationH264VideoEncoder.h"

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/codec/HLX_H264Stuffs.h"

using namespace hlx::mf;

namespace {

// Media Foundation packs sizes and ratios into one 64-bit attribute, first number on top: 4096 x
// 2048 becomes 0x0000100000000800.
constexpr std::uint64_t Pair(std::uint32_t high, std::uint32_t low) { return (std::uint64_t{high} << 32) | low; }

}  // namespace

HRESULT HLXMediaFoundationH264VideoEncoder::InitializeEncoder(const HLXVideoParams& params) {
  params_ = params;
  HRESULT hr = InitializeStreams();
  if (Succeeded(hr)) hr = ConfigureCodec();
  if (Succeeded(hr)) hr = SetOutputType();
  if (Succeeded(hr)) hr = SetInputType();
  if (Succeeded(hr)) hr = BeginStreaming();
  return hr;
}

// codecApi_ must not be null here; both callers test it first.
HRESULT HLXMediaFoundationH264VideoEncoder::SetUInt32Property(CodecProperty property, std::uint32_t value) {
  return codecApi_->SetValue(property, CodecValue::UInt32(value));
}

HRESULT HLXMediaFoundationH264VideoEncoder::ConfigureCodec() {
  if (codecApi_ == nullptr) return E_NOTIMPL;
  HRESULT hr = S_OK;
  // Zero leaves the transform's own default in place; it does not switch CABAC off.
  if (params_.cabac != 0) {
    if (hr = codecApi_->SetValue(CODECAPI_AVEncH264CABACEnable, CodecValue::Bool(true)); Failed(hr)) return hr;
  }
  if (hr = SetUInt32Property(CODECAPI_AVEncMPVDefaultBPictureCount, params_.bFrames); Failed(hr)) return hr;
  // With B pictures the output times may be offset from the input times, so ProcessOutputs has to
  // rebase them before it looks up the picture.
  if (params_.bFrames != 0) rebaseOutputTimes_ = true;
  if (hr = SetUInt32Property(CODECAPI_AVEncMPVGOPSize, params_.gopSize); Failed(hr)) return hr;
  hr = SetUInt32Property(CODECAPI_AVEncCommonQuality, 100);
  if (Failed(hr)) return hr;
  if (params_.layout == 1) return hr;

  // Slices of macroblock rows, so that a picture of two stacked images
  // codes in parts.
  if (codecApi_->IsSupported(CODECAPI_AVEncSliceControlMode) == S_OK) {
    // The result is ignored, so a refusal of the mode does not stop the set-up.
    SetUInt32Property(CODECAPI_AVEncSliceControlMode, 2);
  }
  hr = codecApi_->IsSupported(CODECAPI_AVEncSliceControlSize);
  // A success code other than S_OK skips the slice size and still lets InitializeEncoder go on; a
  // failure code ends it.
  if (hr != S_OK) return hr;
  CodecValue current;
  codecApi_->GetValue(CODECAPI_AVEncSliceControlSize, &current);
  // A macroblock row is 16 lines, so height / 128 rows make eight slices: height 4096 has 256 rows
  // and gets 32 per slice.
  return SetUInt32Property(CODECAPI_AVEncSliceControlSize, params_.height / 128);
}

// Both stream types call this, so they carry the same colour description. Only code 1, BT.709, is
// mapped; another value leaves that attribute unset.
HRESULT HLXMediaFoundationH264VideoEncoder::SetColourAttributes(MediaType& type) const {
  HRESULT hr = S_OK;
  if (params_.colorPrimaries == 1) {
    if (hr = type.SetUInt32(MF_MT_VIDEO_PRIMARIES, MFVideoPrimaries_BT709); Failed(hr)) return hr;
  }
  if (params_.transferCharacteristics == 1) {
    if (hr = type.SetUInt32(MF_MT_TRANSFER_FUNCTION, MFVideoTransFunc_709); Failed(hr)) return hr;
  }
  if (params_.matrixCoefficients == 1) {
    if (hr = type.SetUInt32(MF_MT_YUV_MATRIX, MFVideoTransferMatrix_BT709); Failed(hr)) return hr;
  }
  hr = type.SetUInt32(MF_MT_VIDEO_NOMINAL_RANGE, params_.fullRange == 1 ? MFNominalRange_0_255 : MFNominalRange_16_235);
  if (Failed(hr)) return hr;
  return type.SetUInt32(MF_MT_VIDEO_CHROMA_SITING, MFVideoChromaSubsampling_MPEG2);
}

HRESULT HLXMediaFoundationH264VideoEncoder::SetOutputType() {
  std::uint64_t maxBitRate = 0;
  HLX_H264Stuffs::GetMaxBitRate(params_.width, params_.height, params_.frameRateNum, params_.frameRateDen, &maxBitRate);
  // The ratio is a percentage: a maximum of 240000000 with ratio 80 gives 192000000.
  auto average = static_cast<std::uint64_t>(static_cast<double>(maxBitRate * params_.averageRatio) / 100.0);
  DebugPrint("maxBitRate=%llu, ratio=%u, averageBitRate=%llu \n", static_cast<unsigned long long>(maxBitRate),
             params_.averageRatio, static_cast<unsigned long long>(average));

  std::shared_ptr<MediaType> type;
  HRESULT hr = CreateMediaType(type);
  if (Failed(hr)) return hr;
  type->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetFormat(MF_MT_SUBTYPE, MFVideoFormat_H264);
  type->SetUInt32(MF_MT_AVG_BITRATE, static_cast<std::uint32_t>(average));
  type->SetUInt64(MF_MT_FRAME_RATE, Pair(params_.frameRateNum, params_.frameRateDen));
  type->SetUInt64(MF_MT_FRAME_SIZE, Pair(params_.width, params_.height));
  type->SetUInt32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
  type->SetUInt32(MF_MT_MPEG2_PROFILE, params_.profile);
  if (hr = SetColourAttributes(*type); Failed(hr)) return hr;
  return ApplyOutputType(*type);
}

HRESULT HLXMediaFoundationH264VideoEncoder::SetInputType() {
  std::shared_ptr<MediaType> type;
  HRESULT hr = CreateMediaType(type);
  if (Failed(hr)) return hr;
  type->SetFormat(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetFormat(MF_MT_SUBTYPE, params_.inputSubtype);
  type->SetUInt64(MF_MT_FRAME_RATE, Pair(params_.frameRateNum, params_.frameRateDen));
  type->SetUInt64(MF_MT_FRAME_SIZE, Pair(params_.width, params_.height));
  if (hr = SetColourAttributes(*type); Failed(hr)) return hr;
  return ApplyInputType(*type);
}

HRESULT HLXMediaFoundationH264VideoEncoder::ProcessInput(Sample* sample) {
  // The request covers only the next picture, so it is repeated before each sample when every
  // picture must be a key frame.
  if (params_.gopSize == 1) {
    if (codecApi_ == nullptr) return E_NOTIMPL;
    HRESULT hr = SetUInt32Property(CODECAPI_AVEncVideoForceKeyFrame, 1);
    if (Failed(hr)) return hr;
  }
  return HLXMediaFoundationEncoder::ProcessInput(sample);
}
