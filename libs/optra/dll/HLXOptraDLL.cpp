// The exports of the optical transform library and its library-wide state:
// the physical-memory figure, the processor probes, the binding of the CUDA
// transform library, the processor count and the stabilisation creator.
#include "libs/optra/dll/HLXOptraDLL.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mp4mux/convert/HLXRegistryReader.h"
#include "libs/optra/core/AutoCalibration.h"
#include "libs/optra/core/HLXRemapWorkers.h"
#include "libs/optra/dll/HLXOptraImpl_CUDA.h"
#include "libs/optra/dll/HLXOptraLibrary.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/sysinfo/WorkerCount.h"
#include "platform/text/Text.h"

namespace hlx::optra {

namespace {

// 8 GiB: above it four host buffers, else three.
constexpr std::uint64_t kManyHostBuffersMemory = 8589934592ull;
// Caps only the default active count; the default worker count still follows the processor count.
constexpr std::uint32_t kMaxDefaultActive = 10;

// Zero until the first successful read, and a later failed read leaves the last figure in place.
// Atomic because the getter takes no lock.
std::atomic<std::uint64_t> g_totalPhysicalMemory{0};

// Guards the flag below, so the shared SIMD flags are set from the probes in one call only.
std::mutex g_initialisationLock;
bool g_capabilitiesProbed = false;

std::mutex g_bindingLock;
OptraCUDAEntries g_cuda;
// Set only after g_cuda is complete, and g_cuda is not written again afterwards. A reader that
// sees true here can therefore use the table without taking g_bindingLock.
std::atomic<bool> g_cudaBound{false};

// Guards the creation of the one shared creator and the comparison of a caller's pointer with it.
std::mutex g_creatorLock;
HLXStabParamCreatorIF* g_creator = nullptr;

bool ProbeSIMD(bool hasInstructions, const char16_t* switchName) {
  // The switch is looked up only when the processor has the instructions, so a switch can turn a
  // path off but never force one on.
  if (!hasInstructions) return false;
  return IsSIMDPathAllowed(switchName);
}

template <typename T>
T Resolve(const dynlib::Library& library, const char* name) {
  return library.Function<T>(name);
}

}  // namespace

bool ProbeOptraSIMD_AVX2() {
  // Fills in the processor data that __builtin_cpu_supports reads. Repeating it is harmless, so
  // each probe can stand on its own.
  __builtin_cpu_init();
  return ProbeSIMD(__builtin_cpu_supports("avx2"), u"DisableOptraSIMD_AVX2");
}

bool ProbeOptraSIMD_SSE4_1() {
  __builtin_cpu_init();
  return ProbeSIMD(__builtin_cpu_supports("sse4.1"), u"DisableOptraSIMD_SSE4_1");
}

void ReadOptraTotalPhysicalMemory() {
  struct sysinfo info {};
  if (::sysinfo(&info) != 0) {
    DebugPrint("GlobalMemoryStatusEx Failed : %u \n", unsigned(errno));
    return;
  }
  // totalram counts units of mem_unit bytes. It is widened before the multiplication so that the
  // product is formed in 64 bits.
  g_totalPhysicalMemory.store(std::uint64_t(info.totalram) * info.mem_unit);
}

std::uint64_t GetOptraTotalPhysicalMemory() { return g_totalPhysicalMemory.load(); }

std::uint64_t HostBufferCountFor(std::uint64_t physicalMemory) {
  // The comparison is strict: exactly 8 GiB gives 3 and one byte more gives 4. A figure of 0,
  // meaning memory was not read yet, also gives 3.
  return physicalMemory > kManyHostBuffersMemory ? 4 : 3;
}

std::uint64_t DefaultHostBufferCount() { return HostBufferCountFor(GetOptraTotalPhysicalMemory()); }

const OptraCUDAEntries& GetOptraCUDAEntries() { return g_cuda; }

// Loads the CUDA transform library and publishes its entry points, once per process. A failed
// attempt leaves the state unbound, so a later call may try another path.
bool BindOptraCUDA(const char16_t* path) {
  std::lock_guard<std::mutex> hold(g_bindingLock);
  // The first success wins: later calls return true without looking at their path, even when it is
  // null or names another library.
  if (g_cudaBound.load()) return true;
  if (path == nullptr || path[0] == 0) return false;
  const std::string file = text::Utf16ToUtf8(path);
  const std::string folder = std::filesystem::path(file).parent_path().string();
  // Only an absolute path gets its neighbouring run-time loaded: "/opt/a/b.so" gives the folder
  // "/opt/a", while "b.so" has no folder and only logs. An empty name has an empty folder too, so
  // front() is never reached on an empty string. Either way the library itself is still tried
  // below.
  if (folder.empty() || file.front() != '/') {
    DebugPrint("_wsplitpath_s(%s) Error : %d \n", "OptraCUDADLL", 22);
  } else {
    // The CUDA run-time of the same folder goes first; without it the
    // library may still load (it may carry its own).
    dynlib::Library runtime;
    if (runtime.Open(dynlib::LibraryPathIn(folder, "cudart64_110")))
      runtime.KeepLoaded();
    else
      DebugPrint("LoadLibraryW(%s) Error : %u \n", "cudart64_110", 126u);
  }
  dynlib::Library library;
  if (!library.Open(file)) return false;
  OptraCUDAEntries entries;
  entries.canUse = Resolve<CanUseOptraCUDAFunction>(library, "CanUseOptraCUDA");
  entries.create2 = Resolve<CreateOptraCUDA2Function>(library, "CreateOptraCUDA2");
  entries.create3 = Resolve<CreateOptraCUDA3Function>(library, "CreateOptraCUDA3");
  entries.free = Resolve<FreeOptraCUDAFunction>(library, "FreeOptraCUDA");
  entries.copyList = Resolve<CopyOptraCUDAGPUListFunction>(library, "CopyOptraCUDAGPUList");
  entries.listCount = Resolve<GetOptraCUDAGPUCountFunction>(library, "GetOptraCUDAGPUCount");
  entries.listInfo = Resolve<GetOptraCUDAGPUInfoFunction>(library, "GetOptraCUDAGPUInfo");
  entries.freeList = Resolve<FreeOptraCUDAGPUListFunction>(library, "FreeOptraCUDAGPUList");
  // The library stays loaded for the life of the process either way.
  library.KeepLoaded();
  // All eight names must resolve. A partial set is dropped without touching g_cuda, which lets
  // GetGPUMemorySize call through the table after checking g_cudaBound alone.
  if (!entries.canUse || !entries.create2 || !entries.create3 || !entries.free || !entries.copyList ||
      !entries.listCount || !entries.listInfo || !entries.freeList)
    return false;
  g_cuda = entries;
  g_cudaBound.store(true);
  return true;
}

// Asks the library anew on every call, as nothing is cached here. An exception from it counts as
// not usable.
bool IsOptraCUDAUsable() {
  if (!g_cudaBound.load()) return false;
  const OptraCUDAEntries& cuda = GetOptraCUDAEntries();
  if (!cuda.canUse || !cuda.create2 || !cuda.create3) return false;
  try {
    return cuda.canUse();
  } catch (...) {
    return false;
  }
}

// With 16 hardware threads this gives 16 workers and 10 active; with 6 it gives 6 and 6. An
// unknown count of 0 gives one of each.
void OptraDefaultCounts(std::uint32_t hardwareThreads, std::uint32_t& workers, std::uint32_t& active) {
  if (hardwareThreads == 0) {
    workers = active = 1;
    return;
  }
  workers = hardwareThreads;
  active = std::min(hardwareThreads, kMaxDefaultActive);
}

HLXOptraIF* MakeOptraCPU(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
                         std::uint32_t active, bool metadataFlag, HLXOptraClipSource* source) {
  try {
    return new HLXOptraImpl(mediaPath, paramFilePath, workers, active, false, metadataFlag, source);
  } catch (...) {
    return nullptr;
  }
}

HLXOptraIF* MakeOptraCUDA(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint64_t hostBuffers,
                          std::uint32_t workers, std::uint32_t active, std::int32_t device, bool useCreate3,
                          bool requireDevice, bool metadataFlag, HLXOptraClipSource* source) {
  // Also covers the unbound case, so no CUDA object is constructed before a library has been
  // bound.
  if (!IsOptraCUDAUsable()) return nullptr;
  HLXOptraImpl_CUDA* object = nullptr;
  try {
    object = new HLXOptraImpl_CUDA(mediaPath, paramFilePath, hostBuffers, workers, active, device, useCreate3,
                                   metadataFlag, source);
  } catch (...) {
    return nullptr;
  }
  // Construction can succeed without a device. Callers that name a device set requireDevice, so
  // they get null instead of an object that has none; the others keep the object as it is.
  if (requireDevice) {
    std::int32_t index = -1;
    if (!object->GetCUDADeviceIndex(index)) {
      delete object;
      return nullptr;
    }
  }
  return object;
}

// Tries CUDA first and falls back to the processor when CUDA is not usable or construction throws.
// No device is demanded, so a CUDA object without one is still returned and does not lead to the
// fallback.
HLXOptraIF* MakeOptraChosen(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active,
                            HLXOptraClipSource* source) {
  HLXOptraIF* object = nullptr;
  if (IsOptraCUDAUsable())
    object = MakeOptraCUDA(mediaPath, nullptr, 0, workers, active, -1, false, false, true, source);
  if (object != nullptr) return object;
  object = MakeOptraCPU(mediaPath, nullptr, workers, active, true, source);
  // SIMD is switched off on the object only when both probes fail; either instruction set is
  // enough to leave it on.
  if (object != nullptr && !ProbeOptraSIMD_AVX2() && !ProbeOptraSIMD_SSE4_1()) object->SetNoSIMD(1);
  return object;
}

}  // namespace hlx::optra

