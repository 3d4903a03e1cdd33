// The GPU list and the device-information list over a scripted CUDA call
// table (devices, failed reads, which device each probe ran on), and the
// built library loaded by path as its users load it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/dlupscale/devices/HLXDeviceInfo.h"
#include "libs/optracuda/HLXOptraCUDAGPUList.h"

namespace {

// One fake GPU. The two failure flags come last and default to false, so a table row names them
// only when a read or a probe has to fail.
struct ScriptedDevice {
  const char* name;
  int major, minor;
  std::uint64_t memory;
  bool propsFail = false;
  bool allocateFails = false;
};

// The call table holds plain function pointers, which cannot carry state, so the fakes share these
// globals. The fixture resets the others but not g_devices: a test that reads devices must set its
// own list.
std::vector<ScriptedDevice> g_devices;
bool g_countFails = false;
int g_current = 0;
std::vector<std::string> g_log;

// Logs the call before failing, and leaves *count unwritten on failure.
int Count(int* count) {
  g_log.push_back("count");
  if (g_countFails) return kHLXCudaErrorInsufficientDriver;
  *count = static_cast<int>(g_devices.size());
  return 0;
}
int Props(HLXCudaDeviceProps* p, int i) {
  g_log.push_back("props " + std::to_string(i));
  // The checked access throws on an index outside the script, so a stray device number fails the
  // test instead of reading past the vector.
  const ScriptedDevice& d = g_devices.at(static_cast<std::size_t>(i));
  if (d.propsFail) return kHLXCudaErrorInvalidDevice;
  std::snprintf(p->name, sizeof p->name, "%s", d.name);
  p->major = d.major;
  p->minor = d.minor;
  p->totalGlobalMem = d.memory;
  return 0;
}
// A refused index is logged too, but the current device stays as it was.
int Select(int device) {
  g_log.push_back("select " + std::to_string(device));
  if (device < 0 || device >= static_cast<int>(g_devices.size())) return kHLXCudaErrorInvalidDevice;
  g_current = device;
  return 0;
}
int Current(int* device) {
  *device = g_current;
  return 0;
}
// The log line names the device current at the time of the call, which is how a test proves where
// a probe ran. Success hands out the address of g_current as a non-null marker that owns no
// memory, so Free has nothing to release.
int Allocate(void** p, std::size_t bytes) {
  g_log.push_back("allocate " + std::to_string(bytes) + " on " + std::to_string(g_current));
  if (g_devices.at(static_cast<std::size_t>(g_current)).allocateFails) return kHLXCudaErrorMemoryAllocation;
  *p = &g_current;
  return 0;
}
int Free(void*) {
  g_log.push_back("free on " + std::to_string(g_current));
  return 0;
}

// Only the calls the lists are expected to make are filled in; the rest keep what the empty
// initialiser gives them. A list that starts using another runtime call needs a fake for it here.
const HLXCudaRuntimeTable kScripted = [] {
  HLXCudaRuntimeTable t{};
  t.getDeviceCount = Count;
  t.getDeviceProperties = Props;
  t.selectDevice = Select;
  t.getDevice = Current;
  t.allocate = Allocate;
  t.freeMemory = Free;
  return t;
}();

class GPUList : public ::testing::Test {
 protected:
  void SetUp() override {
    HLXSetCudaRuntimeTable(&kScripted);
    g_countFails = false;
    g_current = 0;
    g_log.clear();
  }
  // Passing null puts the real runtime back, so later tests do not see the scripted devices.
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

// Decimal, not 2^30: 4 * kGB must be exactly 4,000,000,000 to sit on the usability limit that the
// edge devices test.
constexpr std::uint64_t kGB = 1000000000ULL;

TEST_F(GPUList, RecordsCapabilityMemoryAndUsability) {
  g_devices = {
      {"kepler", 3, 5, 6 * kGB},               // too old for the kernels
      {"edge", 7, 5, 4 * kGB},                 // memory not above 4,000,000,000
      {"ampere", 8, 6, 8 * kGB},               // usable
      {"broken", 8, 6, 8 * kGB, true},         // properties cannot be read: zero record
      {"no memory", 8, 6, 8 * kGB, false, true},  // the probe fails
      {"turing", 7, 5, 4 * kGB + 1},           // usable
  };
  g_current = 0;
  void* list = reinterpret_cast<void*>(1);
  ASSERT_TRUE(CopyOptraCUDAGPUList(&list));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(GetOptraCUDAGPUCount(list), 6u);
  // Reads the count through the handle's struct as well, so the stored field and the accessor must
  // agree.
  EXPECT_EQ(static_cast<const OptraCUDAGPUList*>(list)->count, 6u);

  // Row 3 is the unreadable device. It is compared as raw bytes below, not field by field.
  const struct { int index; const char* name; int major, minor; std::uint64_t memory; int usable; } expect[] = {
      {0, "kepler", 3, 5, 6 * kGB, 0},  {1, "edge", 7, 5, 4 * kGB, 0},       {2, "ampere", 8, 6, 8 * kGB, 1},
      {0, "", 0, 0, 0, 0},             {4, "no memory", 8, 6, 8 * kGB, 0}, {5, "turing", 7, 5, 4 * kGB + 1, 1},
  };
  for (int i = 0; i < 6; ++i) {
    HLXOptraCUDAGPUInfo info;
    // Filling the record with 0xCC first means that any byte the call fails to write shows up in
    // the zero checks.
    std::memset(static_cast<void*>(&info), 0xCC, sizeof info);
    ASSERT_TRUE(GetOptraCUDAGPUInfo(list, i, &info));
    if (i == 3) {
      // The whole record has to be zero, its device index included, so slot 3 reports index 0 and
      // cannot be told from device 0 by that field.
      const std::vector<std::uint8_t> zero(sizeof info, 0);
      EXPECT_EQ(std::memcmp(&info, zero.data(), sizeof info), 0) << "the unreadable device keeps a zero record";
      continue;
    }
    EXPECT_EQ(info.deviceIndex, expect[i].index);
    EXPECT_STREQ(info.name, expect[i].name);
    EXPECT_EQ(info.major, expect[i].major);
    EXPECT_EQ(info.minor, expect[i].minor);
    EXPECT_EQ(info.totalMemory, expect[i].memory);
    EXPECT_EQ(info.usable, expect[i].usable) << expect[i].name;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    // These bytes must read zero despite the 0xCC fill, so the call has to write them as well. The
    // offsets are tied to the record's layout and have to change with it.
    for (int r = 260; r < 264; ++r) EXPECT_EQ(bytes[r], 0);
    for (int r = 281; r < 288; ++r) EXPECT_EQ(bytes[r], 0);
  }
  // Every probe allocated zero bytes on the device it was testing, and the
  // caller's current device was put back.
  const std::vector<std::string> probes = {"allocate 0 on 2", "allocate 0 on 4", "allocate 0 on 5"};
  // Devices 0, 1 and 3 must not appear: capability, memory or the failed read rules them out
  // before any allocation. Device 4 does appear, because only the probe can show that it fails.
  std::vector<std::string> allocations;
  for (const auto& line : g_log)
    if (line.rfind("allocate", 0) == 0) allocations.push_back(line);
  // Comparing whole vectors also catches a repeated probe or a different order.
  EXPECT_EQ(allocations, probes);
  EXPECT_EQ(g_current, 0);

  // Six records have indices 0 to 5, so -1 and 6 are the nearest invalid ones on either side.
  HLXOptraCUDAGPUInfo info{};
  EXPECT_FALSE(GetOptraCUDAGPUInfo(list, -1, &info));
  EXPECT_FALSE(GetOptraCUDAGPUInfo(list, 6, &info));
  EXPECT_FALSE(GetOptraCUDAGPUInfo(nullptr, 0, &info));
  EXPECT_EQ(GetOptraCUDAGPUCount(nullptr), 0u);
  FreeOptraCUDAGPUList(list);
}

TEST_F(GPUList, FailedCountIsFalseAndNoDevicesIsAnEmptyList) {
  g_countFails = true;
  // Starts as a non-null dummy so that the null check below proves the failing call overwrote it.
  void* list = reinterpret_cast<void*>(1);
  EXPECT_FALSE(CopyOptraCUDAGPUList(&list));
  EXPECT_EQ(list, nullptr);
  EXPECT_FALSE(CopyOptraCUDAGPUList(nullptr));

  g_countFails = false;
  // Zero devices is a success: the caller gets a real, empty list and still has to free it.
  g_devices.clear();
  ASSERT_TRUE(CopyOptraCUDAGPUList(&list));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetOptraCUDAGPUCount(list), 0u);
  EXPECT_FALSE(GetOptraCUDAGPUInfo(list, 0, nullptr));
  FreeOptraCUDAGPUList(list);
}

TEST_F(GPUList, DeviceInformationListsFromCapability75WithSourceTag2) {
  g_devices = {
      {"kepler", 3, 5, 6 * kGB},
      {"edge", 7, 5, 4 * kGB},  // exactly 4,000,000,000 bytes: listed here, not usable above
      {"ampere", 8, 6, 8 * kGB},
      {"broken", 8, 6, 8 * kGB, true},
  };
  HLXSupportedCUDADevicesImpl* list = HLXCreateDeviceInfoArray();
  ASSERT_NE(list, nullptr);
  // The 3.5 device and the unreadable one are left out rather than kept as zero records, so
  // positions here differ from device numbers: entry 0 is device 1 and entry 1 is device 2.
  ASSERT_EQ(HLXGetDeviceInfoCount(list), 2u);
  HLXDeviceInfo info{};
  ASSERT_TRUE(HLXGetDeviceInfo(list, 0, &info));
  EXPECT_EQ(info.deviceNo, 1);
  EXPECT_EQ(info.totalGlobalMem, 4 * kGB);
  EXPECT_EQ(info.supportFlags, 2);
  ASSERT_TRUE(HLXGetDeviceInfo(list, 1, &info));
  EXPECT_EQ(info.deviceNo, 2);
  EXPECT_EQ(info.major * 10 + info.minor, 86);
  EXPECT_FALSE(HLXGetDeviceInfo(list, 2, &info));
  HLXReleaseDeviceInfoArray(list);

  // A failed count gives a non-null empty list here, while CopyOptraCUDAGPUList reports false and
  // null. This list still needs its release.
  g_countFails = true;
  list = HLXCreateDeviceInfoArray();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(HLXGetDeviceInfoCount(list), 0u);
  HLXReleaseDeviceInfoArray(list);
}

// The built library, loaded by path: its eight list exports resolve, and on
// a machine without a CUDA driver the GPU list fails and the
// device-information list is empty.
TEST(GPUListLibrary, LoadedByPathReportsNoDeviceWithoutADriver) {
  const std::string path = std::string(HLX_BIN_DIR) + "/libHLXOptraCUDADLL.so";
  // RTLD_NOW resolves undefined functions at load, so a missing one fails here and not at a later
  // call; RTLD_LOCAL keeps the library's symbols from serving other libraries.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // The lookup uses plain names, so it succeeds only while the exports keep C linkage.
  for (const char* name : {"CopyOptraCUDAGPUList", "GetOptraCUDAGPUCount", "GetOptraCUDAGPUInfo",
                           "FreeOptraCUDAGPUList", "HLXCreateDeviceInfoArray", "HLXGetDeviceInfoCount",
                           "HLXGetDeviceInfo", "HLXReleaseDeviceInfoArray"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  // The compiler cannot check these casts against the library: a changed signature has to be
  // changed here by hand.
  auto copy = reinterpret_cast<bool (*)(void**)>(dlsym(lib, "CopyOptraCUDAGPUList"));
  auto create = reinterpret_cast<HLXSupportedCUDADevicesImpl* (*)()>(dlsym(lib, "HLXCreateDeviceInfoArray"));
  auto count = reinterpret_cast<std::uint64_t (*)(HLXSupportedCUDADevicesImpl*)>(dlsym(lib, "HLXGetDeviceInfoCount"));
  auto release = reinterpret_cast<void (*)(HLXSupportedCUDADevicesImpl*)>(dlsym(lib, "HLXReleaseDeviceInfoArray"));
  ASSERT_TRUE(copy && create && count && release);

  // Whether this machine has a driver, asked of the real runtime.
  int devices = 0;
  HLXSetCudaRuntimeTable(nullptr);
  // A successful call counts as a driver even if it reports zero devices. The skip leaves the test
  // at once, which is why the library is closed first.
  if (HLXActiveCudaRuntime().getDeviceCount(&devices) == kHLXCudaSuccess) {
    dlclose(lib);
    GTEST_SKIP() << "this machine has a CUDA driver";
  }
  void* list = reinterpret_cast<void*>(1);
  EXPECT_FALSE(copy(&list));
  EXPECT_EQ(list, nullptr);
  HLXSupportedCUDADevicesImpl* info = create();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(count(info), 0u);
  // The list goes back through the library's own release function, and before dlclose, after which
  // these function pointers may no longer be called.
  release(info);
  dlclose(lib);
}

}  // namespace

namespace {

// Builds a properties record for the host device's script; fields not named here keep their
// initial values.
HLXCudaDeviceProps Device(const char* name, int major, int minor, std::uint64_t memory) {
  HLXCudaDeviceProps p{};
  std::snprintf(p.name, sizeof p.name, "%s", name);
  p.major = major;
  p.minor = minor;
  p.totalGlobalMem = memory;
  return p;
}

// The same lists on the host device with chosen devices and failures.
class GPUListOnHostDevice : public ::testing::Test {
 protected:
  void SetUp() override { HLXSetCudaRuntimeTable(&HLXHostCudaRuntime()); }
  // Runs even when an ASSERT leaves the test early, so neither the script nor the host table
  // carries over into the next test.
  void TearDown() override {
    HLXSetHostDeviceScript(nullptr);
    HLXSetCudaRuntimeTable(nullptr);
  }
};

TEST_F(GPUListOnHostDevice, ChosenDevicesAndInjectedFailures) {
  HLXHostDeviceScript script;
  script.devices = {Device("kepler", 3, 5, 6 * kGB), Device("turing", 7, 5, 4 * kGB), Device("ampere", 8, 6, 8 * kGB),
                    Device("unreadable", 8, 6, 8 * kGB)};
  // One code per device, in device order: 0 lets the read succeed, and the fourth device fails it.
  script.propertiesErrors = {0, 0, 0, kHLXCudaErrorInvalidDevice};
  HLXSetHostDeviceScript(&script);

  void* list = nullptr;
  ASSERT_TRUE(CopyOptraCUDAGPUList(&list));
  ASSERT_EQ(GetOptraCUDAGPUCount(list), 4u);
  HLXOptraCUDAGPUInfo info{};
  // The 7.5 device has exactly 4,000,000,000 bytes, so it is not usable here although the
  // device-information list below includes it.
  const int usable[] = {0, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(GetOptraCUDAGPUInfo(list, i, &info));
    EXPECT_EQ(info.usable, usable[i]) << i;
  }
  // Depends on the loop above ending at index 3, whose record info still holds.
  EXPECT_EQ(info.totalMemory, 0u);  // the unreadable device's zero record
  EXPECT_FALSE(GetOptraCUDAGPUInfo(list, -1, &info));
  EXPECT_FALSE(GetOptraCUDAGPUInfo(list, 4, &info));
  FreeOptraCUDAGPUList(list);
  const auto log = HLXTakeHostDeviceLog();
  // Together with the count of one below, this shows that device 2 was the only one probed.
  EXPECT_NE(std::find(log.begin(), log.end(), "allocate 0 on 2"), log.end());
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("allocate", 0) == 0; }),
            1);

  HLXSupportedCUDADevicesImpl* devices = HLXCreateDeviceInfoArray();
  ASSERT_EQ(HLXGetDeviceInfoCount(devices), 2u);  // 7.5 with exactly 4,000,000,000 bytes, and 8.6
  HLXReleaseDeviceInfoArray(devices);

  script.countError = kHLXCudaErrorNoDevice;
  // The script is installed again after the change, so the new error applies whether the host
  // device copies the script or refers to it.
  HLXSetHostDeviceScript(&script);
  // The earlier list is already freed and list is only an output here; after a failed copy there
  // is nothing to free.
  EXPECT_FALSE(CopyOptraCUDAGPUList(&list));
  devices = HLXCreateDeviceInfoArray();
  EXPECT_EQ(HLXGetDeviceInfoCount(devices), 0u);
  HLXReleaseDeviceInfoArray(devices);
}

}  // namespace
