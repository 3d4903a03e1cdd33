#pragma once
// Filter registration: the built-in filter mapper (CLSID_FilterMapper2),
// the factory-table records of a filter library, and the routines that
// register, unregister and hand out the library's classes.
//
// The mapper keeps its records for the current user under
//   Software\Classes\CLSID\{category}\Instance\{filter class}
// as plain values: "FriendlyName", "CLSID", "Merit", and one subkey
// "Pin<n>" per pin with "Name", "Rendered", "Output", "Zero", "Many",
// "ConnectsToFilter", "ConnectsToPin" and "MajorType<i>"/"SubType<i>" for
// each media type.
#include <string>

#include "platform/dshow/Interfaces.h"

namespace hlx::dshow {

struct REGPINTYPES {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};
using AMOVIESETUP_MEDIATYPE = REGPINTYPES;

struct REGFILTERPINS {
  const char16_t* strName;
  bool bRendered;
  bool bOutput;
  bool bZero;
  bool bMany;
  const CLSID* clsConnectsToFilter;
  const char16_t* strConnectsToPin;  // may be null
  unsigned nMediaTypes;
  const REGPINTYPES* lpMediaType;
};
using AMOVIESETUP_PIN = REGFILTERPINS;

struct REGFILTER2 {
  DWORD dwVersion;  // 1: the pins are REGFILTERPINS
  DWORD dwMerit;
  unsigned cPins;
  const REGFILTERPINS* rgPins;
};

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  const char16_t* strName;
  DWORD dwMerit;
  unsigned nPins;
  const AMOVIESETUP_PIN* lpPin;
};

// One entry of a filter library's factory table.
struct CFactoryTemplate {
  const char16_t* m_Name;
  const CLSID* m_ClsID;
  CreateInstanceFunction m_lpfnNew;
  void (*m_lpfnInit)(bool loading, const CLSID* clsid);
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
};

class IFilterMapper2 : public virtual IUnknown {
 public:
  virtual HRESULT CreateCategory(REFCLSID category, DWORD merit, const char16_t* description) = 0;
  virtual HRESULT UnregisterFilter(const CLSID* category, const char16_t* instance, REFCLSID filter) = 0;
  // `moniker` is not used and is set to null when given; a null category
  // files the filter under CLSID_LegacyAmFilterCategory.
  virtual HRESULT RegisterFilter(REFCLSID filter, const char16_t* name, IUnknown** moniker, const CLSID* category,
                                 const char16_t* instance, const REGFILTER2* description) = 0;
};

CUnknown* CreateFilterMapper(IUnknown* outer, HRESULT* result);

// "Software\Classes\CLSID\{category}\Instance\{filter}"
std::string FilterRecordKey(const CLSID* category, REFCLSID filter);

// Registers (or, with false, unregisters) every class of the table as an
// in-process server of the library at `libraryPath` (threading model
// "Both") and every entry with setup data with the filter mapper. A missing
// record while removing (HRESULT_FILE_NOT_FOUND) is no failure; the first
// other failure ends the work and is returned.
HRESULT AMovieDllRegisterServer2(bool doRegister, const CFactoryTemplate* templates, int count,
                                 const std::string& libraryPath);

// DllGetClassObject over a factory table: only IID_IUnknown and
// IID_IClassFactory (else E_NOINTERFACE), only the table's classes (else
// CLASS_E_CLASSNOTAVAILABLE).
HRESULT GetTemplateClassObject(const CFactoryTemplate* templates, int count, REFCLSID clsid, REFIID iid,
                               void** object);

}  // namespace hlx::dshow