using namespace hlx::optra;

namespace HLXOptraDLL {

// The result speaks only for the calibration library. With a null path it is false, although the
// memory figure and the SIMD flags have been set by then.
bool InitializeOptraDLL(const char16_t* calibrationLibraryPath) {
  ReadOptraTotalPhysicalMemory();
  // Held to the end of the function, so concurrent callers also prepare the calibration library
  // one at a time.
  std::lock_guard<std::mutex> hold(g_initialisationLock);
  // The SIMD switches take effect on the shared flags at the first call only; changing one later
  // does not alter them through this function.
  if (!g_capabilitiesProbed) {
    SetOptraSIMDFlags(ProbeOptraSIMD_AVX2(), ProbeOptraSIMD_SSE4_1());
    g_capabilitiesProbed = true;
  }
  if (calibrationLibraryPath == nullptr) return false;
  try {
    return PrepareAutoCalibration(calibrationLibraryPath);
  } catch (...) {
    return false;
  }
}

HLXOptraIF* Create(const char16_t* mediaPath) {
  const std::uint32_t count = hlx::sysinfo::UsableProcessorCount();
  std::uint32_t workers = 1, active = 1;
  OptraDefaultCounts(count, workers, active);
  return Create(mediaPath, workers, active);
}

HLXOptraIF* Create(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active) {
  return MakeOptraChosen(mediaPath, workers, active, nullptr);
}

HLXOptraIF* CreateCPU(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active) {
  return MakeOptraCPU(mediaPath, nullptr, workers, active, true, nullptr);
}

HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active) {
  // The default depends on the memory figure, so before InitializeOptraDLL has read it this asks
  // for 3 buffers.
  return MakeOptraCUDA(mediaPath, nullptr, DefaultHostBufferCount(), workers, active, -1, false, false, true,
                       nullptr);
}

