// The exported functions of HLXDLUpscale. No exception leaves them.
#include <exception>
#include <thread>

#include "libs/dlupscale/HLXDLUpscaleIF.h"
#include "libs/dlupscale/core/HLXDLUpscaleImpl.h"
#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/mediainfo/records/BasicMediaInfo.h"
#include "libs/mediainfo/tables/HLXCameraLensInfo.h"

namespace {

// The camera bodies the network was trained for, with the lens each is paired
// with: nine bodies with lens 1 and six with lens 2.
struct UpscaleCamera {
  EModelID model;
  ELensID lens;
};
constexpr UpscaleCamera kUpscaleCameras[] = {
    {kModelD, kLens1}, {kModelF, kLens1}, {kModelG, kLens1}, {kModelI, kLens1}, {kModelK, kLens1},
    {kModelL, kLens1}, {kModelM, kLens1}, {kModelN, kLens1}, {kModelO, kLens1},
    {kModelN, kLens2}, {kModelO, kLens2}, {kModelP, kLens2}, {kModelQ, kLens2}, {kModelR, kLens2},
    {kModelS, kLens2},
};

constexpr std::uint32_t kFileKindMP4 = 0x4D503420;  // 'MP4 '
// A flags word with every bit of the record set means no flag was recorded.
constexpr std::uint32_t kFlagsANone = 0x09FFFFFF;
constexpr std::uint32_t kFlagsBNone = 0x0AFFFFFF;
constexpr std::uint32_t kRecordingFlags = (1u << 6) | (1u << 7);

bool SupportedCamera(std::uint32_t model, std::uint32_t lens) {
  for (const UpscaleCamera& c : kUpscaleCameras)
    if (c.model == model && c.lens == lens) return true;
  return false;
}

bool CapabilityQualifies(int major, int minor) { return major > 7 || (major == 7 && minor >= 5); }

// Runs `work` on a newly started thread and waits for it; false when the
// thread cannot be started or joined.
template <typename Work>
bool OnFreshThread(Work&& work) {
  try {
    std::thread t(std::forward<Work>(work));
    t.join();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

namespace HLXDLUpscaleDLL {

HLXDLUpscaleIF* CreateDLUpscaleIF(int device) {
  HLXDLUpscaleIF* result = nullptr;
  OnFreshThread([&] {
    try {
      if (HLXActiveCudaRuntime().selectDevice(device) != kHLXCudaSuccess) return;
      result = new HLXDLUpscale_impl(device, HLXDLUpscalerModel());
    } catch (...) {
      result = nullptr;
    }
  });
  return result;
}

void ReleaseDLUpscaleIF(HLXDLUpscaleIF* object) {
  if (object == nullptr) return;
  OnFreshThread([&] {
    try {
      auto* impl = dynamic_cast<HLXDLUpscale_impl*>(object);
      if (impl == nullptr) return;
      HLXActiveCudaRuntime().selectDevice(impl->device);  // its buffers live there; a refusal changes nothing
      impl->parser.reset();
      impl->pipelines.clear();
      delete impl;
    } catch (...) {
    }
  });
}

bool IsSupportDevice() {
  try {
    const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
    int count = 0;
    if (cuda.getDeviceCount(&count) != kHLXCudaSuccess) return false;
    for (int i = 0; i < count; ++i) {
      HLXCudaDeviceProps props{};
      if (cuda.getDeviceProperties(&props, i) != kHLXCudaSuccess) return false;
      if (CapabilityQualifies(props.major, props.minor)) return true;
    }
  } catch (...) {
  }
  return false;
}

bool CanDLUpscale(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  if (video.streamIndex == BasicMediaInfo::kNoStream) return false;
  if (common.lensId != kLens1 && common.lensId != kLens2) return false;
  if (!SupportedCamera(common.modelId, common.lensId)) return false;
  if (common.fileKind != kFileKindMP4) return false;
  if (!((video.width == 4096 || video.width == 3840) && video.height == 2160)) return false;
  if (video.hasFlagsA == 1 && video.flagsA != kFlagsANone && (video.flagsA & kRecordingFlags) != 0) return false;
  if (video.hasFlagsB == 1 && video.flagsB != kFlagsBNone && (video.flagsB & kRecordingFlags) != 0) return false;
  return true;
}

}  // namespace HLXDLUpscaleDLL
