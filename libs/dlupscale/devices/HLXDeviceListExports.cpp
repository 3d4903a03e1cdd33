// The four device-list exports. Each library that runs CUDA kernels compiles
// this file with its own requirements:
//   HLX_DEVICE_MIN_MAJOR, HLX_DEVICE_MIN_MINOR, HLX_DEVICE_SUPPORT_FLAGS.
#include "libs/dlupscale/devices/HLXDeviceInfo.h"

#ifndef HLX_DEVICE_MIN_MAJOR
#error "HLX_DEVICE_MIN_MAJOR must be defined by the library compiling this file"
#endif

// A device counts only from compute capability 7.5: nothing older can be
// built with this toolchain, whatever a library would otherwise accept.
static_assert(HLX_DEVICE_MIN_MAJOR > 7 || (HLX_DEVICE_MIN_MAJOR == 7 && HLX_DEVICE_MIN_MINOR >= 5),
              "devices below compute capability 7.5 cannot run our kernels");

HLXSupportedCUDADevicesImpl* HLXCreateDeviceInfoArray() {
  static constexpr HLXDeviceRequirements kRequirements{HLX_DEVICE_MIN_MAJOR, HLX_DEVICE_MIN_MINOR,
                                                       4000000000ULL, HLX_DEVICE_SUPPORT_FLAGS};
  return HLXBuildDeviceInfoArray(kRequirements);
}

std::uint64_t HLXGetDeviceInfoCount(HLXSupportedCUDADevicesImpl* list) {
  return list ? list->devices.size() : 0;
}

bool HLXGetDeviceInfo(HLXSupportedCUDADevicesImpl* list, std::uint64_t index, HLXDeviceInfo* out) {
  if (list == nullptr || index >= list->devices.size()) return false;
  if (out != nullptr) *out = list->devices[index];
  return true;
}

void HLXReleaseDeviceInfoArray(HLXSupportedCUDADevicesImpl* list) { delete list; }
