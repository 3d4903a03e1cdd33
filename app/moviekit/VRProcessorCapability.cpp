/*
 * Asks three libraries which GPUs they support, merges the answers into one record per device
 * number, picks a single device and derives from its memory and support bits what work may run on
 * it. Probe builds the paths and InventoryGpuDevices reads and merges the lists through
 * ReadDeviceList, which holds each library open only while its list is read. UpdateUseFlags works
 * purely from the fields Probe stored, so it has to follow Probe and run again when the kind of
 * clip changes.
 */
#include "app/moviekit/VRProcessorCapability.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/foundation/HLXSharedHelpers.h"
#include "app/moviekit/VROutsideLibraryFolder.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/Text.h"

namespace {

using CreateArray = void* (*)();
using GetCount = std::uint64_t (*)(void*);
using GetInfo = bool (*)(void*, std::uint64_t, VRGpuDeviceRecord*);
using ReleaseArray = void (*)(void*);

// The device lists' support bits.
constexpr std::uint32_t kRawBit = 1, kTransformBit = 2, kUpscaleBit = 4;

// Memory tiers, in thousands of bytes.
constexpr std::uint64_t kTopTier = 8000000;
constexpr std::uint64_t kMiddleTier = 4000000;

// A key counts only when those before it tie: a 7.5 device with 24 GB loses to an 8.0 one with 8
// GB. Two records with equal keys are not preferred either way.
bool Preferred(const VRGpuDeviceRecord& a, const VRGpuDeviceRecord& b) {
  if (a.major != b.major) return a.major > b.major;
  if (a.minor != b.minor) return a.minor > b.minor;
  if (a.totalMemory != b.totalMemory) return a.totalMemory > b.totalMemory;
  return a.deviceNumber < b.deviceNumber;
}

// At most 255 characters are taken, so the terminator fits even if the source has none.
void CopyName(char (&to)[260], const char (&from)[256]) {
  std::size_t n = 0;
  while (n < 255 && from[n] != '\0') ++n;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

LibraryModule::LibraryModule(const char16_t* path) : m_path(path != nullptr ? path : u"") {
  // By absolute path only; the library's own folder serves its companions
  // through their run paths.
  const std::string file = hlx::text::Utf16ToUtf8(m_path);
  // A failed open does not throw; the object stays usable and GetProc then returns null for every
  // name.
  if (!m_library.Open(file)) {
    const std::string stem = std::filesystem::path(file).stem().string();
    DebugPrint("LoadLibraryW(%s) Error : %u \n", stem.c_str(), static_cast<unsigned>(errno));
  }
}

// The cached addresses point into the library, so none of them may be called once the object is
// gone.
LibraryModule::~LibraryModule() {
  m_cache.clear();
  m_library.Close();
}

void* LibraryModule::GetProc(const char* name) {
  if (name == nullptr) return nullptr;
  if (auto found = m_cache.find(name); found != m_cache.end()) return found->second;
  if (!m_library.IsOpen()) return nullptr;
  void* address = m_library.Symbol(name);
  if (address == nullptr) {
    DebugPrint("GetProcAddress(%s) Error : %u \n", name, static_cast<unsigned>(errno));
    return nullptr;
  }
  // Only found names are cached; a missing one is looked up and logged again at the next call.
  m_cache.emplace(name, address);
  return address;
}

std::size_t ReadDeviceList(const char16_t* path, std::vector<VRGpuDeviceRecord>& list) {
  const std::size_t before = list.size();
  LibraryModule module(path);
  auto create = reinterpret_cast<CreateArray>(module.GetProc("HLXCreateDeviceInfoArray"));
  auto count = reinterpret_cast<GetCount>(module.GetProc("HLXGetDeviceInfoCount"));
  auto get = reinterpret_cast<GetInfo>(module.GetProc("HLXGetDeviceInfo"));
  auto release = reinterpret_cast<ReleaseArray>(module.GetProc("HLXReleaseDeviceInfoArray"));
  // All four functions are checked before the first is called, so no array is created that could
  // not be released.
  if (create == nullptr || count == nullptr || get == nullptr || release == nullptr) return 0;
  void* array = create();
  if (array == nullptr) return 0;
  const std::uint64_t n = count(array);
  for (std::uint64_t i = 0; i < n; ++i) {
    // A new record for each index: a field the library leaves unset holds its default, not the
    // value of the device before.
    VRGpuDeviceRecord record;
    if (get(array, i, &record)) {
      record.name[sizeof record.name - 1] = '\0';  // whatever the library wrote
      list.push_back(record);
    }
  }
  release(array);
  return list.size() - before;
}

bool InventoryGpuDevices(const char16_t* rawSdkPath, const char16_t* cudaTransformPath, const char16_t* upscalerPath,
                         VRGpuDeviceFields& out) {
  std::vector<VRGpuDeviceRecord> lists[3];
  // The order matters for a device in several lists: name, capability and memory come from the
  // first list that has it, the CUDA transform library's before the others.
  const char16_t* paths[3] = {cudaTransformPath, rawSdkPath, upscalerPath};
  for (int i = 0; i < 3; ++i)
    if (paths[i] != nullptr) ReadDeviceList(paths[i], lists[i]);
  std::map<std::int32_t, VRGpuDeviceRecord> devices;
  for (const auto& list : lists) {
    for (const VRGpuDeviceRecord& record : list) {
      // Example: device 0 listed first with bits 2 and then with bits 1 stays one record, with
      // bits 3.
      auto [at, added] = devices.emplace(record.deviceNumber, record);
      if (!added) at->second.supportBits |= record.supportBits;
    }
  }
  if (devices.empty()) return false;
  // Points into the map, which must stay unchanged until the fields are copied out.
  const VRGpuDeviceRecord* chosen = nullptr;
  for (const auto& [number, record] : devices)
    if (chosen == nullptr || Preferred(record, *chosen)) chosen = &record;
  out.deviceNumber = chosen->deviceNumber;
  CopyName(out.deviceName, chosen->name);
  out.deviceMemory = chosen->totalMemory;
  out.supportBits = chosen->supportBits;
  return true;
}

bool HasAmdAdapter() {
  hlx::sysinfo::DisplayAdapter adapter;
  if (!hlx::sysinfo::FirstDisplayAdapter(adapter)) return false;
  return adapter.name.find("AMD") != std::string::npos || adapter.name.find("Radeon") != std::string::npos;
}

std::u16string ProgramFolderPath(const char16_t* name) {
  return hlx::text::Utf8ToUtf16(VROutsideLibraryPath(hlx::text::Utf16ToUtf8(name != nullptr ? name : u"")));
}

void VRProcessorCapability::Probe(VRProcessorCapability& capability) {
  // The reset comes first because the inventory writes nothing when it finds no device; values of
  // an earlier probe would otherwise remain.
  capability = VRProcessorCapability{};
  const std::u16string raw = ProgramFolderPath(u"KrxSdk");
  const std::u16string cuda = ProgramFolderPath(u"HLXOptraCUDADLL");
  const std::u16string upscaler = ProgramFolderPath(u"HLXDLUpscale");
  VRGpuDeviceFields device;
  if (InventoryGpuDevices(raw.c_str(), cuda.c_str(), upscaler.c_str(), device)) {
    capability.mode = 2;
    capability.deviceNumber = device.deviceNumber;
    std::memcpy(capability.deviceName, device.deviceName, sizeof capability.deviceName);
    capability.deviceMemory = device.deviceMemory;
    capability.supportBits = device.supportBits;
  }
  capability.amdAdapter = HasAmdAdapter();
}

void VRProcessorCapability::UpdateUseFlags(VRProcessorCapability& capability, bool rawClip) {
  // Whole thousands of bytes: 7,999,999,999 gives 7999999 and stays in the middle tier,
  // 8,000,000,000 reaches the top one. Without a device the memory is 0 and all three flags stay
  // false.
  const std::uint64_t m = capability.deviceMemory / 1000;
  const std::uint32_t bits = capability.supportBits;
  capability.rawGPU = capability.transformGPU = capability.upscaleGPU = false;
  if (m >= kTopTier) {
    capability.rawGPU = (bits & kRawBit) != 0;
    capability.transformGPU = (bits & kTransformBit) != 0;
    capability.upscaleGPU = (bits & kUpscaleBit) != 0 && !rawClip;
  } else if (m >= kMiddleTier) {
    // In this tier raw development and the other two uses exclude each other. With 6 GB and bits
    // 7, a raw clip gets rawGPU alone, another clip gets transformGPU and upscaleGPU.
    if (rawClip) {
      capability.rawGPU = (bits & kRawBit) != 0;
    } else {
      capability.transformGPU = (bits & kTransformBit) != 0;
      capability.upscaleGPU = (bits & kUpscaleBit) != 0;
    }
  }
}
