#pragma once
// What the program asks of the machine itself: its physical memory, its
// display adapters, and for the usage report the computer's product and
// mainboard and its processors. Read from /proc and /sys (and the PCI name
// database when it is installed) under a root that tests may move to a
// folder of their own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::sysinfo {

// The folder that stands for "/" in every path read here; "/" by default.
// An empty root restores the default. Not for use while another thread
// reads.
void SetRoot(std::string_view root);
std::string Root();

// Total physical memory in bytes (MemTotal of /proc/meminfo); 0 when it
// cannot be read.
std::uint64_t PhysicalMemoryBytes();

struct DisplayAdapter {
  std::uint32_t vendorId = 0;  // PCI vendor id
  std::uint32_t deviceId = 0;  // PCI device id (0 when not given)
  // The vendor's and the device's names from the PCI database ("vendor
  // device"); without the database or an entry for the vendor, the
  // vendor's short name for the well-known vendors, else the vendor id as
  // "PCI vendor 0x....".
  std::string name;
  // Dedicated video memory in bytes where the driver tells it
  // (device/mem_info_vram_total), else 0.
  std::uint64_t dedicatedMemory = 0;
};

// Every display adapter: the DRM cards (/sys/class/drm/cardN) whose device
// is a PCI device, by ascending card number. A card without a PCI parent
// (a virtual or firmware frame buffer) is a software adapter and is left
// out.
std::vector<DisplayAdapter> DisplayAdapters();

// The first display adapter: the first of DisplayAdapters(). False when
// there is none.
bool FirstDisplayAdapter(DisplayAdapter& adapter);

// Total physical memory in bytes as the kernel reports it to sysinfo();
// under a test root, MemTotal of that root's /proc/meminfo (the same figure).
// 0 when it cannot be read.
std::uint64_t TotalMemoryBytes();

// The computer's product and mainboard from /sys/class/dmi/id; a text the
// firmware does not give stays empty.
struct MachineIdentity {
  std::string productName;    // product_name
  std::string productVendor;  // sys_vendor
  std::string boardVendor;    // board_vendor
  std::string boardName;      // board_name
};
MachineIdentity ReadMachineIdentity();

// The processors of /proc/cpuinfo: the first processor's "model name" and
// the number of sockets (distinct "physical id" values; 1 when processors
// are listed without one, 0 when none is listed).
struct ProcessorSummary {
  std::string name;
  std::int64_t sockets = 0;
};
ProcessorSummary ReadProcessorSummary();

// The names the PCI database (pci.ids text) gives a vendor and, when
// present, one of its devices; empty when the vendor is not listed.
std::string PciDatabaseName(std::string_view database, std::uint32_t vendorId, std::uint32_t deviceId);

}  // namespace hlx::sysinfo
