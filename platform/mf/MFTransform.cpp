#include "platform/mf/MFTransform.h"

#include <mutex>
#include <new>

namespace hlx::mf {

namespace {

struct Registration {
  std::uint64_t id;
  TransformCategory category;
  MFT_REGISTER_TYPE_INFO input;
  MFT_REGISTER_TYPE_INFO output;
  TransformMaker maker;
};

struct Registry {
  std::mutex lock;
  std::uint64_t nextId = 1;
  std::vector<Registration> local;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

const std::vector<Registration>& BuiltIns() {
  static const std::vector<Registration> builtIns = {
      {0, MFT_CATEGORY_AUDIO_DECODER, {MFMediaType_Audio, MFAudioFormat_AAC}, {MFMediaType_Audio, MFAudioFormat_PCM},
       CreateAacDecoderTransform},
      {0, MFT_CATEGORY_AUDIO_ENCODER, {MFMediaType_Audio, MFAudioFormat_PCM}, {MFMediaType_Audio, MFAudioFormat_AAC},
       CreateAacEncoderTransform},
      {0, MFT_CATEGORY_VIDEO_ENCODER, {MFMediaType_Video, MFVideoFormat_NV12}, {MFMediaType_Video, MFVideoFormat_H264},
       CreateH264EncoderTransform},
  };
  return builtIns;
}

bool Matches(const MFT_REGISTER_TYPE_INFO* filter, const MFT_REGISTER_TYPE_INFO& offered) {
  if (filter == nullptr || filter->guidSubtype == MF_FORMAT_NONE) return true;
  return filter->guidMajorType == offered.guidMajorType && filter->guidSubtype == offered.guidSubtype;
}

class MakerActivate final : public Activate {
 public:
  explicit MakerActivate(TransformMaker maker) : maker_(std::move(maker)) {}
  HRESULT ActivateObject(std::unique_ptr<Transform>& transform) override {
    transform.reset();
    try {
      HRESULT hr = maker_(transform);
      if (Succeeded(hr) && !transform) return E_FAIL;
      return hr;
    } catch (...) {
      transform.reset();
      return E_FAIL;
    }
  }

 private:
  TransformMaker maker_;
};

}  // namespace

HRESULT MFTEnumEx(TransformCategory category, std::uint32_t /*flags*/, const MFT_REGISTER_TYPE_INFO* inputType,
                  const MFT_REGISTER_TYPE_INFO* outputType, std::vector<std::unique_ptr<Activate>>& activates) {
  // Every transform of this layer is synchronous and local to the process,
  // so the flags select nothing further.
  activates.clear();
  try {
    std::vector<Registration> candidates;
    {
      Registry& registry = TheRegistry();
      std::lock_guard<std::mutex> guard(registry.lock);
      candidates = registry.local;
    }
    const auto& builtIns = BuiltIns();
    candidates.insert(candidates.end(), builtIns.begin(), builtIns.end());
    for (const auto& r : candidates) {
      if (r.category != category || !Matches(inputType, r.input) || !Matches(outputType, r.output)) continue;
      activates.push_back(std::make_unique<MakerActivate>(r.maker));
    }
  } catch (...) {
    activates.clear();
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

std::uint64_t RegisterLocalTransform(TransformCategory category, MFT_REGISTER_TYPE_INFO input,
                                     MFT_REGISTER_TYPE_INFO output, TransformMaker maker) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  std::uint64_t id = registry.nextId++;
  registry.local.insert(registry.local.begin(), Registration{id, category, input, output, std::move(maker)});
  return id;
}

void UnregisterLocalTransform(std::uint64_t registration) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  std::erase_if(registry.local, [&](const Registration& r) { return r.id == registration; });
}

}  // namespace hlx::mf
