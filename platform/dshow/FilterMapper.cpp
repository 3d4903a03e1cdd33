/*
 * Keeps filter registrations as registry records of the current user and serves a filter library's
 * entry points from its factory table. CreateFilterMapper makes the mapper object, which writes
 * and deletes one record per category and filter class. AMovieDllRegisterServer2 walks the table:
 * registering writes the in-process server entries before the mapper records, unregistering
 * removes them in the opposite order. GetTemplateClassObject looks a class up in such a table and
 * wraps its creation function in a class factory.
 */
#include "platform/dshow/FilterMapper.h"

#include "platform/com/Runtime.h"
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"

namespace hlx::dshow {
namespace {

using registry::Document;
using registry::Value;

// Turns a null string into an empty one, so a missing name is stored as an empty value instead of
// being dereferenced.
std::u16string Text16(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

class CFilterMapper final : public CUnknown, public IFilterMapper2 {
 public:
  CFilterMapper() : CUnknown(u"CFilterMapper") {}

  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IFilterMapper2) return GetInterface(static_cast<IFilterMapper2*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }

  HRESULT CreateCategory(REFCLSID category, DWORD merit, const char16_t* description) override {
    const std::string key = ClassKeyPath(category);
    const bool ok = registry::Update(registry::Hive::CurrentUser, [&](Document& doc) {
      return doc.Set(key, "FriendlyName", Value::FromString(Text16(description))) &&
             doc.Set(key, "Merit", Value::FromDword(merit));
    });
    return ok ? S_OK : E_ACCESSDENIED;
  }

  // A missing record is told apart from a failed delete, because AMovieDllRegisterServer2 accepts
  // the first and stops at the second. The instance name is ignored: category and filter class
  // alone pick the record.
  HRESULT UnregisterFilter(const CLSID* category, const char16_t*, REFCLSID filter) override {
    const std::string key = FilterRecordKey(category, filter);
    if (!registry::KeyExists(registry::Hive::CurrentUser, key)) return HRESULT_FILE_NOT_FOUND;
    return registry::DeleteKey(registry::Hive::CurrentUser, key) ? S_OK : E_ACCESSDENIED;
  }

  HRESULT RegisterFilter(REFCLSID filter, const char16_t* name, IUnknown** moniker, const CLSID* category,
                         const char16_t*, const REGFILTER2* description) override {
    if (moniker) *moniker = nullptr;
    if (!description) return E_POINTER;
    if (description->dwVersion != 1) return E_INVALIDARG;
    // A null pin array is accepted only with a count of zero, since the loop below indexes rgPins
    // without another check.
    if (description->cPins > 0 && !description->rgPins) return E_POINTER;
    const std::string key = FilterRecordKey(category, filter);
    const bool ok = registry::Update(registry::Hive::CurrentUser, [&](Document& doc) {
      // Clears the old record first, because the Set calls only add or overwrite: a filter that
      // went from three pins to one would otherwise keep its Pin1 and Pin2.
      doc.RemoveKey(key);
      bool fine = doc.Set(key, "FriendlyName", Value::FromString(Text16(name))) &&
                  doc.Set(key, "CLSID", Value::FromString(GuidToString16(filter))) &&
                  doc.Set(key, "Merit", Value::FromDword(description->dwMerit));
      // The && chains and the flag in both loop conditions stop at the first value that cannot be
      // set, and the lambda returns that failure to Update.
      for (unsigned i = 0; fine && i < description->cPins; ++i) {
        const REGFILTERPINS& pin = description->rgPins[i];
        const std::string pinKey = key + "\\Pin" + std::to_string(i);
        fine = doc.Set(pinKey, "Name", Value::FromString(Text16(pin.strName))) &&
               doc.Set(pinKey, "Rendered", Value::FromDword(pin.bRendered)) &&
               doc.Set(pinKey, "Output", Value::FromDword(pin.bOutput)) &&
               doc.Set(pinKey, "Zero", Value::FromDword(pin.bZero)) &&
               doc.Set(pinKey, "Many", Value::FromDword(pin.bMany)) &&
               doc.Set(pinKey, "ConnectsToFilter",
                       Value::FromString(GuidToString16(pin.clsConnectsToFilter ? *pin.clsConnectsToFilter
                                                                                : CLSID_NULL)));
        // This value is left out when there is no pin name, whereas a missing filter class is
        // written above as CLSID_NULL.
        if (fine && pin.strConnectsToPin)
          fine = doc.Set(pinKey, "ConnectsToPin", Value::FromString(pin.strConnectsToPin));
        // A null type array ends the loop at once, whatever nMediaTypes says. Otherwise t = 1
        // writes MajorType1 and SubType1, with GUID_NULL for a null pointer.
        for (unsigned t = 0; fine && t < pin.nMediaTypes && pin.lpMediaType; ++t) {
          const REGPINTYPES& type = pin.lpMediaType[t];
          const std::string n = std::to_string(t);
          fine = doc.Set(pinKey, "MajorType" + n,
                         Value::FromString(GuidToString16(type.clsMajorType ? *type.clsMajorType : GUID_NULL))) &&
                 doc.Set(pinKey, "SubType" + n,
                         Value::FromString(GuidToString16(type.clsMinorType ? *type.clsMinorType : GUID_NULL)));
        }
      }
      return fine;
    });
    return ok ? S_OK : E_ACCESSDENIED;
  }
};

}  // namespace

CUnknown* CreateFilterMapper(IUnknown*, HRESULT* result) {
  *result = S_OK;
  return new CFilterMapper;
}

// Registering and unregistering both build their key here, so a null category leads to the same
// record in either direction.
std::string FilterRecordKey(const CLSID* category, REFCLSID filter) {
  return ClassKeyPath(category ? *category : CLSID_LegacyAmFilterCategory) + "\\Instance\\" + GuidToString(filter);
}

HRESULT AMovieDllRegisterServer2(bool doRegister, const CFactoryTemplate* templates, int count,
                                 const std::string& libraryPath) {
  // Only an absolute path passes; a relative one is refused before anything is written.
  if (libraryPath.empty() || libraryPath.front() != '/') return HRESULT_MOD_NOT_FOUND;
  if (count > 0 && !templates) return E_POINTER;
  const std::u16string path = text::Utf8ToUtf16(libraryPath);
  if (doRegister) {
    for (int i = 0; i < count; ++i) {
      const HRESULT hr = RegisterInprocServer(*templates[i].m_ClsID, Text16(templates[i].m_Name), path, u"Both");
      if (FAILED(hr)) return hr;
    }
  }

  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HRESULT result = S_OK;
  {
    // The inner scope makes the ComPtr release the mapper before CoFreeUnusedLibraries and
    // CoUninitialize run.
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                  mapper.ReleaseAndGetVoidAddress());
    if (FAILED(hr) && doRegister) {
      // The mapper of this module, when the built-in table lacks it.
      hr = CreateObject(&CreateFilterMapper, nullptr, IID_IFilterMapper2, mapper.ReleaseAndGetVoidAddress());
    }
    if (SUCCEEDED(hr) && mapper) {
      for (int i = 0; i < count && SUCCEEDED(result); ++i) {
        const AMOVIESETUP_FILTER* setup = templates[i].m_pAMovieSetup_Filter;
        // An entry without setup data gets a server registration but no mapper record.
        if (!setup) continue;
        // When registering, RegisterFilter's result replaces this one, so a failure to remove the
        // old record does not end the work.
        hr = mapper->UnregisterFilter(nullptr, nullptr, *templates[i].m_ClsID);
        if (doRegister) {
          REGFILTER2 description{1, setup->dwMerit, setup->nPins, setup->lpPin};
          hr = mapper->RegisterFilter(*templates[i].m_ClsID, setup->strName, nullptr, nullptr, nullptr, &description);
        }
        if (hr == HRESULT_FILE_NOT_FOUND) hr = S_OK;
        if (FAILED(hr)) result = hr;
      }
    } else {
      result = hr;
    }
  }
  CoFreeUnusedLibraries();
  CoUninitialize();
  if (FAILED(result)) return result;

  // Server entries go last: if a mapper record could not be removed, the function has already
  // returned and the classes are still registered.
  if (!doRegister) {
    for (int i = 0; i < count; ++i) {
      const HRESULT hr = UnregisterInprocServer(*templates[i].m_ClsID);
      if (FAILED(hr)) return hr;
    }
  }
  return S_OK;
}

HRESULT GetTemplateClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID iid,
                               void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IClassFactory) return E_NOINTERFACE;
  for (int i = 0; i < count; ++i) {
    if (templates[i].m_ClsID && *templates[i].m_ClsID == clsid) {
      auto* factory = new CClassFactory(templates[i].m_lpfnNew);
      // The temporary reference keeps the factory alive during the query. After the release only
      // the caller's reference is left, or none if the query failed, and then the factory goes
      // away.
      factory->NonDelegatingAddRef();
      const HRESULT hr = factory->NonDelegatingQueryInterface(iid, object);
      factory->NonDelegatingRelease();
      return hr;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace hlx::dshow
