#include "libs/mediainfo/manager/MovieInformationManager.h"

namespace hlx::mediainfo {

MovieInformationManager::MovieInformationManager(const char16_t* path, const char16_t* lensParameterPath,
                                                 std::uint32_t fileKind)
    : BaseInformationManager(path, lensParameterPath, fileKind) {}

MovieInformationManager::~MovieInformationManager() = default;

bool MovieInformationManager::Analyze() {
  if (!ReadCommonMetadata()) return false;
  BuildPropertyList();
  BuildDisplayInformation();
  return true;
}

bool MovieInformationManager::IsSupportedFile() { return CollectUnsupportReasons() && reasons_.empty(); }

}  // namespace hlx::mediainfo
