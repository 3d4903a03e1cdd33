#include "platform/com/Unknown.h"

namespace hlx::com {
namespace {
// Hidden symbols: a library that links this layer keeps counts of its own.
std::atomic<long> g_objects{0};
std::atomic<long> g_locks{0};
}  // namespace

CUnknown::CUnknown(const char16_t* name) : name_(name) { g_objects.fetch_add(1, std::memory_order_relaxed); }

CUnknown::~CUnknown() { g_objects.fetch_sub(1, std::memory_order_acq_rel); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown) return GetInterface(static_cast<IUnknown*>(this), object);
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return references_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG CUnknown::NonDelegatingRelease() {
  const ULONG left = references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // Keeps a destructor that hands out and drops a reference to itself
    // from deleting the object twice.
    references_.store(1, std::memory_order_relaxed);
    delete this;
  }
  return left;
}

long ModuleObjectCount() { return g_objects.load(std::memory_order_acquire); }

void ModuleLockServer(bool lock) {
  if (lock) g_locks.fetch_add(1, std::memory_order_relaxed);
  else g_locks.fetch_sub(1, std::memory_order_acq_rel);
}

HRESULT ModuleCanUnloadNow() {
  return g_objects.load(std::memory_order_acquire) == 0 && g_locks.load(std::memory_order_acquire) <= 0 ? S_OK
                                                                                                      : S_FALSE;
}

HRESULT CClassFactory::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IClassFactory) return GetInterface(static_cast<IClassFactory*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  return CreateObject(create_, outer, iid, object);
}

HRESULT CClassFactory::LockServer(bool lock) {
  ModuleLockServer(lock);
  return S_OK;
}

HRESULT CreateObject(CreateInstanceFunction create, IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!create) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  CUnknown* made = create(nullptr, &hr);
  if (!made) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  made->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = made->NonDelegatingQueryInterface(iid, object);
  made->NonDelegatingRelease();
  return hr;
}

}  // namespace hlx::com
