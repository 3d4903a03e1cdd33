#include "platform/com/Runtime.h"

#include <limits.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/debug/Debug.h"
#include "platform/dynlib/DynamicLibrary.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace hlx::com {
namespace {

thread_local int t_initialised = 0;

struct GuidLess {
  bool operator()(const GUID& a, const GUID& b) const {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    return false;
  }
};

struct ServerLibrary {
  dynlib::Library library;
  DllGetClassObjectFunction getClassObject = nullptr;
  DllCanUnloadNowFunction canUnloadNow = nullptr;
  int busy = 0;  // creations running now; such a library is never unloaded
};

// Function-level statics: the built-in table is filled by static
// initialisers of other files, whose order is not known.
struct State {
  std::mutex mutex;
  std::map<GUID, CreateInstanceFunction, GuidLess> builtIn;
  std::string serverFolder;
  std::map<std::string, std::shared_ptr<ServerLibrary>> libraries;  // by resolved path
};
State& GetState() {
  static State* state = new State;  // outlives static destruction
  return *state;
}

std::optional<std::string> ResolvedPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return std::nullopt;
  return std::string(buffer);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<std::u16string> RegisteredLibraryPath(REFCLSID clsid) {
  const std::string key = ClassKeyPath(clsid) + "\\InprocServer32";
  for (registry::Hive hive : {registry::Hive::CurrentUser, registry::Hive::LocalMachine}) {
    if (auto path = registry::GetString(hive, key, "")) return path;
  }
  return std::nullopt;
}

// The library's entry, loading it when needed; marks it busy.
HRESULT AcquireLibrary(const std::u16string& registeredPath, std::shared_ptr<ServerLibrary>& out) {
  const std::string path = text::Utf16ToUtf8(registeredPath);
  if (path.empty() || path.front() != '/') return E_ACCESSDENIED;
  const auto resolved = ResolvedPath(path);
  if (!resolved) return HRESULT_MOD_NOT_FOUND;
  const auto folder = ResolvedPath(ServerFolder());
  if (!folder || FolderOf(*resolved) != *folder) {
    debug::Output("CoCreateInstance: refused a server library outside the program's folder: " + *resolved);
    return E_ACCESSDENIED;
  }
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  auto& entry = state.libraries[*resolved];
  if (!entry) {
    auto library = std::make_shared<ServerLibrary>();
    if (!library->library.Open(*resolved)) {
      debug::Output("CoCreateInstance: " + library->library.LastError());
      state.libraries.erase(*resolved);
      return HRESULT_MOD_NOT_FOUND;
    }
    library->getClassObject = library->library.Function<DllGetClassObjectFunction>("DllGetClassObject");
    library->canUnloadNow = library->library.Function<DllCanUnloadNowFunction>("DllCanUnloadNow");
    if (!library->getClassObject) {
      state.libraries.erase(*resolved);
      return CO_E_ERRORINDLL;
    }
    entry = std::move(library);
  }
  ++entry->busy;
  out = entry;
  return S_OK;
}

void ReleaseLibrary(const std::shared_ptr<ServerLibrary>& library) {
  std::lock_guard lock(GetState().mutex);
  --library->busy;
}

CreateInstanceFunction FindBuiltIn(REFCLSID clsid) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  const auto it = state.builtIn.find(clsid);
  return it == state.builtIn.end() ? nullptr : it->second;
}

constexpr DWORD kInprocContexts = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

}  // namespace

HRESULT CoInitializeEx(void*, DWORD) { return t_initialised++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  if (t_initialised > 0) --t_initialised;
}

bool IsCoInitialized() { return t_initialised > 0; }

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsCoInitialized()) return CO_E_NOTINITIALIZED;
  if ((context & kInprocContexts) == 0) return REGDB_E_CLASSNOTREG;
  if (CreateInstanceFunction create = FindBuiltIn(clsid)) {
    auto* factory = new CClassFactory(create);
    factory->NonDelegatingAddRef();
    const HRESULT hr = factory->NonDelegatingQueryInterface(iid, object);
    factory->NonDelegatingRelease();
    return hr;
  }
  const auto path = RegisteredLibraryPath(clsid);
  if (!path) return REGDB_E_CLASSNOTREG;
  std::shared_ptr<ServerLibrary> library;
  HRESULT hr = AcquireLibrary(*path, library);
  if (FAILED(hr)) return hr;
  hr = library->getClassObject(clsid, iid, object);
  ReleaseLibrary(library);
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!IsCoInitialized()) return CO_E_NOTINITIALIZED;
  if (outer) return CLASS_E_NOAGGREGATION;
  if ((context & kInprocContexts) == 0) return REGDB_E_CLASSNOTREG;
  if (CreateInstanceFunction create = FindBuiltIn(clsid)) return CreateObject(create, nullptr, iid, object);

  const auto path = RegisteredLibraryPath(clsid);
  if (!path) return REGDB_E_CLASSNOTREG;
  std::shared_ptr<ServerLibrary> library;
  HRESULT hr = AcquireLibrary(*path, library);
  if (FAILED(hr)) return hr;
  IClassFactory* factory = nullptr;
  hr = library->getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (SUCCEEDED(hr) && factory) {
    hr = factory->CreateInstance(nullptr, iid, object);
    factory->Release();
  } else if (SUCCEEDED(hr)) {
    hr = E_UNEXPECTED;
  }
  ReleaseLibrary(library);
  return hr;
}

void CoFreeUnusedLibraries() {
  State& state = GetState();
  std::vector<std::shared_ptr<ServerLibrary>> unloaded;
  {
    std::lock_guard lock(state.mutex);
    for (auto it = state.libraries.begin(); it != state.libraries.end();) {
      ServerLibrary& library = *it->second;
      if (library.busy == 0 && library.canUnloadNow && library.canUnloadNow() == S_OK) {
        unloaded.push_back(std::move(it->second));
        it = state.libraries.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The libraries close here, outside the lock.
}

void AddBuiltInClass(REFCLSID clsid, CreateInstanceFunction create) {
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  if (create) state.builtIn[clsid] = create;
  else state.builtIn.erase(clsid);
}

void SetServerFolder(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  State& state = GetState();
  std::lock_guard lock(state.mutex);
  state.serverFolder = std::move(folder);
}

std::string ServerFolder() {
  {
    State& state = GetState();
    std::lock_guard lock(state.mutex);
    if (!state.serverFolder.empty()) return state.serverFolder;
  }
  return dynlib::ProgramFolder();
}

std::string ClassKeyPath(REFCLSID clsid) { return "Software\\Classes\\CLSID\\" + GuidToString(clsid); }

HRESULT RegisterInprocServer(REFCLSID clsid, std::u16string_view name, std::u16string_view libraryPath,
                             std::u16string_view threadingModel) {
  const std::string key = ClassKeyPath(clsid);
  const bool written = registry::Update(registry::Hive::CurrentUser, [&](registry::Document& doc) {
    return doc.Set(key, "", registry::Value::FromString(name)) &&
           doc.Set(key + "\\InprocServer32", "", registry::Value::FromString(libraryPath)) &&
           doc.Set(key + "\\InprocServer32", "ThreadingModel", registry::Value::FromString(threadingModel));
  });
  return written ? S_OK : E_ACCESSDENIED;
}

HRESULT UnregisterInprocServer(REFCLSID clsid) {
  const std::string key = ClassKeyPath(clsid);
  if (!registry::KeyExists(registry::Hive::CurrentUser, key)) return S_OK;
  return registry::DeleteKey(registry::Hive::CurrentUser, key) ? S_OK : E_ACCESSDENIED;
}

}  // namespace hlx::com
