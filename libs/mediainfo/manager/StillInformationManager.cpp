#include "libs/mediainfo/manager/StillInformationManager.h"

namespace hlx::mediainfo {

StillInformationManager::StillInformationManager(const char16_t* path, const char16_t* lensParameterPath,
                                                 std::uint32_t fileKind)
    : BaseInformationManager(path, lensParameterPath, fileKind) {}

StillInformationManager::~StillInformationManager() = default;

// Out of memory ends the analysis as a failure: no exception leaves the
// library.
bool StillInformationManager::Analyze() {
  try {
    if (!ReadCommonMetadata()) return false;
    BuildPropertyList();
    BuildDisplayInformation();
    return true;
  } catch (...) {
    return false;
  }
}

bool StillInformationManager::IsSupportedFile() {
  try {
    return CollectUnsupportReasons() && reasons_.empty();
  } catch (...) {
    return false;
  }
}

}  // namespace hlx::mediainfo
