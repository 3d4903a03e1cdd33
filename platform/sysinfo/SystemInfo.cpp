#include "platform/sysinfo/SystemInfo.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sys/sysinfo.h>
#include <system_error>
#include <vector>

namespace hlx::sysinfo {

namespace {

// The PCI database is a text of a few megabytes; anything far larger is not it.
constexpr std::uintmax_t kMaxDatabaseBytes = 64u << 20;
constexpr std::size_t kMaxSmallFileBytes = 64u << 10;
// /proc/cpuinfo holds about 1.5 kB per logical processor.
constexpr std::size_t kMaxCpuInfoBytes = 8u << 20;

std::string& RootFolder() {
  static std::string root = "/";
  return root;
}

std::string UnderRoot(std::string_view path) {
  std::string root = RootFolder();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") return std::string(path);
  return root + std::string(path);
}

// A small text file (sysfs attributes, /proc/meminfo); empty when unreadable.
std::string ReadSmallFile(const std::string& path, std::size_t limit = kMaxSmallFileBytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  std::string text(limit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<std::uint32_t> ParseHex(std::string_view s) {
  s = Trim(s);
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  if (s.empty() || s.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 16);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// "card<digits>" exactly (connectors are "card0-HDMI-A-1"); its number.
std::optional<unsigned> CardNumber(const std::string& name) {
  if (name.size() <= 4 || name.compare(0, 4, "card") != 0) return std::nullopt;
  unsigned number = 0;
  const char* first = name.data() + 4;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

const char* WellKnownVendorName(std::uint32_t vendorId) {
  switch (vendorId) {
    case 0x1002: return "AMD";
    case 0x1022: return "AMD";
    case 0x10DE: return "NVIDIA";
    case 0x8086: return "Intel";
    case 0x1AF4: return "Red Hat";
    case 0x1234: return "QEMU";
    case 0x15AD: return "VMware";
    case 0x80EE: return "VirtualBox";
    case 0x1A03: return "ASPEED";
    case 0x102B: return "Matrox";
    case 0x5143: return "Qualcomm";
    case 0x13B5: return "ARM";
    default: return nullptr;
  }
}

std::string VendorFallbackName(std::uint32_t vendorId) {
  if (const char* known = WellKnownVendorName(vendorId)) return known;
  char text[32];
  std::snprintf(text, sizeof text, "PCI vendor 0x%04x", static_cast<unsigned>(vendorId));
  return text;
}

// The lines of a text, each without its line end.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
  }
}

// "key<blanks>: value" of /proc/cpuinfo; false for other lines.
bool SplitCpuInfoLine(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  key = Trim(line.substr(0, colon));
  value = Trim(line.substr(colon + 1));
  return true;
}

std::optional<std::uint64_t> ParseDecimal(std::string_view s) {
  s = Trim(s);
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// The card's device is a PCI device: its subsystem link names the PCI bus,
// or, where the tree has no such link, the device gives a PCI vendor id.
bool HasPciParent(const std::filesystem::path& card) {
  std::error_code ec;
  const std::filesystem::path subsystem = std::filesystem::read_symlink(card / "device" / "subsystem", ec);
  if (!ec) return subsystem.filename() == "pci";
  return ParseHex(ReadSmallFile((card / "device" / "vendor").string())).has_value();
}

std::string ReadDatabase() {
  const std::string path = UnderRoot("/usr/share/misc/pci.ids");
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxDatabaseBytes) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

void SetRoot(std::string_view root) { RootFolder() = root.empty() ? std::string("/") : std::string(root); }

std::string Root() { return RootFolder(); }

std::uint64_t PhysicalMemoryBytes() {
  const std::string text = ReadSmallFile(UnderRoot("/proc/meminfo"));
  std::string_view rest(text);
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.substr(0, 9) != "MemTotal:") continue;
    line = Trim(line.substr(9));
    std::uint64_t kib = 0;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), kib);
    if (error != std::errc()) return 0;
    const std::string_view unit = Trim(std::string_view(stop, static_cast<std::size_t>(line.data() + line.size() - stop)));
    if (unit != "kB" || kib > (UINT64_MAX >> 10)) return 0;
    return kib << 10;
  }
  return 0;
}

std::string PciDatabaseName(std::string_view database, std::uint32_t vendorId, std::uint32_t deviceId) {
  std::string vendorName;
  bool inVendor = false;
  std::string_view rest = database;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      if (inVendor) break;  // the vendor's devices are over
      // "vvvv  Vendor name"; the class list at the end starts with "C ".
      if (line.size() < 6 || line[0] == 'C') continue;
      const auto id = ParseHex(line.substr(0, 4));
      if (!id || *id != vendorId) continue;
      vendorName = std::string(Trim(line.substr(4)));
      inVendor = true;
      continue;
    }
    if (!inVendor || line.size() < 2 || line[1] == '\t') continue;  // subsystem lines
    const std::string_view device = line.substr(1);
    if (device.size() < 6) continue;
    const auto id = ParseHex(device.substr(0, 4));
    if (id && *id == deviceId) return vendorName + " " + std::string(Trim(device.substr(4)));
  }
  return vendorName;
}

