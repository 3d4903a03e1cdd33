// The GPU device inventory over device-information modules that list set
// devices: the best of two by memory, equal devices, capability order,
// merged source tags, a module without the functions, a null path and the
// raw SDK stand-in, which lists none.
#include <gtest/gtest.h>

#include <string>

#include "libs/stabreader/GpuDeviceInventory.h"
#include "platform/debug/Debug.h"
#include "platform/text/Text.h"

namespace {

std::u16string Module(const char* name) { return hlx::text::Utf8ToUtf16(std::string(HLX_BIN_DIR "/lib") + name + ".so"); }

class Inventory : public ::testing::Test {
 protected:
  void SetUp() override { ResetSelectedDevice(); }
  void TearDown() override { ResetSelectedDevice(); }
};

TEST_F(Inventory, SelectsTheBestDevice) {
  const struct {
    const char* module;
    int number;
    const char* name;
    int tags;
  } cases[] = {
      {"hlx_fake_devices_memory", 1, "Twelve", 1},  // 8.6 with 12 GB over 8.6 with 8 GB
      {"hlx_fake_devices_equal", 1, "Same", 5},     // equal: the lower number; its two records' tags merged
      {"hlx_fake_devices_capability", 2, "Newest", 2},  // 8.9 over 8.6 and 7.5, whatever the memory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    ResetSelectedDevice();
    EXPECT_EQ(TakeGpuDeviceInventory(Module(c.module).c_str()), 1);
    EXPECT_EQ(SelectedDevice().deviceNumber, c.number);
    EXPECT_STREQ(SelectedDevice().name, c.name);
    EXPECT_EQ(SelectedDevice().sourceTags, c.tags);
  }
  EXPECT_EQ(SelectedDevice().totalGlobalMemory, 4ull * 1024 * 1024 * 1024);
  EXPECT_FALSE(DevelopOnGpu(SelectedDevice()));  // its tags lack bit 0
}

TEST_F(Inventory, NothingSelectedLeavesTheCpu) {
  const char16_t* none = nullptr;
  EXPECT_EQ(TakeGpuDeviceInventory(none), 0);
  EXPECT_EQ(SelectedDevice().deviceNumber, -1);
  EXPECT_EQ(TakeGpuDeviceInventory(Module("hlx_fake_devices_none").c_str()), 0);
  EXPECT_EQ(TakeGpuDeviceInventory(Module("KrxSdk").c_str()), 0);  // the stand-in lists no device
  EXPECT_EQ(TakeGpuDeviceInventory(u"libhlx_fake_devices_memory.so"), 0);  // relative: not loaded
  EXPECT_EQ(SelectedDevice().deviceNumber, -1);
  EXPECT_FALSE(DevelopOnGpu(SelectedDevice()));
  std::vector<std::string> texts;
  hlx::debug::SetCapture([&](std::string_view t) { texts.emplace_back(t); });
  EXPECT_EQ(TakeGpuDeviceInventory(Module("NoSuchDevices").c_str()), 0);
  hlx::debug::SetCapture({});
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("LoadLibraryW(libNoSuchDevices) Error : ", 0), 0u) << texts[0];
}

TEST_F(Inventory, AGpuDeviceWithTheSdkTagDevelopsThere) {
  ASSERT_EQ(TakeGpuDeviceInventory(Module("hlx_fake_devices_memory").c_str()), 1);
  EXPECT_TRUE(DevelopOnGpu(SelectedDevice()));
}

}  // namespace
