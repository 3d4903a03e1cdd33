// Device-information modules for the inventory's tests, one list each
// (FAKE_DEVICE_SET); set 0 exports none of the four functions.
#include <cstring>
#include <new>

#include "libs/dlupscale/devices/HLXDeviceInfo.h"

#if FAKE_DEVICE_SET == 0
// Gives the module an export, so it loads normally while a lookup of any of the four functions
// fails.
HLX_EXTERN_C int FakeNothingHere() { return 0; }
#else
namespace {

HLXDeviceInfo Device(int number, const char* name, int major, int minor, unsigned long long memory, int tags) {
  HLXDeviceInfo d{};
  d.deviceNo = number;
  // The record starts zeroed and the last byte is never written, so a longer name is cut but still
  // terminated.
  std::strncpy(d.name, name, sizeof d.name - 1);
  d.major = major;
  d.minor = minor;
  d.totalGlobalMem = memory;
  d.supportFlags = tags;
  return d;
}

// The 64-bit type matters: 80 * kGB is 85,899,345,920, beyond 32 bits.
constexpr unsigned long long kGB = 1024ull * 1024 * 1024;

}  // namespace

// The caller owns the list and gives it back through HLXReleaseDeviceInfoArray.
HLX_EXTERN_C HLXSupportedCUDADevicesImpl* HLXCreateDeviceInfoArray() {
  auto* list = new (std::nothrow) HLXSupportedCUDADevicesImpl();
  if (list == nullptr) return nullptr;
#if FAKE_DEVICE_SET == 1
  list->devices = {Device(0, "Eight", 8, 6, 8 * kGB, 1), Device(1, "Twelve", 8, 6, 12 * kGB, 1)};
#elif FAKE_DEVICE_SET == 2
  // Name, version and memory tie, leaving only number and flags to differ; number 1 appears twice
  // and the numbers are not in order.
  list->devices = {Device(3, "Same", 8, 6, 8 * kGB, 1), Device(1, "Same", 8, 6, 8 * kGB, 1),
                   Device(1, "Same", 8, 6, 8 * kGB, 4)};
#else
  // Version and memory pull in opposite directions here: the oldest device has 24 GB and the
  // newest readable one 4 GB.
  list->devices = {Device(0, "Big old", 7, 5, 24 * kGB, 2), Device(1, "Mid", 8, 6, 8 * kGB, 1),
                   Device(2, "Newest", 8, 9, 4 * kGB, 2), Device(4, "Unreadable", 9, 0, 80 * kGB, 1)};
#endif
  return list;
}

// Counts the unreadable device too, so the last list reports 4 although index 3 is refused.
HLX_EXTERN_C std::uint64_t HLXGetDeviceInfoCount(HLXSupportedCUDADevicesImpl* list) {
  return list != nullptr ? list->devices.size() : 0;
}

HLX_EXTERN_C bool HLXGetDeviceInfo(HLXSupportedCUDADevicesImpl* list, std::uint64_t index, HLXDeviceInfo* out) {
  if (list == nullptr || index >= list->devices.size()) return false;
  if (list->devices[index].deviceNo == 4) return false;  // a record the library will not give
  // A null out still returns true for a valid index.
  if (out != nullptr) *out = list->devices[index];
  return true;
}

HLX_EXTERN_C void HLXReleaseDeviceInfoArray(HLXSupportedCUDADevicesImpl* list) { delete list; }
#endif
