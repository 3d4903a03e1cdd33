#pragma once
// The drive of a path: on this platform the mount point of the file system
// that holds it, with its kind (the drive-type numbers: 2 removable, 3 fixed,
// 4 remote, 5 CD-ROM) and its display name.
#include <cstdint>

#include "app/foundation/CUObject.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

inline constexpr std::uint32_t kCUDriveRemovable = 2;
inline constexpr std::uint32_t kCUDriveFixed = 3;
inline constexpr std::uint32_t kCUDriveRemote = 4;
inline constexpr std::uint32_t kCUDriveCdRom = 5;

class CUDriveInfo : public CUObject {
 public:
  // The drive holding an absolute path (which need not exist yet; links are
  // resolved). An empty pointer for no text, an empty or relative text, or a
  // path no mount holds.
  static CUSharedPtr<CUDriveInfo> Create(CUSharedPtr<CUStringWin> text);

  // "<class>(0x<address>) = <root path>".
  CUSharedPtr<CUStringWin> Description() const override;
  // "<label> (<root>)" when the volume answers (with a leading blank for an
  // empty label); "(<root>)" when it does not.
  virtual CUSharedPtr<CUStringWin> DisplayName();

  CUStringWin m_rootPath;         // the mount point, such as "/" or "/media/user/CARD"
  std::uint32_t m_driveType = 0;  // 0 when unknown

 private:
  CUDriveInfo() = default;
};
