#include "libs/mediainfo/manager/StillInformationManager.h"

namespace hlx::mediainfo {

StillInformationManager::StillInformationManager(const char16_t* path, const char16_t* lensParameterPath,
                                                 std::uint32_t fileKind)
    : BaseInformationManager(path, lensParameterPath, fileKind) {}

StillInformationManager::~StillInformationManager() = default;

bool StillInformationManager::Analyze() {
  if (!ReadCommonMetadata()) return false;
  BuildPropertyList();
  BuildDisplayInformation();
  return true;
}

bool StillInformationManager::IsSupportedFile() { return CollectUnsupportReasons() && reasons_.empty(); }

}  // namespace hlx::mediainfo
