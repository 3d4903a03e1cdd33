#pragma once
// A real FUSE volume in an image file, for tests of what the file systems of
// USB drives refuse: NTFS through ntfs-3g, exFAT through exfat-fuse over a
// loop device. Mounting needs the tools and the rights (root, /dev/fuse);
// where either is missing Mount says why and the test skips.
#include <stdio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "platform/fs/RenameNoReplace.h"
#include "platform/fs/tests/TempFolder.h"
#include "tests/support/tools/OutsideTools.h"

namespace hlx::fs::test_support {

class FuseVolume {
 public:
  // `kind` is "ntfs" or "exfat".
  static std::unique_ptr<FuseVolume> Mount(const std::string& kind, std::string& why) {
    auto volume = std::unique_ptr<FuseVolume>(new FuseVolume());
    if (volume->folder_.path().empty()) return why = "no temporary folder", nullptr;
    const std::string image = volume->folder_ / "volume.img";
    volume->mountPoint_ = volume->folder_ / "mnt";
    std::filesystem::create_directory(volume->mountPoint_);
    if (kind == "ntfs") {
      if (!Have("mkntfs") || !Have("ntfs-3g")) return why = "ntfs-3g is not installed", nullptr;
      if (!Run("truncate -s 16M " + image) || !Run("mkntfs -F -Q -q " + image))
        return why = "mkntfs could not make a volume", nullptr;
      if (!Run("ntfs-3g " + image + " " + volume->mountPoint_))
        return why = "ntfs-3g could not mount (no rights to /dev/fuse?)", nullptr;
    } else {
      if (!Have("mkfs.exfat") || !Have("mount.exfat-fuse") || !Have("losetup"))
        return why = "exfat-fuse, exfatprogs or losetup is not installed", nullptr;
      if (!Run("truncate -s 16M " + image) || !Run("mkfs.exfat " + image))
        return why = "mkfs.exfat could not make a volume", nullptr;
      volume->loop_ = Output("losetup -f --show " + image);
      if (volume->loop_.rfind("/dev/", 0) != 0)
        return volume->loop_.clear(), why = "no loop device can be set up here (not root?)", nullptr;
      if (!Run("mount.exfat-fuse " + volume->loop_ + " " + volume->mountPoint_))
        return why = "exfat-fuse could not mount (no rights to /dev/fuse?)", nullptr;
    }
    volume->mounted_ = true;
    return volume;
  }

  ~FuseVolume() {
    if (mounted_ && !Run("fusermount3 -u " + mountPoint_)) Run("umount " + mountPoint_);
    if (!loop_.empty()) Run("losetup -d " + loop_);
  }

  const std::string& path() const { return mountPoint_; }

 private:
  FuseVolume() = default;

  static std::string Quiet(const std::string& command) {
    return "PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " >/dev/null 2>&1";
  }
  static bool Run(const std::string& command) { return std::system(Quiet(command).c_str()) == 0; }
  // Along PATH and the system folders, where the FUSE tools live.
  static bool Have(const std::string& tool) {
    const char* path = std::getenv("PATH");
    return !hlx::testtools::FindOnPath(tool, std::string(path != nullptr ? path : "") + ":/usr/sbin:/sbin").empty();
  }
  static std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(("PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    ::pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  TempFolder folder_;
  std::string mountPoint_;
  std::string loop_;
  bool mounted_ = false;
};

// A folder where the kernel's no-replace rename is refused: by the layer's
// seam (the flag, or the flag and links) or by a real FUSE volume.
enum class RefusingPlace { FlagRefused, FlagAndLinksRefused, NtfsVolume, ExfatVolume };

inline const char* RefusingPlaceName(RefusingPlace place) {
  switch (place) {
    case RefusingPlace::FlagRefused: return "FlagRefused";
    case RefusingPlace::FlagAndLinksRefused: return "FlagAndLinksRefused";
    case RefusingPlace::NtfsVolume: return "NtfsVolume";
    case RefusingPlace::ExfatVolume: return "ExfatVolume";
  }
  return "Unknown";
}

inline void PrintTo(RefusingPlace place, std::ostream* os) { *os << RefusingPlaceName(place); }

class RefusingFolder {
 public:
  explicit RefusingFolder(RefusingPlace place) {
    if (place == RefusingPlace::NtfsVolume || place == RefusingPlace::ExfatVolume) {
      volume_ = FuseVolume::Mount(place == RefusingPlace::NtfsVolume ? "ntfs" : "exfat", why_);
      if (volume_) path_ = volume_->path();
      return;
    }
    seam_ = std::make_unique<ScopedNoReplaceFlagRefused>(place == RefusingPlace::FlagAndLinksRefused);
    path_ = local_.path();
  }
  // Empty when the folder is usable, else why not (the test skips).
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  TempFolder local_;
  std::unique_ptr<FuseVolume> volume_;
  std::unique_ptr<ScopedNoReplaceFlagRefused> seam_;
  std::string path_;
  std::string why_;
};

}  // namespace hlx::fs::test_support
