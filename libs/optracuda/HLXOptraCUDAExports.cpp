// The transform exports of the CUDA transform library. Nothing thrown
// leaves them.
#include "libs/optracuda/HLXOptraCUDAExports.h"

#include <new>

#include "libs/mp4mux/convert/HLXRegistryReader.h"
#include "libs/optracuda/HLXOptraCUDAGPUList.h"
#include "libs/optracuda/HLXOptraCUDAImpl.h"

bool CanUseOptraCUDA() {
  try {
    // The device test first: the settings are read only on a machine that
    // has a usable device.
    if (!FindUsableCUDADevice()) return false;
    RegistryReader reader(hlx::registry::Hive::CurrentUser, kHalvistaProductKey);
    if (!reader.Open()) return true;
    std::uint32_t disabled = 0;
    // Only a 4-byte DWORD counts; text or a QWORD of the same name does not.
    if (!reader.ReadDWORD(u"DisableOptraCUDA", &disabled)) return true;
    return disabled == 0;
  } catch (...) {
    return false;
  }
}

HLXOptraCUDAIF* CreateOptraCUDA2(HLXOptraIF* transform, std::uint64_t hostBuffers) {
  return CreateOptraCUDA3(transform, hostBuffers, -1);
}

HLXOptraCUDAIF* CreateOptraCUDA3(HLXOptraIF* transform, std::uint64_t hostBuffers, std::int32_t device) {
  try {
    return new HLXOptraCUDAImplEx(transform, hostBuffers, device);
  } catch (...) {
    return nullptr;
  }
}

void FreeOptraCUDA(HLXOptraCUDAIF* object) {
  try {
    delete object;
  } catch (...) {
  }
}
