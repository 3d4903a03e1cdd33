#include "app/foundation/CUFileSysytemInfo.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "app/foundation/CUResult.h"
#include "platform/fs/RenameNoReplace.h"
#include "platform/text/Text.h"

CUFileSysytemInfo::CUFileSysytemInfo(CUSharedPtr<CUStringWin> path) {
  if (!path) throw kCUThrowMissingArgument;
  if (!path->IsSet() || path->Length() == 0) throw kCUThrowBadText;
  m_path.SetString(*path);
}

CUFileSysytemInfo::~CUFileSysytemInfo() = default;

std::string CUFileSysytemInfo::Utf8Path() const { return hlx::text::Utf16ToUtf8(m_path.View()); }

CUSharedPtr<CUStringWin> CUFileSysytemInfo::Description() const {
  CUSharedPtr<CUStringWin> head = CUObject::Description();
  if (!head) return head;
  *head = head->StringByAppendingString(m_path);
  return head;
}

CUSharedPtr<CUStringWin> CUFileSysytemInfo::GetPath() const { return CUMakeShared<CUStringWin>(m_path); }

void CUFileSysytemInfo::Rename(CUSharedPtr<CUStringWin> name) {
  if (!name) throw kCUThrowMissingArgument;
  if (!name->IsSet() || name->Length() == 0) throw kCUThrowBadText;
  CUStringWin parent;
  CUStringWin target;
  if (CUFailed(m_path.GetParentPath(parent)) || CUFailed(parent.AppendPathComponent(*name, target))) return;
  const std::string from = Utf8Path();
  const std::string to = hlx::text::Utf16ToUtf8(target.View());
  if (hlx::fs::RenameNoReplace(from, to) != 0) throw kCUThrowRefused;
  m_path.SetString(target);
}
