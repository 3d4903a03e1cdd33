#include "app/exportui/VRExportControllerShared.h"

#include "app/shell/models/AppModel.h"
#include "app/shell/models/CategorizeListModel.h"

std::u16string VRExportFolderPath(const VRExportEnvironmentCommon& env) {
  return env.appModel != nullptr ? env.appModel->FolderSelectPath : std::u16string();
}

bool VRExportIs2D(const VRExportEnvironmentCommon& env) { return env.clipList != nullptr && env.clipList->Is2DFormat; }

std::shared_ptr<hlx::ui::MessagePoster> VRExportPoster(const VRExportEnvironmentCommon& env) {
  return env.poster ? env.poster : hlx::ui::GetMessagePoster();
}

void VRExportShow(const std::function<int(int)>& show, int id, const char* caller) {
  if (show) show(id);
  else DebugPrint("%s %d\n", caller, id);
}
