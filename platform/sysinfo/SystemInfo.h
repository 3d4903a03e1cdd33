#pragma once
// What the program asks of the machine itself: its physical memory and its
// first display adapter. Read from /proc and /sys (and the PCI name
// database when it is installed) under a root that tests may move to a
// folder of their own.
#include <cstdint>
#include <string>
#include <string_view>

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
};

// The first display adapter: the DRM card with the lowest number
// (/sys/class/drm/cardN) whose device names a PCI vendor. False when there
// is none.
bool FirstDisplayAdapter(DisplayAdapter& adapter);

// The names the PCI database (pci.ids text) gives a vendor and, when
// present, one of its devices; empty when the vendor is not listed.
std::string PciDatabaseName(std::string_view database, std::uint32_t vendorId, std::uint32_t deviceId);

}  // namespace hlx::sysinfo
