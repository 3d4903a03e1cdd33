// Registers the stabilisation parameter creation with the transform library
// it is compiled into, as soon as the library is loaded.
#include <new>

#include "libs/optra/dll/HLXOptraStabServices.h"
#include "libs/optra/stabcreator/HLXLibCryptedFileWriter.h"
#include "libs/optra/stabcreator/HLXStabImpl2.h"
#include "libs/optra/stabcreator/HLXStabParamCreator.h"
#include "libs/optra/stabcreator/RollingShutterDelayTable.h"
#include "libs/optra/stabcreator/StabLibraryBinding.h"

namespace hlx::optra {

namespace {

HLXOptraStabiliser* CreateStabiliser(const char16_t* clipPath) {
  try {
    return new HLXStabImpl2(clipPath);
  } catch (...) {
    return nullptr;
  }
}

std::string RollingShutterDelay(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  try {
    return RollingShutterDelayTable(common, video);
  } catch (...) {
    return {};
  }
}

const HLXOptraStabServices kStabServices = {
    InitializeStabParamCreatorCore, CreateStabParamCreator, HasStabParamSidecar,
    IsMovieStabCompatible, RollingShutterDelay, CreateStabiliser,
};

struct Registration {
  Registration() { SetOptraStabServices(&kStabServices); }
};

const Registration g_registration;

}  // namespace

}  // namespace hlx::optra
