#pragma once
// The description of the computer for the usage report: product, mainboard,
// processors, memory and display adapters, read through the system
// information layer. The usage survey controller gathers it on a worker
// thread of its own and stores it in the usage record's "SIW_" values.
#include <cstdint>
#include <string>
#include <vector>

class CollectionModel;

class CPCInfo {
 public:
  virtual ~CPCInfo() = default;

  std::u16string productName;
  std::u16string productVendor;
  std::u16string baseboardManufacturer;
  std::u16string baseboardProduct;
  std::u16string processorName;  // of the first processor
  std::int64_t processorCount = 0;  // sockets
  std::uint64_t physicalMemory = 0;  // bytes
};

// A display adapter: its name (at most 127 units) and its dedicated video
// memory in bytes.
struct VRDisplayAdapterEntry {
  static constexpr std::size_t kMaxNameUnits = 127;
  std::u16string name;
  std::uint64_t dedicatedMemory = 0;
};

// Fills the product, mainboard, processor and memory values; a value the
// machine does not tell stays empty or 0.
void query_pc_info(CPCInfo& info);

// The hardware display adapters in the system's order; software adapters
// are not listed.
void EnumerateDisplayAdapters(std::vector<VRDisplayAdapterEntry>& adapters);

// What the report's "SIW_" keys take: the machine's values and the first
// two distinct adapter names with their memory and the number of distinct
// names.
struct VRPCInformation {
  CPCInfo machine;
  std::u16string gpu1;
  std::uint64_t gpu1Memory = 0;
  std::u16string gpu2;
  std::uint64_t gpu2Memory = 0;
  std::int32_t gpuCount = 0;
};

// Both queries, adapters with the same name counted once.
VRPCInformation CollectPCInformation();

// The values into the usage record's "SIW_" members.
void StorePCInformation(const VRPCInformation& information, CollectionModel& record);
