/*
 * Finds the mount that holds a path and keeps its root and kind. The display name is worked out
 * afresh at each call, as the volume may have stopped answering since.
 */
#include "app/foundation/CUDriveInfo.h"

#include <sys/statvfs.h>

#include "app/foundation/CUResult.h"
#include "app/foundation/CUSetErrorModeCaller.h"
#include "platform/fs/Drives.h"
#include "platform/text/Text.h"

CUSharedPtr<CUDriveInfo> CUDriveInfo::Create(CUSharedPtr<CUStringWin> text) {
  try {
    // The codes thrown in this block do not leave the method: the handler below turns them into an
    // empty pointer.
    if (!text || !text->IsSet()) throw kCUThrowMissingArgument;
    const std::u16string_view path = text->View();
    if (path.empty() || path.front() != u'/') throw kCUThrowBadText;
    const auto drive = hlx::fs::DriveOfPath(hlx::text::Utf16ToUtf8(path));
    if (!drive) throw kCUThrowBadText;
    CUSharedPtr<CUDriveInfo> info(new CUDriveInfo());
    info->m_rootPath.SetWideString(hlx::text::Utf8ToUtf16(drive->root).c_str());
    // The platform's type number is stored unchanged, so its values have to match the kCUDrive
    // constants.
    info->m_driveType = static_cast<std::uint32_t>(drive->type);
    return info;
  } catch (unsigned int) {
    return CUSharedPtr<CUDriveInfo>();
  } catch (const std::bad_alloc&) {
    return CUSharedPtr<CUDriveInfo>();
  }
}

CUSharedPtr<CUStringWin> CUDriveInfo::Description() const {
  CUSharedPtr<CUStringWin> head = CUObject::Description();
  if (!head) return head;
  *head = head->StringByAppendingString(CUStringWin(" = ")).StringByAppendingString(m_rootPath);
  return head;
}

CUSharedPtr<CUStringWin> CUDriveInfo::DisplayName() {
  CUSetErrorModeCaller errorMode(kCUErrorModeFailCritical);
  const std::string root = hlx::text::Utf16ToUtf8(m_rootPath.View());
  struct statvfs volume {};
  std::string name;
  if (statvfs(root.c_str(), &volume) == 0) {
    const auto drive = hlx::fs::DriveOfPath(root);
    // Label CARD on /media/user/CARD gives "CARD (/media/user/CARD)"; a mount no longer found at
    // this point counts as an empty label.
    name = (drive ? drive->label : std::string()) + " (" + root + ")";
  } else {
    name = "(" + root + ")";  // no medium, or the server does not answer
  }
  return CUMakeShared<CUStringWin>(name.c_str());
}
