#pragma once
// The manager of JPEG stills. Its analysis reads the common metadata and
// builds the base lists; the still's image record, its support checks and
// its properties extend Analyze, IsSupportedFile, BuildPropertyList and
// CollectUnsupportReasons here.
#include <cstdint>

#include "libs/mediainfo/manager/BaseInformationManager.h"

namespace hlx::mediainfo {

class StillInformationManager : public BaseInformationManager {
 public:
  StillInformationManager(const char16_t* path, const char16_t* lensParameterPath, std::uint32_t fileKind);
  ~StillInformationManager() override;

  bool Analyze() override;
  // Supported only when the reasons were collected and none was found.
  bool IsSupportedFile() override;
};

}  // namespace hlx::mediainfo
