#include "app/moviekit/KrxSdkFunc.h"

#include <mutex>
#include <string>

#include "app/moviekit/VROutsideLibraryFolder.h"
#include "platform/debug/Debug.h"
#include "platform/dynlib/DynamicLibrary.h"

namespace {

// Load order; they are freed in the order SDK, OpenMP, decoder, CUDA.
enum LibrarySlot { kCudaRuntime, kOpenMp, kRawDecoder, kSdk, kSlotCount };

struct LoaderState {
  std::mutex lock;
  std::int32_t loadCount = 0;
  std::array<hlx::dynlib::Library, kSlotCount> libraries;
};

LoaderState& Loader() {
  // Never destroyed: libraries still in use by threads running at exit stay
  // loaded until the process ends.
  static LoaderState* state = new LoaderState();
  return *state;
}

void ResolveEntries(const hlx::dynlib::Library& sdk, KrxSdkFunc& table) {
  const auto& names = KrxSdkFunc::EntryNames();
  for (int i = 0; i < KrxSdkFunc::kEntryCount; ++i) {
    table.SetEntry(i, reinterpret_cast<KrxProcedure>(sdk.Symbol(names[i])));
  }
}

}  // namespace

const std::array<const char*, 4>& KrxSdkLibraryNames() {
  static const std::array<const char*, 4> names = {"cudart64_110", "iomp5md", "qrxdec", "KrxSdk"};
  return names;
}

const std::array<const char*, KrxSdkFunc::kEntryCount>& KrxSdkFunc::EntryNames() {
#define HLX_KRX_SDK_NAME(name, type) #name,
  static const std::array<const char*, kEntryCount> names = {HLX_KRX_SDK_ENTRIES(HLX_KRX_SDK_NAME)};
#undef HLX_KRX_SDK_NAME
  return names;
}

KrxProcedure KrxSdkFunc::Entry(int index) const {
  int i = 0;
#define HLX_KRX_SDK_GET(name, type) \
  if (index == i++) return reinterpret_cast<KrxProcedure>(name);
  HLX_KRX_SDK_ENTRIES(HLX_KRX_SDK_GET)
#undef HLX_KRX_SDK_GET
  return nullptr;
}

void KrxSdkFunc::SetEntry(int index, KrxProcedure procedure) {
  int i = 0;
#define HLX_KRX_SDK_SET(name, type) \
  if (index == i++) {               \
    name = reinterpret_cast<type>(procedure); \
    return;                         \
  }
  HLX_KRX_SDK_ENTRIES(HLX_KRX_SDK_SET)
#undef HLX_KRX_SDK_SET
}

bool KrxSdkFunc::IsEmpty() const {
  for (int i = 0; i < kEntryCount; ++i) {
    if (Entry(i) != nullptr) return false;
  }
  return true;
}

bool KrxSdkFunc::LoadSdk(KrxSdkFunc& table) {
  const std::string folder = VROutsideLibraryFolder();
  LoaderState& loader = Loader();
  std::lock_guard<std::mutex> hold(loader.lock);
  if (!loader.libraries[kSdk].IsOpen()) {
    std::array<hlx::dynlib::Library, kSlotCount> opened;
    const auto& names = KrxSdkLibraryNames();
    for (int slot = 0; slot < kSlotCount; ++slot) {
      const std::string path = hlx::dynlib::LibraryPathIn(folder, names[slot]);
      if (!opened[slot].Open(path)) {
        hlx::debug::Output("KrxSdkFunc::LoadSdk: cannot load " + path + ": " + opened[slot].LastError() + "\n");
        // The libraries that did load are freed again as `opened` goes, and
        // the caller's table keeps no pointer.
        table = KrxSdkFunc();
        return false;
      }
    }
    for (int slot = 0; slot < kSlotCount; ++slot) loader.libraries[slot] = std::move(opened[slot]);
    loader.loadCount = 0;
  }
  ++loader.loadCount;
  // Resolved under the lock, so a last unload on another thread cannot free
  // the SDK while its entry points are looked up.
  ResolveEntries(loader.libraries[kSdk], table);
  return true;
}

void KrxSdkFunc::UnloadSdk() {
  LoaderState& loader = Loader();
  std::lock_guard<std::mutex> hold(loader.lock);
  if (!loader.libraries[kSdk].IsOpen()) return;
  if (--loader.loadCount > 0) return;
  loader.loadCount = 0;
  for (int slot : {kSdk, kOpenMp, kRawDecoder, kCudaRuntime}) loader.libraries[slot].Close();
}
