#pragma once
// The CUDA device record and list exported by the libraries that run CUDA
// kernels. The program loads the four functions by path and merges the
// lists by deviceNo, OR-ing supportFlags.
#include <cstdint>
#include <vector>

#include "platform/hlx_export.h"

struct HLXDeviceInfo {
  std::int32_t deviceNo;
  char name[256];
  std::int32_t major;
  std::int32_t minor;
  std::uint64_t totalGlobalMem;
  std::int32_t supportFlags;
};

class HLXSupportedCUDADevicesImpl {
 public:
  virtual ~HLXSupportedCUDADevicesImpl() = default;
  std::vector<HLXDeviceInfo> devices;
};

// What a library asks of a device before listing it.
struct HLXDeviceRequirements {
  std::int32_t minMajor;
  std::int32_t minMinor;
  std::uint64_t minGlobalMem;  // 4,000,000,000 bytes for every library
  std::int32_t supportFlags;
};

// Builds the list through the active CUDA runtime table. Never null.
HLXSupportedCUDADevicesImpl* HLXBuildDeviceInfoArray(const HLXDeviceRequirements& requirements);

HLX_EXTERN_C HLXSupportedCUDADevicesImpl* HLXCreateDeviceInfoArray();
HLX_EXTERN_C std::uint64_t HLXGetDeviceInfoCount(HLXSupportedCUDADevicesImpl* list);
HLX_EXTERN_C bool HLXGetDeviceInfo(HLXSupportedCUDADevicesImpl* list, std::uint64_t index, HLXDeviceInfo* out);
HLX_EXTERN_C void HLXReleaseDeviceInfoArray(HLXSupportedCUDADevicesImpl* list);
