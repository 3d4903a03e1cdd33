#pragma once
// How much physical memory the machine has, which sets how many frame
// buffers each task of a preview movie's chain gets.
#include <cstdint>
#include <memory>

class VRMemmoryDeviceUtils {
 public:
  // The machine's total physical memory.
  static std::shared_ptr<VRMemmoryDeviceUtils> Create();
  // A machine reporting `bytes` of physical memory.
  static std::shared_ptr<VRMemmoryDeviceUtils> CreateWithBytes(std::uint64_t bytes);

  explicit VRMemmoryDeviceUtils(double gigabytes) : m_gigabytes(gigabytes) {}

  // Total physical memory in GiB (bytes / 2^30).
  double GetPhysicalMemoryGB() const { return m_gigabytes; }
  // 4 buffers a task with more than 8 GiB, else 3.
  std::int32_t GetBufferCount() const { return m_gigabytes > 8.0 ? 4 : 3; }

 private:
  double m_gigabytes = 0.0;
};
