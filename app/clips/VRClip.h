#pragma once
// The reference-counted object of one clip that the thumbnail machinery
// works on: its path, display name, a process-wide instance number and the
// key of its thumbnail in the thumbnail cache. Always held in
// CUSharedPtr<VRClip>.
#include <cstdint>

#include "app/foundation/CUObject.h"
#include "app/foundation/CURecursiveLock.h"
#include "app/foundation/CUResult.h"
#include "app/foundation/CUSharedPtr.h"
#include "app/foundation/CUStringWin.h"

// Result words of the clip and thumbnail objects.
inline constexpr CUResult kVRClipInvalidArgument = 0x20001;  // empty or invalid argument
inline constexpr CUResult kVRClipNotMade = 0x20002;          // a part could not be made

// Holds the instance number every program object of this kind is given.
class VRInstanceIDUtility : public virtual CUObject {
 public:
  ~VRInstanceIDUtility() override;

  std::uint32_t GetInstanceID() const { return m_instanceID; }

 protected:
  VRInstanceIDUtility() = default;

  std::uint32_t m_instanceID = 0;
};

class VRClip : public VRInstanceIDUtility {
 public:
  // A clip for the path; empty when the path is empty or the instance
  // number or the name cannot be had.
  static CUSharedPtr<VRClip> Create(CUSharedPtr<CUStringWin> path);
  ~VRClip() override;

  // A new reference to the path, taken under the clip's lock.
  virtual CUSharedPtr<CUStringWin> GetPath() const;
  // The last component of the path.
  virtual CUSharedPtr<CUStringWin> GetName() const;
  // Always empty for a clip.
  virtual CUSharedPtr<CUStringWin> GetSecondText() const;
  // True when the path names a folder; false for an empty path.
  virtual bool IsFolder() const;
  // A clip is never a package, an alias or hidden, and has no label.
  virtual bool IsPackage() const;
  virtual bool IsAlias() const;
  virtual bool IsHidden() const;
  virtual std::uint8_t GetLabelIndex() const;  // 255: no label

  // The key of the clip's thumbnail in the thumbnail cache, 0 until the
  // thumbnail thread gives it one; read and written under the clip's lock.
  std::uint64_t GetThumbnailKey() const;
  void SetThumbnailKey(std::uint64_t key);

 private:
  VRClip() = default;
  CUResult Initialize(CUSharedPtr<CUStringWin> path);

  CUSharedPtr<CUStringWin> m_name;
  CUSharedPtr<CUStringWin> m_secondText;
  mutable CURecursiveLock m_lock;  // guards the path and the thumbnail key
  CUSharedPtr<CUStringWin> m_path;
  std::uint64_t m_thumbnailKey = 0;
};
