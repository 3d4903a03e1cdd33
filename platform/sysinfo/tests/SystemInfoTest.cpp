/*
 * Checks the readings of memory, display adapters, machine identity and processors against small
 * made-up /proc and /sys trees, and lastly against the real machine. A fixture test writes files
 * below its root, calls the reader and compares. It often calls the reader before anything is
 * written too, to pin the result for a missing file, so the order of writes and calls within a
 * test matters. The database lookup takes its text as an argument and needs no root. The last test
 * runs without the fixture and asserts only what holds on differing hardware.
 */
#include "platform/sysinfo/SystemInfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/sysinfo/FakeSystemRoot.h"

namespace {

namespace fs = std::filesystem;

// Indentation carries the meaning: no tab is a vendor, one tab a device of the vendor above, two
// tabs a subsystem of the device above. Id 73bf stands under both vendors, so a lookup that
// ignores the vendor would return the wrong name. 0e3a occurs only on a subsystem line, and the
// vendors abcd and 8086 are absent; tests rely on these gaps, so keep them when adding lines.
constexpr const char* kDatabase =
    "# a few lines in the PCI database's own layout\n"
    "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
    "\t1234  Some Other Chip\n"
    "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
    "\t\t1002 0e3a  Radeon RX 6900 XT\n"
    "10de  NVIDIA Corporation\n"
    "\t73bf  Not An AMD Device\n"
    "\t2204  GA102 [GeForce RTX 3090]\n"
    "C 03  Display controller\n"
    "\t00  VGA compatible controller\n";

class FakeRoot : public hlx::testsysinfo::FakeSystemRoot {
 protected:
  // An empty vendor or device leaves that file out, while the card's folder is made regardless. No
  // subsystem link is made here; a test that needs one adds it after this call.
  void Card(const std::string& name, const std::string& vendor, const std::string& device) {
    fs::create_directories(root + "/sys/class/drm/" + name);
    if (!vendor.empty()) Write("/sys/class/drm/" + name + "/device/vendor", vendor + "\n");
    if (!device.empty()) Write("/sys/class/drm/" + name + "/device/device", device + "\n");
  }
};

TEST_F(FakeRoot, PhysicalMemoryFromMeminfo) {
  EXPECT_EQ(hlx::sysinfo::PhysicalMemoryBytes(), 0u);  // nothing to read
  // MemTotal is on the second line, so it has to be found by its label and not by its position.
  // The kB figure counts units of 1024 bytes: 16303428 kB is 16694710272 bytes, more than 32 bits
  // hold.
  Write("/proc/meminfo", "MemFree:         1000 kB\nMemTotal:       16303428 kB\n");
  EXPECT_EQ(hlx::sysinfo::PhysicalMemoryBytes(), 16303428ull * 1024);
  Write("/proc/meminfo", "MemTotal:       garbage kB\n");
  EXPECT_EQ(hlx::sysinfo::PhysicalMemoryBytes(), 0u);
}

TEST_F(FakeRoot, FirstAdapterIsTheLowestCardWithAVendor) {
  hlx::sysinfo::DisplayAdapter adapter;
  EXPECT_FALSE(hlx::sysinfo::FirstDisplayAdapter(adapter));
  Card("card0-DP-1", "0x10de", "0x2204");  // a connector, not a card
  Card("card0", "", "");                   // no PCI device behind it
  // As text "card11" sorts before "card2"; by number 2 comes first. Expecting the AMD card below
  // therefore fails for a reader that sorts folder names as strings.
  Card("card11", "0x10de", "0x2204");
  Card("card2", "0x1002", "0x73bf");
  ASSERT_TRUE(hlx::sysinfo::FirstDisplayAdapter(adapter));
  EXPECT_EQ(adapter.vendorId, 0x1002u);
  EXPECT_EQ(adapter.deviceId, 0x73BFu);
  EXPECT_EQ(adapter.name, "AMD");  // no database: the vendor's short name

  // The database appears between two calls in one process, so the second call must look for it
  // again; a remembered "no database" would still give the short name.
  Write("/usr/share/misc/pci.ids", kDatabase);
  ASSERT_TRUE(hlx::sysinfo::FirstDisplayAdapter(adapter));
  EXPECT_EQ(adapter.name, "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]");
}

TEST_F(FakeRoot, AdapterOfAnUnknownVendor) {
  Card("card0", "0xabcd", "0x0001");
  hlx::sysinfo::DisplayAdapter adapter;
  ASSERT_TRUE(hlx::sysinfo::FirstDisplayAdapter(adapter));
  EXPECT_EQ(adapter.name, "PCI vendor 0xabcd");
  // The database has no entry for abcd, so the name must stay the fallback made from the id rather
  // than turn empty.
  Write("/usr/share/misc/pci.ids", kDatabase);
  ASSERT_TRUE(hlx::sysinfo::FirstDisplayAdapter(adapter));
  EXPECT_EQ(adapter.name, "PCI vendor 0xabcd");
}

TEST_F(FakeRoot, EveryPciCardIsAnAdapterAndSoftwareCardsAreSkipped) {
  EXPECT_TRUE(hlx::sysinfo::DisplayAdapters().empty());
  // Created out of order, so that the result has to be sorted by card number and cannot just
  // follow creation.
  Card("card3", "0x10de", "0x2204");
  Card("card1", "0x1002", "0x73bf");
  Write("/sys/class/drm/card1/device/mem_info_vram_total", "17163091968\n");
  fs::create_directories(root + "/sys/bus/pci");
  fs::create_directories(root + "/sys/bus/platform");
  // The last part of the link's target, pci or platform, is what tells the two cards' buses apart.
  // The link can be made only once the device folder exists, which Card brings about by writing
  // the vendor file. Card3 gets no link and is still expected in the list.
  fs::create_symlink(root + "/sys/bus/pci", root + "/sys/class/drm/card1/device/subsystem");
  // A virtual frame buffer that still shows a vendor file: its parent is no PCI device.
  Card("card0", "0x1234", "0x1111");
  fs::create_symlink(root + "/sys/bus/platform", root + "/sys/class/drm/card0/device/subsystem");
  Card("card2", "", "");  // no device file at all

  const std::vector<hlx::sysinfo::DisplayAdapter> adapters = hlx::sysinfo::DisplayAdapters();
  // Stops the test on a wrong size, because the lines below index both elements.
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[0].name, "AMD");
  EXPECT_EQ(adapters[0].dedicatedMemory, 17163091968ull);
  EXPECT_EQ(adapters[1].name, "NVIDIA");
  EXPECT_EQ(adapters[1].dedicatedMemory, 0u);  // the driver does not tell it
  hlx::sysinfo::DisplayAdapter first;
  ASSERT_TRUE(hlx::sysinfo::FirstDisplayAdapter(first));
  // Card1, not card0: the skipped platform card must not count as first although its number is
  // lowest.
  EXPECT_EQ(first.vendorId, 0x1002u);
}

