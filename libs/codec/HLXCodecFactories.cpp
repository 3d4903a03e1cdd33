// The factories of the transform-based classes: each takes the first
// transform of its category that can be made, and hands its wrapper (or
// none) to the implementation object.
#include <new>
#include <vector>

#include "libs/codec/HLXAACAudioDecoderImpl.h"
#include "libs/codec/HLXAACAudioEncoderImpl.h"
#include "libs/codec/HLXH264VideoEncoderImpl.h"

using namespace hlx::mf;

namespace {

// Synchronous software transforms only.
constexpr std::uint32_t kEnumFlags = MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_LOCALMFT | MFT_ENUM_FLAG_SORTANDFILTER;

// Returns null both when the enumeration fails and when no listed transform can be activated. The
// list is tried in the order MFTEnumEx gives, which the sort flag puts in order of preference.
std::unique_ptr<Transform> FirstTransform(TransformCategory category, const MFT_REGISTER_TYPE_INFO* input,
                                          const MFT_REGISTER_TYPE_INFO* output) {
  std::vector<std::unique_ptr<Activate>> activates;
  if (Failed(MFTEnumEx(category, kEnumFlags, input, output, activates))) return nullptr;
  std::unique_ptr<Transform> transform;
  for (auto& activate : activates) {
    // Once one transform is held, the short-circuit skips further activations and the loop only
    // releases the remaining entries. The reset after a failure makes sure the next entry is
    // tried.
    if (!transform && Failed(activate->ActivateObject(transform))) transform.reset();
    activate.reset();
  }
  return transform;
}

// A missing transform still yields an object, with a null wrapper, whose Initialize returns false;
// callers learn of it there and not from a null pointer. Only an exception gives null, and the
// unique_ptrs then free what was already made.
template <typename Wrapper, typename Impl, typename Interface>
Interface* Create(TransformCategory category, const MFT_REGISTER_TYPE_INFO* input,
                  const MFT_REGISTER_TYPE_INFO* output) {
  try {
    std::unique_ptr<Wrapper> wrapper;
    if (std::unique_ptr<Transform> transform = FirstTransform(category, input, output)) {
      wrapper = std::make_unique<Wrapper>(std::move(transform));
    }
    return new Impl(std::move(wrapper));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

HLXAACAudioDecoder* HLXAACAudioDecoder::CreateDecoder() {
  const MFT_REGISTER_TYPE_INFO input{MFMediaType_Audio, MFAudioFormat_AAC};
  // The null output type leaves that side of the search open: any decoder that takes AAC matches.
  return Create<HLXMediaFoundationAACAudioDecoder, HLXAACAudioDecoderImpl, HLXAACAudioDecoder>(
      MFT_CATEGORY_AUDIO_DECODER, &input, nullptr);
}

HLXAACAudioEncoder* HLXAACAudioEncoder::CreateEncoder() {
  const MFT_REGISTER_TYPE_INFO input{MFMediaType_Audio, MFAudioFormat_PCM};
  const MFT_REGISTER_TYPE_INFO output{MFMediaType_Audio, MFAudioFormat_AAC};
  return Create<HLXMediaFoundationAACAudioEncoder, HLXAACAudioEncoderImpl, HLXAACAudioEncoder>(
      MFT_CATEGORY_AUDIO_ENCODER, &input, &output);
}

HLXH264VideoEncoder* HLXH264VideoEncoder::CreateEncoder() {
  // Only the H.264 output is asked for; the NV12 input type is chosen later, in the encoder's
  // Initialize.
  const MFT_REGISTER_TYPE_INFO output{MFMediaType_Video, MFVideoFormat_H264};
  return Create<HLXMediaFoundationH264VideoEncoder, HLXH264VideoEncoderImpl, HLXH264VideoEncoder>(
      MFT_CATEGORY_VIDEO_ENCODER, nullptr, &output);
}
