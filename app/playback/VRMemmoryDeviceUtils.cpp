/*
 * Converts the machine's physical memory to GiB; exactly 8589934592 bytes gives 8.0 and therefore
 * 3 buffers a task, not 4.
 */
#include "app/playback/VRMemmoryDeviceUtils.h"

#include "platform/sysinfo/SystemInfo.h"

std::shared_ptr<VRMemmoryDeviceUtils> VRMemmoryDeviceUtils::Create() {
  return CreateWithBytes(hlx::sysinfo::PhysicalMemoryBytes());
}

std::shared_ptr<VRMemmoryDeviceUtils> VRMemmoryDeviceUtils::CreateWithBytes(std::uint64_t bytes) {
  constexpr double kBytesPerGiB = 1073741824.0;
  return std::make_shared<VRMemmoryDeviceUtils>(static_cast<double>(bytes) / kBytesPerGiB);
}
