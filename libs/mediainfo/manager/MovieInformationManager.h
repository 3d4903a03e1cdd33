#pragma once
// The manager of MP4 and KRX movies. Its analysis reads the common metadata
// and builds the base lists; the container reading of the movie's streams,
// its support checks and its own display texts extend Analyze,
// IsSupportedFile, BuildPropertyList, BuildDisplayInformation and
// CollectUnsupportReasons here.
#include <cstdint>
#include <vector>

#include "libs/mediainfo/manager/BaseInformationManager.h"

namespace hlx::mediainfo {

class MovieInformationManager : public BaseInformationManager {
 public:
  MovieInformationManager(const char16_t* path, const char16_t* lensParameterPath, std::uint32_t fileKind);
  ~MovieInformationManager() override;

  bool Analyze() override;
  // Supported only when the reasons were collected and none was found.
  bool IsSupportedFile() override;

 protected:
  std::uint64_t recordedFileSize_ = 0;
  std::vector<std::uint8_t> brandText_;
};

}  // namespace hlx::mediainfo
