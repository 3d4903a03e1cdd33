// The export folder check that tells the user: it shows a message dialog,
// so it lives in the shell's GUI library.
#include "app/shell/common/HalvistaCommon.h"
#include "app/ui/VRMessageDialog.h"

bool HalvistaCommon::CheckExportFolderAndWarn(std::u16string_view path) {
  if (IsValidExportFolder(path)) return true;
  ShowMessageByNumber(kExportFolderRefusedMessage);
  return false;
}
