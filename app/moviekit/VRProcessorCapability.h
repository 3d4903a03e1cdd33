#pragma once
// Which NVIDIA GPU the program may use, and for what: raw development in the
// raw-movie SDK, the optical transform on CUDA, the neural upscaler. Probed
// once at start-up by asking the three libraries for the devices they
// support (each loaded by path from the outside-library folder only for the
// question), with a note of whether the first display adapter is an AMD one;
// the use flags are recomputed for each clip considered.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dynlib/DynamicLibrary.h"

// A device as the libraries' device-list functions deliver it.
struct VRGpuDeviceRecord {
  std::int32_t deviceNumber = -1;
  char name[256] = {};
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::uint32_t padding0 = 0;
  std::uint64_t totalMemory = 0;
  std::uint32_t supportBits = 0;  // 1 raw-movie SDK, 2 CUDA transform, 4 upscaler
  std::uint32_t padding1 = 0;
};
static_assert(sizeof(VRGpuDeviceRecord) == 288);
static_assert(offsetof(VRGpuDeviceRecord, major) == 260);
static_assert(offsetof(VRGpuDeviceRecord, totalMemory) == 272);
static_assert(offsetof(VRGpuDeviceRecord, supportBits) == 280);

// The chosen device, as the inventory hands it out.
struct VRGpuDeviceFields {
  std::int32_t deviceNumber = -1;
  char deviceName[260] = {};  // at most 255 characters
  std::uint64_t deviceMemory = 0;
  std::uint32_t supportBits = 0;
};

struct VRProcessorCapability {
  std::int32_t mode = 1;  // 1 no usable CUDA device, 2 a device was found
  bool rawGPU = false;
  bool transformGPU = false;
  bool upscaleGPU = false;
  std::int32_t deviceNumber = -1;
  char deviceName[260] = {};
  std::uint64_t deviceMemory = 0;
  std::uint32_t supportBits = 0;
  bool amdAdapter = false;

  // Everything back to its start value, then the inventory of the three
  // libraries beside the program and the AMD flag. The use flags stay
  // false until UpdateUseFlags.
  static void Probe(VRProcessorCapability& capability);
  // The three use flags for a clip, by the device's memory tier.
  static void UpdateUseFlags(VRProcessorCapability& capability, bool rawClip);
};

// Reads the device lists (the CUDA transform library, the raw-movie SDK,
// the upscaler; a null path is skipped), merges them by device number
// (OR-ing the support bits into the first record of a number) and chooses
// one: the highest major capability, then minor, then the most memory, then
// the lowest number. True with the chosen device in `out`; false and `out`
// untouched when no library lists a device.
bool InventoryGpuDevices(const char16_t* rawSdkPath, const char16_t* cudaTransformPath, const char16_t* upscalerPath,
                         VRGpuDeviceFields& out);

// Appends the devices the library at `path` lists; the number appended. A
// library that cannot be loaded or lacks one of the four device-list
// functions lists none.
std::size_t ReadDeviceList(const char16_t* path, std::vector<VRGpuDeviceRecord>& list);

// The first display adapter's name contains "AMD" or "Radeon" (letter case
// as written).
bool HasAmdAdapter();

// "<outside-library folder>/lib<name>.so".
std::u16string ProgramFolderPath(const char16_t* name);

// A library loaded for a few look-ups, freed with the object.
class LibraryModule {
 public:
  explicit LibraryModule(const char16_t* path);
  ~LibraryModule();
  LibraryModule(const LibraryModule&) = delete;
  LibraryModule& operator=(const LibraryModule&) = delete;

  bool IsLoaded() const { return m_library.IsOpen(); }
  // A cached address at once; null without the library or the name.
  void* GetProc(const char* name);

 private:
  std::u16string m_path;
  hlx::dynlib::Library m_library;
  std::map<std::string, void*> m_cache;
};
