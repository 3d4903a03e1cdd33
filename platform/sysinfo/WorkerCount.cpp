#include "platform/sysinfo/WorkerCount.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sysinfo/SystemInfo.h"

namespace hlx::sysinfo {

namespace {

// Control-group files are a line or two; /proc/self/cgroup a line per
// hierarchy.
constexpr std::size_t kMaxGroupFileBytes = 16u << 10;
// The period the kernel assumes when cpu.max gives only the quota.
constexpr std::uint64_t kDefaultPeriodMicroseconds = 100000;
// Far more processors than any machine has: the affinity mask is grown up to
// this size while the kernel finds it too small.
constexpr int kMaxMaskProcessors = 1 << 16;

std::string UnderRoot(std::string_view path) {
  std::string root = Root();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") return std::string(path);
  return root + std::string(path);
}

std::optional<std::string> ReadGroupFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text(kMaxGroupFileBytes, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::int64_t> ParseInteger(std::string_view s) {
  s = Trim(s);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// quota / period rounded up, so that a fractional quota still gets a worker
// for its part processor.
std::optional<unsigned> WholeProcessors(std::int64_t quota, std::int64_t period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  const std::uint64_t whole = (static_cast<std::uint64_t>(quota) + static_cast<std::uint64_t>(period) - 1) /
                              static_cast<std::uint64_t>(period);
  return static_cast<unsigned>(std::clamp<std::uint64_t>(whole, 1, kMaxMaskProcessors));
}

void Lower(std::optional<unsigned>& limit, std::optional<unsigned> found) {
  if (found && (!limit || *found < *limit)) limit = found;
}

// The group's folder below the hierarchy's mount and every folder above it
// up to the mount, deepest first. A group path that does not exist below
// the mount (the process sees its host's path from inside a namespace)
// simply contributes no files.
std::vector<std::string> FoldersUpTo(const std::string& mount, std::string_view groupPath) {
  std::vector<std::string> folders;
  std::string path(Trim(groupPath));
  while (!path.empty() && path.back() == '/') path.pop_back();
  for (;;) {
    folders.push_back(mount + path);
    if (path.empty()) break;
    const std::size_t slash = path.rfind('/');
    path.resize(slash == std::string::npos ? 0 : slash);
  }
  return folders;
}

std::optional<unsigned> V2Limit(std::string_view groupPath) {
  std::optional<unsigned> limit;
  for (const std::string& folder : FoldersUpTo(UnderRoot("/sys/fs/cgroup"), groupPath)) {
    if (const auto text = ReadGroupFile(folder + "/cpu.max")) Lower(limit, ProcessorsOfCpuMax(*text));
  }
  return limit;
}

std::optional<unsigned> V1Limit(std::string_view controllers, std::string_view groupPath) {
  // The cpu hierarchy is mounted under its controllers' names ("cpu,cpuacct")
  // and usually reachable as "cpu" too.
  std::optional<unsigned> limit;
  for (const std::string& mountName : {std::string(controllers), std::string("cpu")}) {
    for (const std::string& folder : FoldersUpTo(UnderRoot("/sys/fs/cgroup/" + mountName), groupPath)) {
      const auto quota = ReadGroupFile(folder + "/cpu.cfs_quota_us");
      const auto period = ReadGroupFile(folder + "/cpu.cfs_period_us");
      if (quota && period) Lower(limit, ProcessorsOfCfsQuota(*quota, *period));
    }
    if (limit || controllers == "cpu") break;
  }
  return limit;
}

bool ListsCpuController(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<unsigned> ProcessorsOfCpuMax(std::string_view text) {
  text = Trim(text);
  const std::size_t space = text.find(' ');
  const std::string_view quota = text.substr(0, space);
  if (quota == "max") return std::nullopt;
  const auto quotaValue = ParseInteger(quota);
  if (!quotaValue) return std::nullopt;
  std::int64_t periodValue = kDefaultPeriodMicroseconds;
  if (space != std::string_view::npos) {
    const auto parsed = ParseInteger(text.substr(space + 1));
    if (!parsed) return std::nullopt;
    periodValue = *parsed;
  }
  return WholeProcessors(*quotaValue, periodValue);
}

std::optional<unsigned> ProcessorsOfCfsQuota(std::string_view quota, std::string_view period) {
  const auto quotaValue = ParseInteger(quota);
  const auto periodValue = ParseInteger(period);
  if (!quotaValue || !periodValue) return std::nullopt;
  return WholeProcessors(*quotaValue, *periodValue);  // -1: no quota
}

std::optional<unsigned> CgroupProcessorLimit() {
  const auto groups = ReadGroupFile(UnderRoot("/proc/self/cgroup"));
  if (!groups) return std::nullopt;
  std::optional<unsigned> limit;
  std::string_view rest = *groups;
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    // "<hierarchy id>:<controllers>:<path>"; v2's single line is "0::<path>".
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      Lower(limit, V2Limit(path));
    } else if (ListsCpuController(controllers)) {
      Lower(limit, V1Limit(controllers, path));
    }
  }
  return limit;
}

unsigned AffinityProcessorCount() {
  for (int size = 1024; size <= kMaxMaskProcessors; size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) break;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const int result = ::sched_getaffinity(0, bytes, set);
    const int count = result == 0 ? CPU_COUNT_S(bytes, set) : 0;
    const int error = errno;
    CPU_FREE(set);
    if (result == 0) return count > 0 ? static_cast<unsigned>(count) : 1u;
    if (error != EINVAL) break;  // EINVAL: the kernel's mask is larger
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

unsigned CountUsableProcessors() {
  unsigned count = AffinityProcessorCount();
  if (const auto limit = CgroupProcessorLimit()) count = std::min(count, *limit);
  return std::max(count, 1u);
}

unsigned UsableProcessorCount() {
  static const unsigned count = CountUsableProcessors();
  return count;
}

}  // namespace hlx::sysinfo
