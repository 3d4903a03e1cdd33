// The five entry points of the in-process server. The module's start-up
// runs when the library is loaded (there is no DllMain caller here): it
// adds the filter-graph layer's own classes to this module's table, so the
// registration finds the filter mapper, and runs the entries' init routines.
#include "libs/filters/TVRFltsModule.h"
#include "platform/dshow/Graph.h"
#include "platform/hlx_export.h"

using hlx::com::HRESULT;

namespace {

struct ModuleStartUp {
  ModuleStartUp() {
    hlx::dshow::RegisterBuiltInClasses();
    tvrflts::RunInitRoutines(true);
  }
  ~ModuleStartUp() { tvrflts::RunInitRoutines(false); }
};
const ModuleStartUp g_startUp;

}  // namespace

HLX_EXTERN_C HRESULT DllRegisterServer() { return tvrflts::RegisterFilterServer(true, tvrflts::ModulePath()); }

HLX_EXTERN_C HRESULT DllUnregisterServer() { return tvrflts::RegisterFilterServer(false, tvrflts::ModulePath()); }

HLX_EXTERN_C HRESULT DllGetClassObject(hlx::com::REFCLSID clsid, hlx::com::REFIID iid, void** object) {
  return tvrflts::GetFilterClassObject(clsid, iid, object);
}

HLX_EXTERN_C HRESULT DllCanUnloadNow() { return tvrflts::CanUnloadModule(); }

// Kept for callers that expect it: the start-up above has already run.
HLX_EXTERN_C int DllMain(void* /*instance*/, std::uint32_t /*reason*/, void* /*reserved*/) { return 1; }
