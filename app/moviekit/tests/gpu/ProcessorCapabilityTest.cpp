// The GPU device inventory against device-list libraries built for the
// tests (their devices come from the environment), the use flags by memory
// tier, the AMD flag from a fake /sys, and the probe as a whole.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/moviekit/VROutsideLibraryFolder.h"
#include "app/moviekit/VRProcessorCapability.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/Text.h"

namespace {

namespace fs = std::filesystem;

// The folder is a string literal set by the build, and the result is a full path: Fake("KrxSdk")
// ends in /libKrxSdk.so. The list reader is expected to refuse a bare file name, so tests go
// through this helper.
std::u16string Fake(const char* name) {
  return hlx::text::Utf8ToUtf16(std::string(HLX_MOVIEKIT_FAKE_GPU_DIR) + "/lib" + name + ".so");
}

// The devices each fake lists for one test.
class Devices {
 public:
  // An entry reads number:name:major:minor:memory:bits and entries are parted by semicolons. The
  // partial library gets a valid entry in every test, so when nothing is read from it the cause is
  // the library itself, not a missing device.
  Devices(const char* cuda, const char* raw, const char* upscaler) {
    Set("HLX_FAKE_GPU_HLXOptraCUDADLL", cuda);
    Set("HLX_FAKE_GPU_KrxSdk", raw);
    Set("HLX_FAKE_GPU_HLXDLUpscale", upscaler);
    Set("HLX_FAKE_GPU_HLXPartialList", "0:Partial:9:0:99000000000:7");
  }
  // The environment belongs to the whole process, so the lists must be gone before the next case
  // or test. An object has to stay alive across the call that reads the devices.
  ~Devices() {
    for (const char* name : {"HLX_FAKE_GPU_HLXOptraCUDADLL", "HLX_FAKE_GPU_KrxSdk", "HLX_FAKE_GPU_HLXDLUpscale",
                             "HLX_FAKE_GPU_HLXPartialList"})
      unsetenv(name);
  }