TEST_F(FakeRoot, MachineIdentityFromDmi) {
  hlx::sysinfo::MachineIdentity empty = hlx::sysinfo::ReadMachineIdentity();
  EXPECT_TRUE(empty.productName.empty() && empty.productVendor.empty() && empty.boardVendor.empty() &&
              empty.boardName.empty());
  // The inner spaces, "&" and "<" must come back unchanged and only the closing newline goes; any
  // escaping for a report is not this reader's work.
  Write("/sys/class/dmi/id/product_name", "Work Station 7 & <Pro>\n");
  Write("/sys/class/dmi/id/sys_vendor", "Maker Inc.\n");
  Write("/sys/class/dmi/id/board_vendor", "Board Co\n");
  Write("/sys/class/dmi/id/board_name", "X-570\n");
  const hlx::sysinfo::MachineIdentity identity = hlx::sysinfo::ReadMachineIdentity();
  EXPECT_EQ(identity.productName, "Work Station 7 & <Pro>");
  EXPECT_EQ(identity.productVendor, "Maker Inc.");
  EXPECT_EQ(identity.boardVendor, "Board Co");
  EXPECT_EQ(identity.boardName, "X-570");
}

TEST_F(FakeRoot, ProcessorNameAndSockets) {
  // In the first case four processors carry the physical ids 0, 0, 1, 1, which makes 2 sockets,
  // and the name is the first processor's although a second chip follows. Processors without an id
  // count as 1 socket together, not one each.
  struct Case {
    const char* cpuinfo;
    const char* name;
    std::int64_t sockets;
  } cases[] = {
      {"processor\t: 0\nmodel name\t: First Chip @ 3.0GHz\nphysical id\t: 0\n\n"
       "processor\t: 1\nmodel name\t: First Chip @ 3.0GHz\nphysical id\t: 0\n\n"
       "processor\t: 2\nmodel name\t: Second Chip\nphysical id\t: 1\n\n"
       "processor\t: 3\nmodel name\t: Second Chip\nphysical id\t: 1\n",
       "First Chip @ 3.0GHz", 2},
      {"processor\t: 0\nmodel name\t: Lone Chip\n\nprocessor\t: 1\nmodel name\t: Lone Chip\n", "Lone Chip", 1},
      {"processor\t: 0\nBogoMIPS\t: 50.00\n", "", 1},  // no name given
      {"", "", 0},
  };
  for (const Case& c : cases) {
    Write("/proc/cpuinfo", c.cpuinfo);
    const hlx::sysinfo::ProcessorSummary summary = hlx::sysinfo::ReadProcessorSummary();
    EXPECT_EQ(summary.name, c.name);
    EXPECT_EQ(summary.sockets, c.sockets) << c.cpuinfo;
  }
}

