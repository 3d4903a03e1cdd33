#pragma once
// The manager of JPEG stills. Everything is read through the metadata front
// end: the common camera metadata, the main image size and colour space and
// two maker values. Stills have no streams, so every stabilisation answer is
// the base's negative one.
#include <cstdint>

#include "libs/mediainfo/manager/BaseInformationManager.h"

namespace hlx::mediainfo {

class StillInformationManager : public BaseInformationManager {
 public:
  StillInformationManager(const char16_t* path, const char16_t* lensParameterPath, std::uint32_t fileKind);
  ~StillInformationManager() override;

  bool Analyze() override;
  bool IsSupportedFile() override;
  // File size and the colour space as a gamut code.
  bool BuildPropertyList() override;
  bool CollectUnsupportReasons() override;

 protected:
  EModelID EffectiveModel() const;
};

}  // namespace hlx::mediainfo
