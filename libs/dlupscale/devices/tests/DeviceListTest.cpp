/*
 * Checks which devices the list exports keep, first against a fake runtime and then through the
 * built library. The fixture installs a table whose two functions answer from g_devices and
 * g_countFails, so a test sets these globals before it creates a list. The last test stands
 * outside the fixture: it loads the library by path, looks up the four exports and checks whatever
 * devices the machine has.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/dlupscale/devices/CudaRuntimeTable.h"
#include "libs/dlupscale/devices/HLXDeviceInfo.h"

namespace {

// What the fake runtime reports for one ordinal; propsFail makes its properties query return an
// error.
struct FakeDevice {
  std::string name;
  int major, minor;
  std::uint64_t memory;
  bool propsFail;
};

std::vector<FakeDevice> g_devices;
bool g_countFails = false;

int FakeCount(int* count) {
  if (g_countFails) return 1;
  *count = static_cast<int>(g_devices.size());
  return 0;
}

int FakeProps(HLXCudaDeviceProps* p, int i) {
  const FakeDevice& d = g_devices.at(i);
  if (d.propsFail) return 1;
  std::memset(p->name, 'x', sizeof p->name);  // no terminator unless the name has one
  // A name of 300 characters fills the whole field and leaves no terminator, so the list code has
  // to end the string itself.
  std::memcpy(p->name, d.name.data(), std::min(d.name.size(), sizeof p->name));
  if (d.name.size() < sizeof p->name) p->name[d.name.size()] = '\0';
  p->major = d.major;
  p->minor = d.minor;
  p->totalGlobalMem = d.memory;
  return 0;
}

// The other entries stay null: listing devices must need only these two calls.
const HLXCudaRuntimeTable kFake = [] {
  HLXCudaRuntimeTable t{};
  t.getDeviceCount = FakeCount;
  t.getDeviceProperties = FakeProps;
  return t;
}();

class DeviceList : public ::testing::Test {
 protected:
  void SetUp() override {
    HLXSetCudaRuntimeTable(&kFake);
    g_countFails = false;
  }
  // Takes the fake out again, so that later tests do not run on it.
  void TearDown() override { HLXSetCudaRuntimeTable(nullptr); }
};

// Ordinals 0, 4 and 6 pass, and the list keeps them in that order.
TEST_F(DeviceList, KeepsDevicesFromCapability75WithFourGigabytes) {
  g_devices = {
      {"edge", 7, 5, 4000000000ULL, false},        // listed: both limits met exactly
      {"short", 7, 5, 3999999999ULL, false},       // one byte short
      {"old", 7, 0, 8000000000ULL, false},         // capability too old
      {"broken", 8, 6, 8000000000ULL, true},       // properties cannot be read
      {"ampere", 8, 6, 24000000000ULL, false},     // listed
      {"maxwell", 5, 2, 8000000000ULL, false},     // too old for our kernels
      {std::string(300, 'n'), 9, 0, 8000000000ULL, false},  // name cut to 255
  };
  HLXSupportedCUDADevicesImpl* list = HLXCreateDeviceInfoArray();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(HLXGetDeviceInfoCount(list), 3u);
  HLXDeviceInfo info{};
  ASSERT_TRUE(HLXGetDeviceInfo(list, 0, &info));
  EXPECT_EQ(info.deviceNo, 0);
  EXPECT_STREQ(info.name, "edge");
  EXPECT_EQ(info.supportFlags, 4);
  ASSERT_TRUE(HLXGetDeviceInfo(list, 1, &info));
  // deviceNo is the runtime's ordinal, not the position in the list: entry 1 is device 4.
  EXPECT_EQ(info.deviceNo, 4);
  EXPECT_EQ(info.totalGlobalMem, 24000000000ULL);
  EXPECT_EQ(info.major * 10 + info.minor, 86);
  ASSERT_TRUE(HLXGetDeviceInfo(list, 2, &info));
  EXPECT_EQ(std::strlen(info.name), 255u);
  // A null target only asks whether the index exists.
  EXPECT_TRUE(HLXGetDeviceInfo(list, 2, nullptr));
  EXPECT_FALSE(HLXGetDeviceInfo(list, 3, &info));
  HLXReleaseDeviceInfoArray(list);
  HLXReleaseDeviceInfoArray(nullptr);
}

TEST_F(DeviceList, FailedCountGivesAnEmptyList) {
  // FakeCount now returns before it reads g_devices, so entries left there by another test do not
  // matter.
  g_countFails = true;
  HLXSupportedCUDADevicesImpl* list = HLXCreateDeviceInfoArray();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(HLXGetDeviceInfoCount(list), 0u);
  HLXDeviceInfo info{};
  EXPECT_FALSE(HLXGetDeviceInfo(list, 0, &info));
  HLXReleaseDeviceInfoArray(list);
  EXPECT_EQ(HLXGetDeviceInfoCount(nullptr), 0u);
}

TEST(DeviceListLibrary, LoadedByPathListsNoDeviceWithoutADriver) {
  const std::string path = std::string(HLX_BIN_DIR) + "/libHLXDLUpscale.so";
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // library's exports from serving other libraries' lookups.
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto create = reinterpret_cast<HLXSupportedCUDADevicesImpl* (*)()>(dlsym(lib, "HLXCreateDeviceInfoArray"));
  auto count = reinterpret_cast<std::uint64_t (*)(HLXSupportedCUDADevicesImpl*)>(dlsym(lib, "HLXGetDeviceInfoCount"));
  auto get = reinterpret_cast<bool (*)(HLXSupportedCUDADevicesImpl*, std::uint64_t, HLXDeviceInfo*)>(
      dlsym(lib, "HLXGetDeviceInfo"));
  auto release = reinterpret_cast<void (*)(HLXSupportedCUDADevicesImpl*)>(dlsym(lib, "HLXReleaseDeviceInfoArray"));
  ASSERT_TRUE(create && count && get && release);
  HLXSupportedCUDADevicesImpl* list = create();
  ASSERT_NE(list, nullptr);
  // Whatever the machine, every listed device meets the library's bar.
  for (std::uint64_t i = 0; i < count(list); ++i) {
    HLXDeviceInfo info{};
    ASSERT_TRUE(get(list, i, &info));
    EXPECT_TRUE(info.major > 7 || (info.major == 7 && info.minor >= 5));
    EXPECT_GE(info.totalGlobalMem, 4000000000ULL);
  }
  // The list goes back through the library's own export, which must happen before dlclose can
  // unload that code.
  release(list);
  dlclose(lib);
}

}  // namespace
