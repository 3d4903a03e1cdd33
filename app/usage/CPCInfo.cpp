/*
 * Reads the computer's product, mainboard, processor, memory and display adapter values and copies
 * them into the usage record. CollectPCInformation runs both queries into a local result and folds
 * the adapter list into two named adapters and a count. StorePCInformation then copies that result
 * member by member and takes no lock itself, so a caller on another thread has to hold the one
 * that guards the record.
 */
#include "app/usage/CPCInfo.h"

#include <algorithm>

#include "app/shell/models/CollectionModel.h"
#include "platform/sysinfo/SystemInfo.h"
#include "platform/text/Text.h"

void query_pc_info(CPCInfo& info) {
  info.physicalMemory = hlx::sysinfo::TotalMemoryBytes();
  const hlx::sysinfo::MachineIdentity identity = hlx::sysinfo::ReadMachineIdentity();
  info.productName = hlx::text::Utf8ToUtf16(identity.productName);
  info.productVendor = hlx::text::Utf8ToUtf16(identity.productVendor);
  info.baseboardManufacturer = hlx::text::Utf8ToUtf16(identity.boardVendor);
  info.baseboardProduct = hlx::text::Utf8ToUtf16(identity.boardName);
  const hlx::sysinfo::ProcessorSummary processors = hlx::sysinfo::ReadProcessorSummary();
  info.processorName = hlx::text::Utf8ToUtf16(processors.name);
  info.processorCount = processors.sockets;
}

// Appends to the list without clearing it. Names are cut here, before CollectPCInformation
// compares them, so two adapters that differ only after unit 127 count as one.
void EnumerateDisplayAdapters(std::vector<VRDisplayAdapterEntry>& adapters) {
  for (const hlx::sysinfo::DisplayAdapter& adapter : hlx::sysinfo::DisplayAdapters()) {
    VRDisplayAdapterEntry entry;
    entry.name = hlx::text::Utf8ToUtf16(adapter.name);
    if (entry.name.size() > VRDisplayAdapterEntry::kMaxNameUnits) {
      // The last unit kept is name[126]. If that is a high surrogate, its partner at index 127
      // would be lost, so the cut moves down to 126.
      std::size_t cut = VRDisplayAdapterEntry::kMaxNameUnits;
      // Never half of a surrogate pair.
      if (entry.name[cut - 1] >= 0xD800 && entry.name[cut - 1] <= 0xDBFF) --cut;
      entry.name.resize(cut);
    }
    entry.dedicatedMemory = adapter.dedicatedMemory;
    adapters.push_back(std::move(entry));
  }
}

VRPCInformation CollectPCInformation() {
  VRPCInformation information;
  query_pc_info(information.machine);
  std::vector<VRDisplayAdapterEntry> adapters;
  EnumerateDisplayAdapters(adapters);
  std::vector<std::u16string> counted;
  for (const VRDisplayAdapterEntry& adapter : adapters) {
    // The first adapter of a name wins and supplies the memory value. Adapters A, A, B give gpu1 =
    // A, gpu2 = B and a count of 2; a third distinct name only raises the count.
    if (std::find(counted.begin(), counted.end(), adapter.name) != counted.end()) continue;
    counted.push_back(adapter.name);
    if (counted.size() == 1) {
      information.gpu1 = adapter.name;
      information.gpu1Memory = adapter.dedicatedMemory;
    } else if (counted.size() == 2) {
      information.gpu2 = adapter.name;
      information.gpu2Memory = adapter.dedicatedMemory;
    }
  }
  information.gpuCount = static_cast<std::int32_t>(counted.size());
  return information;
}

void StorePCInformation(const VRPCInformation& information, CollectionModel& record) {
  const CPCInfo& machine = information.machine;
  record.SIW_csproductName = machine.productName;
  record.SIW_csproductVendor = machine.productVendor;
  record.SIW_baseboardManufacturer = machine.baseboardManufacturer;
  record.SIW_baseboardProduct = machine.baseboardProduct;
  record.SIW_CPU = machine.processorName;
  record.SIW_CPU_NUM = machine.processorCount;
  record.SIW_RAM = static_cast<std::int64_t>(machine.physicalMemory);
  record.SIW_GPU1 = information.gpu1;
  record.SIW_GPU1_VRAM = static_cast<std::int64_t>(information.gpu1Memory);
  record.SIW_GPU2 = information.gpu2;
  record.SIW_GPU2_VRAM = static_cast<std::int64_t>(information.gpu2Memory);
  record.SIW_GPU_NUM = information.gpuCount;
}