 private:
  // The last argument makes setenv overwrite, so a second Devices object in the same scope
  // replaces the lists of the first.
  static void Set(const char* name, const char* value) { setenv(name, value, 1); }
};

// Records with the same number are merged and their bits OR-ed: 2, 1 and 4 give 7. Among different
// numbers the higher major wins, then the higher minor, then the larger memory, then the lower
// number; 8.0 with 8 GB therefore beats 7.5 with 48 GB.
TEST(GpuInventory, MergeAndChoice) {
  struct Case {
    const char* name;
    const char* cuda;
    const char* raw;
    const char* upscaler;
    std::int32_t number;
    const char* deviceName;
    std::uint64_t memory;
    std::uint32_t bits;
  } cases[] = {
      {"one device listed twice: OR-ed bits, the transform library's name", "0:Cuda Zero:8:6:12000000000:2", "",
       "0:Upscaler Zero:8:6:12000000000:4", 0, "Cuda Zero", 12000000000, 6},
      {"all three libraries", "0:Cuda Zero:8:6:12000000000:2", "0:Raw Zero:8:6:12000000000:1",
       "0:Up Zero:8:6:12000000000:4", 0, "Cuda Zero", 12000000000, 7},
      {"the first record of a number is kept", "", "3:Raw Three:7:5:9000000000:1", "3:Up Three:8:9:9000000000:4", 3,
       "Raw Three", 9000000000, 5},
      {"two 8.6 devices: the larger memory", "0:Small:8:6:12000000000:2;1:Large:8:6:24000000000:2", "", "", 1, "Large",
       24000000000, 2},
      {"two equal devices: the lower number", "1:One:8:6:12000000000:2;0:Zero:8:6:12000000000:2", "", "", 0, "Zero",
       12000000000, 2},
      {"the higher major before memory", "0:Old:7:5:48000000000:2;1:New:8:0:8000000000:2", "", "", 1, "New",
       8000000000, 2},
      {"then the higher minor", "0:A:8:6:8000000000:2", "1:B:8:9:8000000000:1", "", 1, "B", 8000000000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Devices devices(c.cuda, c.raw, c.upscaler);
    VRGpuDeviceFields out;
    // The raw library is passed first, although the case table lists the transform library first.
    // The expected names show that the transform library's record still wins over the raw one, so
    // argument order is not merge order.
    ASSERT_TRUE(InventoryGpuDevices(Fake("KrxSdk").c_str(), Fake("HLXOptraCUDADLL").c_str(),
                                    Fake("HLXDLUpscale").c_str(), out));
    EXPECT_EQ(out.deviceNumber, c.number);
    EXPECT_STREQ(out.deviceName, c.deviceName);
    EXPECT_EQ(out.deviceMemory, c.memory);
    EXPECT_EQ(out.supportBits, c.bits);
  }
}

TEST(GpuInventory, LibrariesThatListNothing) {
  Devices devices("", "", "");
  VRGpuDeviceFields out;
  // A marker value no fake lists: it shows that a failed inventory leaves the caller's fields
  // alone.
  out.deviceNumber = 77;
  EXPECT_FALSE(InventoryGpuDevices(Fake("KrxSdk").c_str(), Fake("HLXOptraCUDADLL").c_str(),
                                   Fake("HLXDLUpscale").c_str(), out));
  EXPECT_EQ(out.deviceNumber, 77);  // untouched
  // Missing libraries, a library without one of the four functions, null paths.
  EXPECT_FALSE(InventoryGpuDevices(u"/nowhere/libKrxSdk.so", Fake("HLXPartialList").c_str(), nullptr, out));
  EXPECT_FALSE(InventoryGpuDevices(nullptr, nullptr, nullptr, out));
  std::vector<VRGpuDeviceRecord> list;
  EXPECT_EQ(ReadDeviceList(Fake("HLXPartialList").c_str(), list), 0u);
  EXPECT_EQ(ReadDeviceList(u"libHLXDLUpscale.so", list), 0u);  // never by a bare name
  // A null path skips that library only.
  Devices one("0:Cuda:8:6:12000000000:2", "", "");
  // The lists set just above have replaced the empty ones, so the one path that is not null now
  // yields a device.
  EXPECT_TRUE(InventoryGpuDevices(nullptr, Fake("HLXOptraCUDADLL").c_str(), nullptr, out));
  EXPECT_EQ(ReadDeviceList(Fake("HLXOptraCUDADLL").c_str(), list), 1u);
}

TEST(GpuInventory, ALongNameIsCutAt255Characters) {
  const std::string longName(300, 'N');
  // The name is 300 characters long, and 255 of them must survive. The comparison builds a
  // std::string from the array, so the cut name also has to end in a terminator.
  const std::string entry = "2:" + longName + ":8:6:12000000000:2";
  Devices devices(entry.c_str(), "", "");
  VRGpuDeviceFields out;
  ASSERT_TRUE(InventoryGpuDevices(nullptr, Fake("HLXOptraCUDADLL").c_str(), nullptr, out));
  EXPECT_EQ(std::string(out.deviceName), std::string(255, 'N'));
}

// The limits are decimal, 8000000000 and 4000000000 bytes, and each is tested at the value and one
// byte below. From the upper limit a raw clip loses only the upscaler; between the limits a raw
// clip keeps raw alone, while other clips keep transform and upscale. Below the lower limit
// nothing runs on the GPU, whatever the bits say.
TEST(GpuUseFlags, ByMemoryTierAndClip) {
  struct Case {
    std::uint64_t memory;
    std::uint32_t bits;
    bool raw;
    bool rawGPU, transformGPU, upscaleGPU;
  } cases[] = {
      {8000000000, 7, false, true, true, true},     {8000000000, 7, true, true, true, false},
      {8000000000, 2, false, false, true, false},   {7999999999, 7, false, false, true, true},
      {7999999999, 7, true, true, false, false},    {4000000000, 6, false, false, true, true},
      {3999999999, 7, false, false, false, false},  {3999999999, 7, true, false, false, false},
      {0, 7, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.memory << " bits " << c.bits << " raw " << c.raw);
    VRProcessorCapability cap;
    cap.deviceMemory = c.memory;
    cap.supportBits = c.bits;
    // All flags start as true, so a flag that UpdateUseFlags merely failed to clear would show up
    // in the rows that expect false.
    cap.rawGPU = cap.transformGPU = cap.upscaleGPU = true;
    VRProcessorCapability::UpdateUseFlags(cap, c.raw);
    EXPECT_EQ(cap.rawGPU, c.rawGPU);
    EXPECT_EQ(cap.transformGPU, c.transformGPU);
    EXPECT_EQ(cap.upscaleGPU, c.upscaleGPU);
  }
}

// Gives each test its own folder as the system root. That root and the outside library folder are
// process-wide settings, so TearDown puts both back or later tests would read a deleted folder.
class FakeSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array rather than a literal pointer, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/moviekit-gpu-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    hlx::sysinfo::SetRoot(root);
  }
  void TearDown() override {
    hlx::sysinfo::SetRoot("");
    VRSetOutsideLibraryFolder("");
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, so a failed cleanup
    // does not fail the test.
    fs::remove_all(root, ignored);
  }
  void Adapter(const std::string& vendor, const std::string& device, const std::string& database) {
    // Removing the old tree leaves card0 as the single adapter. The streams below are temporaries,
    // closed at the end of their statements, so the files are complete before anything reads them.
    fs::remove_all(root + "/sys");
    fs::create_directories(root + "/sys/class/drm/card0/device");
    std::ofstream(root + "/sys/class/drm/card0/device/vendor") << vendor << "\n";
    std::ofstream(root + "/sys/class/drm/card0/device/device") << device << "\n";
    fs::create_directories(root + "/usr/share/misc");
    std::ofstream(root + "/usr/share/misc/pci.ids") << database;
  }
  std::string root;
};

