// The exports of PNXInformationManagerDLL.
#include "libs/mediainfo/manager/InformationManagerFactory.h"
#include "libs/mediainfo/manager/PNXInformationManager.h"
#include "libs/mediainfo/tables/AOVSize.h"

namespace PNXInformationManagerDLL {

// Passes no lens parameter path. The result is null for a null path, an unhandled file kind or an
// exception during construction.
PNXInformationManager* CreateManager(const char16_t* path) {
  return hlx::mediainfo::CreateInformationManager(path, nullptr);
}

// Builds the same object as CreateManager and differs only in the interface type the caller
// receives.
PNXInformationManager2* CreateManager2(const char16_t* path) {
  return hlx::mediainfo::CreateInformationManager(path, nullptr);
}

}  // namespace PNXInformationManagerDLL

namespace HLXInformationManagerDLL {

HLXInformationManager3* CreateManager3(const char16_t* path) {
  return hlx::mediainfo::CreateInformationManager(path, nullptr);
}

HLXInformationManager4* CreateManager4(const char16_t* path) {
  return hlx::mediainfo::CreateInformationManager(path, nullptr);
}

HLXInformationManager4* CreateManagerWithOptraIni(const char16_t* path, const char16_t* lensParameterPath) {
  return hlx::mediainfo::CreateInformationManager(path, lensParameterPath);
}

// An exception from the lookup comes back as kLensNone, so none crosses the library boundary.
ELensID GetLensIDFromLensName(const char* lensName) {
  try {
    return hlx::mediainfo::LookUpLensID(lensName);
  } catch (...) {
    return kLensNone;
  }
}

// Scale and rate go on as one braced argument, scale first; exchanging them would still compile
// but would describe a different ratio.
bool GetAOVSizeFromImageSize(EModelID model, ELensID lens, std::uint32_t width, std::uint32_t height,
                             HLXCameraLensInfo::EImageType type, std::uint32_t scale, std::uint32_t rate,
                             double& aovWidth, double& aovHeight) {
  return hlx::mediainfo::LookUpAOVSize(model, lens, width, height, type, {scale, rate}, aovWidth, aovHeight);
}

}  // namespace HLXInformationManagerDLL
