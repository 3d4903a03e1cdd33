#pragma once
// The processor choice handed to an export and to the tasks that can run on
// a GPU. A plain value: copies carry every field, the device name included.
// Kept apart from the kit and the exporters so that both can embed it.
#include <array>
#include <cstdint>
#include <string>

struct VRProcessorSetting {
  std::int32_t mode = 1;            // 1 CPU, 2 GPU
  std::uint32_t deviceMask = 0;     // 1 << device number; 0 without a device
  std::array<std::uint64_t, 2> memory{};  // the device's two memory values; 0 unless filled
  bool useForRaw = false;           // the three use flags, in this order
  bool useForTransform = false;
  bool useForUpscale = false;
  std::int32_t deviceNumber = -1;   // -1 for none
  std::u16string deviceName;

  bool operator==(const VRProcessorSetting&) const = default;
};
