#pragma once
// Per-thread initialisation, object creation by class identifier, and the
// registration of in-process servers.
//
// CoCreateInstance looks a class up first in the module's table of built-in
// classes (the layers add theirs), then in the registration of the current
// user and then of the machine: the default value of
// Software\Classes\CLSID\{class}\InprocServer32 names the library by
// absolute path. The library must lie in the server folder (the program's
// own folder unless SetServerFolder names another), both compared after
// resolving links; it is opened by that path and asked for the class
// through its exported DllGetClassObject.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/Unknown.h"

namespace hlx::com {

using DWORD = std::uint32_t;

inline constexpr DWORD COINIT_MULTITHREADED = 0x0;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;

// Counted per thread: the first call answers S_OK, nested calls S_FALSE;
// each must be balanced by CoUninitialize.
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();
bool IsCoInitialized();  // on the calling thread

// Entry points a server library exports (extern "C").
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();

// Results: E_POINTER without `object`; CO_E_NOTINITIALIZED on a thread that
// has not initialised; CLASS_E_NOAGGREGATION with an outer object;
// REGDB_E_CLASSNOTREG for a class that is neither built in nor registered
// (or a context without the in-process kinds); E_ACCESSDENIED for a library
// outside the server folder or named by a relative path;
// HRESULT_MOD_NOT_FOUND when it cannot be loaded; CO_E_ERRORINDLL when it
// lacks DllGetClassObject; else what the library's factory answers.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object);

// Unloads the server libraries whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// Adds a class to this module's built-in table (a later entry for the same
// class replaces the earlier one; a null function removes the class).
void AddBuiltInClass(REFCLSID clsid, CreateInstanceFunction create);

// The folder server libraries are loaded from. Tests name the build's
// library folder here; an empty folder restores the program's own.
void SetServerFolder(std::string folder);
std::string ServerFolder();

// Registration of an in-process server for the current user (the machine
// hive is read-only): Software\Classes\CLSID\{class} with `name` as its
// default value and InprocServer32 holding the library path and its
// threading model. E_ACCESSDENIED when the store cannot be written.
HRESULT RegisterInprocServer(REFCLSID clsid, std::u16string_view name, std::u16string_view libraryPath,
                             std::u16string_view threadingModel);
// Removes the class's key with everything below it; a class that was not
// registered is no failure.
HRESULT UnregisterInprocServer(REFCLSID clsid);
// "Software\Classes\CLSID\{class}"
std::string ClassKeyPath(REFCLSID clsid);

}  // namespace hlx::com