std::vector<DisplayAdapter> DisplayAdapters() {
  const std::filesystem::path drm = UnderRoot("/sys/class/drm");
  std::error_code ec;
  std::vector<std::pair<unsigned, std::filesystem::path>> cards;
  for (std::filesystem::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec)) {
    const auto number = CardNumber(it->path().filename().string());
    if (number) cards.emplace_back(*number, it->path());
  }
  std::sort(cards.begin(), cards.end());
  std::vector<DisplayAdapter> adapters;
  std::optional<std::string> database;  // read once, for the first card that needs it
  for (const auto& card : cards) {
    if (!HasPciParent(card.second)) continue;
    const auto vendor = ParseHex(ReadSmallFile((card.second / "device" / "vendor").string()));
    if (!vendor) continue;
    DisplayAdapter found;
    found.vendorId = *vendor;
    found.deviceId = ParseHex(ReadSmallFile((card.second / "device" / "device").string())).value_or(0);
    if (!database) database = ReadDatabase();
    found.name = PciDatabaseName(*database, found.vendorId, found.deviceId);
    if (found.name.empty()) found.name = VendorFallbackName(found.vendorId);
    found.dedicatedMemory =
        ParseDecimal(ReadSmallFile((card.second / "device" / "mem_info_vram_total").string())).value_or(0);
    adapters.push_back(std::move(found));
  }
  return adapters;
}

bool FirstDisplayAdapter(DisplayAdapter& adapter) {
  std::vector<DisplayAdapter> adapters = DisplayAdapters();
  if (adapters.empty()) return false;
  adapter = std::move(adapters.front());
  return true;
}

std::uint64_t TotalMemoryBytes() {
  if (UnderRoot("/") == "/") {
    struct sysinfo info {};
    if (::sysinfo(&info) == 0) {
      const std::uint64_t unit = info.mem_unit == 0 ? 1 : info.mem_unit;
      const std::uint64_t total = info.totalram;
      if (total <= UINT64_MAX / unit) return total * unit;
    }
  }
  return PhysicalMemoryBytes();
}

MachineIdentity ReadMachineIdentity() {
  auto read = [](const char* name) {
    return std::string(Trim(ReadSmallFile(UnderRoot(std::string("/sys/class/dmi/id/") + name))));
  };
  MachineIdentity identity;
  identity.productName = read("product_name");
  identity.productVendor = read("sys_vendor");
  identity.boardVendor = read("board_vendor");
  identity.boardName = read("board_name");
  return identity;
}

ProcessorSummary ReadProcessorSummary() {
  const std::string text = ReadSmallFile(UnderRoot("/proc/cpuinfo"), kMaxCpuInfoBytes);
  ProcessorSummary summary;
  std::set<std::string> sockets;
  bool anyProcessor = false;
  bool haveName = false;
  ForEachLine(text, [&](std::string_view line) {
    std::string_view key, value;
    if (!SplitCpuInfoLine(line, key, value)) return;
    if (key == "processor") anyProcessor = true;
    if (key == "model name" && !haveName) {
      summary.name = std::string(value);
      haveName = true;
    }
    if (key == "physical id") sockets.emplace(value);
  });
  summary.sockets = !sockets.empty() ? static_cast<std::int64_t>(sockets.size()) : (anyProcessor ? 1 : 0);
  return summary;
}

}  // namespace hlx::sysinfo
