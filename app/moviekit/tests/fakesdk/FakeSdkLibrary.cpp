// A stand-in for one of the raw-movie SDK's libraries, for the loader tests:
// it tells the test program (through a function the program exports) when
// it is loaded and unloaded, and the SDK stand-in exports a few entry points.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

namespace {

using Report = void (*)(const char* library, int loaded);

void ReportToProgram(int loaded) {
  auto report = reinterpret_cast<Report>(::dlsym(RTLD_DEFAULT, "HlxMovieKitFakeSdkReport"));
  if (report != nullptr) report(HLX_FAKE_LIBRARY_NAME, loaded);
}

__attribute__((constructor)) void Loaded() { ReportToProgram(1); }
__attribute__((destructor)) void Unloaded() { ReportToProgram(0); }

}  // namespace

#ifdef HLX_FAKE_SDK_ENTRIES
#define HLX_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

HLX_FAKE_EXPORT std::int32_t KrxInitializeSDK() { return 0; }
HLX_FAKE_EXPORT std::int32_t KrxTerminateSDK() { return 0; }
HLX_FAKE_EXPORT std::int32_t KrxAllocate(void** block, std::uint32_t size, std::uint32_t kind) {
  if (block == nullptr || kind != 1) return 1;
  *block = std::malloc(size == 0 ? 1 : size);
  return *block == nullptr ? 2 : 0;
}
HLX_FAKE_EXPORT std::int32_t KrxDeallocate(void* block, std::uint32_t kind) {
  if (kind != 1) return 1;
  std::free(block);
  return 0;
}
// Looked up under its plain name here; the arguments are not used.
HLX_FAKE_EXPORT std::int32_t KrxGetImageAsync() { return 7; }
HLX_FAKE_EXPORT std::int32_t KrxSetLUTsDirectory() { return 0; }
#endif
