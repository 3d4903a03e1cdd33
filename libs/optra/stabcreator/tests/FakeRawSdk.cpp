// A raw-movie SDK with the fourteen entry points the loader takes; it
// records the LUT folder it is given and refuses one whose name ends in
// "refused".
#include <cstdint>
#include <string>

#include "platform/hlx_export.h"

namespace {

std::u16string g_lutFolder;

}  // namespace

HLX_EXTERN_C std::int32_t KrxSetLUTsDirectory(const char16_t* folder) {
  if (folder == nullptr) return 1;
  const std::u16string text(folder);
  const std::u16string refused = u"refused";
  if (text.size() >= refused.size() && text.compare(text.size() - refused.size(), refused.size(), refused) == 0)
    return 5;
  g_lutFolder = text;
  return 0;
}

HLX_EXTERN_C const char16_t* FakeSdkLutFolder() { return g_lutFolder.c_str(); }

#define FAKE_SDK_ENTRY(name) \
  HLX_EXTERN_C std::int32_t name() { return 0; }
FAKE_SDK_ENTRY(KrxInitializeSDK)
FAKE_SDK_ENTRY(KrxGetGpuSystemInfoWithDevice)
FAKE_SDK_ENTRY(KrxGetGpuInfoListWithDevice)
FAKE_SDK_ENTRY(KrxCreateProcessRef)
FAKE_SDK_ENTRY(KrxReleaseProcessRef)
FAKE_SDK_ENTRY(KrxCreateHeaderPack)
FAKE_SDK_ENTRY(KrxGetOutImageSize)
FAKE_SDK_ENTRY(KrxGetImage)
FAKE_SDK_ENTRY(KrxGetLastError)
FAKE_SDK_ENTRY(KrxAllocate)
FAKE_SDK_ENTRY(KrxDeallocate)
FAKE_SDK_ENTRY(KrxDeviceAllocate)
FAKE_SDK_ENTRY(KrxDeviceDeallocate)
