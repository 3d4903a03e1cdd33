/*
 * Answers which mounted file system holds a path, and what kind and label it has. DriveOfPath
 * drives the rest: it resolves links, reads the mount table afresh, picks the mount by its point,
 * then asks sysfs whether the device is removable and /dev/disk/by-label for its label. The device
 * number from the mount table is the key to both of those lookups. Parsing, choosing and
 * classifying work on their arguments alone, so they can be run on made-up tables.
 */
#include "platform/fs/Drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/fs/FileStatus.h"

namespace hlx::fs {
namespace {

// mountinfo writes space, tab, newline and backslash as three octal digits.
std::string DecodeOctalEscapes(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // The third digit sits at i + 3, so an escape at the very end of the field still fits. A
    // backslash without three valid digits is copied as it stands.
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        // \040 gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// udev names labels with \xNN for bytes that are unsafe in file names.
std::string DecodeHexEscapes(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      unsigned value = 0;
      const auto* first = name.data() + i + 2;
      const auto [ptr, ec] = std::from_chars(first, first + 2, value, 16);
      // Both digits must be used up: \x20 becomes a space, while \x2g stops after one digit and is
      // copied unchanged.
      if (ec == std::errc() && ptr == first + 2) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

// The fields are views into the text behind `line`, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Both halves must be whole numbers, so "8:17" gives 8 and 17 but "8:" and "8:17x" fail. The
// outputs may be changed even on failure.
bool ParseDeviceNumber(std::string_view text, unsigned& major, unsigned& minor) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const auto a = std::from_chars(text.data(), text.data() + colon, major);
  const auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(), minor);
  return a.ec == std::errc() && a.ptr == text.data() + colon && b.ec == std::errc() &&
         b.ptr == text.data() + text.size();
}

bool StartsWithFolder(std::string_view path, std::string_view folder) {
  // The root already ends in the slash that the last test looks for, so it needs its own case.
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
  // The match must end at a folder boundary: /media holds /media/card but not /mediafiles.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool BlockDeviceRemovable(unsigned major, unsigned minor) {
  if (major == 0) return false;  // not a block device (tmpfs, network, fuse)
  const std::string base = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  std::error_code ec;
  // A partition's flag lives on the whole disk, one folder up.
  std::string flagPath = base + "/removable";
  // The entry under /sys/dev/block is a link, so ".." is taken from its target, where the
  // partition's folder lies inside the disk's.
  if (std::filesystem::exists(base + "/partition", ec)) flagPath = base + "/../removable";
  const std::string flag = ReadSmallFile(flagPath);
  return !flag.empty() && flag[0] == '1';
}

}  // namespace

std::vector<Mount> ParseMountInfo(std::string_view text) {
  std::vector<Mount> mounts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const auto fields = SplitFields(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // In "36 35 8:17 / /media/CARD rw shared:1 - vfat /dev/sdb1 rw" the dash is field 7, the type
    // 8 and the source 9. The optional fields vary in number, so the later ones are counted from
    // the dash.
    if (fields.size() < 5 || dash + 2 >= fields.size()) continue;
    Mount m;
    if (!ParseDeviceNumber(fields[2], m.major, m.minor)) continue;
    m.mountPoint = DecodeOctalEscapes(fields[4]);
    m.fsType = DecodeOctalEscapes(fields[dash + 1]);
    m.source = DecodeOctalEscapes(fields[dash + 2]);
    if (m.mountPoint.empty() || m.mountPoint.front() != '/') continue;
    mounts.push_back(std::move(m));
  }
  return mounts;
}

std::vector<Mount> ReadMounts() { return ParseMountInfo(ReadSmallFile("/proc/self/mountinfo")); }

DriveType ClassifyMount(const Mount& mount, bool blockDeviceRemovable) {
  static constexpr std::array<std::string_view, 6> kRemote = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs"};
  static constexpr std::array<std::string_view, 2> kOptical = {"iso9660", "udf"};
  // File system types are tested before the mount point, so a disc mounted under /media is CdRom
  // and not Removable.
  for (auto t : kRemote)
    if (mount.fsType == t) return DriveType::Remote;
  for (auto t : kOptical)
    if (mount.fsType == t) return DriveType::CdRom;
  if (blockDeviceRemovable || StartsWithFolder(mount.mountPoint, "/media") ||
      StartsWithFolder(mount.mountPoint, "/run/media"))
    return DriveType::Removable;
  return DriveType::Fixed;
}

std::optional<Mount> FindMountOf(const std::vector<Mount>& mounts, std::string_view path) {
  const Mount* best = nullptr;
  for (const auto& m : mounts) {
    if (!StartsWithFolder(path, m.mountPoint)) continue;
    // Longest point wins; at the same point the later mount is the visible one.
    if (best == nullptr || m.mountPoint.size() >= best->mountPoint.size()) best = &m;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::string VolumeLabel(unsigned major, unsigned minor) {
  if (major == 0) return {};
  const dev_t wanted = makedev(major, minor);
  DIR* dir = opendir("/dev/disk/by-label");
  if (dir == nullptr) return {};
  std::string label;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (stat(("/dev/disk/by-label/" + name).c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
    // stat followed the link to the device node, so st_rdev is the device it stands for; st_dev
    // would be the file system that holds the node.
    if (st.st_rdev == wanted) {
      label = DecodeHexEscapes(name);
      break;
    }
  }
  closedir(dir);
  return label;
}

std::optional<Drive> DriveOfPath(const std::string& path) {
  // Mount points are compared as text, so links must be gone first: one in a home folder may lead
  // to a card under /media.
  const std::string resolved = ResolveExistingPrefix(path);
  if (resolved.empty() || resolved.front() != '/') return std::nullopt;
  const auto mount = FindMountOf(ReadMounts(), resolved);
  if (!mount) return std::nullopt;
  Drive d;
  d.root = mount->mountPoint;
  d.type = ClassifyMount(*mount, BlockDeviceRemovable(mount->major, mount->minor));
  d.label = VolumeLabel(mount->major, mount->minor);
  d.fsType = mount->fsType;
  d.source = mount->source;
  return d;
}

}  // namespace hlx::fs
