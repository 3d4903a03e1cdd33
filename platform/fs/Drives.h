#pragma once
// Drives on this platform: a path's "drive" is the mount point of the file
// system that holds it, read from /proc/self/mountinfo.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hlx::fs {

// Drive kinds, numbered as the program's callers compare them (4 is remote).
enum class DriveType : std::uint32_t {
  Unknown = 0,
  NoRootDir = 1,
  Removable = 2,
  Fixed = 3,
  Remote = 4,
  CdRom = 5,
};

// One line of a mountinfo table.
struct Mount {
  std::string mountPoint;  // escapes (\040 and the like) decoded
  std::string source;      // the mount source, such as /dev/sdb1 or server:/export
  std::string fsType;      // such as ext4, vfat, nfs4, fuse.sshfs
  unsigned major = 0;      // st_dev of the mounted file system
  unsigned minor = 0;
};

struct Drive {
  std::string root;  // the mount point, such as / or /media/user/CARD
  DriveType type = DriveType::Unknown;
  std::string label;  // the volume label, empty when the volume has none
  std::string fsType;
  std::string source;
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<Mount> ParseMountInfo(std::string_view text);

// The mounts of this process, in the kernel's order (later mounts hide
// earlier ones at the same point).
std::vector<Mount> ReadMounts();

// The kind of a mount: remote for nfs, cifs, smb3 and fuse.sshfs; CD-ROM for
// iso9660 and udf; removable when the block device says so or the mount
// point lies under /media or /run/media; fixed otherwise.
DriveType ClassifyMount(const Mount& mount, bool blockDeviceRemovable);

// The mount among `mounts` that holds the absolute, link-free `path`: the
// longest mount point that is the path or a folder above it.
std::optional<Mount> FindMountOf(const std::vector<Mount>& mounts, std::string_view path);

// The drive holding `path` (a file or folder; a missing path is answered
// for its nearest existing parent). Links are resolved first. Empty when the
// path is not absolute after resolution or no mount holds it.
std::optional<Drive> DriveOfPath(const std::string& path);

// The volume label of a block device given by number, from /dev/disk/by-label.
std::string VolumeLabel(unsigned major, unsigned minor);

}  // namespace hlx::fs
