#include "libs/mediainfo/manager/MovieInformationManager.h"

namespace hlx::mediainfo {

MovieInformationManager::MovieInformationManager(const char16_t* path, const char16_t* lensParameterPath,
                                                 std::uint32_t fileKind)
    : BaseInformationManager(path, lensParameterPath, fileKind) {}

MovieInformationManager::~MovieInformationManager() = default;

// Out of memory ends the analysis as a failure: no exception leaves the
// library.
bool MovieInformationManager::Analyze() {
  try {
    if (!ReadCommonMetadata()) return false;
    BuildPropertyList();
    BuildDisplayInformation();
    return true;
  } catch (...) {
    return false;
  }
}

bool MovieInformationManager::IsSupportedFile() {
  try {
    return CollectUnsupportReasons() && reasons_.empty();
  } catch (...) {
    return false;
  }
}

}  // namespace hlx::mediainfo
