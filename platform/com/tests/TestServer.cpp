// A tiny in-process server: one counter class behind its class factory.
#include "platform/com/tests/TestServer.h"

#include "platform/hlx_export.h"

using namespace hlx::com;
using namespace hlx::com::testing;

namespace {

// Counts from its own value_, so two counters never affect each other's numbers.
class TestCounter final : public CUnknown, public ITestCounter {
 public:
  TestCounter() : CUnknown(u"TestCounter") {}
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_ITestCounter) return GetInterface(static_cast<ITestCounter*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  int Next() override { return ++value_; }
  // Evaluated inside this library, so it gives the library's count and not that of the program
  // that loaded it.
  long LibraryObjects() override { return ModuleObjectCount(); }

  static CUnknown* Create(IUnknown*, HRESULT* hr) {
    *hr = S_OK;
    return new TestCounter;
  }

 private:
  int value_ = 0;
};

}  // namespace

HLX_EXTERN_C HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The interface is checked before the class, so an unsupported interface gives E_NOINTERFACE
  // even for an unknown class.
  if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
  if (clsid != CLSID_TestCounter) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new CClassFactory(&TestCounter::Create);
  // This temporary reference keeps the factory alive during the query. The release below leaves
  // only the caller's reference, or deletes the factory if the query failed.
  factory->NonDelegatingAddRef();
  const HRESULT hr = factory->NonDelegatingQueryInterface(iid, object);
  factory->NonDelegatingRelease();
  return hr;
}

HLX_EXTERN_C HRESULT DllCanUnloadNow() { return ModuleCanUnloadNow(); }