TEST_F(FakeSystem, AmdFlagFromTheFirstAdapter) {
  // Runs before Adapter has written anything. The later calls in this process expect other
  // answers, so the result must not be cached from this one.
  EXPECT_FALSE(HasAmdAdapter());  // no adapter at all
  struct Case {
    const char* vendor;
    const char* database;
    bool amd;
  } cases[] = {
      {"0x1002", "", true},  // the vendor's own short name
      {"0x1002", "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n\t1234  Navi\n", true},
      {"0xabcd", "abcd  Example Graphics\n\t1234  Radeon Compatible Card\n", true},  // only "Radeon"
      {"0xabcd", "abcd  Tamdem radeon Corp\n\t1234  Card\n", false},                 // lower case only
      {"0x10de", "10de  NVIDIA Corporation\n\t1234  GA102\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.database);
    Adapter(c.vendor, "0x1234", c.database);
    EXPECT_EQ(HasAmdAdapter(), c.amd);
  }
}

TEST_F(FakeSystem, ProbeWithAndWithoutTheLibraries) {
  Adapter("0x1002", "0x1234", "");
  VRSetOutsideLibraryFolder(HLX_MOVIEKIT_FAKE_GPU_DIR);
  {
    Devices devices("1:GPU One:8:6:24000000000:2", "1:GPU One:8:6:24000000000:1", "");
    VRProcessorCapability cap;
    // Set beforehand to show that Probe clears the use flags instead of leaving old values in
    // place.
    cap.rawGPU = true;
    VRProcessorCapability::Probe(cap);
    EXPECT_EQ(cap.mode, 2);
    EXPECT_EQ(cap.deviceNumber, 1);
    EXPECT_STREQ(cap.deviceName, "GPU One");
    EXPECT_EQ(cap.deviceMemory, 24000000000u);
    // Two libraries list device 1 with bits 2 and 1, which merge to 3.
    EXPECT_EQ(cap.supportBits, 3u);
    EXPECT_TRUE(cap.amdAdapter);
    EXPECT_FALSE(cap.rawGPU || cap.transformGPU || cap.upscaleGPU);  // until UpdateUseFlags
    VRProcessorCapability::UpdateUseFlags(cap, true);
    EXPECT_TRUE(cap.rawGPU);
    EXPECT_TRUE(cap.transformGPU);
  }
  // A folder without any of the three libraries.
  VRSetOutsideLibraryFolder(root);
  // Filled with stale values first: a probe that finds no device must overwrite them with mode 1,
  // number -1, no memory and an empty name.
  VRProcessorCapability cap;
  cap.mode = 2;
  cap.deviceNumber = 4;
  cap.deviceMemory = 99;
  VRProcessorCapability::Probe(cap);
  EXPECT_EQ(cap.mode, 1);
  EXPECT_EQ(cap.deviceNumber, -1);
  EXPECT_EQ(cap.deviceMemory, 0u);
  EXPECT_STREQ(cap.deviceName, "");
  VRProcessorCapability::UpdateUseFlags(cap, false);
  EXPECT_FALSE(cap.rawGPU || cap.transformGPU || cap.upscaleGPU);
}

TEST(GpuInventory, LibraryPathsBesideTheProgram) {
  VRSetOutsideLibraryFolder("/opt/halvista");
  EXPECT_EQ(ProgramFolderPath(u"HLXDLUpscale"), u"/opt/halvista/libHLXDLUpscale.so");
  // This test has no fixture to restore the folder. The check above is an EXPECT, so this line is
  // reached even when it fails.
  VRSetOutsideLibraryFolder("");
}

}  // namespace
