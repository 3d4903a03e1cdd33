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

  std::shared_ptr<MediaType> input_;
  std::shared_ptr<MediaType> output_;
};

// Reads one whole contiguous input buffer of a sample.
inline HRESULT ContiguousBytes(Sample* sample, std::shared_ptr<MediaBuffer>& buffer) {
  if (sample == nullptr) return E_POINTER;
  return sample->ConvertToContiguousBuffer(buffer);
}

}  // namespace hlx::mf
