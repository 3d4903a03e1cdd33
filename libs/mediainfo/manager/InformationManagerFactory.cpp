/*
 * Picks the manager class from the detected file kind: MP4 and KRX share the movie manager, JPEG
 * gets the still one. The kind goes on to the constructor.
 */
#include "libs/mediainfo/manager/InformationManagerFactory.h"

#include <new>

#include "app/foundation/HLXSharedHelpers.h"
#include "libs/mediainfo/manager/MovieInformationManager.h"
#include "libs/mediainfo/manager/StillInformationManager.h"

namespace hlx::mediainfo {

HLXInformationManager4* CreateInformationManager(const char16_t* path, const char16_t* lensParameterPath) {
  if (path == nullptr) return nullptr;
  // Kind detection is inside the try as well, so a throw there also gives null.
  try {
    switch (const std::uint32_t kind = GetMediaFileKind(path)) {
      case kMediaFileKindMP4:
      case kMediaFileKindKRX: return new MovieInformationManager(path, lensParameterPath, kind);
      case kMediaFileKindJPEG: return new StillInformationManager(path, lensParameterPath, kind);
      default: return nullptr;
    }
  } catch (...) {
    return nullptr;  // out of memory: no exception leaves the library
  }
}

}  // namespace hlx::mediainfo
