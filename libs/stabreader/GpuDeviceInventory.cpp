/*
 * Loads a device-information library for the length of one query, reads its device records, merges
 * them by device number and stores the best in one process-wide selection. TakeGpuDeviceInventory
 * drives the query and the choice; readers of the selection get a reference to that same object,
 * so a later successful inventory changes what they see.
 */
#include "libs/stabreader/GpuDeviceInventory.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/foundation/HLXSharedHelpers.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/text/Text.h"

namespace {

SelectedGpuDevice g_selected;

using CreateProc = HLXSupportedCUDADevicesImpl* (*)();
using CountProc = std::uint64_t (*)(HLXSupportedCUDADevicesImpl*);
using GetProc = bool (*)(HLXSupportedCUDADevicesImpl*, std::uint64_t, HLXDeviceInfo*);
using ReleaseProc = void (*)(HLXSupportedCUDADevicesImpl*);

// Memory counts only between equal versions: 8.6 with 8 GiB beats 7.5 with 24 GiB.
bool Better(const HLXDeviceInfo& a, const HLXDeviceInfo& b) {
  if (a.major != b.major) return a.major > b.major;
  if (a.minor != b.minor) return a.minor > b.minor;
  if (a.totalGlobalMem != b.totalGlobalMem) return a.totalGlobalMem > b.totalGlobalMem;
  return a.deviceNo < b.deviceNo;
}

}  // namespace

bool QueryDeviceModule(const std::u16string& path, std::vector<HLXDeviceInfo>& list) {
  hlx::dynlib::Library module;
  const std::string file = hlx::text::Utf16ToUtf8(path);
  if (!module.Open(file)) {
    const std::string stem = std::filesystem::path(file).stem().string();
    DebugPrint("LoadLibraryW(%s) Error : %u \n", stem.c_str(), static_cast<unsigned>(errno));
    return false;
  }
  auto create = module.Function<CreateProc>("HLXCreateDeviceInfoArray");
  auto count = module.Function<CountProc>("HLXGetDeviceInfoCount");
  auto get = module.Function<GetProc>("HLXGetDeviceInfo");
  auto release = module.Function<ReleaseProc>("HLXReleaseDeviceInfoArray");
  // Checked before create() runs, so no array is made that could not be released.
  if (!create || !count || !get || !release) return false;
  const std::size_t before = list.size();
  if (HLXSupportedCUDADevicesImpl* devices = create()) {
    const std::uint64_t n = count(devices);
    for (std::uint64_t i = 0; i < n; ++i) {
      HLXDeviceInfo record{};
      record.deviceNo = -1;
      if (get(devices, i, &record)) list.push_back(record);
    }
    release(devices);
  }
  // Counts only what this call added: a list that came in with 3 records and gained none gives
  // false.
  return list.size() > before;
}

int TakeGpuDeviceInventory(const char16_t* path) {
  std::vector<HLXDeviceInfo> records;
  if (path != nullptr) QueryDeviceModule(path, records);
  std::map<std::int32_t, HLXDeviceInfo> devices;
  for (const HLXDeviceInfo& record : records) {
    // The first record of a device number supplies every field except the flags, which are
    // combined: flags 1 and 2 give 3.
    auto [at, inserted] = devices.emplace(record.deviceNo, record);
    if (!inserted) at->second.supportFlags |= record.supportFlags;
  }
  if (devices.empty()) return 0;
  const HLXDeviceInfo* best = nullptr;
  for (const auto& [number, record] : devices) {
    if (best == nullptr || Better(record, *best)) best = &record;
  }
  g_selected.deviceNumber = best->deviceNo;
  std::memset(g_selected.name, 0, sizeof g_selected.name);
  // The bound stops an unterminated source name from being read past its array; the zero fill
  // before it clears the tail of a longer earlier name.
  std::memcpy(g_selected.name, best->name, strnlen(best->name, sizeof best->name - 1));
  g_selected.totalGlobalMemory = best->totalGlobalMem;
  g_selected.sourceTags = best->supportFlags;
  return 1;
}

const SelectedGpuDevice& SelectedDevice() { return g_selected; }

void ResetSelectedDevice() { g_selected = SelectedGpuDevice{}; }

bool DevelopOnGpu(const SelectedGpuDevice& device) {
  return device.deviceNumber >= 0 && (device.sourceTags & 1) != 0;
}
