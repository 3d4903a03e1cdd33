/*
 * Asks the active runtime table for each device in turn and lists those that meet a library's
 * memory and compute capability minimums.
 */
#include <cstring>
#include <new>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/dlupscale/devices/HLXDeviceInfo.h"

namespace {

bool CapabilityAtLeast(int major, int minor, int wantMajor, int wantMinor) {
  return major > wantMajor || (major == wantMajor && minor >= wantMinor);
}

}  // namespace

HLXSupportedCUDADevicesImpl* HLXBuildDeviceInfoArray(const HLXDeviceRequirements& req) {
  auto* list = new (std::nothrow) HLXSupportedCUDADevicesImpl;
  if (list == nullptr) return nullptr;
  try {
    const HLXCudaRuntimeTable& cuda = HLXActiveCudaRuntime();
    int count = 0;
    // A failed count, as without a driver, gives an empty list.
    if (cuda.getDeviceCount(&count) != 0 || count <= 0) return list;
    for (int i = 0; i < count; ++i) {
      HLXCudaDeviceProps props{};
      if (cuda.getDeviceProperties(&props, i) != 0) continue;
      if (props.totalGlobalMem < req.minGlobalMem) continue;
      if (!CapabilityAtLeast(props.major, props.minor, req.minMajor, req.minMinor)) continue;
      HLXDeviceInfo info{};
      // The runtime's own index, so numbers may have gaps where devices were skipped.
      info.deviceNo = i;
      std::memcpy(info.name, props.name, sizeof info.name);
      info.name[sizeof info.name - 1] = '\0';  // a longer name is cut to 255
      info.major = props.major;
      info.minor = props.minor;
      info.totalGlobalMem = props.totalGlobalMem;
      info.supportFlags = req.supportFlags;
      list->devices.push_back(info);
    }
  } catch (...) {
    // An exception empties the list rather than returning part of it.
    list->devices.clear();
  }
  return list;
}
