#include "app/shell/program/VRStaleTemporaries.h"

#include <string>

#include "app/shell/common/VRRegistry.h"
#include "platform/fs/AtomicReplace.h"
#include "platform/fs/WorkFolder.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

void RemoveStaleTemporaries(const VRRegistryData& saved) {
  hlx::fs::RemoveStaleWorkFolders();
  // Side-car and thumbnail saves beside the clips, still and movie exports
  // in their folders; each removal checks the pattern, the owner and that
  // the writing process has ended.
  for (const std::u16string* folder : {&saved.WorkingFolderPath, &saved.ExportFolderPathImage, &saved.ExportFolderPathVideo})
    if (!folder->empty()) hlx::fs::RemoveStaleTemporariesBeside(hlx::text::Utf16ToUtf8(*folder));
  // The settings store's own saves, beside its file.
  const std::string store = hlx::registry::HiveFile(hlx::registry::Hive::CurrentUser);
  const std::size_t slash = store.rfind('/');
  if (slash != std::string::npos && slash > 0) hlx::fs::RemoveStaleTemporariesBeside(store.substr(0, slash));
}
