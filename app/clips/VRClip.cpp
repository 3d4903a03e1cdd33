/*
 * Makes each clip in two steps, a bare object and then a set-up that can fail, and hands it out
 * only when both succeed. After that the path and the thumbnail key are reached under one lock,
 * while the name is set only during set-up and is read without it.
 */
#include "app/clips/VRClip.h"

#include <filesystem>
#include <new>
#include <system_error>

#include "app/foundation/CUAutoLock.h"
#include "app/foundation/CUIdentifierGenerator.h"
#include "platform/text/Text.h"

VRInstanceIDUtility::~VRInstanceIDUtility() = default;

VRClip::~VRClip() = default;

CUSharedPtr<VRClip> VRClip::Create(CUSharedPtr<CUStringWin> path) {
  if (!path || path->Length() == 0) return CUSharedPtr<VRClip>();
  CUSharedPtr<VRClip> clip(new (std::nothrow) VRClip());
  if (!clip || CUFailed(clip->Initialize(path))) return CUSharedPtr<VRClip>();
  return clip;
}

// Runs before Create returns the clip, so the members are written without the lock. On failure
// Create drops the half-made clip; a number already drawn from the generator is not given back.
CUResult VRClip::Initialize(CUSharedPtr<CUStringWin> path) {
  CUSharedPtr<CUIdentifierGenerator> generator = CUIdentifierGenerator::SharedGenerator();
  if (!generator) return kVRClipNotMade;
  // The instance number is the generator's value cut to 32 bits.
  m_instanceID = static_cast<std::uint32_t>(generator->NextIdentifier());
  if (!path || !path->IsSet() || path->Length() == 0) return kVRClipInvalidArgument;
  m_path = CUStringWin::CreateWithString(path);
  CUSharedPtr<CUStringWin> name = CUMakeShared<CUStringWin>();
  if (!m_path || !name || CUFailed(m_path->GetLastPathComponent(*name))) return kVRClipNotMade;
  m_name = name;
  return kCUResultSuccess;
}

CUSharedPtr<CUStringWin> VRClip::GetPath() const {
  CUAutoLock lock(&m_lock);
  return m_path;
}

CUSharedPtr<CUStringWin> VRClip::GetName() const { return m_name; }

CUSharedPtr<CUStringWin> VRClip::GetSecondText() const { return m_secondText; }

bool VRClip::IsFolder() const {
  // The lock is let go before the disk is asked, so a slow drive does not hold up other users of
  // the clip. With the error_code form, a path that cannot be examined reads as false instead of
  // throwing.
  CUSharedPtr<CUStringWin> path = GetPath();
  if (!path || path->Length() == 0) return false;
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::path(hlx::text::Utf16ToUtf8(path->View())), error);
}

bool VRClip::IsPackage() const { return false; }
bool VRClip::IsAlias() const { return false; }
bool VRClip::IsHidden() const { return false; }
std::uint8_t VRClip::GetLabelIndex() const { return 255; }

std::uint64_t VRClip::GetThumbnailKey() const {
  CUAutoLock lock(&m_lock);
  return m_thumbnailKey;
}

void VRClip::SetThumbnailKey(std::uint64_t key) {
  CUAutoLock lock(&m_lock);
  m_thumbnailKey = key;
}
