// A stand-in for a library's four device-list functions. The devices come
// from the environment variable named by HLX_FAKE_GPU_ENV, read when the
// array is made: "number:name:major:minor:memory:bits" entries separated by
// ";". With HLX_FAKE_GPU_NO_RELEASE the release function is missing.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Record {
  std::int32_t deviceNumber;
  char name[256];
  std::int32_t major, minor;
  std::uint32_t padding0;
  std::uint64_t totalMemory;
  std::uint32_t supportBits;
  std::uint32_t padding1;
};
static_assert(sizeof(Record) == 288);

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(separator, start), text.size());
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void* HLXCreateDeviceInfoArray() {
  auto* list = new std::vector<Record>();
  const char* text = std::getenv(HLX_FAKE_GPU_ENV);
  if (text == nullptr || *text == '\0') return list;
  for (const std::string& entry : Split(text, ';')) {
    const std::vector<std::string> f = Split(entry, ':');
    if (f.size() != 6) continue;
    Record r{};
    r.deviceNumber = std::atoi(f[0].c_str());
    // A name of 256 characters or more fills the field without a terminator.
    std::memcpy(r.name, f[1].data(), std::min(f[1].size(), sizeof r.name));
    r.major = std::atoi(f[2].c_str());
    r.minor = std::atoi(f[3].c_str());
    r.totalMemory = std::strtoull(f[4].c_str(), nullptr, 10);
    r.supportBits = static_cast<std::uint32_t>(std::strtoul(f[5].c_str(), nullptr, 10));
    list->push_back(r);
  }
  return list;
}

extern "C" __attribute__((visibility("default"))) std::uint64_t HLXGetDeviceInfoCount(void* list) {
  return list != nullptr ? static_cast<std::vector<Record>*>(list)->size() : 0;
}

extern "C" __attribute__((visibility("default"))) bool HLXGetDeviceInfo(void* list, std::uint64_t index, Record* out) {
  auto* records = static_cast<std::vector<Record>*>(list);
  if (records == nullptr || index >= records->size()) return false;
  if (out != nullptr) *out = (*records)[index];
  return true;
}

#ifndef HLX_FAKE_GPU_NO_RELEASE
extern "C" __attribute__((visibility("default"))) void HLXReleaseDeviceInfoArray(void* list) {
  delete static_cast<std::vector<Record>*>(list);
}
#endif
