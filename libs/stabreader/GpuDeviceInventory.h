#pragma once
// Which CUDA device the raw-movie SDK develops on: the device-information
// functions of the library whose path the reader is given, the best device
// of their list, kept process-wide.
#include <cstdint>
#include <string>
#include <vector>

#include "libs/dlupscale/devices/HLXDeviceInfo.h"

// The device the reader chose; deviceNumber -1 until one is selected.
struct SelectedGpuDevice {
  std::int32_t deviceNumber = -1;
  char name[256] = {};
  std::uint64_t totalGlobalMemory = 0;
  std::int32_t sourceTags = 0;
};

// Appends the records one library lists (loaded by its absolute path for the
// query and unloaded after it); true when the list is not empty.
bool QueryDeviceModule(const std::u16string& path, std::vector<HLXDeviceInfo>& list);

// Queries the library (nothing for a null path), merges its records by
// device number and selects the best: higher compute capability major, then
// minor, then more memory, then the lower device number. 1 when a device was
// selected, else 0 (and the selection stays as it was).
int TakeGpuDeviceInventory(const char16_t* path);

// The process-wide selection.
const SelectedGpuDevice& SelectedDevice();
// Restores the unselected state (tests).
void ResetSelectedDevice();

// Whether the raw player develops on the GPU: a device is selected and bit 0
// of its source tags is set.
bool DevelopOnGpu(const SelectedGpuDevice& device);
