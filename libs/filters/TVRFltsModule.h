#pragma once
// The filter library's module: the factory table of its eleven filter
// classes with their registration data, and the work behind the five
// entry points the shared library exports (TVRFltsExports.cpp).
//
// Each filter's creation function is wired into its table entry when that
// filter exists; until then the entry has none and the class is not
// available from DllGetClassObject.
#include "platform/dshow/FilterMapper.h"

namespace tvrflts {

using hlx::com::HRESULT;
using hlx::com::REFCLSID;
using hlx::com::REFIID;

inline constexpr int kFilterClassCount = 11;

// The table, in registration and look-up order.
const hlx::dshow::CFactoryTemplate* FactoryTemplates();

// The module's own file: the shared library when this code lives in it.
std::string ModulePath();

// Registers (true) or unregisters (false) every class as an in-process
// server of the module at `modulePath` ("Both") and every filter with the
// mapper. An empty or relative path fails with the loader's error.
HRESULT RegisterFilterServer(bool doRegister, const std::string& modulePath);

// Only IID_IUnknown and IID_IClassFactory (else E_NOINTERFACE); a class of
// the table that can be created (else CLASS_E_CLASSNOTAVAILABLE). The out
// pointer is null on every failure.
HRESULT GetFilterClassObject(REFCLSID clsid, REFIID iid, void** object);

// S_OK when no object of the module is alive and the server is not
// locked, else S_FALSE.
HRESULT CanUnloadModule();

// Calls each entry's initialisation routine (none is set) on loading (true)
// and unloading (false).
void RunInitRoutines(bool loading);

}  // namespace tvrflts
