// A stand-in for libHLXStabDLL2.so that records how the creator's
// initialisation calls it. FAKE_STAB_REFUSING: the frame reader's
// initialisation says no; FAKE_STAB_NO_CALC: no HLXCalcCorrMotion.
#include <cstdint>
#include <string>

#include "platform/hlx_export.h"

namespace {

std::u16string g_lastInitialisation;
int g_initialisations = 0;

}  // namespace

HLX_EXTERN_C std::uint64_t InitializeHLXReader(const char16_t* mxkCorePath, const char16_t* modulePath,
                                                          const char16_t* extraPath, const char16_t* lutDllPath,
                                                          const char16_t* krxSdkPath) {
  ++g_initialisations;
  g_lastInitialisation.clear();
  for (const char16_t* path : {mxkCorePath, modulePath, extraPath, lutDllPath, krxSdkPath}) {
    g_lastInitialisation += path != nullptr ? path : u"(null)";
    g_lastInitialisation += u'|';
  }
#ifdef FAKE_STAB_REFUSING
  return 0;
#else
  return 1;
#endif
}

HLX_EXTERN_C std::int32_t HLXMakeStabParam(const char16_t*, const char*, const char*, std::uint64_t, void*,
                                                      void*, char*, std::uint64_t) {
  return 1;
}

#ifndef FAKE_STAB_NO_CALC
HLX_EXTERN_C bool HLXCalcCorrMotion(const double*, double*, std::uint64_t, double, std::int32_t, double,
                                               std::uint64_t) {
  return false;
}
#endif

// The five paths of the last initialisation, each followed by '|'.
HLX_EXTERN_C const char16_t* FakeStabLastInitialisation() { return g_lastInitialisation.c_str(); }
HLX_EXTERN_C int FakeStabInitialisations() { return g_initialisations; }