// The two overloads with four arguments differ only in integer types: here a 64-bit buffer count
// comes first, in the next one a signed device index comes last. Plain int arguments select the
// device overload, because its last parameter matches exactly.
HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint64_t hostBuffers, std::uint32_t workers,
                       std::uint32_t active) {
  return MakeOptraCUDA(mediaPath, nullptr, hostBuffers, workers, active, -1, false, false, true, nullptr);
}

HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint32_t workers, std::uint32_t active, std::int32_t device) {
  return MakeOptraCUDA(mediaPath, nullptr, DefaultHostBufferCount(), workers, active, device, true, true, true,
                       nullptr);
}

HLXOptraIF* CreateCUDA(const char16_t* mediaPath, std::uint64_t hostBuffers, std::uint32_t workers,
                       std::uint32_t active, std::int32_t device) {
  return MakeOptraCUDA(mediaPath, nullptr, hostBuffers, workers, active, device, true, true, true, nullptr);
}

bool InitializeStabParamCreator(const char16_t* avc, const char16_t* hevc, const char16_t* rawSdk) {
  return StabInitializeCreator(avc, hevc, rawSdk, nullptr);
}

bool InitializeStabParamCreatorEx(const char16_t* avc, const char16_t* hevc, const char16_t* rawSdk,
                                  const char16_t* lutDirectory) {
  return StabInitializeCreator(avc, hevc, rawSdk, lutDirectory);
}

HLXStabParamCreatorIF* GetCreator() {
  std::lock_guard<std::mutex> hold(g_creatorLock);
  // Created on first use and shared from then on. If creation gives null, nothing is remembered
  // and the next call tries again.
  if (g_creator == nullptr) g_creator = StabCreateCreator();
  return g_creator;
}

bool HasOptraParam(const char16_t* mediaPath) { return StabHasSidecar(mediaPath, 1); }