TEST_F(FakeRoot, TotalMemoryOfATestRootIsItsMeminfo) {
  // With a test root set, a missing meminfo must give 0; falling back to the kernel's own figure
  // would return the real machine's memory here.
  EXPECT_EQ(hlx::sysinfo::TotalMemoryBytes(), 0u);
  Write("/proc/meminfo", "MemTotal:       8000000 kB\n");
  EXPECT_EQ(hlx::sysinfo::TotalMemoryBytes(), 8000000ull * 1024);
}

TEST(PciDatabase, NamesAVendorAndItsDevice) {
  // Ids are passed as numbers while the database spells them in lower-case hex, so 0x73BF has to
  // match "73bf". A known vendor with an unlisted device gives the vendor's name alone; an
  // unlisted vendor gives an empty string.
  struct Case {
    std::uint32_t vendor, device;
    const char* name;
  } cases[] = {
      {0x10DE, 0x2204, "NVIDIA Corporation GA102 [GeForce RTX 3090]"},
      {0x10DE, 0x73BF, "NVIDIA Corporation Not An AMD Device"},  // the device list of its own vendor
      {0x1002, 0x0E3A, "Advanced Micro Devices, Inc. [AMD/ATI]"},  // a subsystem id is no device
      {0x1002, 0x9999, "Advanced Micro Devices, Inc. [AMD/ATI]"},
      {0x8086, 0x0001, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(hlx::sysinfo::PciDatabaseName(kDatabase, c.vendor, c.device), c.name);
}

TEST(SystemInfo, TheMachineItself) {
  EXPECT_GT(hlx::sysinfo::PhysicalMemoryBytes(), 0u);
  // sysinfo() and MemTotal give the same figure.
  EXPECT_EQ(hlx::sysinfo::TotalMemoryBytes(), hlx::sysinfo::PhysicalMemoryBytes());
  EXPECT_GE(hlx::sysinfo::ReadProcessorSummary().sockets, 1);
  for (const hlx::sysinfo::DisplayAdapter& each : hlx::sysinfo::DisplayAdapters()) EXPECT_FALSE(each.name.empty());
  hlx::sysinfo::ReadMachineIdentity();  // a container may give none of it
  hlx::sysinfo::DisplayAdapter adapter;
  // Having no adapter is a valid outcome, as on a server or in a container, so only an adapter
  // that was found is checked.
  if (hlx::sysinfo::FirstDisplayAdapter(adapter)) {
    EXPECT_FALSE(adapter.name.empty());
  }
}

}  // namespace
