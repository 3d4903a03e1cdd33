// The registration of the stabilisation parameter creation and the calls
// the transform library makes through it.
#include "libs/optra/dll/HLXOptraStabServices.h"

#include <atomic>

namespace hlx::optra {

namespace {

// Holds one process-wide pointer to a table of functions and forwards each stabilisation call
// through it. The wrappers fetch the table, check it and the entry they need, and answer false,
// null or an empty string when either is absent. Registration can therefore come late or be
// withdrawn, and callers need no test of their own.
std::atomic<const HLXOptraStabServices*> g_services{nullptr};

}  // namespace

// Only the pointer is stored, so the table must outlive its registration. The atomic store also
// makes table contents written before it visible to threads that load the pointer.
void SetOptraStabServices(const HLXOptraStabServices* services) { g_services.store(services); }

const HLXOptraStabServices* GetOptraStabServices() { return g_services.load(); }

bool StabInitializeCreator(const char16_t* avc, const char16_t* hevc, const char16_t* rawSdk,
                           const char16_t* lutDirectory) {
  // Loaded once into a local, so the checks and the call use the same table even if another thread
  // registers a different one in between.
  const HLXOptraStabServices* s = GetOptraStabServices();
  return s != nullptr && s->initializeCreator != nullptr && s->initializeCreator(avc, hevc, rawSdk, lutDirectory);
}

bool StabHasSidecar(const char16_t* mediaPath, std::int32_t mode) {
  const HLXOptraStabServices* s = GetOptraStabServices();
  return mediaPath != nullptr && s != nullptr && s->hasStabParamSidecar != nullptr &&
         s->hasStabParamSidecar(mediaPath, mode);
}

bool StabIsMovieCompatible(const char16_t* mediaPath, std::int32_t mode) {
  // Mode 0 is answered here, without asking the implementation.
  if (mode == 0 || mediaPath == nullptr) return false;
  const HLXOptraStabServices* s = GetOptraStabServices();
  return s != nullptr && s->isMovieStabCompatible != nullptr && s->isMovieStabCompatible(mediaPath, mode);
}

std::string StabRollingShutterDelay(const BasicCommonInfo& common, const BasicVideoInfo& video) {
  const HLXOptraStabServices* s = GetOptraStabServices();
  if (s == nullptr || s->rollingShutterDelay == nullptr) return {};
  return s->rollingShutterDelay(common, video);
}

HLXOptraStabiliser* StabCreateStabiliser(const char16_t* mediaPath) {
  const HLXOptraStabServices* s = GetOptraStabServices();
  if (mediaPath == nullptr || s == nullptr || s->createStabiliser == nullptr) return nullptr;
  return s->createStabiliser(mediaPath);
}

HLXStabParamCreatorIF* StabCreateCreator() {
  const HLXOptraStabServices* s = GetOptraStabServices();
  return s != nullptr && s->createCreator != nullptr ? s->createCreator() : nullptr;
}

}  // namespace hlx::optra