bool HasOptraParamEx(const char16_t* mediaPath, StabParamMode mode) {
  // Modes outside 1 to 3 are answered here without a side-car lookup.
  if (mode < StabParamMode_1 || mode > StabParamMode_3) return false;
  return StabHasSidecar(mediaPath, mode);
}

bool IsStabCompatibleEx(const char16_t* mediaPath, StabParamMode mode) { return StabIsMovieCompatible(mediaPath, mode); }

bool IsStabCompatibleEx(const HLXOptraIF* transform, StabParamMode mode) {
  // This overload turns down the None mode itself; the one taking a path passes every mode on.
  if (mode == StabParamMode_None || transform == nullptr) return false;
  return StabIsMovieCompatible(transform->GetMediaFilePath(), mode);
}

}  // namespace HLXOptraDLL

namespace HLXOptraDLLEx {

HLXOptraIF* CreateCPU(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
                      std::uint32_t active, bool metadataFlag) {
  return MakeOptraCPU(mediaPath, paramFilePath, workers, active, metadataFlag, nullptr);
}

HLXOptraIF* CreateCUDA(const char16_t* mediaPath, const char16_t* paramFilePath, std::uint32_t workers,
                       std::uint32_t active, std::int32_t device, bool metadataFlag) {
  return MakeOptraCUDA(mediaPath, paramFilePath, 0, workers, active, device, true, true, metadataFlag, nullptr);
}

HLXOptraIFEx* GetOptraIFEx(HLXOptraIF* transform) {
  // A null transform gives a null cast result, so null in gives null out, as does an object of
  // another class.
  auto* impl = dynamic_cast<HLXOptraImpl*>(transform);
  return impl != nullptr ? impl->GetOptraIFEx() : nullptr;
}

const HLXOptraIFEx* GetOptraIFEx(const HLXOptraIF* transform) {
  const auto* impl = dynamic_cast<const HLXOptraImpl*>(transform);
  return impl != nullptr ? impl->GetOptraIFEx() : nullptr;
}

HLXStabParamCreatorIFEx* GetStabParamCreatorIFEx(HLXStabParamCreatorIF* creator) {
  // Only the creator GetCreator gave: another pointer is never looked into.
  std::lock_guard<std::mutex> hold(g_creatorLock);
  // Until GetCreator has made the creator, every pointer is turned down.
  if (creator == nullptr || creator != g_creator) return nullptr;
  return dynamic_cast<HLXStabParamCreatorIFEx*>(creator);
}

std::string GetRollingShutterDelay(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  try {
    return StabRollingShutterDelay(common, video);
  } catch (...) {
    return {};
  }
}

}  // namespace HLXOptraDLLEx

namespace HLXOptraDLLStuffs {

bool CanUseOptraSIMD_AVX2() { return ProbeOptraSIMD_AVX2(); }
bool CanUseOptraSIMD_SSE4_1() { return ProbeOptraSIMD_SSE4_1(); }
bool CanUseOptraCUDA() { return IsOptraCUDAUsable(); }

// Reports the first usable device, else the first one that could be described, else 0. With an
// unusable 4 GiB device listed before a usable 8 GiB one the answer is 8 GiB; if neither is usable
// it is 4 GiB.
std::uint64_t GetGPUMemorySize() {
  if (!g_cudaBound.load()) return 0;
  const OptraCUDAEntries& cuda = GetOptraCUDAEntries();
  void* list = nullptr;
  if (!cuda.copyList(&list)) return 0;
  const std::uint32_t count = cuda.listCount(list);
  std::uint64_t result = 0;
  bool described = false;
  for (std::uint32_t i = 0; i < count; ++i) {
    HLXOptraCUDAGPUInfo info;
    if (!cuda.listInfo(list, i, &info)) continue;
    if (info.usable != 0) {
      result = info.totalMemory;
      break;
    }
    // Remembers only the first unusable device as the fallback; the loop goes on, since a usable
    // one further down replaces it.
    if (!described) {
      result = info.totalMemory;
      described = true;
    }
  }
  // Both ways out of the loop come through here, so a list that was copied is released once, by
  // the library that made it.
  cuda.freeList(list);
  return result;
}

bool SetOptraCUDADLLFilepath(const char16_t* path) {
  try {
    // Path conversion and allocation can throw. The bound flag is set last, so an exception before
    // that leaves the library unbound and the call can be repeated.
    return BindOptraCUDA(path);
  } catch (...) {
    return false;
  }
}

}  // namespace HLXOptraDLLStuffs
