// The PC information from a fake system tree: names, two sockets, memory,
// two adapters with one description counted once, a software adapter left
// out; on the machine itself nothing fails, zero adapters included.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/usage/CPCInfo.h"
#include "app/usage/tests/UsageTestSupport.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/Text.h"
#include "tests/support/sysinfo/FakeSystemRoot.h"

namespace {

namespace fs = std::filesystem;

// Inherits root and Write() and adds the entries these tests need. Each test writes only the files
// it wants found, so a missing file stands for a value the machine does not report.
class FakeTree : public hlx::testsysinfo::FakeSystemRoot {
 protected:
  // Writes no subsystem link. The tests expect such a card to count, while card2 below, whose link
  // leads to the platform bus, must not.
  void PciCard(const std::string& name, const std::string& vendor, const std::string& device) {
    Write("/sys/class/drm/" + name + "/device/vendor", vendor + "\n");
    Write("/sys/class/drm/" + name + "/device/device", device + "\n");
  }
  // The two physical ids differ, which makes two sockets. The model names differ too, so a test
  // can tell that the name comes from the first processor entry.
  void Machine() {
    Write("/sys/class/dmi/id/product_name", "Tower 9\n");
    Write("/sys/class/dmi/id/sys_vendor", "Maker\n");
    Write("/sys/class/dmi/id/board_vendor", "Boards Ltd\n");
    Write("/sys/class/dmi/id/board_name", "B-1\n");
    Write("/proc/cpuinfo",
          "processor\t: 0\nmodel name\t: Socket Zero Chip\nphysical id\t: 0\n\n"
          "processor\t: 1\nmodel name\t: Socket One Chip\nphysical id\t: 1\n");
    // The kernel's kB is 1024 bytes: 33554432 kB is 32 GiB, or 34359738368 bytes, which needs more
    // than 32 bits.
    Write("/proc/meminfo", "MemTotal:       33554432 kB\n");
  }
};

TEST_F(FakeTree, MachineValuesAndDistinctAdapters) {
  Machine();
  PciCard("card0", "0x10de", "0x2204");
  PciCard("card1", "0x10de", "0x2204");  // the same description again
  // 24 GiB in bytes, written for card0 alone, so the memory expected in gpu1Memory can come only
  // from the first of the two equal cards.
  Write("/sys/class/drm/card0/device/mem_info_vram_total", "25769803776\n");
  // A software adapter: a DRM device without a PCI parent.
  fs::create_directories(root + "/sys/devices/platform/vkms");
  // Directories come before the links, because create_symlink does not make missing parents.
  fs::create_directories(root + "/sys/class/drm/card2");
  fs::create_directories(root + "/sys/bus/platform");
  fs::create_symlink(root + "/sys/devices/platform/vkms", root + "/sys/class/drm/card2/device");
  // The name at the end of the subsystem link, here "platform", is what tells this device's bus.
  fs::create_symlink(root + "/sys/bus/platform", root + "/sys/devices/platform/vkms/subsystem");

  const VRPCInformation information = CollectPCInformation();
  EXPECT_EQ(information.machine.productName, u"Tower 9");
  EXPECT_EQ(information.machine.productVendor, u"Maker");
  EXPECT_EQ(information.machine.baseboardManufacturer, u"Boards Ltd");
  EXPECT_EQ(information.machine.baseboardProduct, u"B-1");
  EXPECT_EQ(information.machine.processorName, u"Socket Zero Chip");
  EXPECT_EQ(information.machine.processorCount, 2);
  EXPECT_EQ(information.machine.physicalMemory, 33554432ull * 1024);
  EXPECT_EQ(information.gpu1, u"NVIDIA");
  EXPECT_EQ(information.gpu1Memory, 25769803776ull);
  // The second adapter stays empty although three cards exist: card1 repeats the first description
  // and card2 is software.
  EXPECT_TRUE(information.gpu2.empty());
  EXPECT_EQ(information.gpuCount, 1);

  UsageFixture f;
  StorePCInformation(information, f.record());
  EXPECT_EQ(f.record().SIW_GPU_NUM, 1);
  EXPECT_EQ(f.record().SIW_CPU_NUM, 2);
  const std::string report = f.usage->ReportText(false);
  EXPECT_NE(report.find("<SIW_CPU Type=\"HLX\">Socket Zero Chip</SIW_CPU>"), std::string::npos);
  EXPECT_NE(report.find("<SIW_GPU1_VRAM Type=\"HLX\">25769803776</SIW_GPU1_VRAM>"), std::string::npos);
  // An adapter that was not found leaves its key out of the report; no empty element is written.
  EXPECT_EQ(report.find("SIW_GPU2"), std::string::npos);
}

TEST_F(FakeTree, TwoDescriptionsFillBothAdapterKeys) {
  PciCard("card0", "0x8086", "0x0001");
  PciCard("card1", "0x1002", "0x0002");
  Write("/sys/class/drm/card1/device/mem_info_vram_total", "8589934592\n");
  const VRPCInformation information = CollectPCInformation();
  EXPECT_EQ(information.gpu1, u"Intel");
  // card0 has no video memory file, so its memory is 0 and the adapter still counts.
  EXPECT_EQ(information.gpu1Memory, 0u);
  EXPECT_EQ(information.gpu2, u"AMD");
  EXPECT_EQ(information.gpu2Memory, 8589934592ull);
  EXPECT_EQ(information.gpuCount, 2);
}

TEST_F(FakeTree, ThreadStoresTheValuesBeforeTheShutdownReport) {
  Machine();
  UsageFixture f;
  f.usage->Initialize(false);
  // The record is read as soon as this returns, so the collected values must be stored by then and
  // also be in the report file.
  f.usage->SendSurveyData();
  EXPECT_EQ(f.record().SIW_csproductName, u"Tower 9");
  EXPECT_EQ(f.record().SIW_GPU_NUM, 0);  // no adapter: nothing fails
  const std::string report = ReadWholeFile(hlx::text::Utf16ToUtf8(f.usage->ReportPath()));
  EXPECT_NE(report.find("<SIW_baseboardProduct Type=\"HLX\">B-1</SIW_baseboardProduct>"), std::string::npos);
}

// Uses no fake root, so only limits that hold on differing machines can be checked.
TEST(PCInfo, TheMachineItself) {
  const VRPCInformation information = CollectPCInformation();
  EXPECT_GT(information.machine.physicalMemory, 0u);
  EXPECT_GE(information.machine.processorCount, 1);
  EXPECT_GE(information.gpuCount, 0);
  // Ties the two values together: no adapters means no first description, and one or more means
  // there is one.
  EXPECT_EQ(information.gpuCount == 0, information.gpu1.empty());
}

}  // namespace
