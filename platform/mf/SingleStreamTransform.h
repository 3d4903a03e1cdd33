#pragma once
// Shared plumbing of the layer's built-in transforms: one input and one
// output stream with the fixed identifier 0, and their current types.
#include "platform/mf/MFTransform.h"

namespace hlx::mf {

class SingleStreamTransform : public Transform {
 public:
  HRESULT GetStreamCount(std::uint32_t* inputCount, std::uint32_t* outputCount) override {
    if (inputCount == nullptr || outputCount == nullptr) return E_POINTER;
    *inputCount = 1;
    *outputCount = 1;
    return S_OK;
  }
  HRESULT GetStreamIDs(std::uint32_t, std::uint32_t*, std::uint32_t, std::uint32_t*) override { return E_NOTIMPL; }
  HRESULT GetInputStreamInfo(std::uint32_t stream, MFT_INPUT_STREAM_INFO* info) override {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (info == nullptr) return E_POINTER;
    *info = MFT_INPUT_STREAM_INFO{};
    return S_OK;
  }
  HRESULT GetInputCurrentType(std::uint32_t stream, std::shared_ptr<MediaType>& type) override {
    return CopyType(stream, input_, type);
  }
  HRESULT GetOutputCurrentType(std::uint32_t stream, std::shared_ptr<MediaType>& type) override {
    return CopyType(stream, output_, type);
  }

 protected:
  static HRESULT CopyType(std::uint32_t stream, const std::shared_ptr<MediaType>& held,
                          std::shared_ptr<MediaType>& type) {
    if (stream != 0) return MF_E_INVALIDSTREAMNUMBER;
    if (!held) return MF_E_TRANSFORM_TYPE_NOT_SET;
    if (HRESULT hr = CreateMediaType(type); Failed(hr)) return hr;
    held->CopyAllItemsTo(*type);
    return S_OK;
  }
  // A private copy of a caller's type, so later changes by the caller do
  // not reach the transform.
  static std::shared_ptr<MediaType> Keep(const MediaType& type) {
    std::shared_ptr<MediaType> copy;
    if (Failed(CreateMediaType(copy))) return nullptr;
    type.CopyAllItemsTo(*copy);
    return copy;
  }

  // Keeps the PCM side of an AAC transform: 16-bit samples at the stream's
  // own rate and channel count (no resampling or remixing is offered), with
  // the block alignment and byte rate that follow from them.
  static HRESULT KeepPcm16(const MediaType& type, std::uint32_t rate, std::uint32_t channels,
                           std::shared_ptr<MediaType>& held) {
    if (type.MajorType() != MFMediaType_Audio || type.Subtype() != MFAudioFormat_PCM ||
        type.UInt32Or(MF_MT_AUDIO_BITS_PER_SAMPLE, 0) != 16 ||
        type.UInt32Or(MF_MT_AUDIO_SAMPLES_PER_SECOND, 0) != rate ||
        type.UInt32Or(MF_MT_AUDIO_NUM_CHANNELS, 0) != channels) {
      return MF_E_INVALIDMEDIATYPE;
    }
    std::shared_ptr<MediaType> copy = Keep(type);
    if (!copy) return E_OUTOFMEMORY;
    copy->SetUInt32(MF_MT_AUDIO_BLOCK_ALIGNMENT, channels * 2);
    copy->SetUInt32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * channels * 2);
    held = std::move(copy);
    return S_OK;
  }

  std::shared_ptr<MediaType> input_;
  std::shared_ptr<MediaType> output_;
};

// Reads one whole contiguous input buffer of a sample.
inline HRESULT ContiguousBytes(Sample* sample, std::shared_ptr<MediaBuffer>& buffer) {
  if (sample == nullptr) return E_POINTER;
  return sample->ConvertToContiguousBuffer(buffer);
}

}  // namespace hlx::mf
